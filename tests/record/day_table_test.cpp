// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/day_table.h"
#include "support/case_name.h"
#include "table_rows.h"

namespace clockwren {
namespace {

using testing::Row;
using testing::RowsOf;

// Feeds lines to a DayTable and compares its rows with known ones, first from short written cases
// and then from thousands of generated lines. seed() makes row 0 from a date and a time; addLine()
// then files each line under its first ten characters, in a row already there or a new one at the
// end. The generated lines go to LinearTable as well, which searches plainly from row 0, and the
// two must agree in rows, order and times. Lcg supplies the numbers for those lines from a fixed
// seed.
struct FilingCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Row> rows;  // the seeded row 2003/08/24 09:00:00 comes first
};

class DayTableFilingTest : public ::testing::TestWithParam<FilingCase> {};

TEST_P(DayTableFilingTest, KeepsFirstInAndLastOut) {
    DayTable table;
    table.seed("2003/08/24", "09:00:00");
    for (const std::string& line : GetParam().lines) {
        table.addLine(line);
    }
    // The cases leave 2003/08/24 out of their lines, since a line of that date would be filed into
    // this seeded row.
    std::vector<Row> expected{{"2003/08/24", "09:00:00", ""}};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());
    EXPECT_EQ(RowsOf(table), expected);
}

// Lines are cut by position: ten characters of key, up to eight of time from position 11, and the
// last three for the direction. So "hello world OUT" has the key "hello worl" and the time " OUT".
// Times compare as text: "9:0" gives way to "08:57:13" because '0' sorts before '9'. An IN line
// without a time has an empty text, which sorts first and so empties the IN until a later IN fills
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, DayTableFilingTest,
    ::testing::Values(
        FilingCase{
            "RowsInOrderOfFirstOccurrence",
            {"2003/08/01 08:57:13 IN", "2003/08/02 09:00:00 IN", "2003/08/03 09:10:00 IN"},
            {{"2003/08/01", "08:57:13", ""}, {"2003/08/02", "09:00:00", ""}, {"2003/08/03", "09:10:00", ""}}},
        FilingCase{"EarliestInLatestOut",
                   {"2003/08/01 09:30:00 IN", "2003/08/01 08:57:13 IN", "2003/08/01 10:00:00 IN",
                    "2003/08/01 17:00:00 OUT", "2003/08/01 18:02:40 OUT", "2003/08/01 12:00:00 OUT"},
                   {{"2003/08/01", "08:57:13", "18:02:40"}}},
        FilingCase{"OutFirstDayGetsInFromAnyLaterIn",
                   {"2003/08/02 01:00:00 OUT", "2003/08/02 23:00:00 IN"},
                   {{"2003/08/02", "23:00:00", "01:00:00"}}},
        FilingCase{"OnlyOutLinesKeepInEmpty",
                   {"2003/08/02 17:00:00 OUT", "2003/08/02 18:00:00 OUT"},
                   {{"2003/08/02", "", "18:00:00"}}},
        FilingCase{"ShortInLineEmptiesInUntilNextIn",
                   {"2003/08/01 08:57:13 IN", "2003/08/01", "2003/08/05 09:00:00 IN"},
                   {{"2003/08/01", "", ""}, {"2003/08/05", "09:00:00", ""}}},
        FilingCase{"ShortInLineThenLaterInFills",
                   {"2003/08/01 08:57:13 IN", "2003/08/01 ", "2003/08/01 11:00:00 IN"},
                   {{"2003/08/01", "11:00:00", ""}}},
        FilingCase{"ShortOutLineChangesNothing",
                   {"ABCDEFGOUT 12:00:00 OUT", "ABCDEFGOUT"},
                   {{"ABCDEFGOUT", "", "12:00:00"}}},
        FilingCase{"PartTimeIsTakenAsIs",
                   {"2003/08/01 9:0", "2003/08/01 08:57:13 IN"},
                   {{"2003/08/01", "08:57:13", ""}}},
        FilingCase{"LowerCaseOutIsIn", {"2003/08/01 18:00:00 out"}, {{"2003/08/01", "18:00:00", ""}}},
        FilingCase{"AnyTextEndingInOutIsOut",
                   {"2003/08/01 18:00:00 IN-OUT", "hello world OUT"},
                   {{"2003/08/01", "", "18:00:00"}, {"hello worl", "", " OUT"}}},
        FilingCase{"EmptyLinesShareTheEmptyKey",
                   {"", "2003/08/01 08:00:00 IN", ""},
                   {{"", "", ""}, {"2003/08/01", "08:00:00", ""}}},
        FilingCase{"DateLikeTextIsFiledByFirstTenCharacters",
                   {"note: call the office", "note: call back later"},
                   {{"note: call", "back lat", ""}}},
        FilingCase{"ReturnToEarlierDateFindsItsRow",
                   {"2003/08/01 09:00:00 IN", "2003/08/02 09:00:00 IN", "2003/08/01 19:00:00 OUT",
                    "2003/08/02 08:00:00 IN"},
                   {{"2003/08/01", "09:00:00", "19:00:00"}, {"2003/08/02", "08:00:00", ""}}}),
    clockwren::testing::kCaseName);

// The seeded 09:00:00 is treated like an IN from the file: 08:00:00 replaces it, 10:00:00 does
// not. The OUT of 11:00:00 comes after 12:00:00 in the file but is earlier in time, so it changes
// nothing.
TEST(DayTableTest, TodaysRowTakesEarlierInAndLatestOutFromTheFile) {
    DayTable table;
    table.seed("2003/08/24", "09:00:00");
    table.addLine("2003/08/24 08:00:00 IN");
    table.addLine("2003/08/24 12:00:00 OUT");
    table.addLine("2003/08/24 10:00:00 IN");
    table.addLine("2003/08/24 11:00:00 OUT");
    table.addLine("2003/08/24 09:00:00 IN");
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "08:00:00", "12:00:00"}}));
}

// A second seed() must also clear whatever find() searches by, or the old dates would still lead
// to rows that are gone.
TEST(DayTableTest, SeedLeavesExactlyOneRow) {
    DayTable table;
    table.seed("2003/08/01", "07:00:00");
    table.addLine("2003/08/02 09:00:00 IN");
    table.seed("2003/08/24", "13:05:09");
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "13:05:09", ""}}));
    EXPECT_EQ(table.find("2003/08/02"), std::nullopt);
    EXPECT_EQ(table.find("2003/08/01"), std::nullopt);
    EXPECT_EQ(table.find("2003/08/24"), 0u);
}

// addLine() cuts its line to ten characters, but find() takes the key as given: one character less
// or a trailing space finds nothing.
TEST(DayTableTest, FindIsExactAndCaseSensitive) {
    DayTable table;
    table.seed("2003/08/24", "09:00:00");
    table.addLine("2003/08/01 08:57:13 IN");
    table.addLine("abcdefghij 08:57:13 IN");
    EXPECT_EQ(table.find("2003/08/01"), 1u);
    EXPECT_EQ(table.find("abcdefghij"), 2u);
    EXPECT_EQ(table.find("ABCDEFGHIJ"), std::nullopt);
    EXPECT_EQ(table.find("2003/08/0"), std::nullopt);
    EXPECT_EQ(table.find("2003/08/01 "), std::nullopt);
}

// The rules written out the plain way: a linear search from row 0 for every line.
struct LinearTable {
    std::vector<Row> rows;
    void add(std::string_view line) {
        const std::string key(line.substr(0, std::min<std::size_t>(10, line.size())));
        // substr() throws when it starts past the end, so short lines are caught first. Eleven
        // characters give an empty time, twelve a time of one character.
        const std::string time = line.size() >= 12 ? std::string(line.substr(11, 8)) : std::string();
        const bool isOut = line.size() >= 3 && line.substr(line.size() - 3) == "OUT";
        for (Row& r : rows) {
            if (r.date == key) {
                // An empty time cannot replace an OUT, as no text is less than an empty one. For
                // IN below it is the other way round: an empty time sorts before a filled IN and
                // clears it.
                if (isOut && (r.out.empty() || r.out < time)) {
                    r.out = time;
                }
                if (!isOut && (r.in.empty() || r.in > time)) {
                    r.in = time;
                }
                // The key has its row, so nothing is added even if the time was not taken. This
                // keeps keys unique.
                return;
            }
        }
        rows.push_back(isOut ? Row{key, "", time} : Row{key, time, ""});
    }
};

// A linear congruential generator; the unsigned arithmetic wraps at 32 bits by rule. The lowest 8
// bits are dropped because they repeat after short periods. The result lies in 0 to n - 1, and n
// must not be 0.
struct Lcg {
    std::uint32_t seed;
    std::uint32_t operator()(std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    }
};

// Counts months of 28 days: day 30 gives 30 / 28 = 1 and 30 % 28 = 2, so 2003/02/03. Day 336 gives
// month 13, which does no harm as dates are handled as text. Hours run from 10 to 23 and minutes
// from 10 to 59, so they need no padding.
std::string StampOf(Lcg& next, int day) {
    std::string line = "2003/" + std::string(day / 28 < 9 ? "0" : "") + std::to_string(day / 28 + 1) + "/" +
                       std::string(day % 28 < 9 ? "0" : "") + std::to_string(day % 28 + 1) + " " +
                       std::to_string(10 + next(14)) + ":" + std::to_string(10 + next(50)) + ":00";
    switch (next(6)) {
        case 0:
            return line + " OUT";
        case 1:
            // Keeps 0 to 12 characters: 0 is an empty line, 10 a date without a time, and 12 a
            // date with the first digit of its time.
            return line.substr(0, next(13));  // a cut-off line, sometimes under a date of its own
        case 2:
            return line + " out";
        default:
            return line + " IN";
    }
}

struct StreamCase {
    const char* name;
    const char* today;
    // A function instead of the lines themselves, so the stream is built when the test runs.
    std::vector<std::string> (*lines)();
};

// Days in a jumble.
std::vector<std::string> ShuffledDays() {
    Lcg next{12345};
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i) {
        // Only nine days, 2003/01/01 to 2003/01/09, for 5000 lines, so nearly every line returns
        // to a row already there. The seeded 2003/01/05 is one of them.
        lines.push_back(StampOf(next, static_cast<int>(next(9))));
    }
    return lines;
}

// A file as it grows: days forward, now and then a line of an earlier day (a clock set back, two copies
// of the program, a hand edit) or of a day never seen before.
std::vector<std::string> MostlyForward() {
    Lcg next{777};
    std::vector<std::string> lines;
    int day = 0;
    for (int i = 0; i < 6000; ++i) {
        // Moves on about once in five lines, so a day usually gets several lines in a row.
        if (next(5) == 0) {
            ++day;
        }
        const std::uint32_t r = next(40);
        // About one line in 40 goes back to a day from 0 to the present one, and one in 40 jumps 3
        // to 22 days ahead. At day 100 these are days 0 to 100 and 103 to 122. A day reached by a
        // jump has its row early and out of date order, and is met again when the stream gets
        // there.
        const int d = r == 0   ? static_cast<int>(next(static_cast<std::uint32_t>(day + 1)))
                      : r == 1 ? day + 3 + static_cast<int>(next(20))
                               : day;
        lines.push_back(StampOf(next, d));
    }
    return lines;
}

class DayTableSearchTest : public ::testing::TestWithParam<StreamCase> {};

// The shortcuts of the search (the last row, the rising run of new days, the index) must give exactly what
// the plain search gives: the same rows, in the same order, with the same times.
TEST_P(DayTableSearchTest, AgreesWithThePlainSearch) {
    DayTable table;
    table.seed(GetParam().today, "12:00:00");
    LinearTable linear{{{GetParam().today, "12:00:00", ""}}};
    for (const std::string& line : GetParam().lines()) {
        table.addLine(line);
        linear.add(line);
    }
    // Stops here on a difference, since the row numbers checked below mean something only when the
    // rows agree.
    ASSERT_EQ(RowsOf(table), linear.rows);
    for (std::size_t r = 0; r < linear.rows.size(); ++r) {
        EXPECT_EQ(table.find(linear.rows[r].date), r) << linear.rows[r].date;
    }
    // Dates in neither the streams nor the seeds: the first would sort just before 2003's first
    // month, the others near the two ends.
    EXPECT_EQ(table.find("2003/00/01"), std::nullopt);
    EXPECT_EQ(table.find("0000/00/00"), std::nullopt);
    EXPECT_EQ(table.find("9999/99/99"), std::nullopt);
}

// The seeded date takes row 0 whatever its place in time. As text 2004/12/31 sorts after the
// generated dates and 2000/01/01 before them, while 2003/05/10 is the stream's day 121 (121 / 28 =
// 4, 121 % 28 = 9), so the stream can run into the seeded row midway.
INSTANTIATE_TEST_SUITE_P(Table, DayTableSearchTest,
                         ::testing::Values(StreamCase{"ShuffledDays", "2003/01/05", ShuffledDays},
                                           StreamCase{"MostlyForwardTodayLast", "2004/12/31", MostlyForward},
                                           StreamCase{"MostlyForwardTodayFirst", "2000/01/01", MostlyForward},
                                           StreamCase{"MostlyForwardTodayAmongThem", "2003/05/10",
                                                      MostlyForward}),
                         clockwren::testing::kCaseName);

}  // namespace
}  // namespace clockwren
