// The day's budget of the target app's calls: each publishing call is
// counted in the ledger before it is made ([LIMITS] daily_calls per app per
// Beijing day), and a job stops cleanly once the next call would pass it. A
// ban longer than the job may wait that ends at Beijing's midnight is the
// day's calls spent: the ledger is told, and the job stops the same way.
// Shared by a job's workers; safe from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ledger/ledger.h"
#include "platform/gateway_call.h"

namespace corvena {

enum class BudgetStop {
    none,
    budget_spent,   // the count reached [LIMITS] daily_calls
    day_banned,     // the platform banned the app until midnight
    ledger_failed,  // the count could not be kept
};

class CallBudget {
  public:
    // `rest` waits a ban out (false: the job was stopped meanwhile).
    CallBudget(Ledger& ledger, std::string app_key, std::optional<std::int64_t> daily_calls,
               int ban_wait_seconds, std::function<bool(std::chrono::milliseconds)> rest);

    // Makes `call` once the budget allows it, again after a ban it may wait
    // out; nothing (the job stops) once the day's budget is spent.
    std::optional<GatewayError> make(const std::function<GatewayError()>& call);

    BudgetStop stop() const { return stop_.load(); }
    bool stopped() const { return stop() != BudgetStop::none; }

  private:
    Ledger& ledger_;
    const std::string app_key_;
    const std::optional<std::int64_t> daily_calls_;
    const int ban_wait_seconds_;
    const std::function<bool(std::chrono::milliseconds)> rest_;
    std::atomic<BudgetStop> stop_{BudgetStop::none};
};

// The seconds of a rate-limit refusal ("... N more seconds"), or -1 when it
// is none (codes 7 and 8 only).
int ban_seconds(const GatewayError& error);

// Whether a ban of `seconds` from `now` ends at Beijing's midnight (within
// a minute, for the time the reply took).
bool ends_at_beijing_midnight(int seconds, std::int64_t now);

}  // namespace corvena
