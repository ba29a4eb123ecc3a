// SPDX-License-Identifier: MIT
#include "calendar/arrival_text.h"

#include <optional>

#include "common/text.h"
#include "record/day_table.h"

namespace clockwren {

namespace {

// Seconds since midnight of "hh:mm:ss"; nothing for a time that is not one (a damaged line).
std::optional<int> secondsOf(std::string_view time) {
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') {
        return std::nullopt;
    }
    int fields[3] = {0, 0, 0};
    for (int f = 0; f < 3; ++f) {
        const char hi = time[static_cast<std::size_t>(f * 3)];
        const char lo = time[static_cast<std::size_t>(f * 3 + 1)];
        if (hi < '0' || hi > '9' || lo < '0' || lo > '9') {
            return std::nullopt;
        }
        fields[f] = (hi - '0') * 10 + (lo - '0');
    }
    if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
        return std::nullopt;
    }
    return fields[0] * 3600 + fields[1] * 60 + fields[2];
}

}  // namespace

std::string ArrivalText(std::string_view firstIn, const LocalTime& now) {
    if (firstIn.empty()) {
        return "本日の出勤記録なし";
    }
    std::string text = "出勤 ";
    text += LeftText(firstIn, 5);
    const std::optional<int> in = secondsOf(firstIn);
    if (!in) {
        // A time the file holds but no clock shows: given as it stands, with no time at work.
        return text;
    }
    // A clock set back before the arrival shows no time at work rather than a negative one.
    const int since = now.hour * 3600 + now.minute * 60 + now.second - *in;
    const int minutes = since > 0 ? since / 60 : 0;
    text += " (";
    if (minutes >= 60) {
        text += DigitText(minutes / 60);
        text += "時間";
    }
    text += DigitText(minutes % 60);
    text += "分)";
    return text;
}

std::string ArrivalText(const DayTable& table, const LocalTime& now) {
    const auto row = table.find(DateOf(now));
    return ArrivalText(row ? table.DayIn(*row) : std::string_view(), now);
}

}  // namespace clockwren
