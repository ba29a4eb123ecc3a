// SPDX-License-Identifier: MIT
// Record files for the benchmarks: the same bytes on every run, so runs compare.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "calendar/month_grid.h"
#include "common/text.h"

namespace clockwren::bench {

// `lines` stamps spread evenly over `days` days from 1 January 1986 (forty years by default), IN
// and OUT in turn, times rising through each day, CR LF: a record file as years of use leave it,
// however many stamps a day it holds. Gives the day after the last one: "today".
inline std::string WriteRecordFile(const std::filesystem::path& file, std::size_t lines,
                                   std::size_t days = 14610) {
    std::string bytes;
    bytes.reserve(lines * 25);
    std::uint32_t seed = 20030824;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    int y = 1986, m = 1, d = 1;
    std::size_t written = 0;
    for (std::size_t day = 0; day < days && written < lines; ++day) {
        const std::size_t target = (day + 1) * lines / days;
        const std::string date = DateText(y, m, d);
        const std::size_t stamps = target - written;
        // Spread the day's stamps from 07:00 to 22:59 whatever their number.
        const std::size_t span = 16 * 3600;
        for (std::size_t s = 0; s < stamps; ++s, ++written) {
            const std::size_t at = 7 * 3600 + s * span / (stamps == 0 ? 1 : stamps) + next(2);
            char line[32];
            std::snprintf(line, sizeof line, "%s %02zu:%02zu:%02zu %s\r\n", date.c_str(), at / 3600 % 24,
                          at / 60 % 60, at % 60, s % 2 == 0 ? "IN" : "OUT");
            bytes += line;
        }
        if (++d > MonthLength(y, m)) {
            d = 1;
            if (++m > 12) {
                m = 1;
                ++y;
            }
        }
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return DateText(y, m, d);
}

}  // namespace clockwren::bench
