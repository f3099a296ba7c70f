/*
 * Fetches items with a signed-in shop's own token. request_item loops over ask, which does the
 * stop, sign-out and ban checks and then loads the reply into the worker's document, and sorts
 * each reply with read_refusal. Bans and passing failures lead to another ask; other refusals end
 * the item. The ban record and the signed-out flags are shared by the workers, while the wait
 * allowance and retry count belong to one call.
 */
#include "own_shop_item_source.h"

#include "item_wait.h"
#include "platform/platform_refusal.h"
#include "platform/request_signing.h"
#include "util/gbk_text.h"

namespace corvena {

std::string item_seller_get_address(const std::string& gateway_host, const std::string& num_iid,
                                    const Credential& app, const std::string& access_token) {
    SignedRequest request;
    request.gateway_host = gateway_host;
    request.app_key = app.app_key;
    request.app_secret = app.app_secret;
    request.session_key = access_token;
    request.method = "taobao.item.seller.get";
    request.params = {{"fields", std::string(ITEM_FIELDS)}, {"num_iid", num_iid}};
    return signed_request_address(request);
}

OwnShopItemSource::OwnShopItemSource(ShopAccess shop, std::string gateway_host, Log& log,
                                     const SettingsValues& settings)
    : shop_(std::move(shop)),
      gateway_host_(std::move(gateway_host)),
      log_(log),
      settings_(settings) {}

void OwnShopItemSource::begin_item(ItemWorker& worker) const {
    worker.credentials = CredentialCursor(1);  // the one app
}

// Any result other than answered means no request was sent. The ban wait is for pair 1, the only
// one, and can itself end as stopped or rate_limited.
RequestOutcome OwnShopItemSource::ask(ItemWorker& worker, ItemWait& wait,
                                      const std::string& num_iid) const {
    if (!worker.pause_point()) return RequestOutcome::stopped;
    if (signed_out_) return RequestOutcome::signed_out;
    const RequestOutcome settled = wait.settle_on_free_pair(*rests_, 1, log_, worker);
    if (settled != RequestOutcome::answered) return settled;
    worker.load_reply(
        item_seller_get_address(gateway_host_, num_iid, shop_.app, shop_.access_token));
    return RequestOutcome::answered;
}

RequestOutcome OwnShopItemSource::request_item(ItemWorker& worker,
                                               const std::string& num_iid) const {
    std::size_t transient_retries = 0;
    // Made once per item, so repeated bans draw on the same allowance instead of getting a fresh
    // limit each time.
    ItemWait wait(settings_.get().ban_wait_seconds);
    RequestOutcome asked = ask(worker, wait, num_iid);
    while (asked == RequestOutcome::answered) {
        const Refusal refusal = read_refusal(worker.document);
        if (refusal.kind == RefusalKind::none) {
            // The item has item.get's child names: one reading serves both.
            worker.document.rename_node("@1", "item_get_response");
            break;
        }
        if (refusal.kind == RefusalKind::rate_limited) {
            // Recorded in the shared rests, so other workers hold back too. The waiting itself
            // happens in the next ask.
            rests_->rest(1, std::chrono::seconds(refusal.rest_seconds));
            log_.append(worker_prefix(worker.worker) + gbk("  当前App被限制调用 ") +
                        std::to_string(refusal.rest_seconds) +
                        gbk(" 秒，授权只属于这个App，等待后重试\r\n"));
            asked = ask(worker, wait, num_iid);
            continue;
        }
        if (refusal.kind == RefusalKind::transient) {
            // give_up matches neither test below and falls through, so the failure is then
            // reported like a plain refusal.
            const TransientRetry retry = back_off_after_transient(worker, log_, transient_retries);
            if (retry == TransientRetry::stopped) return RequestOutcome::stopped;
            if (retry == TransientRetry::again) {
                asked = ask(worker, wait, num_iid);
                continue;
            }
        }
        const std::string code = worker.document.text_at("@1/code");
        if (code == "27" || code == "26") {
            // Said once: the other workers' items end the same way.
            signed_out_ = true;
            // exchange returns the old value, so just the first worker to arrive finds false and
            // writes the line.
            if (!signed_out_said_.exchange(true))
                log_.append(worker_prefix(worker.worker) + gbk("  店铺 ") + shop_.nick +
                            gbk(" 的授权已失效（") + worker.document.text_at("@1/msg") +
                            gbk("），请重新授权后再复制\r\n"));
            return RequestOutcome::signed_out;
        }
        // Refused: this item fails with the platform's words for it.
        const std::string why =
            code == "11"
                ? gbk("这个App没有调用 taobao.item.seller.get 的权限（") +
                      worker.document.text_at("@1/msg") + gbk("）")
                : worker.document.text_at("@1/msg") + " " + worker.document.text_at("@1/sub_msg");
        log_.append(worker_prefix(worker.worker) + gbk("  淘宝接口拒绝了这个宝贝：") + why + " (" +
                    num_iid + ")\r\n");
        // Leaves asked at answered: the platform did reply, and the refusal stays in
        // worker.document for the caller to find.
        break;
    }
    return asked;
}

}  // namespace corvena
