// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace clockwren {

// One stamp line of the record file as the server stores it. With the member and the machine,
// its time and kind are its key: the same line sent again, from wherever it stands in the file,
// is the same row.
struct JournalStamp {
    std::string at;            // "yyyy-mm-dd hh:mm:ss", the local time as the line reads
    int utcOffsetMinutes = 0;  // east of UTC, as the local time zone had it then (StampOffsets)
    bool out = false;

    // The line as the record file has it, without its line end.
    std::string line() const;
};

// A running check of the record file's bytes (64-bit FNV-1a): the same bytes give the same value
// in every build, so it can be kept between runs.
std::uint64_t ContentHash(std::uint64_t hash, std::string_view bytes);
inline constexpr std::uint64_t kEmptyContentHash = 0xcbf29ce484222325ULL;

// The stamps read from a part of the record file.
struct JournalPart {
    std::vector<JournalStamp> stamps;
    // Where the whole lines read end: the next read starts here. A last line without its line
    // end is not read, since an append may yet end it.
    std::uint64_t end = 0;
    // ContentHash of the file's bytes up to end, continued from the hash the read was given.
    std::uint64_t hash = kEmptyContentHash;
    Outcome read;
};

// The date and time of a well-formed stamp line ("yyyy/mm/dd hh:mm:ss IN" or "... OUT", a real
// date) as the server takes it, or nothing: a line edited by hand into another shape stays in
// the file and in the calendar, but is no stamp to send.
bool ParseStampLine(std::string_view line, JournalStamp& stamp);

// The offset from UTC, in minutes east, that the local time zone gives the local time "yyyy-mm-dd
// hh:mm:ss"; for a time that occurs twice (the hour the clocks go back), the one nearer to the
// moment near.
int LocalUtcOffsetMinutes(std::string_view at, std::time_t near);

// The offsets of the stamps not yet on the server, kept in a small file of the state folder: each
// as the local time zone had it when the program first read the line, which for the program's own
// lines is when it wrote them. A stamp written offline in one zone and sent later, after the
// machine moved to another, keeps its own zone.
class StampOffsets {
public:
    explicit StampOffsets(std::filesystem::path file);

    // Gives each stamp its kept offset, or works it out now for its own time and keeps it.
    void assign(std::vector<JournalStamp>& stamps);
    // Every stamp read is on the server: nothing needs keeping.
    void forget();

private:
    std::filesystem::path m_file;
    std::map<std::string, int, std::less<>> m_kept;  // by line
    bool m_loaded = false;
};

// Reads the stamps of the whole lines from byte from on, at most maxStamps of them; hash is the
// ContentHash of the bytes before from. Their offsets are left for StampOffsets.
JournalPart ReadJournal(const std::filesystem::path& file, std::uint64_t from,
                        std::uint64_t hash = kEmptyContentHash, std::size_t maxStamps = SIZE_MAX);

// ContentHash of the file's first `bytes` bytes, or nothing when the file is shorter or unreadable.
bool HashFilePrefix(const std::filesystem::path& file, std::uint64_t bytes, std::uint64_t& hash);

}  // namespace clockwren
