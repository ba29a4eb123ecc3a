// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "calendar/month_grid.h"

namespace clockwren {

class Clock;
class DayTable;

// The calendar's two fields, as the spins, labels and edit boxes are indexed.
inline constexpr int kYearField = 0;
inline constexpr int kMonthField = 1;
inline constexpr int kYearLow = 2001;
inline constexpr int kYearHigh = 2100;
inline constexpr int kMonthLow = 1;
inline constexpr int kMonthHigh = 12;

// A day of the calendar.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

// The main window's calendar without its widgets: the displayed year and month, what is typed
// into the year and month boxes, the selection, the marked cell, today's menu caption and the
// status text. The window hands every click and key over and then shows what this holds, so a
// click and a key press go through the same rules.
class CalendarView {
public:
    CalendarView(const DayTable& table, const Clock& clock);

    // Start of the run: nothing selected, the clock's year and month shown (the nearest the
    // calendar has when the clock stands outside its years).
    void start();

    int displayed(int field) const { return m_displayed[index(field)]; }
    int displayedYear() const { return displayed(kYearField); }
    int displayedMonth() const { return displayed(kMonthField); }
    std::int16_t selYear() const { return m_selYear; }
    std::int16_t selMonth() const { return m_selMonth; }
    std::int16_t selDay() const { return m_selDay; }

    const MonthGridCells& cells() const { return m_cells; }
    const std::string& label(int field) const { return m_label[index(field)]; }
    const std::string& typed(int field) const { return m_typed[index(field)]; }
    bool editing(int field) const { return m_editing[index(field)]; }
    // The cell that carries the selection frame, or -1.
    int markedCell() const { return m_marked; }
    // Today's date as of the last refresh; empty before the first.
    const std::string& todayCaption() const { return m_today; }
    // Panel 1 of the status bar; empty until a day is selected.
    const std::string& statusText() const { return m_status; }

    // The spin change handling: a new value (within the field's bounds) rewrites the field's
    // box and label and refills the grid; the value it already has changes nothing.
    void setDisplayed(int field, int value);
    // The text the user has typed into a field's box; read at the next refresh.
    void setTyped(int field, std::string text);

    // Takes typed values over or throws them away, ends edit mode, marks the selected day,
    // reads today's date and writes the status text.
    void refresh();

    // Step buttons 0 to 3: month back, month on, year back, year on; never past the bounds.
    void step(int button);
    // A click on a field's label: refresh, then the field is open for typing.
    void openEdit(int field);
    void selectCell(int cell);
    // The today command: the date in today's caption, typed into the boxes and selected.
    void goToday();
    // A click on a status-bar panel showing clickedText: goes to the selected date when that
    // is the status text. False when it does nothing (no refresh either).
    bool goToStatus(std::string_view clickedText);

    // The keyboard's day: the selection when it lies in the displayed month, else today when
    // its month is shown, else the 1st of the displayed month.
    CalendarDate cursor() const;
    // The cell showing the cursor's day.
    int cursorCell() const;
    // Moves the selection by days (arrow keys) or to the same day of another month, or its last
    // day (PageUp, PageDown); the month it lands in is shown. Beyond the calendar's years
    // nothing moves, and the calendar is refreshed all the same.
    void moveDays(int days);
    void moveMonths(int months);

    // A screen reader's name of a day cell ("2026年12月22日"), and its IN and OUT times when
    // the day has a row; both empty for a blank cell.
    std::string cellName(int cell) const;
    std::string cellDescription(int cell) const;
    // The status text a click on the cell would show ("2026/12/24 07:41 - 18:16"); empty for
    // a blank cell.
    std::string cellStatus(int cell) const;

private:
    static std::size_t index(int field) { return field == kYearField ? 0 : 1; }
    void commitTyped(int field, int low, int high);
    void moveTo(const CalendarDate& date);
    // The date text of a day, with its IN and OUT times when the table has the day.
    std::string statusOf(int year, int month, int day) const;

    const DayTable& m_table;
    const Clock& m_clock;
    // The year starts outside its range, so the first value given always fills the grid.
    std::array<int, 2> m_displayed{2000, kMonthLow};
    std::array<std::string, 2> m_label{"2000", "1"};
    std::array<std::string, 2> m_typed{"2000", "1"};
    std::array<bool, 2> m_editing{false, false};
    MonthGridCells m_cells{};
    std::int16_t m_selYear = -1;
    std::int16_t m_selMonth = -1;
    std::int16_t m_selDay = -1;
    int m_marked = -1;
    std::string m_today;
    std::string m_status;
};

// Full-width digits (U+FF10 to U+FF19, as a Japanese input method types them) turned into
// ASCII digits; everything else is left as it is.
std::string AsciiDigits(std::string_view utf8);

// A whole number read from a text, narrowed to the 16 bits the selection holds; unreadable
// text gives 0.
std::int16_t WholeInt16(std::string_view text);

}  // namespace clockwren
