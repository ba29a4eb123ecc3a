// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace clockwren {

// One of the 42 day cells of the calendar: its caption, whether it is shown, and whether the
// pointer over it is a crosshair.
struct GridCell {
    std::string caption;
    bool shown = false;
    bool crosshair = false;
    friend bool operator==(const GridCell&, const GridCell&) = default;
};

inline constexpr int kGridCells = 42;
using MonthGridCells = std::array<GridCell, kGridCells>;

// Days in month (1..12) of year, by the Gregorian leap rule.
int MonthLength(int year, int month);

// Days from 1 January of year 1 to the 1st of month of year.
std::int32_t DayCount(int year, int month);

// Weekday of a date, 0 = Sunday to 6 = Saturday.
int Weekday(int year, int month, int day);

// The cells for a month: day 1 under its weekday, the rest blank and hidden.
MonthGridCells MonthGrid(int year, int month);

}  // namespace clockwren
