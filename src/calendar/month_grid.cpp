// SPDX-License-Identifier: MIT
#include "calendar/month_grid.h"

#include "common/text.h"

namespace clockwren {

namespace {

// Computes a month's cells by calendar arithmetic alone, without shared state. MonthGrid places
// day 1 by Weekday, which counts days through DayCount, which in turn adds up MonthLength for the
// months before.
bool isCommonYear(std::int64_t year) {
    return year % 400 != 0 && (year % 100 == 0 || year % 4 != 0);
}

// Whole-number quotient rounded down, so years before 1 stay defined too.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    // Division truncates towards zero, so one is taken off when the signs differ and a remainder
    // is left: -1 / 4 gives 0, corrected to -1.
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

int MonthLength(int year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    if (month == 2) {
        return isCommonYear(year) ? 28 : 29;
    }
    return kLengths[month - 1];
}

std::int32_t DayCount(int year, int month) {
    const std::int64_t y = static_cast<std::int64_t>(year) - 1;
    std::int64_t d = 365 * y + floorDiv(y, 4) - floorDiv(y, 100) + floorDiv(y, 400);
    for (int m = 1; m < month && m <= 12; ++m) {
        d += MonthLength(year, m);
    }
    return static_cast<std::int32_t>(d);
}

int Weekday(int year, int month, int day) {
    // 1 January of year 1 counts as a Monday.
    const std::int64_t days = static_cast<std::int64_t>(DayCount(year, month)) + day - 1;
    // Day count 0 gives 1, Monday; a negative remainder is lifted by 7 below.
    const std::int64_t w = (days + 1) % 7;
    return static_cast<int>(w < 0 ? w + 7 : w);
}

MonthGridCells MonthGrid(int year, int month) {
    MonthGridCells cells;
    const int start = Weekday(year, month, 1);
    const int length = MonthLength(year, month);
    for (int k = 0; k < kGridCells; ++k) {
        // With day 1 on a Tuesday, start is 2: cells 0 and 1 stay blank and cell 2 gets 1.
        const int d = k + 1 - start;
        GridCell& cell = cells[static_cast<std::size_t>(k)];
        if (d < 1 || d > length) {
            cell = GridCell{};
        } else {
            cell.caption = DigitText(d);
            cell.shown = true;
            cell.crosshair = true;
        }
    }
    return cells;
}

}  // namespace clockwren
