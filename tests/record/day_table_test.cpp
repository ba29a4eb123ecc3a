#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "record/day_table.h"

namespace clockwren {
namespace {

struct Row {
    std::string date;
    std::string in;
    std::string out;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.date << " | " << r.in << " | " << r.out << "}";
}

std::vector<Row> RowsOf(const DayTable& table) {
    std::vector<Row> rows;
    for (std::size_t r = 0; r < table.size(); ++r) {
        rows.push_back({table.DayDate(r), table.DayIn(r), table.DayOut(r)});
    }
    return rows;
}

struct FilingCase {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Row> rows;  // the seeded row 2003/08/24 09:00:00 comes first
};

class DayTableFilingTest : public ::testing::TestWithParam<FilingCase> {};

TEST_P(DayTableFilingTest, KeepsFirstInAndLastOut) {
    DayTable table;
    table.Seed("2003/08/24", "09:00:00");
    for (const std::string& line : GetParam().lines) {
        table.AddLine(line);
    }
    std::vector<Row> expected{{"2003/08/24", "09:00:00", ""}};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());
    EXPECT_EQ(RowsOf(table), expected);
}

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
    [](const auto& row) { return std::string(row.param.name); });

TEST(DayTableTest, TodaysRowTakesEarlierInAndLatestOutFromTheFile) {
    DayTable table;
    table.Seed("2003/08/24", "09:00:00");
    table.AddLine("2003/08/24 08:00:00 IN");
    table.AddLine("2003/08/24 12:00:00 OUT");
    table.AddLine("2003/08/24 10:00:00 IN");
    table.AddLine("2003/08/24 11:00:00 OUT");
    table.AddLine("2003/08/24 09:00:00 IN");
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "08:00:00", "12:00:00"}}));
}

TEST(DayTableTest, SeedLeavesExactlyOneRow) {
    DayTable table;
    table.Seed("2003/08/01", "07:00:00");
    table.AddLine("2003/08/02 09:00:00 IN");
    table.Seed("2003/08/24", "13:05:09");
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "13:05:09", ""}}));
    EXPECT_EQ(table.Find("2003/08/02"), std::nullopt);
    EXPECT_EQ(table.Find("2003/08/01"), std::nullopt);
    EXPECT_EQ(table.Find("2003/08/24"), 0u);
}

TEST(DayTableTest, FindIsExactAndCaseSensitive) {
    DayTable table;
    table.Seed("2003/08/24", "09:00:00");
    table.AddLine("2003/08/01 08:57:13 IN");
    table.AddLine("abcdefghij 08:57:13 IN");
    EXPECT_EQ(table.Find("2003/08/01"), 1u);
    EXPECT_EQ(table.Find("abcdefghij"), 2u);
    EXPECT_EQ(table.Find("ABCDEFGHIJ"), std::nullopt);
    EXPECT_EQ(table.Find("2003/08/0"), std::nullopt);
    EXPECT_EQ(table.Find("2003/08/01 "), std::nullopt);
}

// The rules written out the plain way: a linear search from row 0 for every line.
struct LinearTable {
    std::vector<Row> rows;
    void add(std::string_view line) {
        const std::string key(line.substr(0, std::min<std::size_t>(10, line.size())));
        const std::string time = line.size() >= 12 ? std::string(line.substr(11, 8)) : std::string();
        const bool isOut = line.size() >= 3 && line.substr(line.size() - 3) == "OUT";
        for (Row& r : rows) {
            if (r.date == key) {
                if (isOut && (r.out.empty() || r.out < time)) {
                    r.out = time;
                }
                if (!isOut && (r.in.empty() || r.in > time)) {
                    r.in = time;
                }
                return;
            }
        }
        rows.push_back(isOut ? Row{key, "", time} : Row{key, time, ""});
    }
};

// Dates repeat, come back after others, and mix with odd lines: the index and the shortcut through the
// last row must give what the plain search gives.
TEST(DayTableTest, AgreesWithThePlainSearchOnMixedLines) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    DayTable table;
    table.Seed("2003/08/05", "12:00:00");
    LinearTable linear{{{"2003/08/05", "12:00:00", ""}}};
    for (int i = 0; i < 5000; ++i) {
        std::string line = "2003/08/0" + std::to_string(next(9)) + " " + std::to_string(10 + next(14)) + ":" +
                           std::to_string(10 + next(50)) + ":00";
        switch (next(6)) {
            case 0:
                line += " OUT";
                break;
            case 1:
                line = line.substr(0, next(13));
                break;
            case 2:
                line += " out";
                break;
            default:
                line += " IN";
        }
        table.AddLine(line);
        linear.add(line);
    }
    ASSERT_EQ(RowsOf(table), linear.rows);
    for (std::size_t r = 0; r < linear.rows.size(); ++r) {
        EXPECT_EQ(table.Find(linear.rows[r].date), r);
    }
}

}  // namespace
}  // namespace clockwren
