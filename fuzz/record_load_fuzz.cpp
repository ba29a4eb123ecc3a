// The record-file load against a plain splitter: any bytes, read in chunks of several sizes, give
// the same day table as cutting the whole file at CR LF, LF and CR and filing line by line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "record/day_table.h"
#include "record/line_scan.h"
#include "record/record_file.h"

namespace {

using clockwren::DayTable;

// The table as the slow, obvious reading of the file builds it.
DayTable referenceTable(std::string_view bytes) {
    DayTable table;
    table.Seed("2026/12/22", "09:00:00");
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            table.AddLine(bytes.substr(start, i - start));
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
        ++i;
    }
    if (start < bytes.size()) {
        table.AddLine(bytes.substr(start));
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

// One file per process, rewritten for every input.
const std::filesystem::path& recordFile() {
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("clockwren-fuzz-record-" + std::to_string(::getpid()) + ".txt");
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(recordFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.good());
    }
    const DayTable expected = referenceTable(bytes);
    // Sizes around a stamp line's length put every line end on a read boundary somewhere.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{23}, std::size_t{24},
                              std::size_t{100}, clockwren::kRecordChunkBytes}) {
        DayTable table;
        table.Seed("2026/12/22", "09:00:00");
        const clockwren::Outcome loaded = clockwren::LoadRecordFileInChunks(recordFile(), table, chunk);
        FUZZ_CHECK(loaded.ok());
        FUZZ_CHECK(sameRows(table, expected));
    }
    return 0;
}
