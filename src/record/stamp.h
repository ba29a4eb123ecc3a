#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/result.h"

namespace clockwren {

// The record file, always by this name in the working directory.
inline constexpr const char* kRecordFileName = "IN-OUT.txt";

// One line of the record file without its line end: "yyyy/mm/dd hh:mm:ss KIND", KIND being "IN" or "OUT".
std::string StampLine(const LocalTime& t, std::string_view kind);

// Appends line + CR LF to file (created when missing) in a single write, so two copies of the
// program appending at once never interleave inside a line, and flushes it to disk before it
// reports success. Never rewrites, shortens or reorders what the file holds. A failure carries the
// system's reason.
Status AppendLine(const std::filesystem::path& file, std::string_view line);

}  // namespace clockwren
