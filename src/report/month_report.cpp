// SPDX-License-Identifier: MIT
#include "report/month_report.h"

#include <array>
#include <string_view>

#include "calendar/month_grid.h"
#include "common/text.h"
#include "record/day_table.h"

namespace clockwren {

namespace {

using Names = std::array<std::string_view, 7>;

// Fixed texts, Sunday first, whatever the language of the system.
constexpr std::array<Names, 4> kWeekdayNames = {{
    {"日", "月", "火", "水", "木", "金", "土"},
    {"日曜日", "月曜日", "火曜日", "水曜日", "木曜日", "金曜日", "土曜日"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
}};

// A value outside 0 to 3 gives an empty delimiter, so the fields run together instead of the
// report failing.
std::string_view delimiterOf(std::int16_t option) {
    switch (option) {
        case 0:
            return "\t";
        case 1:
            return ",";
        case 2:
            return ".";
        case 3:
            return " ";
        default:
            return {};
    }
}

}  // namespace

MonthReportText MonthReport(int year, int month, const std::vector<std::string>& shownCaptions,
                            const ReportOptions& options, const DayTable& table) {
    const std::string_view delimiter = delimiterOf(options.delimiter);
    MonthReportText report;
    std::string& r = report.text;

    for (const std::string& caption : shownCaptions) {
        const std::int64_t day = WholeValue(caption).value_or(0);
        // Built even when no date column is wanted, as it is also the key for the table lookup
        // below.
        const std::string date = DateText(year, month, day);

        std::string line;
        if (options.formatDate >= 0 && options.formatDate <= 3) {
            // Offsets into "yyyy/mm/dd": for 2024/03/05 they leave 2024/03/05, 24/03/05, 03/05 and
            // 05.
            static constexpr std::size_t kFrom[4] = {0, 2, 5, 8};
            line += std::string_view(date).substr(kFrom[options.formatDate]);
            line += delimiter;
        }
        // The default formatDay of 4 falls outside this range, so no weekday is written unless one
        // is chosen.
        if (options.formatDay >= 0 && options.formatDay <= 3) {
            const int weekday = Weekday(year, month, static_cast<int>(day));
            line +=
                kWeekdayNames[static_cast<std::size_t>(options.formatDay)][static_cast<std::size_t>(weekday)];
            line += delimiter;
        }
        // A day without a row keeps its date and weekday, and the delimiter after them stays at
        // the line's end.
        if (const std::optional<std::size_t> row = table.find(date)) {
            if (options.formatTime == 0) {
                // Five characters drop the seconds: "09:05:30" becomes "09:05".
                line += LeftText(table.DayIn(*row), 5);
                line += delimiter;
                line += LeftText(table.DayOut(*row), 5);
            } else if (options.formatTime == 1) {
                line += table.DayIn(*row);
                line += delimiter;
                line += table.DayOut(*row);
            }
        }

        // Tests the text so far, not the line count: with date and weekday both off, days without
        // a row leave nothing before the first filled line, but blank lines after it.
        if (!r.empty()) {
            r += "\r\n";
        }
        r += line;
    }

    if (r.empty()) {
        report.empty = true;
        report.message = DateText(year, month, 1).substr(0, 7) + " には記録がありません。";
    }
    return report;
}

}  // namespace clockwren
