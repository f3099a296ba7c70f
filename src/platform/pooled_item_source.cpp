/*
 * Fetches one item's reply for a worker, signing each request with a pair from the credential pool
 * and moving to another pair while the platform refuses. begin_item steps the worker to its next
 * pair; request_item then loops over ask, which settles on a free pair, builds the signed address
 * and loads the reply into worker.document. The loop reads the refusal out of that document, so
 * each ask replaces what the previous one left there. Rests are written to the shared rests_ and
 * looked up again before the next request.
 */
#include "pooled_item_source.h"

#include "item_wait.h"
#include "platform/platform_refusal.h"
#include "platform/request_signing.h"
#include "util/gbk_text.h"

namespace corvena {

PooledItemSource::PooledItemSource(const CredentialPool& pool,
                                   std::shared_ptr<CredentialRests> rests, std::string gateway_host,
                                   Log& log, const SettingsValues& settings)
    : pool_(pool),
      rests_(std::move(rests)),
      gateway_host_(std::move(gateway_host)),
      log_(log),
      settings_(settings) {}

void PooledItemSource::begin_item(ItemWorker& worker) const {
    worker.credentials.advance(pool_.size());
}

// Asks for the item with a free pair; the pause point first, as always.
RequestOutcome PooledItemSource::ask(ItemWorker& worker, ItemWait& wait,
                                     const std::string& num_iid) const {
    if (!worker.pause_point()) return RequestOutcome::stopped;
    // This comes before current() is read, since settling can move the worker off a resting pair.
    const RequestOutcome settled = wait.settle_on_free_pair(*rests_, pool_.size(), log_, worker);
    if (settled != RequestOutcome::answered) return settled;
    const int pair_number = worker.credentials.current();
    // Pair numbers count from 1, so a pool of 3 accepts 1 to 3.
    if (pair_number < 1 || pair_number > pool_.size()) {
        worker.document.load("");  // no pair to sign with: an empty reply
        return RequestOutcome::answered;
    }
    const Credential& pair = pool_.entry(pair_number);
    worker.load_reply(item_get_address(gateway_host_, num_iid, pair.app_key, pair.app_secret));
    return RequestOutcome::answered;
}

RequestOutcome PooledItemSource::request_item(ItemWorker& worker,
                                              const std::string& num_iid) const {
    const int n = pool_.size();
    int refusals = 0;
    std::size_t transient_retries = 0;
    // One wait object serves every ask for this item, so its limit spans the whole item; the
    // setting is read afresh for the next one.
    ItemWait wait(settings_.get().ban_wait_seconds);
    RequestOutcome asked = ask(worker, wait, num_iid);
    while (asked == RequestOutcome::answered) {
        const Refusal refusal = read_refusal(worker.document);
        if (refusal.kind == RefusalKind::none) break;
        if (refusal.kind == RefusalKind::rate_limited) {
            // The pair must be marked before the next ask, or settling would not know that it
            // rests. current() still names the pair that was refused, as nothing has advanced
            // since.
            rests_->rest(worker.credentials.current(), std::chrono::seconds(refusal.rest_seconds));
            log_.append(worker_prefix(worker.worker) + gbk("  当前App被限制调用 ") +
                        std::to_string(refusal.rest_seconds) + gbk(" 秒，正在尝试下一组App\r\n"));
            asked = ask(worker, wait, num_iid);
            continue;
        }
        if (refusal.kind == RefusalKind::transient) {
            const TransientRetry retry = back_off_after_transient(worker, log_, transient_retries);
            if (retry == TransientRetry::stopped) return RequestOutcome::stopped;
            // The same pair is asked again and refusals stays as it was. When the retries are used
            // up, control falls through and the failure counts as a refusal of this pair.
            if (retry == TransientRetry::again) {
                asked = ask(worker, wait, num_iid);
                continue;
            }
        }
        worker.credentials.advance(n);
        ++refusals;
        asked = ask(worker, wait, num_iid);
        if (asked != RequestOutcome::answered) break;
        log_.append(worker_prefix(worker.worker) +
                    gbk("  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"));
        // With 3 pairs, the third counted refusal has already led to one more ask; that reply
        // stays in worker.document and is returned without another look.
        if (refusals == n) {
            worker.credentials.restart();
            log_.append(worker_prefix(worker.worker) +
                        gbk(" ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'按钮"
                            "接着处理\r\n"));
            break;
        }
    }
    return asked;
}

}  // namespace corvena
