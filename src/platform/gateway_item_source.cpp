#include "gateway_item_source.h"

#include "item_wait.h"
#include "platform/platform_refusal.h"
#include "util/gbk_text.h"

namespace corvena {

GatewayItemSource::GatewayItemSource(std::shared_ptr<const ItemReplyReader> reader, Log& log,
                                     const SettingsValues& settings)
    : log_(log), reader_(std::move(reader)), settings_(settings) {}

// Asks for the item with a free pair; the pause point first, as always.
ItemReply GatewayItemSource::ask(ItemWorker& worker, ItemWait& wait,
                                 const std::string& num_iid) const {
    ItemReply reply;
    if (!worker.pause_point()) {
        reply.outcome = RequestOutcome::stopped;
        return reply;
    }
    if (signed_out()) {
        reply.outcome = RequestOutcome::signed_out;
        return reply;
    }
    reply.outcome = wait.settle_on_free_pair(rests(), pair_count(), log_, worker);
    if (reply.outcome != RequestOutcome::answered) return reply;
    if (const std::optional<std::string> address = signed_address(worker, num_iid))
        reply.document = reader_->read_reply(worker, *address);
    else
        reply.document.load("");
    return reply;
}

ItemReply GatewayItemSource::request_item(ItemWorker& worker, const std::string& num_iid) const {
    int refusals = 0;
    std::size_t transient_retries = 0;
    ItemWait wait(settings_.get().ban_wait_seconds);
    ItemReply reply = ask(worker, wait, num_iid);
    while (reply.outcome == RequestOutcome::answered) {
        const Refusal refusal = read_refusal(reply.document);
        if (refusal.kind == RefusalKind::none) {
            answered(reply.document);
            break;
        }
        if (refusal.kind == RefusalKind::rate_limited) {
            rests().rest(banned_pair(worker), std::chrono::seconds(refusal.rest_seconds));
            log_.append(worker_prefix(worker.worker) + gbk("  当前App被限制调用 ") +
                        std::to_string(refusal.rest_seconds) + ban_line_end());
            reply = ask(worker, wait, num_iid);
            continue;
        }
        if (refusal.kind == RefusalKind::transient) {
            const TransientRetry retry =
                back_off_after_transient(worker, reply.document, log_, transient_retries);
            if (retry == TransientRetry::stopped) {
                reply.outcome = RequestOutcome::stopped;
                return reply;
            }
            if (retry == TransientRetry::again) {
                reply = ask(worker, wait, num_iid);
                continue;
            }
        }
        const AfterRefusal after = refused(worker, reply.document, num_iid);
        if (after == AfterRefusal::signed_out) {
            reply.outcome = RequestOutcome::signed_out;
            return reply;
        }
        if (after == AfterRefusal::stands) break;
        ++refusals;
        reply = ask(worker, wait, num_iid);
        if (reply.outcome != RequestOutcome::answered) break;
        if (!next_pair_answered(worker, refusals)) break;
    }
    return reply;
}

}  // namespace corvena
