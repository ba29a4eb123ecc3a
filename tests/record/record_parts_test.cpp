// SPDX-License-Identifier: MIT
// A large record file is read in parts side by side and the parts joined: the table must be the
// one a single pass through the file gives, whatever the lines at the seams.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "record/day_table.h"
#include "record/record_file.h"
#include "record_load.h"
#include "support/case_name.h"
#include "table_rows.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::RowsOf;

DayTable Folded(const std::vector<std::string>& lines, std::size_t from, std::size_t to, bool seeded) {
    DayTable table;
    if (seeded) {
        table.seed("2003/08/24", "09:00:00");
    }
    for (std::size_t i = from; i < to; ++i) {
        table.addLine(lines[i]);
    }
    return table;
}

struct MergeCase {
    const char* name;
    std::vector<std::string> lines;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
    *os << c.name;
}

class DayTableMergeTest : public ::testing::TestWithParam<MergeCase> {};

// Split anywhere, the two parts joined give what the lines give in one go.
TEST_P(DayTableMergeTest, JoinedPartsEqualOnePass) {
    const auto& lines = GetParam().lines;
    const auto whole = RowsOf(Folded(lines, 0, lines.size(), true));
    for (std::size_t split = 0; split <= lines.size(); ++split) {
        DayTable first = Folded(lines, 0, split, true);
        first.merge(Folded(lines, split, lines.size(), false));
        EXPECT_EQ(RowsOf(first), whole) << "split before line " << split;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DayTableMergeTest,
    ::testing::Values(
        MergeCase{"EarliestInLatestOutAcrossParts",
                  {"2003/08/01 09:30:00 IN", "2003/08/01 17:00:00 OUT", "2003/08/02 08:00:00 IN",
                   "2003/08/01 08:57:13 IN", "2003/08/01 18:02:40 OUT", "2003/08/01 12:00:00 OUT"}},
        // An IN line without a time empties the IN of its day; what came before it no longer counts.
        MergeCase{"InWithoutTimeEmptiesTheDay",
                  {"2003/08/01 08:00:00 IN", "2003/08/01", "2003/08/01 10:00:00 IN", "2003/08/01 09:00:00 IN",
                   "2003/08/02 07:00:00 IN", "2003/08/02 IN", "2003/08/24 07:00:00 IN", "2003/08/24"}},
        MergeCase{"OutWithoutTimeChangesNothing",
                  {"2003/08/01 17:00:00 OUT", "2003/08/01 OUT", "2003/08/03 OUT", "2003/08/03 12:00:00 IN"}},
        MergeCase{"TodayAndNewRowsKeepTheirOrder",
                  {"2003/08/05 09:00:00 IN", "2003/08/24 08:00:00 IN", "2003/08/04 09:00:00 IN",
                   "2003/08/05 08:00:00 IN", "garbage", "", "2003/08/04 23:00:00 OUT"}}),
    clockwren::testing::kCaseName);

// Lines of thirty dates in any order, with times missing, odd lines and all three line ends: long
// enough that the load reads it in parts wherever the machine has more than one core.
std::string MixedRecord(std::size_t lines) {
    std::string bytes;
    std::uint32_t seed = 7;
    const auto next = [&seed](std::uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    static const char* const kEnds[] = {"\r\n", "\n", "\r"};
    char line[64];
    for (std::size_t i = 0; i < lines; ++i) {
        const unsigned day = 1 + next(30);
        switch (next(40)) {
            case 0:
                std::snprintf(line, sizeof line, "2003/08/%02u", day);  // an IN without a time
                break;
            case 1:
                std::snprintf(line, sizeof line, "2003/08/%02u OUT", day);
                break;
            case 2:
                std::snprintf(line, sizeof line, "x");
                break;
            default:
                std::snprintf(line, sizeof line, "2003/08/%02u %02u:%02u:%02u %s", day, next(24), next(60),
                              next(60), next(2) == 0 ? "IN" : "OUT");
        }
        bytes += line;
        bytes += kEnds[next(3)];
    }
    return bytes;
}

TEST(RecordFileParts, LargeFileLoadsAsOnePassDoes) {
    const testing::TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    const std::string bytes = MixedRecord(1'500'000);
    ASSERT_GT(bytes.size(), 24u << 20);
    testing::WriteBytes(file, bytes);

    DayTable parts;
    parts.seed("2003/08/24", "09:00:00");
    ASSERT_TRUE(LoadRecordFile(file, parts));
    DayTable onePass;
    onePass.seed("2003/08/24", "09:00:00");
    testing::LoadRecordBytes(bytes, onePass, kRecordChunkBytes);
    EXPECT_EQ(RowsOf(parts), RowsOf(onePass));
}

}  // namespace
}  // namespace clockwren
