/*
 * Builds the log's date text as GBK bytes and the decimal time counts, both from the local clock.
 */
#include "clock_text.h"

#include "system.h"

namespace corvena {
std::string log_time_stamp() {
    return log_time_stamp(sys::local_time(std::time(nullptr)));
}

std::string log_time_stamp(const std::tm& local) {
    std::string out = std::to_string(local.tm_year + 1900) + "\xC4\xEA" +  // 年
                      std::to_string(local.tm_mon + 1) + "\xD4\xC2" +      // 月
                      std::to_string(local.tm_mday) + "\xC8\xD5";          // 日
    const std::string hour = std::to_string(local.tm_hour) + "\xCA\xB1";   // 时
    const std::string minute = std::to_string(local.tm_min) + "\xB7\xD6";  // 分
    // The smallest field that is not zero decides how much is shown, and zeros above it stay:
    // 14:00:05 gives 14时0分5秒, while 14:00:00 gives 14时.
    if (local.tm_sec != 0) {
        out += hour + minute + std::to_string(local.tm_sec) + "\xC3\xEB";  // 秒
    } else if (local.tm_min != 0) {
        out += hour + minute;
    } else if (local.tm_hour != 0) {
        out += hour;
    }
    return out;
}

std::string unix_time_text(bool seconds) {
    return unix_time_text(std::chrono::system_clock::now(), seconds);
}

// At UTC+8 the offset and the eight hours cancel out, leaving the Unix time. On a computer at UTC,
// 1000000000 becomes 999971200, which is 28800 less.
std::string unix_time_text(std::chrono::system_clock::time_point now, bool seconds) {
    using namespace std::chrono;
    const auto since_epoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
    const std::time_t t = static_cast<std::time_t>(since_epoch / 1000);
    // Kept apart because the shift is in whole seconds; it is added back only for the millisecond
    // form.
    const long long millisecond = since_epoch % 1000;
    // The local clock reading taken as if it were UTC, less eight hours.
    const long long local_seconds =
        static_cast<long long>(t) + sys::utc_offset_seconds(t) - 8 * 3600;
    if (seconds) return std::to_string(local_seconds);
    return std::to_string(local_seconds * 1000 + millisecond);
}

}  // namespace corvena
