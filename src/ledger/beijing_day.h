// The platform counts an app's calls per day of Beijing time (UTC+8, no
// daylight saving): its bans for the day's calls end at midnight there.
#pragma once

#include <cstdint>
#include <string>

namespace corvena {

inline constexpr std::int64_t beijing_offset_seconds = 8 * 3600;

// The Beijing date of a moment (seconds since 1970-01-01 UTC), "2025-03-01".
std::string beijing_day(std::int64_t unix_seconds);

// Seconds from the moment to the next midnight in Beijing (1 to 86400).
std::int64_t seconds_to_beijing_midnight(std::int64_t unix_seconds);

}  // namespace corvena
