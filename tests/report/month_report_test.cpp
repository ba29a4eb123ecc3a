// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "calendar/month_grid.h"
#include "record/day_table.h"
#include "report/month_report.h"
#include "support/case_name.h"

namespace clockwren {
namespace {

// The captions of the shown cells, as the calendar holds them after filling the month.
std::vector<std::string> ShownCaptions(int year, int month) {
    std::vector<std::string> captions;
    // The grid also holds cells that are not shown; those are passed over and the rest keep the
    // grid's order.
    for (const GridCell& cell : MonthGrid(year, month)) {
        if (cell.shown) {
            captions.push_back(cell.caption);
        }
    }
    return captions;
}

// Splits at CR LF and keeps empty pieces. What follows the last separator is pushed too, so a text
// ending in CR LF gives one more, empty line, and an empty text gives one empty line. The line
// counts in the tests rely on this.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find("\r\n", begin);
        lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return lines;
        }
        begin = end + 2;
    }
}

// Holds a table in which August 2003 has two full days, the 1st and the 4th, and one day with only
// an IN, the 5th. GoogleTest builds the fixture anew for each test, so the rows are the same every
// time.
class MonthReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The seed makes a row of its own, so it lies in September, outside the August reports.
        // OutFirstDayAndShortTimes seeds inside August and gets that row on day 24.
        table.seed("2003/09/10", "09:00:00");
        table.addLine("2003/08/01 08:57:13 IN");
        table.addLine("2003/08/01 18:02:40 OUT");
        table.addLine("2003/08/04 09:01:05 IN");
        table.addLine("2003/08/04 17:45:10 OUT");
        table.addLine("2003/08/05 08:49:30 IN");
    }

    // Reports from the fixture's table; tests that need other rows fill a local table and call
    // MonthReport themselves.
    MonthReportText report(int year, int month, ReportOptions options) const {
        return MonthReport(year, month, ShownCaptions(year, month), options, table);
    }

    DayTable table;
};

// Only the lines named in a case are compared as text; the others are covered by the line count.
struct WholeMonthCase {
    const char* name;
    int year;
    int month;
    ReportOptions options;
    std::vector<std::pair<std::size_t, std::string>> lines;  // line number (from 0) and text
};

// The fixture itself takes no parameter, since plain TEST_F tests use it too; the parameter is
// mixed in here.
class WholeMonthTest : public MonthReportTest, public ::testing::WithParamInterface<WholeMonthCase> {};

TEST_P(WholeMonthTest, ListsEveryDayWithCrLfBetweenLines) {
    const WholeMonthCase& c = GetParam();
    const MonthReportText r = report(c.year, c.month, c.options);
    EXPECT_FALSE(r.empty);
    const std::vector<std::string> lines = LinesOf(r.text);
    // The months in the table, August and October, both have 31 days. A wrong count must stop the
    // test here, before the lines are indexed.
    ASSERT_EQ(lines.size(), 31u);
    for (const auto& [number, text] : c.lines) {
        EXPECT_EQ(lines[number], text) << "line " << number;
    }
    // The count above proves 30 separators, so the text is long enough for this substr.
    EXPECT_NE(r.text.substr(r.text.size() - 2), "\r\n");
}

// The four options choose the date, weekday, time and delimiter forms, in that order: {2, 3, 1, 0}
// gives month and day, the long English weekday, times with seconds, and tabs. A day without a row
// ends in one delimiter after its last column, and a day with only an IN also ends in one, because
// its OUT is empty.
INSTANTIATE_TEST_SUITE_P(Months, WholeMonthTest,
                         ::testing::Values(WholeMonthCase{"AugustWithCommas",
                                                          2003,
                                                          8,
                                                          {0, 0, 0, 1},
                                                          {{0, "2003/08/01,金,08:57,18:02"},
                                                           {1, "2003/08/02,土,"},
                                                           {2, "2003/08/03,日,"},
                                                           {3, "2003/08/04,月,09:01,17:45"},
                                                           {4, "2003/08/05,火,08:49,"},
                                                           {5, "2003/08/06,水,"},
                                                           {30, "2003/08/31,日,"}}},
                                           WholeMonthCase{"AugustWithTabsEnglishNamesAndSeconds",
                                                          2003,
                                                          8,
                                                          {2, 3, 1, 0},
                                                          {{0, "08/01\tFriday\t08:57:13\t18:02:40"},
                                                           {1, "08/02\tSaturday\t"},
                                                           {4, "08/05\tTuesday\t08:49:30\t"}}},
                                           WholeMonthCase{"MonthWithoutRowsStillListsEveryDay",
                                                          2003,
                                                          10,
                                                          {0, 4, 0, 0},
                                                          {{0, "2003/10/01\t"}, {30, "2003/10/31\t"}}}),
                         clockwren::testing::kCaseName);

struct ColumnCase {
    const char* name;
    ReportOptions options;
    const char* firstLine;  // 2003/08/01, with a row
    const char* thirdLine;  // 2003/08/03, a Sunday without a row
};

class ReportColumnsTest : public MonthReportTest, public ::testing::WithParamInterface<ColumnCase> {};

// Day 1 has both times and day 3 has no row, so each option is seen on a filled and on an empty
// day.
TEST_P(ReportColumnsTest, BuildsEachColumnByItsOption) {
    const std::vector<std::string> lines = LinesOf(report(2003, 8, GetParam().options).text);
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[0], GetParam().firstLine);
    EXPECT_EQ(lines[2], GetParam().thirdLine);
}

// An option outside its range drops its column together with the delimiter: weekday 9 gives
// 01,08:57,18:02. A delimiter out of range joins the columns with nothing between them. With the
// times off, a day with a row looks like one without: 01, and 03, have the same form.
INSTANTIATE_TEST_SUITE_P(
    Table, ReportColumnsTest,
    ::testing::Values(ColumnCase{"FullDate", {0, 4, 0, 1}, "2003/08/01,08:57,18:02", "2003/08/03,"},
                      ColumnCase{"TwoDigitYear", {1, 4, 0, 1}, "03/08/01,08:57,18:02", "03/08/03,"},
                      ColumnCase{"MonthAndDay", {2, 4, 0, 1}, "08/01,08:57,18:02", "08/03,"},
                      ColumnCase{"DayOnly", {3, 4, 0, 1}, "01,08:57,18:02", "03,"},
                      ColumnCase{"NoDate", {4, 0, 0, 1}, "金,08:57,18:02", "日,"},
                      ColumnCase{"DateOptionOutOfRange", {7, 0, 0, 1}, "金,08:57,18:02", "日,"},
                      ColumnCase{"NegativeDateOption", {-1, 0, 0, 1}, "金,08:57,18:02", "日,"},
                      ColumnCase{"JapaneseLongWeekday", {3, 1, 0, 1}, "01,金曜日,08:57,18:02", "03,日曜日,"},
                      ColumnCase{"EnglishShortWeekday", {3, 2, 0, 1}, "01,Fri,08:57,18:02", "03,Sun,"},
                      ColumnCase{"EnglishLongWeekday", {3, 3, 0, 1}, "01,Friday,08:57,18:02", "03,Sunday,"},
                      ColumnCase{"WeekdayOptionOutOfRange", {3, 9, 0, 1}, "01,08:57,18:02", "03,"},
                      ColumnCase{"SecondsShown", {3, 4, 1, 1}, "01,08:57:13,18:02:40", "03,"},
                      ColumnCase{"TimesOff", {3, 4, 5, 1}, "01,", "03,"},
                      ColumnCase{"PointDelimiter", {3, 0, 0, 2}, "01.金.08:57.18:02", "03.日."},
                      ColumnCase{"BlankDelimiter", {3, 0, 0, 3}, "01 金 08:57 18:02", "03 日 "},
                      ColumnCase{
                          "DelimiterOutOfRange", {0, 2, 0, 9}, "2003/08/01Fri08:5718:02", "2003/08/03Sun"}),
    clockwren::testing::kCaseName);

TEST_F(MonthReportTest, OutFirstDayAndShortTimes) {
    DayTable t;
    t.seed("2003/08/24", "09:00:00");
    t.addLine("2003/08/07 17:30:00 OUT");
    // A line without a kind counts as an IN. Its short time has no seconds to cut and must come
    // out as written, 9:0, while 17:30:00 becomes 17:30.
    t.addLine("2003/08/08 9:0");
    t.addLine("2003/08/08 17:30:00 OUT");
    const std::vector<std::string> lines =
        LinesOf(MonthReport(2003, 8, ShownCaptions(2003, 8), {3, 4, 0, 0}, t).text);
    // Index 6 is day 7. The missing IN keeps its place as an empty column, hence two tabs, so the
    // OUT cannot be taken for an IN.
    EXPECT_EQ(lines[6], "07\t\t17:30");
    EXPECT_EQ(lines[7], "08\t9:0\t17:30");
    // This row comes from the seed alone.
    EXPECT_EQ(lines[23], "24\t09:00\t");
}

TEST_F(MonthReportTest, TimesOnlyKeepEmptyLinesAfterTheFirst) {
    DayTable t;
    t.seed("2003/09/10", "09:00:00");
    t.addLine("2003/08/04 09:01:05 IN");
    t.addLine("2003/08/04 17:45:10 OUT");
    t.addLine("2003/08/06 08:30:00 IN");
    t.addLine("2003/08/06 18:15:00 OUT");
    const MonthReportText r = MonthReport(2003, 8, ShownCaptions(2003, 8), {4, 4, 0, 0}, t);
    // With date and weekday off, days 1 to 3 leave nothing, not even line ends, and the text
    // starts at day 4. Day 5 lies after the first filled line and so stays as an empty line.
    std::string expected = "09:01\t17:45\r\n\r\n08:30\t18:15";
    // Days 7 to 31 are 25 days without times, each adding one line end and no text.
    for (int i = 0; i < 25; ++i) {
        expected += "\r\n";
    }
    EXPECT_FALSE(r.empty);
    EXPECT_EQ(r.text, expected);
}

struct EmptyCase {
    const char* name;
    int month;
    ReportOptions options;
    const char* message;
};

class EmptyReportTest : public MonthReportTest, public ::testing::WithParamInterface<EmptyCase> {};

TEST_P(EmptyReportTest, SaysTheMonthHasNoRecords) {
    const MonthReportText r = report(2003, GetParam().month, GetParam().options);
    EXPECT_TRUE(r.empty);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.message, GetParam().message);
}

// A report is empty when no day yields any text. July has no rows; August has rows, but there the
// options switch the times off as well as the date and weekday. A month without rows is not empty
// while its dates are shown, as the October case of WholeMonthTest expects.
INSTANTIATE_TEST_SUITE_P(
    Table, EmptyReportTest,
    ::testing::Values(EmptyCase{"NoRowInMonth", 7, {4, 4, 0, 0}, "2003/07 には記録がありません。"},
                      EmptyCase{"TimesOffWithRows", 8, {4, 4, 5, 0}, "2003/08 には記録がありません。"},
                      EmptyCase{
                          "AllOptionsOutOfRange", 8, {-3, 99, 2, 42}, "2003/08 には記録がありません。"}),
    clockwren::testing::kCaseName);

TEST_F(MonthReportTest, OneLinePerDayOfFebruary) {
    EXPECT_EQ(LinesOf(report(2004, 2, {3, 4, 4, 0}).text).size(), 29u);
    // 2100 divides by 100 but not by 400, so it is no leap year, unlike 2004.
    EXPECT_EQ(LinesOf(report(2100, 2, {3, 4, 4, 0}).text).size(), 28u);
    EXPECT_EQ(LinesOf(report(2100, 2, {3, 4, 4, 0}).text).back(), "28\t");
}

TEST_F(MonthReportTest, WeekdayFollowsTheDateAcrossTheYear) {
    // 2001/01/01 was a Monday, 2100/12/31 is a Friday.
    EXPECT_EQ(LinesOf(report(2001, 1, {3, 2, 4, 3}).text)[0], "01 Mon ");
    // Index 30 is 31 December. The blank at the end is the delimiter that follows the weekday even
    // with the times off.
    EXPECT_EQ(LinesOf(report(2100, 12, {3, 2, 4, 3}).text)[30], "31 Fri ");
}

}  // namespace
}  // namespace clockwren
