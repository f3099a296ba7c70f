/*
 * Keeps one end time per pair under a single lock. Entries are not erased: an end that has passed
 * counts as free, just like no entry.
 */
#include "credential_rests.h"

#include <algorithm>

namespace corvena {

void CredentialRests::rest(int pair, Clock::duration length) {
    const Clock::time_point end = Clock::now() + length;
    std::lock_guard lock(mutex_);
    // A new pair starts at the clock's epoch, so its first rest replaces that.
    Clock::time_point& until = until_[pair];
    until = std::max(until, end);
}

bool CredentialRests::resting(int pair) const {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    const auto found = until_.find(pair);
    return found != until_.end() && found->second > now;
}

CredentialRests::Clock::duration CredentialRests::time_until_free(int pair_count) const {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    Clock::duration shortest = Clock::duration::max();
    for (int pair = 1; pair <= pair_count; ++pair) {
        const auto found = until_.find(pair);
        if (found == until_.end() || found->second <= now) return Clock::duration::zero();
        // With 40, 15 and 90 seconds left, the answer is 15.
        shortest = std::min(shortest, found->second - now);
    }
    // Without pairs `shortest` is still the maximum, which would mean an endless wait.
    return pair_count < 1 ? Clock::duration::zero() : shortest;
}

}  // namespace corvena
