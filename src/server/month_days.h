// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "record/day_table.h"

namespace clockwren {

// A month's days as the server has them: each day's first IN and last OUT over every machine of
// one member, counted in the member's zone.
struct MonthDaysRequest {
    std::string host;
    int port = 0;
    int year = 0;
    int month = 0;
    // The member whose days; empty for the login's own (a member's).
    std::string member;
};

enum class MonthDaysFault {
    None,
    Unreadable,     // the server not reached, its tables missing, or another failure
    Refused,        // the login turned away, or the login may not read these days
    UnknownMember,  // no member of that name
};

struct MonthDays {
    MonthDaysFault fault = MonthDaysFault::None;
    // The server's or libpq's words, for the user.
    std::string reason;
    // "yyyy/mm/dd", "hh:mm:ss" or empty, the same for the OUT.
    struct Day {
        std::string date, in, out;
        friend bool operator==(const Day&, const Day&) = default;
    };
    std::vector<Day> days;
};

MonthDays ReadMonthDays(const MonthDaysRequest& request);

// The days filed in table as the record file's lines would be, the IN before the OUT.
inline void FileMonthDays(const MonthDays& days, DayTable& table) {
    for (const MonthDays::Day& day : days.days) {
        if (!day.in.empty()) {
            table.addStamp(day.date, day.in, false);
        }
        if (!day.out.empty()) {
            table.addStamp(day.date, day.out, true);
        }
    }
}

}  // namespace clockwren
