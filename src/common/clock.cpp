// SPDX-License-Identifier: MIT
#include "common/clock.h"

#include "common/text.h"

namespace clockwren {

// Turns a clock reading into fixed-width date and time text.
std::string DateOf(const LocalTime& t) {
    return DateText(t.year, t.month, t.day);
}

std::string TimeOf(const LocalTime& t) {
    const auto two = [](int n) {
        // Only the last two characters are kept: 7 becomes "007", then "07".
        const std::string padded = "00" + DigitText(n);
        return padded.substr(padded.size() - 2);
    };
    return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

}  // namespace clockwren
