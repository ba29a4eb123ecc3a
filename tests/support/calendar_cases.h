// SPDX-License-Identifier: MIT
#pragma once

// Rows that the calendar view's tests and the main window's tests both use: the window's tables
// pick a few of the view's rows to prove the wiring.
#include <string>

#include "common/clock.h"

namespace clockwren {

// A step button (0 "<", 1 ">", 2 "<<", 3 ">>") pressed at the clock's month.
struct StepCase {
    const char* name;
    LocalTime clock;
    int button;
    int year;  // shown after the press
    int month;
};

// A text typed into a field (0 the year, 1 the month), then a refresh.
struct TypedCase {
    const char* name;
    int field;
    const char* text;  // UTF-8
    int year;          // shown after the refresh
    int month;
};

}  // namespace clockwren
