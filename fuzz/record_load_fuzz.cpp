// SPDX-License-Identifier: MIT
// The record-file load against a plain splitter: any bytes, read in blocks of several sizes and
// through reads that fall short, give the same day table as cutting the whole file at CR LF, LF
// and CR and filing line by line; so does a load of the whole lines first and the rest later.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "record/day_table.h"
#include "record/file_ops.h"
#include "record/line_scan.h"
#include "record/record_file.h"

namespace {

using clockwren::DayTable;
using clockwren::FileOps;

// The record file in memory. A read gives at most shortRead bytes, as a real read may.
class MemoryFileOps final : public FileOps {
public:
    MemoryFileOps(std::string_view bytes, std::size_t shortRead) : m_bytes(bytes), m_shortRead(shortRead) {}

    int open(const std::filesystem::path&, Access access, Handle& handle) override {
        if (access != Access::Read) {
            return EACCES;
        }
        handle = 3;
        return 0;
    }
    int close(Handle) override { return 0; }
    int fstat(Handle, Info& info) override {
        info = {Kind::Regular, m_bytes.size()};
        return 0;
    }
    int stat(const std::filesystem::path&, Info& info) override { return fstat(3, info); }
    int read(Handle, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        if (offset < m_bytes.size()) {
            got = std::min({size, m_shortRead, m_bytes.size() - static_cast<std::size_t>(offset)});
            std::memcpy(buffer, m_bytes.data() + offset, got);
        }
        return 0;
    }
    int write(Handle, const char*, std::size_t, std::size_t&) override { return EBADF; }
    int fsync(Handle) override { return EBADF; }
    int truncate(Handle, std::uint64_t) override { return EBADF; }
    int lock(Handle) override { return 0; }
    int unlock(Handle) override { return 0; }
    int rename(const std::filesystem::path&, const std::filesystem::path&) override { return EACCES; }
    int remove(const std::filesystem::path&) override { return EACCES; }
    int syncFolder(const std::filesystem::path&) override { return EACCES; }
    int lockFolder(const std::filesystem::path&, Handle&) override { return EACCES; }
    std::string reason(int code) const override { return std::to_string(code); }

private:
    std::string_view m_bytes;
    std::size_t m_shortRead;
};

DayTable seededTable() {
    DayTable table;
    table.seed("2026/12/22", "09:00:00");
    return table;
}

// The table as the slow, obvious reading of the file builds it.
DayTable referenceTable(std::string_view bytes) {
    DayTable table = seededTable();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            table.addLine(bytes.substr(start, i - start));
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
        ++i;
    }
    if (start < bytes.size()) {
        table.addLine(bytes.substr(start));
    }
    return table;
}

bool sameRows(const DayTable& a, const DayTable& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a.DayDate(r) != b.DayDate(r) || a.DayIn(r) != b.DayIn(r) || a.DayOut(r) != b.DayOut(r)) {
            return false;
        }
    }
    return true;
}

const std::filesystem::path kFile = "IN-OUT.txt";
constexpr std::size_t kWhole = SIZE_MAX;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DayTable expected = referenceTable(bytes);

    // Block sizes around a stamp line's length put every line end on a block boundary somewhere;
    // short reads put them anywhere inside a block as well.
    struct Reads {
        std::size_t block;
        std::size_t shortRead;
    };
    for (const Reads reads :
         {Reads{1, kWhole}, Reads{7, kWhole}, Reads{23, kWhole}, Reads{24, kWhole}, Reads{100, 3},
          Reads{clockwren::kRecordChunkBytes, kWhole}, Reads{clockwren::kRecordChunkBytes, 5}}) {
        MemoryFileOps ops(bytes, reads.shortRead);
        DayTable table = seededTable();
        const clockwren::Outcome loaded = clockwren::LoadRecordFile(kFile, table, ops, reads.block);
        FUZZ_CHECK(loaded.ok());
        FUZZ_CHECK(sameRows(table, expected));
    }

    // The whole lines now and the rest from where they ended, as the start-up reads a file that
    // may still be growing.
    MemoryFileOps ops(bytes, kWhole);
    DayTable table = seededTable();
    std::uint64_t end = 0;
    FUZZ_CHECK(clockwren::LoadRecordFileFrom(kFile, table, ops, 0, end, true).ok());
    FUZZ_CHECK(end <= size);
    FUZZ_CHECK(end == size ||
               bytes.find_first_of("\r\n", static_cast<std::size_t>(end)) == std::string_view::npos);
    std::uint64_t rest = 0;
    FUZZ_CHECK(clockwren::LoadRecordFileFrom(kFile, table, ops, end, rest, false).ok());
    FUZZ_CHECK(sameRows(table, expected));
    return 0;
}
