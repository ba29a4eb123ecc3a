// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace clockwren::testing {

// The name a table's row gives its case: every row type of the tests carries a name.
inline constexpr auto kCaseName = [](const auto& row) { return std::string(row.param.name); };

}  // namespace clockwren::testing
