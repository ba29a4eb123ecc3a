// SPDX-License-Identifier: MIT
#include "record/record_file.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "common/text.h"
#include "record/durable_file.h"

namespace clockwren {

namespace {

constexpr std::string_view kOutOfMemoryReason = "メモリが足りません";
constexpr std::string_view kTooManyDatesReason = "日付が多すぎます";
constexpr std::string_view kNoFolderSyncReason =
    "フォルダーの同期に対応していないファイルシステムです。"
    "停電のときは記録ファイルが失われることがあります";

// An open file, closed when it goes out of scope; its unlock and close come last, whatever failed.
class OpenFile {
public:
    explicit OpenFile(FileOps& ops) : m_ops(ops) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { close(); }

    // Opens file and makes sure it is a regular file; the reason when it is not, or cannot be opened.
    Outcome open(const std::filesystem::path& file, FileOps::Access access, FileOps::Info& info) {
        if (const int code = m_ops.open(file, access, m_handle); code != 0) {
            // A FIFO without a reader refuses a writer (ENXIO), a folder refuses one too (EISDIR):
            // where the path holds something other than a file, say so whatever the code.
            FileOps::Info there;
            if (m_ops.stat(file, there) == 0 && there.kind != FileOps::Kind::Regular) {
                return Outcome::failure(std::string(kNotRegularFileReason));
            }
            return Outcome::failure(m_ops.reason(code));
        }
        m_open = true;
        if (const int code = m_ops.fstat(m_handle, info); code != 0) {
            return Outcome::failure(m_ops.reason(code));
        }
        if (info.kind != FileOps::Kind::Regular) {
            return Outcome::failure(std::string(kNotRegularFileReason));
        }
        return {};
    }

    bool lock() {
        m_locked = m_ops.lock(m_handle) == 0;
        return m_locked;
    }

    // The close's own code; 0 when it went well or there was nothing to close.
    int close() {
        if (!m_open) {
            return 0;
        }
        if (m_locked) {
            m_ops.unlock(m_handle);
            m_locked = false;
        }
        m_open = false;
        return m_ops.close(m_handle);
    }

    FileOps::Handle handle() const { return m_handle; }

private:
    FileOps& m_ops;
    FileOps::Handle m_handle = -1;
    bool m_open = false;
    bool m_locked = false;
};

std::string shortWriteReason(std::size_t written, std::size_t wanted) {
    return "打刻の一部しか書き込めませんでした (" + std::to_string(wanted) + " バイト中 " +
           std::to_string(written) + " バイト)";
}

// "yyyy/mm/dd hh:mm:ss": digits and the separators in their places.
constexpr std::size_t kMomentLength = 19;
bool isMoment(std::string_view text) {
    constexpr std::string_view shape = "0000/00/00 00:00:00";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i]) {
            return false;
        }
    }
    return true;
}

std::string notFlushedReason(const std::string& why) {
    return "打刻がディスクに保存されていない可能性があります (" + why + ")";
}

// Puts the names in the record file's folder on disk; the reason when that failed. A file system
// that has no folder sync keeps its names by its own rules: it is passed over, and said once a run.
std::optional<std::string> syncRecordFolder(const std::filesystem::path& file, FileOps& ops) {
    static std::atomic<bool> said{false};
    if (Outcome synced = SyncFolderOf(file, ops, kNoFolderSyncReason, said); !synced) {
        return synced.reason();
    }
    return std::nullopt;
}

}  // namespace

AppendOutcome AppendLine(const std::filesystem::path& file, std::string_view line, FileOps& ops,
                         const BeforeAppend& beforeWrite) {
    OpenFile out(ops);
    FileOps::Info info;
    if (Outcome opened = out.open(file, FileOps::Access::Append, info); !opened) {
        return AppendOutcome::notWritten(opened.reason());
    }
    // One copy at a time from here on: the size noted below stays the end of the file until this
    // append is done, so a failed write can be cut back without touching another copy's line. A file
    // system without locks still gets the stamp; the size check before the cut then keeps it safe.
    out.lock();
    if (const int code = ops.fstat(out.handle(), info); code != 0) {
        return AppendOutcome::notWritten(ops.reason(code));
    }
    const std::uint64_t before = info.size;
    // A file without lines (made just now, by this copy or another) has its name put on disk before
    // its first line goes in: a line's own sync then keeps it, whatever comes before the rest of the
    // append, and a copy that finds lines in the file finds it on disk.
    if (before == 0) {
        if (std::optional<std::string> failed = syncRecordFolder(file, ops)) {
            return AppendOutcome::notWritten(std::move(*failed));
        }
    }

    std::string bytes;
    bytes.reserve(line.size() + 4);
    if (before > 0) {
        char last = 0;
        std::size_t got = 0;
        if (const int code = ops.read(out.handle(), before - 1, &last, 1, got); code != 0) {
            return AppendOutcome::notWritten(ops.reason(code));
        }
        if (got == 1 && last != '\r' && last != '\n') {
            bytes += "\r\n";
        }
    }
    const std::uint64_t lineStart = before + (bytes.empty() ? 0 : 2);
    bytes += line;
    bytes += "\r\n";
    if (beforeWrite) {
        beforeWrite(lineStart);
    }

    // One write for the whole line, with O_APPEND at the very end of the file.
    std::size_t written = 0;
    const int writeCode = ops.write(out.handle(), bytes.data(), bytes.size(), written);
    if (writeCode != 0 || written != bytes.size()) {
        std::string reason = writeCode != 0 ? ops.reason(writeCode) : shortWriteReason(written, bytes.size());
        // Whatever got in is this append's alone: cut back to the noted size.
        FileOps::Info now;
        if (ops.fstat(out.handle(), now) == 0 && now.size > before && now.size <= before + bytes.size()) {
            if (const int code = ops.truncate(out.handle(), before); code != 0) {
                reason += "。書きかけの部分を取り除けませんでした (" + ops.reason(code) + ")";
            }
        }
        return AppendOutcome::notWritten(std::move(reason));
    }
    if (const int code = ops.fsync(out.handle()); code != 0) {
        return AppendOutcome::notFlushed(notFlushedReason(ops.reason(code)));
    }
    // A file that had lines may yet have a name that nobody put on disk (copied in, or left by an
    // append that ended before its syncs): the line is on disk only with it. For a name long on disk
    // the sync has nothing to write.
    if (before > 0) {
        if (std::optional<std::string> failed = syncRecordFolder(file, ops)) {
            return AppendOutcome::notFlushed(notFlushedReason(*failed));
        }
    }
    if (const int code = out.close(); code != 0) {
        return AppendOutcome::notFlushed(notFlushedReason(ops.reason(code)));
    }
    return {};
}

AppendOutcome AppendStamp(const std::filesystem::path& file, StampKind kind, const LocalTime& time,
                          FileOps& ops, const BeforeAppend& before) {
    return AppendLine(file, StampLine(time, StampKindText(kind)), ops, before);
}

bool StampLineAt(const std::filesystem::path& file, std::uint64_t at, StampKind kind, FileOps& ops) {
    OpenFile input(ops);
    FileOps::Info info;
    if (!input.open(file, FileOps::Access::Read, info)) {
        return false;
    }
    const std::string_view kindText = StampKindText(kind);
    const std::size_t length = kMomentLength + 1 + kindText.size() + 2;
    std::string bytes(length, '\0');
    std::size_t got = 0;
    if (ops.read(input.handle(), at, bytes.data(), length, got) != 0 || got != length) {
        return false;
    }
    const std::string_view line(bytes);
    return isMoment(line.substr(0, kMomentLength)) && line[kMomentLength] == ' ' &&
           line.substr(kMomentLength + 1, kindText.size()) == kindText && line.ends_with("\r\n");
}

std::string AppendFailureMessage(const AppendOutcome& failed) {
    return std::string(failed.lineInFile() ? "記録ファイル「IN-OUT.txt」への書き込みを確定できませんでした。"
                                           : "記録ファイル「IN-OUT.txt」に書き込めませんでした。") +
           "\n" + failed.reason();
}

std::string LoadFailureMessage(const Outcome& failed) {
    return "記録ファイル「IN-OUT.txt」を読み込めませんでした。\n" + failed.reason();
}

void RecordLineSplitter::PartialLine::append(const char* p, std::size_t n) {
    m_pending = true;
    const std::size_t take = std::min(n, m_head.size() - m_headLength);
    std::memcpy(m_head.data() + m_headLength, p, take);
    m_headLength += take;
    if (n >= m_tail.size()) {
        std::memcpy(m_tail.data(), p + n - m_tail.size(), m_tail.size());
    } else {
        std::memmove(m_tail.data(), m_tail.data() + n, m_tail.size() - n);
        std::memcpy(m_tail.data() + m_tail.size() - n, p, n);
    }
    m_length += n;
}

void RecordLineSplitter::PartialLine::fileInto(DayTable& table) {
    const std::string_view head(m_head.data(), m_headLength);
    const std::string_view time = head.size() > 11 ? head.substr(11) : std::string_view{};
    const bool isOut = m_length >= m_tail.size() && std::string_view(m_tail.data(), m_tail.size()) == "OUT";
    table.addStamp(LeftText(head, 10), time, isOut);
    *this = PartialLine();
}

void RecordLineSplitter::feed(const char* bytes, std::size_t size) {
    if (size == 0) {
        return;
    }
    const char* p = bytes;
    const char* const end = p + size;
    if (m_crEndedBlock && *p == '\n') {
        ++p;
    }
    m_crEndedBlock = false;
    while (p < end) {
        const char* lineEnd = m_partial.pending() ? nullptr : StampLineEnd(p, end);
        if (lineEnd != nullptr) {
            m_table.addStamp(std::string_view(p, 10), std::string_view(p + 11, 8),
                             lineEnd - p == kOutLineBytes);
        } else {
            lineEnd = FindLineEnd(p, end);
            if (lineEnd == end) {
                m_partial.append(p, static_cast<std::size_t>(end - p));
                return;
            }
            if (m_partial.pending()) {
                m_partial.append(p, static_cast<std::size_t>(lineEnd - p));
                m_partial.fileInto(m_table);
            } else {
                m_table.addLine(std::string_view(p, static_cast<std::size_t>(lineEnd - p)));
            }
        }
        if (*lineEnd == '\r') {
            if (lineEnd + 1 == end) {
                m_crEndedBlock = true;
            } else if (lineEnd[1] == '\n') {
                ++lineEnd;
            }
        }
        p = lineEnd + 1;
    }
}

void RecordLineSplitter::finish() {
    if (m_partial.pending()) {
        m_partial.fileInto(m_table);
    }
}

namespace {

// Files the lines of [from, to) into table, in reads of chunkBytes; to is a line start or the end
// of the file, and the reads also stop at the end of the file, wherever that is by then.
Outcome loadRange(FileOps& ops, FileOps::Handle handle, std::uint64_t from, std::uint64_t to, DayTable& table,
                  std::size_t chunkBytes, std::uint64_t* reached = nullptr, bool wholeLinesOnly = false) {
    // Not zeroed first: every byte is read before it is looked at.
    const std::size_t bufferBytes = std::max<std::size_t>(chunkBytes, 1);
    const auto buffer = std::make_unique_for_overwrite<char[]>(bufferBytes);
    RecordLineSplitter splitter(table);
    std::uint64_t offset = from;
    while (offset < to) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(bufferBytes, to - offset));
        std::size_t got = 0;
        if (const int code = ops.read(handle, offset, buffer.get(), want, got); code != 0) {
            // The rows filed so far stay; the line cut off by the failure is not filed.
            return Outcome::failure(ops.reason(code));
        }
        if (got == 0) {
            break;
        }
        splitter.feed(buffer.get(), got);
        offset += got;
        if (reached != nullptr) {
            *reached = offset - splitter.pendingBytes();
        }
    }
    if (!wholeLinesOnly) {
        splitter.finish();
        if (reached != nullptr) {
            *reached = offset;
        }
    }
    return {};
}

// Running out of room ends a load like a failed read: the rows filed so far stay, and the caller
// hears why instead of the program ending.
template <class Load>
Outcome guarded(Load&& load) {
    try {
        return load();
    } catch (const std::bad_alloc&) {
        return Outcome::failure(std::string(kOutOfMemoryReason));
    } catch (const std::length_error&) {
        return Outcome::failure(std::string(kTooManyDatesReason));
    }
}

// The first line start at or after at: just past the first line end that ends at or after it (CR LF
// counting as one). The end of the file when no line ends there, or when a read fails: then the part
// before simply runs on.
std::uint64_t lineStartFrom(FileOps& ops, FileOps::Handle handle, std::uint64_t at, std::uint64_t size) {
    char window[4096];
    std::uint64_t offset = at - 1;  // a line end just before at makes at itself a line start
    while (offset < size) {
        std::size_t got = 0;
        if (ops.read(handle, offset, window, sizeof window, got) != 0 || got == 0) {
            return size;
        }
        const char* const end = window + got;
        const char* e = FindLineEnd(window, end);
        if (e != end) {
            const std::uint64_t next = offset + static_cast<std::uint64_t>(e - window) + 1;
            if (*e != '\r') {
                return next;
            }
            char after = 0;
            std::size_t one = 0;
            if (e + 1 < end) {
                after = e[1];
                one = 1;
            } else if (ops.read(handle, next, &after, 1, one) != 0) {
                return size;
            }
            return one == 1 && after == '\n' ? next + 1 : next;
        }
        offset += got;
    }
    return size;
}

// Large files are read in parts side by side, each into a table of its own, and the parts joined in
// the file's order. Below this size a part is not worth a thread.
constexpr std::uint64_t kPartBytes = 8u << 20;
constexpr unsigned kMostParts = 4;
constexpr std::uint64_t kReservedDays = 16384;

Outcome loadBlocks(const std::filesystem::path& file, DayTable& table, FileOps& ops, std::size_t chunkBytes,
                   std::uint64_t from, std::uint64_t& end, bool wholeLinesOnly) {
    end = from;
    OpenFile input(ops);
    FileOps::Info info;
    if (Outcome opened = input.open(file, FileOps::Access::Read, info); !opened) {
        return opened;
    }
    // Room for a new date every five lines or so (a day usually has two to ten), but never more than
    // about forty years of days: the rows follow the days, not the file's length, and past that they
    // simply grow as they go.
    try {
        const std::uint64_t toRead = info.size > from ? info.size - from : 0;
        table.reserveRows(table.size() +
                          static_cast<std::size_t>(std::min<std::uint64_t>(toRead / 128, kReservedDays)));
    } catch (const std::bad_alloc&) {
    }
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMostParts);
    const auto parts = static_cast<unsigned>(std::min<std::uint64_t>(cores, info.size / kPartBytes));
    if (parts <= 1 || from != 0) {
        return loadRange(ops, input.handle(), from, UINT64_MAX, table, chunkBytes, &end, wholeLinesOnly);
    }

    std::vector<std::uint64_t> starts{0};
    for (unsigned i = 1; i < parts; ++i) {
        const std::uint64_t start = lineStartFrom(ops, input.handle(), info.size / parts * i, info.size);
        if (start > starts.back() && start < info.size) {
            starts.push_back(start);
        }
    }
    if (starts.size() == 1) {  // no line end to split at
        return loadRange(ops, input.handle(), 0, UINT64_MAX, table, chunkBytes, &end, wholeLinesOnly);
    }
    const std::size_t later = starts.size() - 1;
    std::vector<DayTable> tables(later);
    std::vector<Outcome> results(later);
    std::vector<std::thread> threads;
    const auto loadPart = [&](std::size_t i) {
        // The last part runs to the end of the file and tells where the lines it filed end.
        const bool last = i + 2 == starts.size();
        const std::uint64_t to = last ? UINT64_MAX : starts[i + 2];
        results[i] = guarded([&] {
            return loadRange(ops, input.handle(), starts[i + 1], to, tables[i], chunkBytes,
                             last ? &end : nullptr, last && wholeLinesOnly);
        });
    };
    for (std::size_t i = 0; i < later; ++i) {
        try {
            threads.emplace_back(loadPart, i);
        } catch (const std::system_error&) {
            break;  // the parts without a thread are read here below
        }
    }
    // The first part goes straight into the table, after the rows it holds already.
    Outcome first = guarded([&] { return loadRange(ops, input.handle(), 0, starts[1], table, chunkBytes); });
    for (std::size_t i = threads.size(); i < later; ++i) {
        loadPart(i);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    if (!first) {
        return first;
    }
    // The load ends at the first failure: the part that failed is filed up to it, later ones not at all.
    for (std::size_t i = 0; i < later; ++i) {
        if (Outcome merged = guarded([&] {
                table.merge(tables[i]);
                return Outcome{};
            });
            !merged) {
            return merged;
        }
        if (!results[i]) {
            return results[i];
        }
    }
    return {};
}

}  // namespace

Outcome LoadRecordFile(const std::filesystem::path& file, DayTable& table, FileOps& ops,
                       std::size_t chunkBytes) {
    std::uint64_t end = 0;
    return guarded([&] { return loadBlocks(file, table, ops, chunkBytes, 0, end, false); });
}

Outcome LoadRecordFileFrom(const std::filesystem::path& file, DayTable& table, FileOps& ops,
                           std::uint64_t from, std::uint64_t& end, bool wholeLinesOnly) {
    return guarded(
        [&] { return loadBlocks(file, table, ops, kRecordChunkBytes, from, end, wholeLinesOnly); });
}

}  // namespace clockwren
