/*
 * Shifts a moment by the fixed offset and counts whole days, so that the date text and the wait
 * until midnight are cut at the same boundary.
 */
#include "beijing_day.h"

#include <chrono>
#include <cstdio>

namespace corvena {

namespace {

constexpr std::int64_t day_seconds = 86400;

// Floor division: moments before 1970 belong to the day before, not after.
std::int64_t day_number(std::int64_t unix_seconds) {
    const std::int64_t local = unix_seconds + beijing_offset_seconds;
    return local / day_seconds - (local % day_seconds < 0 ? 1 : 0);
}

}  // namespace

std::string beijing_day(std::int64_t unix_seconds) {
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{day_number(unix_seconds)}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// At midnight itself the answer is a full day, not 0: 57600 is local 86400, day 1, so 2 * 86400 -
// 28800 - 57600 = 86400.
std::int64_t seconds_to_beijing_midnight(std::int64_t unix_seconds) {
    return (day_number(unix_seconds) + 1) * day_seconds - beijing_offset_seconds - unix_seconds;
}

}  // namespace corvena
