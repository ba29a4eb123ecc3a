// SPDX-License-Identifier: MIT
#include "calendar/calendar_view.h"

#include <algorithm>
#include <limits>

#include "common/clock.h"
#include "common/text.h"
#include "record/day_table.h"

namespace clockwren {

namespace {

// Keeps the calendar's displayed month, typed text, selection and status text in step. Steps,
// selections and moves change the displayed values, the typed text or the selection and then call
// refresh, which settles the typed text before it marks the selected day, reads the clock and
// rewrites the status. setDisplayed is the one place that refills the cells, so the grid follows
// the displayed year and month. Times for a day come from the table, looked up by date text.
bool inCalendar(const CalendarDate& d) {
    return d.year >= kYearLow && d.year <= kYearHigh;
}

std::string digits(int n) {
    return DigitText(n);
}

}  // namespace

std::string AsciiDigits(std::string_view utf8) {
    // U+FF10 to U+FF19 are EF BC 90 to EF BC 99 in UTF-8.
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = [&](std::size_t at) { return static_cast<unsigned char>(utf8[at]); };
        // The length test comes first, so a sequence cut off at the end of the text is copied byte
        // by byte and not read past.
        if (i + 2 < utf8.size() && b(i) == 0xEF && b(i + 1) == 0xBC && b(i + 2) >= 0x90 && b(i + 2) <= 0x99) {
            out += static_cast<char>('0' + (b(i + 2) - 0x90));
            i += 2;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

std::int16_t WholeInt16(std::string_view text) {
    const auto v = WholeValue(text);
    if (!v) {
        return 0;
    }
    // Clamped before the cast so that a large number cannot wrap: 40000 gives 32767.
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(*v, std::numeric_limits<std::int16_t>::min(),
                                                              std::numeric_limits<std::int16_t>::max()));
}

// Both are kept as references, so the table and the clock must outlive the view.
CalendarView::CalendarView(const DayTable& table, const Clock& clock) : m_table(table), m_clock(clock) {}

void CalendarView::start() {
    m_selYear = -1;
    m_selMonth = -1;
    m_selDay = -1;
    const LocalTime now = m_clock.now();
    setDisplayed(kYearField, std::clamp(now.year, kYearLow, kYearHigh));
    setDisplayed(kMonthField, std::clamp(now.month, kMonthLow, kMonthHigh));
}

void CalendarView::setDisplayed(int field, int value) {
    const std::size_t i = index(field);
    // Returning here also leaves the typed text alone, so an entry still pending survives.
    if (m_displayed[i] == value) {
        return;
    }
    m_displayed[i] = value;
    m_typed[i] = digits(value);
    m_label[i] = m_typed[i];
    m_cells = MonthGrid(m_displayed[0], m_displayed[1]);
}

void CalendarView::setTyped(int field, std::string text) {
    m_typed[index(field)] = std::move(text);
}

void CalendarView::commitTyped(int field, int low, int high) {
    const std::size_t i = index(field);
    // Empty text reads as 0, which is below both fields' lower bounds and so is thrown away like
    // any other value out of range.
    const auto v = WholeValue(AsciiDigits(m_typed[i]));
    if (!v || *v < low || *v > high) {
        // The label holds the last accepted value, so the box falls back to it and the grid stays
        // as it is.
        m_typed[i] = m_label[i];
        setDisplayed(field, WholeInt16(m_label[i]));
    } else {
        m_typed[i] = digits(static_cast<int>(*v));
        m_label[i] = m_typed[i];
        setDisplayed(field, static_cast<int>(*v));
    }
    m_editing[i] = false;
}

void CalendarView::refresh() {
    // Both fields are settled before the marking below, which compares the selection with the
    // displayed month and searches its cells.
    commitTyped(kYearField, kYearLow, kYearHigh);
    commitTyped(kMonthField, kMonthLow, kMonthHigh);

    m_marked = -1;
    if (displayedMonth() == m_selMonth && displayedYear() == m_selYear) {
        for (std::size_t k = 0; k < m_cells.size(); ++k) {
            if (m_cells[k].shown && WholeValue(m_cells[k].caption).value_or(0) == m_selDay) {
                m_marked = static_cast<int>(k);
                break;
            }
        }
    }

    m_today = DateOf(m_clock.now());

    // Without a selection the status keeps the text it had.
    if (m_selYear >= 0 && m_selMonth >= 0 && m_selDay >= 0) {
        m_status = statusOf(m_selYear, m_selMonth, m_selDay);
    }
}

std::string CalendarView::statusOf(int year, int month, int day) const {
    std::string t = DateText(year, month, day);
    if (const auto row = m_table.find(t)) {
        t += ' ';
        // "07:41:09" is cut to "07:41"; an empty time leaves its side of the dash blank.
        t += LeftText(m_table.DayIn(*row), 5);
        t += " - ";
        t += LeftText(m_table.DayOut(*row), 5);
    }
    return t;
}

void CalendarView::step(int button) {
    // Buttons 0 and 1 give the month field, 2 and 3 the year field; even steps back, odd steps on.
    // Button 3 is 1 - 3 / 2 = 0, the year, going on.
    const int field = 1 - button / 2;
    const int low = field == kYearField ? kYearLow : kMonthLow;
    const int high = field == kYearField ? kYearHigh : kMonthHigh;
    const int value = displayed(field);
    if (button % 2 == 0) {
        if (value > low) {
            setDisplayed(field, value - 1);
        }
    } else if (value < high) {
        setDisplayed(field, value + 1);
    }
    refresh();
}

void CalendarView::openEdit(int field) {
    // refresh ends edit mode in both fields, so it has to run before the flag is set.
    refresh();
    m_editing[index(field)] = true;
}

void CalendarView::selectCell(int cell) {
    // The selection takes the month shown at the click. The refresh afterwards may take over a
    // typed month, and then the selected day is no longer in view and has no mark.
    m_selYear = static_cast<std::int16_t>(displayedYear());
    m_selMonth = static_cast<std::int16_t>(displayedMonth());
    m_selDay = WholeInt16(m_cells[static_cast<std::size_t>(cell)].caption);
    refresh();
}

void CalendarView::goToday() {
    const std::string caption = m_today;
    // The date goes through the typed boxes, so refresh applies the usual bounds: a year outside
    // the calendar is not displayed, though it is still selected.
    m_typed[0] = caption.substr(0, 4);
    m_typed[1] = caption.size() > 5 ? caption.substr(5, 2) : std::string();
    m_selYear = WholeInt16(m_typed[0]);
    m_selMonth = WholeInt16(m_typed[1]);
    m_selDay = WholeInt16(caption.size() >= 2 ? caption.substr(caption.size() - 2) : caption);
    refresh();
}

bool CalendarView::goToStatus(std::string_view clickedText) {
    if (m_status.empty() || clickedText != m_status) {
        return false;
    }
    const std::string t = m_status;
    m_typed[0] = t.substr(0, 4);
    m_typed[1] = t.size() > 5 ? t.substr(5, 2) : std::string();
    m_selYear = WholeInt16(m_typed[0]);
    m_selMonth = WholeInt16(m_typed[1]);
    // The day is read at its fixed place, not from the end, because times may follow the date in
    // the status text.
    m_selDay = WholeInt16(t.size() > 8 ? t.substr(8, 2) : std::string());
    refresh();
    return true;
}

CalendarDate CalendarView::cursor() const {
    // The day is checked against the month's length, so the moves start from a date that exists.
    if (m_selYear == displayedYear() && m_selMonth == displayedMonth() && m_selDay >= 1 &&
        m_selDay <= MonthLength(m_selYear, m_selMonth)) {
        return {m_selYear, m_selMonth, m_selDay};
    }
    const LocalTime now = m_clock.now();
    if (now.year == displayedYear() && now.month == displayedMonth()) {
        return {now.year, now.month, now.day};
    }
    return {displayedYear(), displayedMonth(), 1};
}

int CalendarView::cursorCell() const {
    const CalendarDate c = cursor();
    if (c.year != displayedYear() || c.month != displayedMonth()) {
        return -1;
    }
    for (std::size_t k = 0; k < m_cells.size(); ++k) {
        if (m_cells[k].shown && WholeValue(m_cells[k].caption).value_or(0) == c.day) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

void CalendarView::moveDays(int days) {
    // A pending typed year or month is settled first, as a click on a label settles it.
    refresh();
    CalendarDate d = cursor();
    // The day may leave its month here and the loops carry it back: 3 March 2026 less 7 days is
    // day -4, and February's 28 make it the 24th.
    d.day += days;
    while (d.day < 1) {
        if (--d.month < 1) {
            d.month = 12;
            --d.year;
        }
        d.day += MonthLength(d.year, d.month);
    }
    while (d.day > MonthLength(d.year, d.month)) {
        d.day -= MonthLength(d.year, d.month);
        if (++d.month > 12) {
            d.month = 1;
            ++d.year;
        }
    }
    moveTo(d);
}

void CalendarView::moveMonths(int months) {
    refresh();
    CalendarDate d = cursor();
    // Months are counted in one number so that years carry by division: December 2026 plus 1 is
    // 24324, which gives 2027 and month 1.
    const int serial = d.year * 12 + (d.month - 1) + months;
    d.year = serial / 12;
    d.month = serial % 12 + 1;
    // 31 January moved on one month becomes 28 or 29 February.
    d.day = std::min(d.day, MonthLength(d.year, d.month));
    moveTo(d);
}

void CalendarView::moveTo(const CalendarDate& date) {
    if (inCalendar(date)) {
        // The callers have already refreshed, and setDisplayed rewrites the box of a field it
        // changes, so the refresh below reads back this same date.
        setDisplayed(kYearField, date.year);
        setDisplayed(kMonthField, date.month);
        m_selYear = static_cast<std::int16_t>(date.year);
        m_selMonth = static_cast<std::int16_t>(date.month);
        m_selDay = static_cast<std::int16_t>(date.day);
    }
    refresh();
}

std::string CalendarView::cellName(int cell) const {
    const GridCell& c = m_cells[static_cast<std::size_t>(cell)];
    if (!c.shown) {
        return {};
    }
    return digits(displayedYear()) + "年" + digits(displayedMonth()) + "月" + c.caption + "日";
}

std::string CalendarView::cellStatus(int cell) const {
    const GridCell& c = m_cells[static_cast<std::size_t>(cell)];
    if (!c.shown) {
        return {};
    }
    // Built by the same statusOf as the status bar, so the two texts agree.
    return statusOf(displayedYear(), displayedMonth(), WholeInt16(c.caption));
}

std::string CalendarView::cellDescription(int cell) const {
    const GridCell& c = m_cells[static_cast<std::size_t>(cell)];
    if (!c.shown) {
        return {};
    }
    const auto row =
        m_table.find(DateText(displayedYear(), displayedMonth(), WholeValue(c.caption).value_or(0)));
    if (!row) {
        return {};
    }
    std::string text;
    const auto part = [&text](const char* what, std::string_view time) {
        if (time.empty()) {
            return;
        }
        // The separator is added only after an earlier part, so a day with just an OUT time does
        // not begin with one.
        if (!text.empty()) {
            text += "、";
        }
        text += what;
        text += ' ';
        text += LeftText(time, 5);
    };
    part("入時間", m_table.DayIn(*row));
    part("出時間", m_table.DayOut(*row));
    return text;
}

}  // namespace clockwren
