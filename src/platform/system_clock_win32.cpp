// SPDX-License-Identifier: MIT
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/system_clock.h"

namespace clockwren {

// Windows' own local time, so the stamps follow the time zone set in Windows and not the C
// runtime's reading of a TZ variable.
LocalTime SystemClock::now() const {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return LocalTime{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

}  // namespace clockwren
