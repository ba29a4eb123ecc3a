// SPDX-License-Identifier: MIT
// The status icon's tooltip over the clock: before and after the day's first IN, across
// midnight, after a wake, and with a record file that holds odd lines.
#include "calendar/arrival_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/clock.h"
#include "record/day_table.h"
#include "support/case_name.h"

namespace clockwren {
namespace {

struct ArrivalCase {
    const char* name;
    std::vector<std::string> lines;  // the record file as the table was last loaded from it
    LocalTime now;
    const char* text;
};

constexpr LocalTime at(int day, int hour, int minute, int second) {
    return {2026, 12, day, hour, minute, second};
}

class ArrivalTextTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(ArrivalTextTest, ShowsTodaysFirstInAndTheTimeSince) {
    const ArrivalCase& c = GetParam();
    DayTable table;
    for (const std::string& line : c.lines) {
        table.addLine(line);
    }
    EXPECT_EQ(ArrivalText(table, c.now), c.text);
}

const std::vector<std::string> kMorning{"2026/12/24 08:57:13 IN"};

INSTANTIATE_TEST_SUITE_P(
    Clock, ArrivalTextTest,
    ::testing::Values(
        ArrivalCase{"AtTheArrival", kMorning, at(24, 8, 57, 13), "出勤 08:57 (0分)"},
        ArrivalCase{"ASecondShortOfAMinute", kMorning, at(24, 8, 58, 12), "出勤 08:57 (0分)"},
        ArrivalCase{"TwelveMinutes", kMorning, at(24, 9, 9, 40), "出勤 08:57 (12分)"},
        ArrivalCase{"ASecondShortOfAnHour", kMorning, at(24, 9, 57, 12), "出勤 08:57 (59分)"},
        ArrivalCase{"AnHour", kMorning, at(24, 9, 57, 13), "出勤 08:57 (1時間0分)"},
        ArrivalCase{"AWorkingDay", kMorning, at(24, 16, 29, 50), "出勤 08:57 (7時間32分)"},
        ArrivalCase{"JustBeforeMidnight", kMorning, at(24, 23, 59, 59), "出勤 08:57 (15時間2分)"},
        // A clock set back shows the arrival with no time at work, never a negative one.
        ArrivalCase{"ClockSetBackBeforeTheArrival", kMorning, at(24, 8, 50, 0), "出勤 08:57 (0分)"},
        // A second start of the day: the time counts from the day's first arrival.
        ArrivalCase{"SecondRunOfTheDay",
                    {"2026/12/24 07:41:05 IN", "2026/12/24 12:00:00 OUT", "2026/12/24 13:02:00 IN"},
                    at(24, 13, 10, 0),
                    "出勤 07:41 (5時間28分)"},
        ArrivalCase{"AcrossMidnight", kMorning, at(25, 0, 0, 0), "本日の出勤記録なし"},
        // Asleep through midnight: the departure at the sleep is the new day's first stamp.
        ArrivalCase{"SleptThroughMidnight",
                    {"2026/12/24 22:10:00 IN", "2026/12/25 00:20:00 OUT"},
                    at(25, 0, 30, 0),
                    "本日の出勤記録なし"},
        ArrivalCase{"AfterAWakeTheNextMorning",
                    {"2026/12/24 22:10:00 IN", "2026/12/25 00:20:00 OUT", "2026/12/25 07:30:02 IN"},
                    at(25, 7, 45, 1),
                    "出勤 07:30 (14分)"},
        ArrivalCase{"AfterAWakeTheSameDay",
                    {"2026/12/24 08:57:13 IN", "2026/12/24 12:00:00 OUT", "2026/12/24 13:00:00 IN"},
                    at(24, 13, 0, 30),
                    "出勤 08:57 (4時間3分)"},
        ArrivalCase{"NoRecordAtAll", {}, at(24, 9, 0, 0), "本日の出勤記録なし"},
        // A damaged line's time is shown as it stands, without a time at work.
        ArrivalCase{"TimeNoClockShows", {"2026/12/24 xx:57:13 IN"}, at(24, 9, 0, 0), "出勤 xx:57"},
        ArrivalCase{"TimeOutOfRange", {"2026/12/24 25:61:00 IN"}, at(24, 9, 0, 0), "出勤 25:61"}),
    testing::kCaseName);

}  // namespace
}  // namespace clockwren
