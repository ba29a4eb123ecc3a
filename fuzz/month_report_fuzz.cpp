// SPDX-License-Identifier: MIT
// The month report with any option values, for any month the calendar can show and a day table
// filed from any record lines. Under the sanitizers that alone checks every table index; on top,
// a report with a date column has one line per shown day, each opening with its date.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/month_grid.h"
#include "common/text.h"
#include "fuzz_check.h"
#include "record/day_table.h"
#include "report/month_report.h"

namespace {

std::int16_t takeInt16(std::string_view& bytes) {
    std::uint16_t v = 0;
    if (bytes.size() >= 2) {
        std::memcpy(&v, bytes.data(), 2);
        bytes.remove_prefix(2);
    }
    return static_cast<std::int16_t>(v);
}

unsigned takeByte(std::string_view& bytes) {
    if (bytes.empty()) {
        return 0;
    }
    const auto b = static_cast<unsigned char>(bytes.front());
    bytes.remove_prefix(1);
    return b;
}

}  // namespace

// Input: year (1 byte, 2001 + n % 100), month (1 byte), the four report options (2 bytes each),
// then record lines, LF between them, for the day table.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int year = 2001 + static_cast<int>(takeByte(bytes) % 100);
    const int month = 1 + static_cast<int>(takeByte(bytes) % 12);
    clockwren::ReportOptions options;
    options.formatDate = takeInt16(bytes);
    options.formatDay = takeInt16(bytes);
    options.formatTime = takeInt16(bytes);
    options.delimiter = takeInt16(bytes);

    clockwren::DayTable table;
    table.seed(clockwren::DateText(year, month, 1), "09:00:00");
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size());
        table.addLine(bytes.substr(0, end));
        bytes.remove_prefix(std::min(end + 1, bytes.size()));
    }

    std::vector<std::string> captions;
    for (const clockwren::GridCell& cell : clockwren::MonthGrid(year, month)) {
        if (cell.shown) {
            captions.push_back(cell.caption);
        }
    }
    const clockwren::MonthReportText report = clockwren::MonthReport(year, month, captions, options, table);

    FUZZ_CHECK(report.empty == report.text.empty());
    FUZZ_CHECK(report.empty == !report.message.empty());
    if (options.formatDate >= 0 && options.formatDate <= 3) {
        static constexpr std::size_t kFrom[4] = {0, 2, 5, 8};
        std::size_t begin = 0;
        for (std::size_t day = 1; day <= captions.size(); ++day) {
            const std::string date = clockwren::DateText(year, month, static_cast<std::int64_t>(day));
            const std::string_view shown = std::string_view(date).substr(kFrom[options.formatDate]);
            FUZZ_CHECK(report.text.compare(begin, shown.size(), shown) == 0);
            const std::size_t end = report.text.find("\r\n", begin);
            FUZZ_CHECK((end == std::string::npos) == (day == captions.size()));
            begin = end + 2;
        }
    }
    return 0;
}
