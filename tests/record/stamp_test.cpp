// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "record/record_file.h"
#include "record/stamp.h"
#include "support/case_name.h"
#include "system_reason.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Checks the text of a clock stamp and the way such a line is added to the end of the record file.
// One table compares StampLine's result with literal text. Another puts a starting file into a
// fresh TempDir, calls AppendLine and compares the file byte for byte. Further tests append twice
// in a row, into a folder that is not there, and from four threads at once. Each test that touches
// the disk makes its own directory, so no file passes from one test to another.
struct StampCase {
    const char* name;
    LocalTime time;
    const char* kind;
    const char* line;
};

class StampLineTest : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampLineTest, FormatsDateTimeAndKind) {
    EXPECT_EQ(StampLine(GetParam().time, GetParam().kind), GetParam().line);
}

// The rows with small numbers pin the zero padding: hour 9 and minute 5 must come out as 09:05,
// and hour 0 as 00.
INSTANTIATE_TEST_SUITE_P(
    Table, StampLineTest,
    ::testing::Values(StampCase{"Afternoon", {2003, 8, 24, 13, 5, 9}, "IN", "2003/08/24 13:05:09 IN"},
                      StampCase{"Morning", {2003, 8, 24, 9, 5, 31}, "IN", "2003/08/24 09:05:31 IN"},
                      StampCase{"Midnight", {2003, 8, 25, 0, 0, 0}, "OUT", "2003/08/25 00:00:00 OUT"},
                      StampCase{"YearEnd", {2100, 12, 31, 23, 59, 59}, "OUT", "2100/12/31 23:59:59 OUT"}),
    clockwren::testing::kCaseName);

struct AppendCase {
    const char* name;
    std::optional<std::string> before;  // no value: no file yet
    std::string after;
};

// GoogleTest finds this by argument lookup and shows the case name in a failure instead of a dump
// of the struct's bytes.
void PrintTo(const AppendCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendLineTest : public ::testing::TestWithParam<AppendCase> {};

TEST_P(AppendLineTest, AddsExactlyTheLineAndItsEnd) {
    TempDir dir;
    const auto file = dir.path() / kRecordFileName;
    // No value and an empty string are different starts: with no value nothing is written and
    // AppendLine has to create the file, with an empty string a file of zero bytes is already
    // there.
    if (GetParam().before) {
        WriteBytes(file, *GetParam().before);
    }
    const Outcome s = AppendLine(file, "2003/08/24 13:05:09 IN");
    ASSERT_TRUE(s.ok()) << s.reason();
    EXPECT_EQ(ReadBytes(file), GetParam().after);
}

// The odd-bytes row gives its length, 8, because the text holds a NUL; built from the literal
// alone the string would end after the first letter.
INSTANTIATE_TEST_SUITE_P(
    Table, AppendLineTest,
    ::testing::Values(AppendCase{"NewFile", std::nullopt, "2003/08/24 13:05:09 IN\r\n"},
                      AppendCase{"EmptyFile", std::string(), "2003/08/24 13:05:09 IN\r\n"},
                      AppendCase{"ExistingWithLineEnd", std::string("2003/08/23 08:00:00 IN\r\n"),
                                 "2003/08/23 08:00:00 IN\r\n2003/08/24 13:05:09 IN\r\n"},
                      // A hand-edited last line without its end gets one first, in the same write:
                      // the stamp never continues another line.
                      AppendCase{"ExistingWithoutLineEnd", std::string("2003/08/23 18:00:00 OUT"),
                                 "2003/08/23 18:00:00 OUT\r\n2003/08/24 13:05:09 IN\r\n"},
                      AppendCase{"LastLineEndsInCrOnly", std::string("2003/08/23 18:00:00 OUT\r"),
                                 "2003/08/23 18:00:00 OUT\r2003/08/24 13:05:09 IN\r\n"},
                      AppendCase{"OneByteWithoutLineEnd", std::string("x"),
                                 "x\r\n2003/08/24 13:05:09 IN\r\n"},
                      AppendCase{"OddBytesStay", std::string("a\0b\xff\r\rc\n", 8),
                                 std::string("a\0b\xff\r\rc\n", 8) + "2003/08/24 13:05:09 IN\r\n"}),
    clockwren::testing::kCaseName);

TEST(AppendLineTest, StampsFollowEachOtherInOrder) {
    TempDir dir;
    const auto file = dir.path() / kRecordFileName;
    ASSERT_TRUE(AppendLine(file, StampLine({2003, 8, 24, 9, 5, 31}, "IN")).ok());
    ASSERT_TRUE(AppendLine(file, StampLine({2003, 8, 24, 18, 2, 40}, "OUT")).ok());
    EXPECT_EQ(ReadBytes(file), "2003/08/24 09:05:31 IN\r\n2003/08/24 18:02:40 OUT\r\n");
}

TEST(AppendLineTest, MissingFolderFailsWithReason) {
    TempDir dir;
    const auto file = dir.path() / "no-such-folder" / kRecordFileName;
    const Outcome s = AppendLine(file, "2003/08/24 13:05:09 IN");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.reason(), testing::MissingReason(testing::Missing::Folder));
    // A failed append must not leave the folder behind as a side effect.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

// Several writers at once, as copies of the program in one folder: every line arrives whole, and a
// last line without its end gets exactly one, from whichever writer comes first.
class ConcurrentAppendTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConcurrentAppendTest, WritersNeverInterleaveInsideALine) {
    TempDir dir;
    const auto file = dir.path() / kRecordFileName;
    WriteBytes(file, GetParam());
    constexpr int kWriters = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The loop goes on changing w while the threads run, so each takes its own copy; file may
        // be shared because it outlives the joins below.
        writers.emplace_back([&file, w] {
            for (int i = 0; i < kLines; ++i) {
                const LocalTime t{2003, 8, 1 + w, i / 60, i % 60, w};
                EXPECT_TRUE(AppendLine(file, StampLine(t, i % 2 ? "OUT" : "IN")).ok());
            }
        });
    }
    // The file is read only after every writer has ended; before that it could still grow.
    for (auto& t : writers) {
        t.join();
    }

    // The order between writers is left open, so lines are compared as multisets, which still
    // notice a line that is lost or written twice.
    std::multiset<std::string> expected;
    if (!GetParam().empty()) {
        expected.insert(GetParam());
    }
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kLines; ++i) {
            expected.insert(StampLine({2003, 8, 1 + w, i / 60, i % 60, w}, i % 2 ? "OUT" : "IN"));
        }
    }
    const std::string bytes = ReadBytes(file);
    std::multiset<std::string> seen;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", begin);
        ASSERT_NE(end, std::string::npos) << "file ends inside a line";
        // A line end written twice would put an empty string in here, which is not among the
        // expected lines.
        seen.insert(bytes.substr(begin, end - begin));
        begin = end + 2;
    }
    EXPECT_EQ(seen, expected);
}

// The parameter is a bare string whose slashes and spaces cannot stand in a test name, so the
// names are chosen here.
INSTANTIATE_TEST_SUITE_P(Starts, ConcurrentAppendTest, ::testing::Values("", "2003/08/23 18:00:00 OUT"),
                         [](const auto& row) {
                             return row.param.empty() ? "EmptyFile" : "LastLineWithoutEnd";
                         });

}  // namespace
}  // namespace clockwren
