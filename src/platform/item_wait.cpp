#include "item_wait.h"

#include <iterator>

#include "util/clock_text.h"
#include "util/gbk_text.h"

namespace corvena {

std::string worker_prefix(int worker) {
    return log_time_stamp() + gbk("线程：") + std::to_string(worker);
}

namespace {

// Back-offs before the platform is asked again after its own failure.
constexpr std::chrono::milliseconds transient_backoffs[] = {
    std::chrono::milliseconds(500), std::chrono::seconds(1), std::chrono::seconds(2)};
constexpr const char* transient_backoff_texts[] = {"0.5", "1", "2"};

}  // namespace

TransientRetry back_off_after_transient(ItemWorker& worker, const XmlDocument& reply, Log& log,
                                        std::size_t& retries) {
    if (retries >= std::size(transient_backoffs)) return TransientRetry::give_up;
    log.append(worker_prefix(worker.worker) + gbk("  淘宝接口暂时出错（") +
               reply.text_at("@1/sub_code") + gbk("），") + transient_backoff_texts[retries] +
               gbk(" 秒后重试\r\n"));
    if (!worker.rest_point(transient_backoffs[retries++])) return TransientRetry::stopped;
    return TransientRetry::again;
}

RequestOutcome ItemWait::settle_on_free_pair(const CredentialRests& rests, int n, Log& log,
                                             ItemWorker& worker) {
    while (n > 0) {
        if (worker.credentials.current() < 1) worker.credentials.advance(n);
        for (int tried = 0; tried < n; ++tried) {
            if (!rests.resting(worker.credentials.current())) return RequestOutcome::answered;
            worker.credentials.advance(n);
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(rests.time_until_free(n));
        // A wait longer than what is left is refused at once, not slept in part. With 60 s
        // allowed, a 45 s ban leaves 15 s, and a further 20 s ban ends the item as rate_limited.
        if (wait > left_) return RequestOutcome::rate_limited;
        left_ -= wait;
        const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
        log.append(worker_prefix(worker.worker) + gbk("  所有应用都被限制调用，等待 ") +
                   std::to_string(seconds) + gbk(" 秒...\r\n"));
        if (worker.waiting_for_pairs)
            worker.waiting_for_pairs(CredentialRests::Clock::now() + wait);
        if (!worker.rest_point(wait)) return RequestOutcome::stopped;
    }
    return RequestOutcome::answered;
}

}  // namespace corvena
