// Which credential pairs the platform has banned for a while. Shared by the
// copy workers of a session (and kept across its jobs, as the bans outlast
// them); safe from any thread.
#pragma once

#include <chrono>
#include <map>
#include <mutex>

namespace corvena {

class CredentialRests {
  public:
    using Clock = std::chrono::steady_clock;

    // Pair `pair` (numbered from 1) rests for `length` from now; a longer
    // rest already set stands.
    void rest(int pair, Clock::duration length);
    bool resting(int pair) const;
    // How long until the first of pairs 1 to `pair_count` is free; zero when
    // one is free now.
    Clock::duration time_until_free(int pair_count) const;

  private:
    mutable std::mutex mutex_;
    std::map<int, Clock::time_point> until_;  // guarded by mutex_
};

}  // namespace corvena
