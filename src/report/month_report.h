// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace clockwren {

class DayTable;

// The four report options of the option set, as stored (out-of-range values allowed).
struct ReportOptions {
    std::int16_t formatDate = 0;
    std::int16_t formatDay = 4;
    std::int16_t formatTime = 0;
    std::int16_t delimiter = 0;
};

// The report of a month: a line per shown day cell, CR LF between lines. When the text comes out
// empty, empty is true and message holds "yyyy/mm には記録がありません。" (UTF-8).
struct MonthReportText {
    bool empty = false;
    std::string text;
    std::string message;
};

// shownCaptions: the captions of the shown day cells, in cell order ("1" .. "31").
MonthReportText MonthReport(int year, int month, const std::vector<std::string>& shownCaptions,
                            const ReportOptions& options, const DayTable& table);

}  // namespace clockwren
