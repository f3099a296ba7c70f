/*
 * Pins the exact text of two time formatters: the log stamp built from broken-down local time, and
 * the Unix-style count built from a clock moment. The stamp cases are pure table lookups. The
 * count depends on the process-wide TZ, so that test sets the zone, rereads it before each check
 * and puts the old value back.
 */
#include "util/clock_text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/environment.h"
#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(LogTimeStamp, DropsLeadingZerosAndTrailingZeroFields) {
    struct Case {
        std::tm time;
        // A zero field is dropped only when all fields after it are zero too: 0:00:05 keeps its
        // hour and minute, midnight leaves just the date.
        std::string stamp;
    } cases[] = {
        {at(2011, 5, 3, 9, 5, 7), gbk("2011年5月3日9时5分7秒")},
        {at(2011, 5, 3, 14, 30, 0), gbk("2011年5月3日14时30分")},
        {at(2011, 5, 3, 14, 0, 0), gbk("2011年5月3日14时")},
        {at(2011, 12, 31, 0, 0, 0), gbk("2011年12月31日")},
        {at(2011, 12, 31, 0, 0, 5), gbk("2011年12月31日0时0分5秒")},
        {at(2011, 12, 31, 0, 7, 0), gbk("2011年12月31日0时7分")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(log_time_stamp(c.time), c.stamp);
}

TEST(UnixTimeText, CountsFromEightOClockLocal) {
    const auto moment =
        std::chrono::system_clock::from_time_t(1300000000) + std::chrono::milliseconds(42);
    const char* old_tz = std::getenv("TZ");
    // Copied because changing TZ may invalidate the pointer from getenv; afterwards old_tz only
    // tells set from unset.
    const std::string saved = old_tz ? old_tz : "";
    test::set_environment("TZ", "Asia/Shanghai");
    test::reread_time_zone();
    EXPECT_EQ(unix_time_text(moment, true), "1300000000");
    EXPECT_EQ(unix_time_text(moment, false), "1300000000042");
    test::set_environment("TZ", "UTC");
    test::reread_time_zone();
    // The same moment reads eight hours earlier on a UTC clock, giving 1299971200.
    EXPECT_EQ(unix_time_text(moment, true), std::to_string(1300000000 - 8 * 3600));
    if (old_tz)
        test::set_environment("TZ", saved.c_str());
    else
        test::unset_environment("TZ");
    test::reread_time_zone();
    EXPECT_EQ(unix_time_text(true).size(), 10u);
    EXPECT_EQ(unix_time_text().size(), 13u);
}

}  // namespace
}  // namespace corvena
