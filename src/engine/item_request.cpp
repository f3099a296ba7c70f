#include "item_request.h"

#include <chrono>
#include <iterator>

#include "platform/platform_refusal.h"
#include "platform/request_signing.h"
#include "util/clock_text.h"
#include "util/gbk_text.h"
#include "web/address.h"
#include "web/fetch_page.h"

namespace corvena {

namespace {

std::string worker_prefix(int worker) {
    return log_time_stamp() + gbk("线程：") + std::to_string(worker);
}

void load_reply(const CopyServices& services, WorkerContext& worker, const std::string& num_iid) {
    const int pair_number = worker.credentials.current();
    if (pair_number < 1 || pair_number > services.pool.size()) {
        worker.document.load("");  // no pair to sign with: an empty reply
        return;
    }
    const Credential& pair = services.pool.entry(pair_number);
    const std::string address =
        item_get_address(services.gateway_host, num_iid, pair.app_key, pair.app_secret);
    PageOptions options;
    options.timeout_seconds = services.limits.item_timeout_seconds;
    options.cancel = worker.cancel;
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

// The item's time spent waiting for banned pairs, against its limit.
class ItemWait {
  public:
    explicit ItemWait(int limit_seconds) : left_(std::chrono::seconds(limit_seconds)) {}

    // Moves the worker's cursor off resting pairs; when every pair rests,
    // waits for the first to be free.
    RequestOutcome settle_on_free_pair(const CopyServices& services, WorkerContext& worker) {
        const int n = services.pool.size();
        const CredentialRests& rests = *services.rests;
        while (n > 0) {
            if (worker.credentials.current() < 1) worker.credentials.advance(n);
            for (int tried = 0; tried < n; ++tried) {
                if (!rests.resting(worker.credentials.current())) return RequestOutcome::answered;
                worker.credentials.advance(n);
            }
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(rests.time_until_free(n));
            if (wait > left_) return RequestOutcome::rate_limited;
            left_ -= wait;
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
            services.workspace.log.append(worker_prefix(worker.worker) +
                                          gbk("  所有应用都被限制调用，等待 ") +
                                          std::to_string(seconds) + gbk(" 秒...\r\n"));
            if (worker.waiting_for_pairs)
                worker.waiting_for_pairs(CredentialRests::Clock::now() + wait);
            if (!worker.rest_point(wait)) return RequestOutcome::stopped;
        }
        return RequestOutcome::answered;
    }

  private:
    std::chrono::milliseconds left_;
};

// Asks for the item with a free pair; the pause point first, as always.
RequestOutcome ask(const CopyServices& services, WorkerContext& worker, ItemWait& wait,
                   const std::string& num_iid) {
    if (!worker.pause_point()) return RequestOutcome::stopped;
    const RequestOutcome settled = wait.settle_on_free_pair(services, worker);
    if (settled != RequestOutcome::answered) return settled;
    load_reply(services, worker, num_iid);
    return RequestOutcome::answered;
}

// Back-offs before the platform is asked again after its own failure.
constexpr std::chrono::milliseconds transient_backoffs[] = {
    std::chrono::milliseconds(500), std::chrono::seconds(1), std::chrono::seconds(2)};
constexpr const char* transient_backoff_texts[] = {"0.5", "1", "2"};

}  // namespace

RequestOutcome request_item(const CopyServices& services, WorkerContext& worker,
                            const std::string& num_iid) {
    const int n = services.pool.size();
    Log& log = services.workspace.log;
    int refusals = 0;
    std::size_t transient_retries = 0;
    ItemWait wait(services.settings.get().ban_wait_seconds);
    RequestOutcome asked = ask(services, worker, wait, num_iid);
    while (asked == RequestOutcome::answered) {
        const Refusal refusal = read_refusal(worker.document);
        if (refusal.kind == RefusalKind::none) break;
        if (refusal.kind == RefusalKind::rate_limited) {
            services.rests->rest(worker.credentials.current(),
                                 std::chrono::seconds(refusal.rest_seconds));
            log.append(worker_prefix(worker.worker) + gbk("  当前App被限制调用 ") +
                       std::to_string(refusal.rest_seconds) + gbk(" 秒，正在尝试下一组App\r\n"));
            asked = ask(services, worker, wait, num_iid);
            continue;
        }
        if (refusal.kind == RefusalKind::transient &&
            transient_retries < std::size(transient_backoffs)) {
            log.append(worker_prefix(worker.worker) + gbk("  淘宝接口暂时出错（") +
                       worker.document.text_at("@1/sub_code") + gbk("），") +
                       transient_backoff_texts[transient_retries] + gbk(" 秒后重试\r\n"));
            if (!worker.rest_point(transient_backoffs[transient_retries++]))
                return RequestOutcome::stopped;
            asked = ask(services, worker, wait, num_iid);
            continue;
        }
        worker.credentials.advance(n);
        ++refusals;
        asked = ask(services, worker, wait, num_iid);
        if (asked != RequestOutcome::answered) break;
        log.append(worker_prefix(worker.worker) +
                   gbk("  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"));
        if (refusals == n) {
            worker.credentials.restart();
            log.append(worker_prefix(worker.worker) +
                       gbk(" ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'按钮"
                           "接着处理\r\n"));
            break;
        }
    }
    return asked;
}

ItemRecord read_item_record(const CopyServices& services, WorkerContext& worker, int position,
                            int total) {
    Log& log = services.workspace.log;
    const std::string prefix = worker_prefix(worker.worker);
    const std::string place = position_text(position, total);
    log.append(prefix + gbk("  开始获取 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    ItemRecord record = map_item_reply(worker.document, services.settings.get());
    log.append(prefix + gbk("  获取成功 第：") + place + gbk(" 个宝贝   基本信息！\r\n"));
    log.append(prefix + gbk("  开始获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    log.append(prefix + gbk("  成功获取 第：") + place + gbk("  个宝贝   描述信息！\r\n"));
    return record;
}

}  // namespace corvena
