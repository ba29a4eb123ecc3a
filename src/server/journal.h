// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace clockwren {

// One stamp line of the record file as the server stores it.
struct JournalStamp {
    std::uint64_t offset = 0;  // where its line starts in the file: with the file's id, its key
    std::string at;            // "yyyy-mm-dd hh:mm:ss", the local time as the line reads
    int utcOffsetMinutes = 0;  // east of UTC, as the local time zone had it at that moment
    bool out = false;
};

// The stamps read from a part of the record file.
struct JournalPart {
    std::vector<JournalStamp> stamps;
    // Where the whole lines read end: the next read starts here. A last line without its line
    // end is not read, since an append may yet end it.
    std::uint64_t end = 0;
    // The last whole line read, with its line end: a check that the file still holds it there.
    std::string lastLine;
    Outcome read;
};

// The date and time of a well-formed stamp line ("yyyy/mm/dd hh:mm:ss IN" or "... OUT", a real
// date) as the server takes it, or nothing: a line edited by hand into another shape stays in
// the file and in the calendar, but is no stamp to send.
bool ParseStampLine(std::string_view line, JournalStamp& stamp);

// The offset from UTC, in minutes, that the local time zone gives the local moment "yyyy-mm-dd
// hh:mm:ss" (for a moment that occurs twice, the first).
int LocalUtcOffsetMinutes(std::string_view at);

// Reads the stamps of the whole lines from byte from on, at most maxStamps of them.
JournalPart ReadJournal(const std::filesystem::path& file, std::uint64_t from,
                        std::size_t maxStamps = SIZE_MAX);

}  // namespace clockwren
