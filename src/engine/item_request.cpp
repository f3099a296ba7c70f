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

void load_reply(const CopyServices& services, WorkerContext& worker, const std::string& address) {
    PageOptions options;
    options.timeout_seconds = services.limits.item_timeout_seconds;
    options.cancel = worker.cancel;
    if (services.limits.keep_gateway_connections) options.connections = worker.gateway_connections;
    std::string body;
    if (!address.empty()) {
        Reply reply = fetch_reply(address, options);
        worker.count_oversized(reply);
        if (reply.error == ReplyError::certificate)  // the address without its signed query
            services.workspace.log.append(certificate_failure_line(
                worker.worker, gbk("淘宝接口"),
                std::string(address_scheme(address)) + address_host(address, true), reply));
        if (page_delivered(reply)) body = std::move(reply.body);
    }
    const std::string_view received = std::string_view(body).substr(0, body.find('\0'));
    worker.text_loss = reply_text_loss(received);
    worker.reply_fitted = worker.auto_fix;
    if (worker.auto_fix)
        worker.document.load(fit_reply_to_gbk(received));
    else
        worker.document.load(received);
}

}  // namespace

std::shared_ptr<const ItemSource> item_source_of(const CopyServices& services) {
    if (services.source) return services.source;
    return std::make_shared<PooledItemSource>(services.pool, services.rests, services.gateway_host,
                                              services.workspace.log, services.settings);
}

RequestOutcome request_item(const CopyServices& services, WorkerContext& worker,
                            const std::string& num_iid, const ItemSource* source) {
    worker.load_reply = [&services, &worker](const std::string& address) {
        load_reply(services, worker, address);
    };
    if (source) return source->request_item(worker, num_iid);
    return item_source_of(services)->request_item(worker, num_iid);
}

ItemRecord read_item_record(const CopyServices& services, const CopySettings& settings,
                            WorkerContext& worker, int position, int total) {
    Log& log = services.workspace.log;
    const std::string prefix = worker_prefix(worker.worker);
    const std::string place = position_text(position, total);
    log.append(prefix + gbk("  开始获取 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    ItemRecord record = map_item_reply(worker.document, settings);
    apply_item_rules(record, settings);
    log.append(prefix + gbk("  获取成功 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    log.append(prefix + gbk("  开始获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    log.append(prefix + gbk("  成功获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    return record;
}

ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total) {
    return read_item_record(services, services.settings.get(), worker, position, total);
}

}  // namespace corvena
