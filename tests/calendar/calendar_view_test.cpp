// SPDX-License-Identifier: MIT
// The calendar's rules without a widget: what the main window shows after each click or key.
#include "calendar/calendar_view.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "record/day_table.h"
#include "support/calendar_cases.h"
#include "support/case_name.h"
#include "support/manual_clock.h"

namespace clockwren {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// GridCell and not in the unnamed one below. When two grids differ, the failure message then lists
// captions, with a dash for a blank cell.
void PrintTo(const GridCell& c, std::ostream* os) {
    *os << (c.shown ? c.caption : "-");
}

// Month and day are printed without leading zeros, so 1 August 2003 reads 2003/8/1 here, unlike
// the 2003/08/01 of the status text.
void PrintTo(const CalendarDate& d, std::ostream* os) {
    *os << d.year << "/" << d.month << "/" << d.day;
}

namespace {

// A Sunday in the middle of the allowed years, with a month free on either side, so a single step
// from here meets no bound. Its 09:05 is the IN time that start() seeds for today.
constexpr LocalTime kAug24{2003, 8, 24, 9, 5, 31};

// GoogleTest builds a new fixture for each test, so the clock, the table and the view carry
// nothing over from one case to the next.
class CalendarViewTest : public ::testing::Test {
protected:
    // The view as the window has it after start-up: today's row seeded, the file's lines loaded.
    CalendarView& start(LocalTime at = kAug24, const std::vector<std::string>& lines = {}) {
        // The clock is set before view.start(), which takes the month to show from it.
        clock.set(at);
        // Today has an IN even when no lines are given: with kAug24 the 24th reads "09:05 - ". An
        // OUT line for today, added afterwards, completes that row.
        table.seed(DateOf(at), TimeOf(at));
        for (const std::string& line : lines) {
            table.addLine(line);
        }
        view.start();
        view.refresh();
        return view;
    }

    // Searches the month on display, so the view must show the wanted month before this is called,
    // and a cell number kept from before a step may stand for another day. A day that is not found
    // fails the test but does not stop it; the 0 returned just lets it run on.
    int cellOfDay(int day) const {
        for (std::size_t k = 0; k < view.cells().size(); ++k) {
            if (view.cells()[k].shown && view.cells()[k].caption == std::to_string(day)) {
                return static_cast<int>(k);
            }
        }
        ADD_FAILURE() << "no cell shows day " << day;
        return 0;
    }

    // A label click, the text typed over what the box holds, then a refresh.
    void typeAndRefresh(int field, const std::string& text) {
        // The box is opened before the text goes in, and the refresh then decides whether the text
        // is taken over or thrown away.
        view.openEdit(field);
        view.setTyped(field, text);
        view.refresh();
    }

    std::string firstCaption() const {
        for (const GridCell& c : view.cells()) {
            if (c.shown) {
                return c.caption;
            }
        }
        return {};
    }

    // The view works on this clock and this table and sees what tests change in them later. They
    // are declared before it so that they are built first and destroyed last.
    ManualClock clock{kAug24};
    DayTable table;
    CalendarView view{table, clock};
};

// ---- start-up ----

struct StartCase {
    const char* name;
    LocalTime clock;
    // The year and month expected on display. The year differs from the clock's when that lies
    // outside 2001 to 2100.
    int year;
    int month;
};

class CalendarStartTest : public CalendarViewTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CalendarStartTest, ShowsTheClocksMonthWithNothingSelected) {
    const StartCase& c = GetParam();
    CalendarView& v = start(c.clock);
    EXPECT_EQ(v.displayedYear(), c.year);
    EXPECT_EQ(v.displayedMonth(), c.month);
    EXPECT_EQ(v.label(kYearField), std::to_string(c.year));
    EXPECT_EQ(v.label(kMonthField), std::to_string(c.month));
    EXPECT_EQ(v.typed(kMonthField), std::to_string(c.month));
    EXPECT_EQ(v.cells(), MonthGrid(c.year, c.month));
    // -1 stands for no selection, and for no marked cell, throughout these tests.
    EXPECT_EQ(v.selYear(), -1);
    EXPECT_EQ(v.selMonth(), -1);
    EXPECT_EQ(v.selDay(), -1);
    EXPECT_EQ(v.markedCell(), -1);
    EXPECT_EQ(v.statusText(), "");
    // The caption keeps the clock's own date even where the shown year is brought into bounds: on
    // 3 May 1999 the grid shows May 2001, yet the caption names the day in 1999.
    EXPECT_EQ(v.todayCaption(), DateOf(c.clock));
    EXPECT_FALSE(v.editing(kYearField));
    EXPECT_FALSE(v.editing(kMonthField));
}

// A year out of bounds is replaced by the nearest allowed one and the month is kept: December 2150
// becomes December 2100, not the clock's year and not January.
INSTANTIATE_TEST_SUITE_P(
    Months, CalendarStartTest,
    ::testing::Values(StartCase{"August", kAug24, 2003, 8},
                      StartCase{"January", {2004, 1, 15, 8, 0, 0}, 2004, 1},
                      StartCase{"JanuaryOfTheFirstYear", {2001, 1, 1, 0, 0, 0}, 2001, 1},
                      StartCase{"LeapFebruary", {2004, 2, 29, 12, 0, 0}, 2004, 2},
                      StartCase{"ClockBeforeTheFirstYear", {1999, 5, 3, 10, 0, 0}, 2001, 5},
                      StartCase{"ClockAfterTheLastYear", {2150, 12, 1, 10, 0, 0}, 2100, 12}),
    clockwren::testing::kCaseName);

// ---- step buttons ----

class CalendarStepTest : public CalendarViewTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(CalendarStepTest, StepsWithinTheBoundsAndRefillsTheGrid) {
    const StepCase& c = GetParam();
    CalendarView& v = start(c.clock);
    // Buttons 0 and 1 go one month back and forward, 2 and 3 one year back and forward.
    v.step(c.button);
    EXPECT_EQ(v.displayedYear(), c.year);
    EXPECT_EQ(v.displayedMonth(), c.month);
    EXPECT_EQ(v.label(kYearField), std::to_string(c.year));
    EXPECT_EQ(v.label(kMonthField), std::to_string(c.month));
    // The text in the edit box has to follow the step as well, or a later edit would begin with
    // the old year.
    EXPECT_EQ(v.typed(kYearField), std::to_string(c.year));
    EXPECT_EQ(v.cells(), MonthGrid(c.year, c.month));
}

// Month buttons do not carry into the year: button 0 in January 2003 leaves January 2003. This
// differs from moveMonths(), which does cross the turn of the year.
INSTANTIATE_TEST_SUITE_P(
    Buttons, CalendarStepTest,
    ::testing::Values(StepCase{"PreviousMonth", kAug24, 0, 2003, 7},
                      StepCase{"NextMonth", kAug24, 1, 2003, 9}, StepCase{"PreviousYear", kAug24, 2, 2002, 8},
                      StepCase{"NextYear", kAug24, 3, 2004, 8},
                      StepCase{"NoWrapBeforeJanuary", {2003, 1, 5, 9, 0, 0}, 0, 2003, 1},
                      StepCase{"NoWrapAfterDecember", {2003, 12, 5, 9, 0, 0}, 1, 2003, 12},
                      StepCase{"StopsAtTheFirstYear", {2001, 3, 5, 9, 0, 0}, 2, 2001, 3},
                      StepCase{"StopsAtTheLastYear", {2100, 3, 5, 9, 0, 0}, 3, 2100, 3}),
    clockwren::testing::kCaseName);

// ---- typed values ----

class CalendarTypedTest : public CalendarViewTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(CalendarTypedTest, TakenOverOrThrownAwayAtTheNextRefresh) {
    const TypedCase& c = GetParam();
    CalendarView& v = start();
    typeAndRefresh(c.field, c.text);
    EXPECT_EQ(v.displayedYear(), c.year);
    EXPECT_EQ(v.displayedMonth(), c.month);
    EXPECT_FALSE(v.editing(kYearField));
    EXPECT_FALSE(v.editing(kMonthField));
    // Only the field typed into is compared. For a rejected text this is the old value, so "2101"
    // must leave both label and box at 2003.
    const std::string shown = std::to_string(c.field == kYearField ? c.year : c.month);
    EXPECT_EQ(v.label(c.field), shown);
    EXPECT_EQ(v.typed(c.field), shown);
    EXPECT_EQ(v.cells(), MonthGrid(c.year, c.month));
}

// Field 0 is the year and 1 the month. Texts are read as numbers, not as plain digits: "21E2" is
// 2100, and halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A result outside
// 2001 to 2100, or 1 to 12, leaves the shown value: "2000" and "2101" both keep 2003.
INSTANTIATE_TEST_SUITE_P(
    Texts, CalendarTypedTest,
    ::testing::Values(
        TypedCase{"LastYear", 0, "2100", 2100, 8}, TypedCase{"BeyondLastYear", 0, "2101", 2003, 8},
        TypedCase{"BeforeFirstYear", 0, "2000", 2003, 8}, TypedCase{"Zero", 0, "0", 2003, 8},
        TypedCase{"Letters", 0, "abcd", 2003, 8}, TypedCase{"Empty", 0, "", 2003, 8},
        TypedCase{"FarBeyond16Bits", 0, "9E99", 2003, 8}, TypedCase{"Exponent", 0, "21E2", 2100, 8},
        TypedCase{"LeadingBlank", 0, " 204", 2003, 8}, TypedCase{"MonthWithZero", 1, "08", 2003, 8},
        TypedCase{"MonthTwo", 1, "2", 2003, 2}, TypedCase{"HalfGoesToEven", 1, "2.5", 2003, 2},
        TypedCase{"HalfGoesToEvenUp", 1, "3.5", 2003, 4}, TypedCase{"MonthThirteen", 1, "13", 2003, 8},
        TypedCase{"MonthZero", 1, "0", 2003, 8}, TypedCase{"MonthLetters", 1, "x", 2003, 8},
        // As a Japanese input method types them: full-width digits count as digits.
        TypedCase{"FullWidthYear", 0, "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x95\xEF\xBC\x90", 2050, 8},
        TypedCase{"FullWidthMonth", 1, "\xEF\xBC\x91\xEF\xBC\x92", 2003, 12},
        TypedCase{"FullWidthAndAsciiMixed", 0, "20\xEF\xBC\x99\xEF\xBC\x99", 2099, 8},
        TypedCase{"FullWidthLetters", 0, "\xEF\xBC\xA1\xEF\xBC\xA2", 2003, 8},
        TypedCase{"FullWidthYearOutOfBounds", 0, "\xEF\xBC\x93\xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x90", 2003,
                  8}),
    clockwren::testing::kCaseName);

TEST(AsciiDigitsTest, TurnsOnlyFullWidthDigitsIntoAscii) {
    // The two ends of the digit range, 0 and 9; the next check takes the characters just outside
    // it.
    EXPECT_EQ(AsciiDigits("\xEF\xBC\x90\xEF\xBC\x99"), "09");
    // U+FF0F (full-width solidus) and U+FF1A (full-width colon) stand on either side of the digits.
    EXPECT_EQ(AsciiDigits("\xEF\xBC\x8F\xEF\xBC\x9A"), "\xEF\xBC\x8F\xEF\xBC\x9A");
    EXPECT_EQ(AsciiDigits("1\xEF\xBC"), "1\xEF\xBC");  // a cut-off sequence stays as it is
    // Other multi-byte characters pass through whole, and digits that are ASCII already stay the
    // same.
    EXPECT_EQ(AsciiDigits("年12"), "年12");
}

TEST_F(CalendarViewTest, SpinArrowsInEditModeStepAndRewriteTheBox) {
    CalendarView& v = start();
    v.openEdit(kYearField);
    v.setTyped(kYearField, "19");
    // Setting the year replaces the half-typed "19" but leaves the box open, as a spin arrow is
    // pressed in the middle of an edit. No refresh is called, so label and grid must follow at
    // once.
    v.setDisplayed(kYearField, 2004);
    EXPECT_EQ(v.typed(kYearField), "2004");
    EXPECT_EQ(v.label(kYearField), "2004");
    EXPECT_EQ(v.cells(), MonthGrid(2004, 8));
    EXPECT_TRUE(v.editing(kYearField));
    // Opening the month takes the year's box over and ends its edit mode.
    v.setDisplayed(kYearField, 2002);
    // The year's box holds 2002 at this point, so closing it keeps that year.
    v.openEdit(kMonthField);
    EXPECT_FALSE(v.editing(kYearField));
    EXPECT_TRUE(v.editing(kMonthField));
    EXPECT_EQ(v.displayedYear(), 2002);
}

TEST_F(CalendarViewTest, StepWithATypedValuePending) {
    CalendarView& v = start();
    // The step starts from the shown year and writes over the typed one.
    v.openEdit(kYearField);
    v.setTyped(kYearField, "2050");
    // 2003 is shown and 2050 typed: the step gives 2003 + 1 = 2004, and the 2050 is lost.
    v.step(3);
    EXPECT_EQ(v.displayedYear(), 2004);
    // A year step leaves a typed month pending, and the refresh takes it over.
    v.openEdit(kMonthField);
    v.setTyped(kMonthField, "3");
    // The year goes from 2004 back to 2003, and the refresh within the step then reads the month's
    // box, which the year step did not touch.
    v.step(2);
    EXPECT_EQ(v.displayedYear(), 2003);
    EXPECT_EQ(v.displayedMonth(), 3);
    // At the last year nothing steps, so the typed year is taken over instead.
    v.setDisplayed(kYearField, 2100);
    v.openEdit(kYearField);
    v.setTyped(kYearField, "2042");
    // The step is refused at 2100, so nothing overwrites the box and the refresh finds 2042 still
    // in it.
    v.step(3);
    EXPECT_EQ(v.displayedYear(), 2042);
}

// ---- selection and status text ----

struct StatusCase {
    const char* name;
    int day;
    const char* status;
};

class CalendarStatusTest : public CalendarViewTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CalendarStatusTest, SelectedDayShowsItsDateAndTimes) {
    const StatusCase& c = GetParam();
    // The second OUT of 1 August has an earlier time than the first, though it comes later in the
    // file. The case for day 1 expects 18:02, so it must not replace the first.
    CalendarView& v = start(kAug24, {"2003/08/01 08:57:13 IN", "2003/08/01 18:02:40 OUT",
                                     "2003/08/01 07:00:00 OUT", "2003/08/03 17:00:00 OUT"});
    const int cell = cellOfDay(c.day);
    v.selectCell(cell);
    EXPECT_EQ(v.selYear(), 2003);
    EXPECT_EQ(v.selMonth(), 8);
    EXPECT_EQ(v.selDay(), c.day);
    EXPECT_EQ(v.markedCell(), cell);
    EXPECT_EQ(v.statusText(), c.status);
}

// The blanks count in these texts. A missing OUT leaves "- " at the end, a missing IN leaves two
// blanks before the dash, and a day without a row shows its date alone. Seconds are cut off, not
// rounded: 18:02:40 reads 18:02.
INSTANTIATE_TEST_SUITE_P(Days, CalendarStatusTest,
                         ::testing::Values(StatusCase{"InAndOut", 1, "2003/08/01 08:57 - 18:02"},
                                           StatusCase{"TodayWithoutOut", 24, "2003/08/24 09:05 - "},
                                           StatusCase{"NoRow", 2, "2003/08/02"},
                                           StatusCase{"OutOnly", 3, "2003/08/03  - 17:00"}),
                         clockwren::testing::kCaseName);

TEST_F(CalendarViewTest, MovingAwayKeepsTheSelectionAndTheStatusClickBringsItBack) {
    CalendarView& v = start();
    v.step(0);
    v.selectCell(cellOfDay(31));
    EXPECT_EQ(v.statusText(), "2003/07/31");
    // The view goes to July 2004. The selection stays in July 2003, so no cell is marked although
    // the same month number is shown.
    v.step(3);
    EXPECT_EQ(v.displayedYear(), 2004);
    EXPECT_EQ(v.markedCell(), -1);
    EXPECT_EQ(v.statusText(), "2003/07/31");

    // Only the status text's own panel acts.
    EXPECT_FALSE(v.goToStatus("09:05"));
    EXPECT_EQ(v.displayedYear(), 2004);
    EXPECT_TRUE(v.goToStatus("2003/07/31"));
    EXPECT_EQ(v.displayedYear(), 2003);
    EXPECT_EQ(v.displayedMonth(), 7);
    // The cell is looked up after the return to July 2003, as the 31st stands elsewhere in another
    // year's grid.
    EXPECT_EQ(v.markedCell(), cellOfDay(31));
}

TEST_F(CalendarViewTest, StatusClickBeforeAnySelectionLeavesTypingPending) {
    CalendarView& v = start();
    v.openEdit(kYearField);
    v.setTyped(kYearField, "2050");
    // The empty text equals the empty status, but with no day selected there is nowhere to go. The
    // call returns before any refresh, which would have taken the typed 2050 over.
    EXPECT_FALSE(v.goToStatus(""));
    EXPECT_TRUE(v.editing(kYearField));
    EXPECT_EQ(v.typed(kYearField), "2050");
    EXPECT_EQ(v.displayedYear(), 2003);
}

TEST_F(CalendarViewTest, DayClickWithAPendingYearSelectsInTheShownYear) {
    CalendarView& v = start();
    v.openEdit(kYearField);
    v.setTyped(kYearField, "2005");
    // The click is settled in the grid the user sees, August 2003, and the pending 2005 is taken
    // over after that. The view therefore ends in another year than the selection, and no cell is
    // marked.
    v.selectCell(cellOfDay(24));
    EXPECT_EQ(v.selYear(), 2003);
    EXPECT_EQ(v.displayedYear(), 2005);
    EXPECT_EQ(v.markedCell(), -1);
    EXPECT_EQ(v.statusText(), "2003/08/24 09:05 - ");
}

TEST_F(CalendarViewTest, TodayAcrossMidnightGoesToTheCaptionThenToTheNewDay) {
    CalendarView& v = start({2003, 8, 31, 23, 59, 59});
    // Moves the view to 2002, so that the first goToday() has to bring the year back as well.
    v.step(2);
    clock.set({2003, 9, 1, 0, 0, 5});

    // This goes to the date the caption still shows, 31 August, and then renews the caption from
    // the clock. The second call therefore reaches 1 September.
    v.goToday();
    EXPECT_EQ(v.displayedYear(), 2003);
    EXPECT_EQ(v.displayedMonth(), 8);
    EXPECT_EQ(v.selDay(), 31);
    EXPECT_EQ(v.statusText(), "2003/08/31 23:59 - ");
    EXPECT_EQ(v.todayCaption(), "2003/09/01");

    v.goToday();
    EXPECT_EQ(v.displayedMonth(), 9);
    EXPECT_EQ(v.selMonth(), 9);
    EXPECT_EQ(v.selDay(), 1);
    // 1 September 2003 is a Monday, the second cell of a week that starts on Sunday.
    EXPECT_EQ(v.markedCell(), 1);
    // No times follow the date: start() seeded a row for 31 August, and nothing has stamped the
    // new day.
    EXPECT_EQ(v.statusText(), "2003/09/01");
}

// ---- the keyboard ----

struct MoveCase {
    const char* name;
    CalendarDate from;  // selected before the key; year -1 for nothing selected
    // Runs the view's own method for the key, so the cases need no widget and no key events.
    std::function<void(CalendarView&)> key;
    CalendarDate to;
};

class CalendarMoveTest : public CalendarViewTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CalendarMoveTest, SelectsTheDayAndShowsItsMonth) {
    const MoveCase& c = GetParam();
    CalendarView& v = start(kAug24, {"2003/08/01 08:57:13 IN", "2003/08/01 18:02:40 OUT"});
    // Without a selection the key starts from the cursor, which is today after start(): Right then
    // gives 25 August.
    if (c.from.year > 0) {
        v.setDisplayed(kYearField, c.from.year);
        // The month has to be on display before cellOfDay() can find the day in it.
        v.setDisplayed(kMonthField, c.from.month);
        v.selectCell(cellOfDay(c.from.day));
    }
    c.key(v);
    EXPECT_EQ(v.selYear(), c.to.year);
    EXPECT_EQ(v.selMonth(), c.to.month);
    EXPECT_EQ(v.selDay(), c.to.day);
    EXPECT_EQ(v.displayedYear(), c.to.year);
    EXPECT_EQ(v.displayedMonth(), c.to.month);
    EXPECT_EQ(v.markedCell(), cellOfDay(c.to.day));
    // After a move the cursor and the mark are the same cell, since the selected day lies in the
    // shown month.
    EXPECT_EQ(v.cursorCell(), v.markedCell());

    // The status text is the one a click on that day gives.
    CalendarView clicked{table, clock};
    clicked.start();
    clicked.setDisplayed(kYearField, c.to.year);
    clicked.setDisplayed(kMonthField, c.to.month);
    clicked.selectCell(cellOfDay(c.to.day));
    EXPECT_EQ(v.statusText(), clicked.statusText());
}

const auto kRight = [](CalendarView& v) { v.moveDays(1); };
const auto kLeft = [](CalendarView& v) { v.moveDays(-1); };
// Seven days are one row of the grid, so the weekday stays the same.
const auto kDown = [](CalendarView& v) { v.moveDays(7); };
const auto kUp = [](CalendarView& v) { v.moveDays(-7); };
const auto kPageDown = [](CalendarView& v) { v.moveMonths(1); };
const auto kPageUp = [](CalendarView& v) { v.moveMonths(-1); };
const auto kHome = [](CalendarView& v) { v.goToday(); };
// The same -1 that the view reports for no selection; the test checks from.year to see it.
constexpr CalendarDate kNothing{-1, -1, -1};

// Days run on across months and years. Paging keeps the day where it can and otherwise takes the
// last of the shorter month: 31 January 2003 goes to 28 February, and 30 January 2004 to the 29th.
// A move that would leave 1 January 2001 to 31 December 2100 is dropped whole, not cut short: Up
// from 6 January 2001 stays on the 6th and does not stop at the 1st.
INSTANTIATE_TEST_SUITE_P(
    Keys, CalendarMoveTest,
    ::testing::Values(MoveCase{"RightFromNothingStartsAtToday", kNothing, kRight, {2003, 8, 25}},
                      MoveCase{"Right", {2003, 8, 1}, kRight, {2003, 8, 2}},
                      MoveCase{"LeftFromTheFirst", {2003, 8, 1}, kLeft, {2003, 7, 31}},
                      MoveCase{"RightFromTheLast", {2003, 8, 31}, kRight, {2003, 9, 1}},
                      MoveCase{"RightIntoTheNextYear", {2003, 12, 31}, kRight, {2004, 1, 1}},
                      MoveCase{"LeftIntoTheLeapDay", {2004, 3, 1}, kLeft, {2004, 2, 29}},
                      MoveCase{"Down", {2003, 8, 1}, kDown, {2003, 8, 8}},
                      MoveCase{"DownIntoTheNextMonth", {2003, 8, 28}, kDown, {2003, 9, 4}},
                      MoveCase{"UpIntoThePreviousYear", {2004, 1, 3}, kUp, {2003, 12, 27}},
                      MoveCase{"PageDown", {2003, 8, 1}, kPageDown, {2003, 9, 1}},
                      MoveCase{"PageDownToAShorterMonth", {2003, 1, 31}, kPageDown, {2003, 2, 28}},
                      MoveCase{"PageDownToALeapFebruary", {2004, 1, 30}, kPageDown, {2004, 2, 29}},
                      MoveCase{"PageUpIntoThePreviousYear", {2004, 1, 15}, kPageUp, {2003, 12, 15}},
                      MoveCase{"PageUpToAShorterMonth", {2003, 5, 31}, kPageUp, {2003, 4, 30}},
                      MoveCase{"HomeGoesToToday", {2001, 3, 3}, kHome, {2003, 8, 24}},
                      MoveCase{"LeftStopsAtTheFirstDay", {2001, 1, 1}, kLeft, {2001, 1, 1}},
                      MoveCase{"UpStopsInTheFirstWeek", {2001, 1, 6}, kUp, {2001, 1, 6}},
                      MoveCase{"RightStopsAtTheLastDay", {2100, 12, 31}, kRight, {2100, 12, 31}},
                      MoveCase{"PageDownStopsInTheLastMonth", {2100, 12, 15}, kPageDown, {2100, 12, 15}},
                      MoveCase{"PageUpStopsInTheFirstMonth", {2001, 1, 15}, kPageUp, {2001, 1, 15}}),
    clockwren::testing::kCaseName);

TEST_F(CalendarViewTest, KeysStartFromTheShownMonthAndSettleATypedYearFirst) {
    CalendarView& v = start();
    v.selectCell(cellOfDay(10));
    v.step(1);
    v.step(1);
    // The selection lies in August; in October the keys start from its 1st.
    EXPECT_EQ(v.cursor(), (CalendarDate{2003, 10, 1}));
    v.moveDays(1);
    EXPECT_EQ(v.displayedMonth(), 10);
    EXPECT_EQ(v.selDay(), 2);
    // Two months back from 2 October is 2 August; the day is kept.
    v.moveMonths(-2);
    EXPECT_EQ(v.displayedMonth(), 8);
    EXPECT_EQ(v.selDay(), 2);
    v.moveDays(9);

    // A year typed and left pending is taken over first: the key moves on in the year shown then.
    v.openEdit(kYearField);
    v.setTyped(kYearField, "2050");
    // The selection is 11 August 2003 by now. Taking over 2050 leaves it outside the shown month,
    // and today is not in that month either, so the cursor falls back to 1 August 2050 and one day
    // on is the 2nd.
    v.moveDays(1);
    EXPECT_FALSE(v.editing(kYearField));
    EXPECT_EQ(v.displayedYear(), 2050);
    EXPECT_EQ(v.selYear(), 2050);
    EXPECT_EQ(v.selMonth(), 8);
    EXPECT_EQ(v.selDay(), 2);
}

TEST_F(CalendarViewTest, CursorIsTheShownSelectionElseTodayElseTheFirst) {
    CalendarView& v = start();
    // Nothing is selected, so the cursor stands on today. After the step September holds neither
    // today nor a selection, which leaves its 1st.
    EXPECT_EQ(v.cursor(), (CalendarDate{2003, 8, 24}));
    EXPECT_EQ(v.cursorCell(), cellOfDay(24));
    v.step(1);
    EXPECT_EQ(v.cursor(), (CalendarDate{2003, 9, 1}));
    EXPECT_EQ(v.cursorCell(), cellOfDay(1));
    v.selectCell(cellOfDay(17));
    EXPECT_EQ(v.cursor(), (CalendarDate{2003, 9, 17}));
}

// ---- names for a screen reader ----

TEST_F(CalendarViewTest, CellsAreNamedWithTheirWholeDateAndDescribedByTheirTimes) {
    // The 22nd gets its 08:30 from the seed and has no line of its own; the 1st and the 2nd come
    // from the lines.
    CalendarView& v = start({2026, 12, 22, 8, 30, 0},
                            {"2026/12/01 08:57:13 IN", "2026/12/01 18:02:40 OUT", "2026/12/02 17:00:00 OUT"});
    EXPECT_EQ(v.cellName(cellOfDay(22)), "2026年12月22日");
    // The description names the times that exist and leaves the others out, so a day without a row
    // has an empty one.
    EXPECT_EQ(v.cellDescription(cellOfDay(22)), "入時間 08:30");
    EXPECT_EQ(v.cellDescription(cellOfDay(1)), "入時間 08:57、出時間 18:02");
    EXPECT_EQ(v.cellDescription(cellOfDay(2)), "出時間 17:00");
    EXPECT_EQ(v.cellDescription(cellOfDay(3)), "");
    EXPECT_EQ(v.cellName(0), "");  // 1 December 2026 is a Tuesday: cell 0 is blank
    v.step(0);
    // The name is built from the month on display, so the same day of the month is named
    // differently after a step.
    EXPECT_EQ(v.cellName(cellOfDay(5)), "2026年11月5日");
}

// A cell's tooltip names the times a click on it would show, in every month the user visits.
TEST_F(CalendarViewTest, CellStatusIsWhatAClickOnTheCellShows) {
    // The IN of the 24th is the seeded 07:41, and its OUT comes from the file. The line for 30
    // November gives the loop below a day with a time in the second month it visits.
    CalendarView& v = start({2026, 12, 24, 7, 41, 0}, {"2026/12/24 18:16:09 OUT", "2026/12/01 08:57:13 IN",
                                                       "2026/12/02 17:00:00 OUT", "2026/11/30 09:00:00 IN"});
    EXPECT_EQ(v.cellStatus(cellOfDay(24)), "2026/12/24 07:41 - 18:16");
    EXPECT_EQ(v.cellStatus(cellOfDay(1)), "2026/12/01 08:57 - ");
    EXPECT_EQ(v.cellStatus(cellOfDay(2)), "2026/12/02  - 17:00");
    EXPECT_EQ(v.cellStatus(cellOfDay(3)), "2026/12/03");
    EXPECT_EQ(v.cellStatus(0), "");  // 1 December 2026 is a Tuesday: cell 0 is blank
    // The first pass checks December and then steps back to November; the second checks November
    // and returns to December.
    for (const int button : {0, 1}) {
        for (std::size_t k = 0; k < v.cells().size(); ++k) {
            if (!v.cells()[k].shown) {
                continue;
            }
            // Read before the click, so that the tooltip cannot owe its text to the selection it
            // is compared with.
            const std::string tip = v.cellStatus(static_cast<int>(k));
            v.selectCell(static_cast<int>(k));
            EXPECT_EQ(tip, v.statusText()) << "cell " << k << " of " << v.displayedMonth();
        }
        v.step(button);
    }
}

}  // namespace
}  // namespace clockwren
