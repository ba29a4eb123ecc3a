// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace clockwren {

// A moment of the local wall clock, as the record file and the calendar use it.
struct LocalTime {
    int year = 2001;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The local clock. Injected everywhere the program reads the time, so tests can stand at any moment.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// "yyyy/mm/dd" and "hh:mm:ss": zero-padded, "/" and ":" whatever the regional settings.
std::string DateOf(const LocalTime& t);
std::string TimeOf(const LocalTime& t);

}  // namespace clockwren
