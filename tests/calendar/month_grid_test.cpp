// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "calendar/month_grid.h"

namespace clockwren {
namespace {

// Checks the month arithmetic behind a calendar page: day counts, month lengths, weekdays and the
// cells laid out from them. Each MonthCase row goes to the parameterised test, which first
// compares the three numbers and then walks the whole grid. The other tests need no table and
// compare lengths and weekdays with fixed dates and with std::chrono. The tests share no state and
// can run in any order.
struct MonthCase {
    int year;
    int month;
    std::int32_t dayCount;
    int firstCell;
    int lastDay;
    int lastCell;
};

class MonthGridTest : public ::testing::TestWithParam<MonthCase> {};

TEST_P(MonthGridTest, PutsDayOneUnderItsWeekday) {
    const MonthCase& c = GetParam();
    EXPECT_EQ(DayCount(c.year, c.month), c.dayCount);
    EXPECT_EQ(Weekday(c.year, c.month, 1), c.firstCell);
    EXPECT_EQ(MonthLength(c.year, c.month), c.lastDay);

    const MonthGridCells cells = MonthGrid(c.year, c.month);
    for (int k = 0; k < kGridCells; ++k) {
        const GridCell& cell = cells[static_cast<std::size_t>(k)];
        SCOPED_TRACE("cell " + std::to_string(k));
        if (k < c.firstCell || k > c.lastCell) {
            EXPECT_EQ(cell.caption, "");
            EXPECT_FALSE(cell.shown);
            EXPECT_FALSE(cell.crosshair);
        } else {
            EXPECT_EQ(cell.caption, std::to_string(k - c.firstCell + 1));
            EXPECT_TRUE(cell.shown);
            EXPECT_TRUE(cell.crosshair);
        }
    }
}

// The day count is the number of days since 1 January of year 1, a Monday, so the weekday of day 1
// is (count + 1) mod 7 with Sunday as 0. March 2003 has 731274, which leaves 5, so day 1 is in
// cell 6 and day 31 in cell 6 + 31 - 1 = 36.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, MonthGridTest,
    ::testing::Values(MonthCase{2001, 1, 730485, 1, 31, 31}, MonthCase{2003, 3, 731274, 6, 31, 36},
                      MonthCase{2003, 8, 731427, 5, 31, 35}, MonthCase{2004, 2, 731611, 0, 29, 28},
                      MonthCase{2015, 2, 735629, 0, 28, 27}, MonthCase{2100, 2, 766675, 1, 28, 28}),
    [](const auto& row) { return std::to_string(row.param.year) + "_" + std::to_string(row.param.month); });

TEST(MonthLengthTest, FollowsTheGregorianLeapRule) {
    EXPECT_EQ(MonthLength(2004, 2), 29);
    EXPECT_EQ(MonthLength(2096, 2), 29);
    EXPECT_EQ(MonthLength(2000, 2), 29);
    EXPECT_EQ(MonthLength(2100, 2), 28);
    EXPECT_EQ(MonthLength(1900, 2), 28);
    EXPECT_EQ(MonthLength(2003, 2), 28);
    EXPECT_EQ(MonthLength(2003, 4), 30);
    EXPECT_EQ(MonthLength(2003, 12), 31);
    // A month outside 1 to 12 has length 0 and is not an error.
    EXPECT_EQ(MonthLength(2003, 0), 0);
    EXPECT_EQ(MonthLength(2003, 13), 0);
}

// The grid counts days itself; the standard library's calendar is an independent check of every month
// the calendar can show.
TEST(MonthGridTest, AgreesWithTheCivilCalendarFrom2001To2100) {
    using namespace std::chrono;
    for (int y = 2001; y <= 2100; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            const year_month_day first{year{y}, month{m}, day{1}};
            const year_month_day_last last{year{y}, month_day_last{month{m}}};
            ASSERT_EQ(MonthLength(y, static_cast<int>(m)),
                      static_cast<int>(static_cast<unsigned>(last.day())))
                << y << "/" << m;
            ASSERT_EQ(Weekday(y, static_cast<int>(m), 1),
                      static_cast<int>(weekday{sys_days{first}}.c_encoding()))
                << y << "/" << m;
            // Day 20 lies 19 days, so five weekdays, after the first: a Weekday that ignored its
            // day argument would fail here.
            ASSERT_EQ(Weekday(y, static_cast<int>(m), 20),
                      static_cast<int>(weekday{sys_days{first} + days{19}}.c_encoding()))
                << y << "/" << m;
        }
    }
}

TEST(WeekdayTest, SundayIsZero) {
    EXPECT_EQ(Weekday(2003, 8, 3), 0);
    EXPECT_EQ(Weekday(2003, 8, 1), 5);
    EXPECT_EQ(Weekday(1, 1, 1), 1);
}

}  // namespace
}  // namespace clockwren
