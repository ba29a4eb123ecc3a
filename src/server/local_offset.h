// SPDX-License-Identifier: MIT
#pragma once

#include <ctime>

namespace clockwren {

// The local time zone's offset at a moment, in seconds east, and the local time it shows then
// (0, and local untouched, where the system cannot tell).
long LocalOffsetAt(std::time_t when, std::tm& local);

}  // namespace clockwren
