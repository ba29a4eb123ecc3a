// SPDX-License-Identifier: MIT
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "record/day_table.h"

namespace clockwren::testing {

// A day table's row as plain values, so whole tables compare and print in one assertion.
struct Row {
    std::string date;
    std::string in;
    std::string out;
    bool operator==(const Row&) const = default;
};

inline void PrintTo(const Row& r, std::ostream* os) {
    *os << "{" << r.date << " | " << r.in << " | " << r.out << "}";
}

inline std::vector<Row> RowsOf(const DayTable& table) {
    std::vector<Row> rows;
    for (std::size_t r = 0; r < table.size(); ++r) {
        rows.push_back(
            {std::string(table.DayDate(r)), std::string(table.DayIn(r)), std::string(table.DayOut(r))});
    }
    return rows;
}

}  // namespace clockwren::testing
