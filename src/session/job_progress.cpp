/*
 * Turns a running job's counts and elapsed time into an estimate, a display text and a finished
 * test, without keeping any state.
 */
#include "job_progress.h"

#include <cstdio>

namespace corvena {

std::optional<std::chrono::milliseconds> remaining_time(int total, int done,
                                                        std::chrono::milliseconds elapsed) {
    if (done <= 0) return std::nullopt;
    // Multiplying first keeps the precision: 4 of 10 items done in 60 s leave 60 * 6 / 4 = 90 s.
    return elapsed * (total - done) / done;
}

std::string duration_text(std::chrono::milliseconds time) {
    const long long seconds = time.count() / 1000;
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    char text[48];
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%02lld:%02lld", m, s);
    return text;
}

bool collection_finished(int pages_done, int page_count) {
    return pages_done >= page_count;
}

}  // namespace corvena
