// SPDX-License-Identifier: MIT
#include "platform/system_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace clockwren {
namespace {

// "yyyy/mm/dd hh:mm:ss": in this form text order is time order.
std::string moment(const LocalTime& t) {
    return DateOf(t) + " " + TimeOf(t);
}

// The system's own reading of the local clock, beside which the program's must lie.
LocalTime systemsOwn() {
#ifdef _WIN32
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
#else
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
#endif
}

TEST(SystemClock, ReadsTheSystemsLocalTime) {
#ifdef _WIN32
    // The C runtime takes its zone from TZ, here five hours away from the zone Windows has; the
    // stamps must still follow Windows.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_s(&utc, &now);
    const int offsetHours = systemsOwn().hour - utc.tm_hour;
    const int crtHoursEast = ((offsetHours + 5 + 12) % 24 + 24) % 24 - 12;
    const std::string tz = "CWT" + std::to_string(-crtHoursEast);
    ASSERT_EQ(_putenv_s("TZ", tz.c_str()), 0);
    _tzset();
#endif
    const std::string before = moment(systemsOwn());
    const std::string read = moment(SystemClock().now());
    const std::string after = moment(systemsOwn());
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
#ifdef _WIN32
    _putenv_s("TZ", "");
    _tzset();
#endif
}

}  // namespace
}  // namespace clockwren
