/*
 * Counts each call against the ledger before it is made, and turns a rate-limit refusal into
 * either a wait and another try or the end of the job. make() takes a permit, calls, reads the
 * ban's length out of the error with ban_seconds(), and goes round again. Once stop_ is set, later
 * calls to make() give nothing, whichever worker set it.
 */
#include "call_budget.h"

#include <cstdlib>
#include <ctime>

#include "ledger/beijing_day.h"

namespace corvena {

namespace {

// Reads the digits after the marker: "last for 35 more seconds" gives 35. More than 9 digits give
// -1, since 999999999 still fits an int and a longer number may not.
int seconds_in(const std::string& text) {
    const std::string marker = "last for ";
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    const std::size_t start = at + marker.size();
    std::size_t end = start;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == start || end - start > 9) return -1;
    return std::atoi(text.substr(start, end - start).c_str());
}

}  // namespace

int ban_seconds(const GatewayError& error) {
    if (error.kind != GatewayError::Kind::refused) return -1;
    if (error.code != "7" && error.code != "8") return -1;
    const int in_sub = seconds_in(error.sub_msg);
    // A 0 found in sub_msg counts as an answer; msg is read only when sub_msg gives -1.
    return in_sub >= 0 ? in_sub : seconds_in(error.msg);
}

bool ends_at_beijing_midnight(int seconds, std::int64_t now) {
    // With 3600 seconds left to midnight, bans of 3540 to 3660 seconds pass.
    return std::llabs(static_cast<long long>(seconds) - seconds_to_beijing_midnight(now)) <= 60;
}

CallBudget::CallBudget(Ledger& ledger, std::string app_key, std::optional<std::int64_t> daily_calls,
                       int ban_wait_seconds, std::function<bool(std::chrono::milliseconds)> rest)
    : ledger_(ledger),
      app_key_(std::move(app_key)),
      daily_calls_(daily_calls),
      ban_wait_seconds_(ban_wait_seconds),
      rest_(std::move(rest)) {}

std::optional<GatewayError> CallBudget::make(const std::function<GatewayError()>& call) {
    while (!stopped()) {
        // Asked for inside the loop, so a call repeated after a ban needs a permit of its own.
        const LedgerResult<CallPermit> permit = ledger_.take_call(app_key_, daily_calls_);
        if (!permit.ok()) {
            stop_ = BudgetStop::ledger_failed;
            break;
        }
        if (!permit->allowed) {
            stop_ = permit->day_spent ? BudgetStop::day_banned : BudgetStop::budget_spent;
            break;
        }
        GatewayError error = call();
        const int banned = ban_seconds(error);
        // Success has no ban either, so it leaves here as well.
        if (banned < 0) return error;
        if (banned > ban_wait_seconds_) {
            // A ban the job may not wait out is the item's failure, unless
            // it is the day's: then nothing more can be done today.
            if (!ends_at_beijing_midnight(banned, std::time(nullptr))) return error;
            ledger_.mark_day_spent(app_key_);
            stop_ = BudgetStop::day_banned;
            break;
        }
        if (!rest_(std::chrono::seconds(banned))) return error;
    }
    return std::nullopt;
}

}  // namespace corvena
