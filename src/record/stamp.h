// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

#include "common/clock.h"

namespace clockwren {

// The record file, always by this name in the working directory.
inline constexpr const char* kRecordFileName = "IN-OUT.txt";

// An arrival or a departure.
enum class StampKind { In, Out };

// "IN" or "OUT", as the record file spells them.
std::string_view StampKindText(StampKind kind);

// One line of the record file without its line end: "yyyy/mm/dd hh:mm:ss KIND", KIND being "IN" or "OUT".
std::string StampLine(const LocalTime& t, std::string_view kind);

}  // namespace clockwren
