// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"

namespace clockwren {

class DayTable;

// The status icon's tooltip: today's first IN and the time at work since, as of now:
// "出勤 08:57 (7時間32分)", under an hour "出勤 08:57 (12分)"; "本日の出勤記録なし" without
// an IN today (a run that began yesterday and slept through midnight). firstIn is the day's
// DayIn ("hh:mm:ss", empty when the day has none).
std::string ArrivalText(std::string_view firstIn, const LocalTime& now);

// The same for today's row of the table, found by the clock's date.
std::string ArrivalText(const DayTable& table, const LocalTime& now);

}  // namespace clockwren
