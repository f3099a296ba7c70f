/*
 * Gets the reply for one item and turns it into an ItemRecord. request_item asks the source set in
 * the services or, without one, a pooled source that is given an EngineReplyReader to fetch and
 * parse replies. read_item_record then maps a reply and applies the item rules, logging the
 * progress. What the reader learns about a reply's text is left on the worker that asked.
 */
#include "item_request.h"

#include "item_rules.h"
#include "platform/item_wait.h"
#include "platform/pooled_item_source.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"
#include "web/address.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

class EngineReplyReader : public ItemReplyReader {
  public:
    EngineReplyReader(Log& log, const EngineLimits& limits) : log_(log), limits_(limits) {}

    // A worker of the engine reads with its cancel, its kept connection and
    // its item's text rules, and notes what the reply lost; any other asker
    // reads with the time and size limits alone.
    XmlDocument read_reply(ItemWorker& asker, const std::string& address) const override {
        // Null when the asker is not a WorkerContext, so every use of worker below is guarded.
        auto* worker = dynamic_cast<WorkerContext*>(&asker);
        PageOptions options;
        options.timeout_seconds = limits_.item_timeout_seconds;
        if (worker) {
            options.cancel = worker->cancel;
            if (limits_.keep_gateway_connections) options.connections = worker->gateway_connections;
        }
        std::string body;
        // An empty address sends no request; the body stays empty and is parsed like any other.
        if (!address.empty()) {
            Reply reply = fetch_reply(address, options);
            if (worker) worker->count_oversized(reply);
            if (reply.error == ReplyError::certificate)  // the address without its signed query
                log_.append(certificate_failure_line(
                    asker.worker, gbk("淘宝接口"),
                    std::string(address_scheme(address)) + address_host(address, true), reply));
            // A reply that was not delivered leaves the body empty, so the caller gets a document
            // loaded from empty text, not an error.
            if (page_delivered(reply)) body = std::move(reply.body);
        }
        // The text ends at the first NUL byte, or at the end of the body if there is none. The
        // view points into body, which must stay unchanged while it is used.
        const std::string_view received = std::string_view(body).substr(0, body.find('\0'));
        XmlDocument document;
        const bool fit = worker && worker->auto_fix;
        if (worker) {
            // Measured on the text as received, before any fitting, and also when auto_fix is off.
            worker->text_loss = reply_text_loss(received);
            worker->reply_fitted = fit;
        }
        if (fit)
            document.load(fit_reply_to_gbk(received));
        else
            document.load(received);
        return document;
    }

  private:
    Log& log_;
    // The limits are a copy, but the log is a reference and must outlive the reader, which is
    // handed out as a shared pointer.
    const EngineLimits limits_;
};

}  // namespace

std::shared_ptr<const ItemReplyReader> item_reply_reader(Log& log, const EngineLimits& limits) {
    return std::make_shared<EngineReplyReader>(log, limits);
}

std::shared_ptr<const ItemSource> item_source_of(const CopyServices& services) {
    if (services.source) return services.source;
    // Made anew on each call, so anything to be kept between requests has to live in what the
    // services pass in.
    return std::make_shared<PooledItemSource>(
        services.pool, services.rests, services.gateway_host,
        item_reply_reader(services.workspace.log, services.limits), services.workspace.log,
        services.settings);
}

ItemReply request_item(const CopyServices& services, WorkerContext& worker,
                       const std::string& num_iid) {
    return item_source_of(services)->request_item(worker, num_iid);
}

ItemRecord read_item_record(const CopyServices& services, const CopySettings& settings,
                            const WorkerContext& worker, const XmlDocument& reply, int position,
                            int total) {
    Log& log = services.workspace.log;
    const std::string prefix = worker_prefix(worker.worker);
    const std::string place = position_text(position, total);
    log.append(prefix + gbk("  开始获取 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    ItemRecord record = map_item_reply(reply, settings);
    // Must follow the mapping, which leaves prices and stocks as received when rules are to set
    // them.
    apply_item_rules(record, settings);
    log.append(prefix + gbk("  获取成功 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    // The description came with the same reply and is already in the record; these two lines only
    // report it.
    log.append(prefix + gbk("  开始获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    log.append(prefix + gbk("  成功获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    return record;
}

ItemRecord read_item_record(const CopyServices& services, const WorkerContext& worker,
                            const XmlDocument& reply, int position, int total) {
    // The settings are fetched once, so the mapping and the rules work from the same values.
    return read_item_record(services, services.settings.get(), worker, reply, position, total);
}

}  // namespace corvena
