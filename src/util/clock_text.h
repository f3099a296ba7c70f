// Time texts: the log time stamp and the epoch counts used for unique names.
#pragma once

#include <chrono>
#include <ctime>
#include <string>

namespace corvena {

// "2011年5月3日9时5分7秒": local date and time, no leading zeros; the time part
// drops trailing zero fields (14时30分, 9时, nothing at exactly midnight).
std::string log_time_stamp();
std::string log_time_stamp(const std::tm& local);

// The current time as a decimal count: milliseconds, or whole seconds with
// `seconds`. Counted from 1970-01-01 08:00:00 on the local clock, which is the
// Unix time on a computer that runs on China time.
std::string unix_time_text(bool seconds = false);
std::string unix_time_text(std::chrono::system_clock::time_point now, bool seconds);

}  // namespace corvena
