// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "record/day_table.h"
#include "record/file_ops.h"
#include "record/line_scan.h"
#include "record/stamp.h"

namespace clockwren {

// The reason given for a FIFO, device, socket or folder where the record file should be.
inline constexpr std::string_view kNotRegularFileReason = "通常のファイルではありません";

// How an append ended. A failure either left the file as it was, or, when only the flush to disk
// failed, left the line in the file but perhaps not yet on the disk.
class AppendOutcome : public Outcome {
public:
    AppendOutcome() = default;
    static AppendOutcome notWritten(std::string reason) {
        return {Outcome::failure(std::move(reason)), false};
    }
    static AppendOutcome notFlushed(std::string reason) {
        return {Outcome::failure(std::move(reason)), true};
    }

    bool lineInFile() const { return m_lineInFile; }

private:
    AppendOutcome(Outcome status, bool lineInFile) : Outcome(std::move(status)), m_lineInFile(lineInFile) {}

    bool m_lineInFile = true;
};

// Appends line + CR LF to file, created when missing, and flushes it to disk before it reports
// success. When the file's last line has no line end (edited by hand, say), CR LF goes first in the
// same write, so the stamp is always a line of its own. The copies of the program append one at a
// time (a lock around the append), so lines never mix and a failed write can be cut back: a
// failure leaves the file as it was. Never rewrites, shortens or reorders what the file held.
// The file's name is on disk with the line before success is reported, whoever made the file: a
// file without lines has its folder synced before its first line goes in, and one with lines after
// the line's own sync. A folder sync that fails fails the append (only a file system without folder
// syncs is passed over).
//
// before, when given, is called under the lock just before the line is written, with the offset at
// which the line will begin: so a run's mark can say where its stamp goes before the stamp can reach
// the disk (a power cut may land the line without a mark written after it).
using BeforeAppend = std::function<void(std::uint64_t lineStart)>;
AppendOutcome AppendLine(const std::filesystem::path& file, std::string_view line,
                         FileOps& ops = SystemFileOps(), const BeforeAppend& before = {});

// The one way a stamp is written: its line "yyyy/mm/dd hh:mm:ss IN" (or OUT) for time, appended
// as AppendLine does. The start's IN, the close's OUT and a recovered departure all come here.
AppendOutcome AppendStamp(const std::filesystem::path& file, StampKind kind, const LocalTime& time,
                          FileOps& ops = SystemFileOps(), const BeforeAppend& before = {});

// Whether a whole stamp line of kind, with its CR LF, begins at byte at of file.
bool StampLineAt(const std::filesystem::path& file, std::uint64_t at, StampKind kind,
                 FileOps& ops = SystemFileOps());

// The message for a failed append or load as the user sees it: what failed, a line end, why.
// A line that is in the file and only perhaps not on disk is not called unwritten.
std::string AppendFailureMessage(const AppendOutcome& failed);
std::string LoadFailureMessage(const Outcome& failed);

// Reads the whole record file into table in one pass, in blocks of chunkBytes. A line ends at
// CR LF, LF or CR; a last line without an end is a line. Only a regular file is read. The load ends
// at the end of the file or at the first failure, whose reason it returns; the rows filed until
// then stay.
Outcome LoadRecordFile(const std::filesystem::path& file, DayTable& table, FileOps& ops = SystemFileOps(),
                       std::size_t chunkBytes = kRecordChunkBytes);

// The same from byte from on, which must start a line, telling in end where the lines it filed
// end: so a file read once can later be read on from there, its new lines only. With
// wholeLinesOnly a last line without its line end is not filed but left for that later read (an
// append may yet end it), and end is where it starts.
Outcome LoadRecordFileFrom(const std::filesystem::path& file, DayTable& table, FileOps& ops,
                           std::uint64_t from, std::uint64_t& end, bool wholeLinesOnly);

// Splits the record file's bytes into lines as they come, in blocks of any size, and files each
// line in the table.
class RecordLineSplitter {
public:
    explicit RecordLineSplitter(DayTable& table) : m_table(table) {}

    void feed(const char* bytes, std::size_t size);
    // The bytes of a last line fed so far without its line end.
    std::uint64_t pendingBytes() const { return m_partial.pending() ? m_partial.length() : 0; }
    // Files a last line that had no line end.
    void finish();

private:
    // A line that runs past the end of a block. The rules look only at the first 19 and the last
    // 3 characters, so a line of any length costs these few bytes.
    class PartialLine {
    public:
        bool pending() const { return m_pending; }
        std::uint64_t length() const { return m_length; }
        void append(const char* p, std::size_t n);
        void fileInto(DayTable& table);

    private:
        std::array<char, 19> m_head{};
        std::size_t m_headLength = 0;
        std::array<char, 3> m_tail{};
        std::uint64_t m_length = 0;
        bool m_pending = false;
    };

    DayTable& m_table;
    PartialLine m_partial;
    bool m_crEndedBlock = false;  // the last block ended in CR: an LF opening the next belongs to it
};

}  // namespace clockwren
