// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "record/line_scan.h"
#include "record/record_file.h"
#include "record/stamp.h"
#include "record_load.h"
#include "support/case_name.h"
#include "system_reason.h"
#include "table_rows.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::ReadBytes;
using testing::Row;
using testing::RowsOf;
using testing::TempDir;
using testing::WriteBytes;

// Checks how the bytes of a record file become rows of a DayTable, and the two scanners that find
// line ends. The load tests seed a table with today's row, load a file and compare all rows, so
// they also show how loaded lines merge with the seeded one. The big table repeats each load at
// several read sizes, from disk and from memory, and expects the same rows every time. FindLineEnd
// and StampLineEnd are then tested alone on short byte strings, by the offset they return.
struct LoadCase {
    const char* name;
    std::string bytes;
    std::vector<Row> rows;  // after the seeded row 2003/08/24 13:05:09
};

// Every case is loaded with reads of many sizes, from the file and from memory, so each line end also falls
// on a read boundary.
class LoadRecordFileTest : public ::testing::TestWithParam<LoadCase> {};

// The read size must not show in the result: whatever a read cuts apart, be it a date, a time or a
// CR LF pair, has to be joined again before the line is filed.
TEST_P(LoadRecordFileTest, SplitsLinesAtEveryKindOfLineEnd) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    WriteBytes(file, GetParam().bytes);
    // The seeded row comes first because the table keeps rows in the order their dates first
    // appear; the case lists only what follows it.
    std::vector<Row> expected{{"2003/08/24", "13:05:09", ""}};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());

    // An IN line has 22 bytes, or 24 with CR LF. Reads of 23 bytes therefore end between the first
    // CR and its LF, 24 just after the pair and 25 one byte into the next line. An LF that opens a
    // read must not count as an empty line of its own.
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{8}, std::size_t{13},
          std::size_t{23}, std::size_t{24}, std::size_t{25}, kRecordChunkBytes}) {
        SCOPED_TRACE("read size " + std::to_string(chunk));
        // A fresh table for each size, since rows left from the previous load would hide a line
        // that this one lost.
        DayTable table;
        table.seed("2003/08/24", "13:05:09");
        const Outcome s = testing::LoadRecordFileInChunks(file, table, chunk);
        ASSERT_TRUE(s.ok()) << s.reason();
        EXPECT_EQ(RowsOf(table), expected);

        // The same bytes from memory, as the fuzz target feeds them.
        DayTable fromMemory;
        fromMemory.seed("2003/08/24", "13:05:09");
        testing::LoadRecordBytes(GetParam().bytes, fromMemory, chunk);
        EXPECT_EQ(RowsOf(fromMemory), expected);
    }
}

// The length is given because a plain C string would end at the NUL. The colon after \x01 also
// ends the hex escape; a hex digit there would be taken into it.
const std::string kNulLine("2003/08/03 \0\x01:00:00 IN", 22);

// Bytes 0 to 9 of a line are the date and bytes 11 to 18 the time, which goes to the OUT column
// only if the last three bytes are "OUT". So " 08:57:13 IN" gives the date " 08:57:13 " and the
// time "N", and "OUTS" files as IN. Of several IN times for a date the bytewise smallest stays:
// 14:00:00 does not replace the seeded 13:05:09, while the bare "2003/08/01" has an empty time,
// which replaces 08:00:00.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadRecordFileTest,
    ::testing::Values(
        LoadCase{"EmptyFile", "", {}},
        LoadCase{"CrLf",
                 "2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT\r\n2003/08/24 14:00:00 IN\r\n",
                 {{"2003/08/01", "08:57:13", "18:02:40"}}},
        LoadCase{"LfOnly",
                 "2003/08/01 08:57:13 IN\n2003/08/02 09:00:00 IN\n",
                 {{"2003/08/01", "08:57:13", ""}, {"2003/08/02", "09:00:00", ""}}},
        LoadCase{"CrOnly",
                 "2003/08/01 08:57:13 IN\r2003/08/01 18:02:40 OUT\r",
                 {{"2003/08/01", "08:57:13", "18:02:40"}}},
        LoadCase{"MissingLastLineEnd",
                 "2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT",
                 {{"2003/08/01", "08:57:13", "18:02:40"}}},
        LoadCase{"OnlyLineWithoutEnd", "2003/08/02 17:00:00 OUT", {{"2003/08/02", "", "17:00:00"}}},
        // CR CR LF is two line ends, LF CR as well: each leaves an empty line behind.
        LoadCase{"EmptyLinesBetween",
                 "2003/08/01 08:57:13 IN\r\r\n2003/08/02 09:00:00 IN\n\r",
                 {{"2003/08/01", "08:57:13", ""}, {"", "", ""}, {"2003/08/02", "09:00:00", ""}}},
        LoadCase{"OnlyLineEnds", "\r\n\r\n\n\r", {{"", "", ""}}},
        LoadCase{"NulBytes",
                 kNulLine + "\r\n" + std::string("\0\0\0", 3) + "\r\n",
                 {{"2003/08/03", std::string("\0\x01:00:00", 8), ""}, {std::string("\0\0\0", 3), "", ""}}},
        LoadCase{"NonAsciiBytes",
                 "2003/08/01 \xe5\x87\xba\xe5\x8b\xa4 IN\r\n\xff\xfe\x80 OUT\r\n",
                 {{"2003/08/01", "\xe5\x87\xba\xe5\x8b\xa4 I", ""}, {"\xff\xfe\x80 OUT", "", ""}}},
        LoadCase{"LowerCaseOut", "2003/08/01 18:00:00 out\r\n", {{"2003/08/01", "18:00:00", ""}}},
        // Lines that look like stamps at first sight: a line end inside, text after IN or OUT, odd bytes
        // where digits belong. Each is filed by the same positions as any other line.
        LoadCase{"NearlyStampLines",
                 "2003/08/01 08:57:13 INX\r\n2003/08/0\n 08:57:13 IN\r\n2003/08/01 18:02:40 OUTS\r\n"
                 "2003/08/01 18:02:40 OUT\n2003/08/01 00:0?:00 IN\r\n",
                 {{"2003/08/01", "00:0?:00", "18:02:40"}, {"2003/08/0", "", ""}, {" 08:57:13 ", "N", ""}}},
        LoadCase{
            "OutFirstAndShortLines",
            "2003/08/04 17:45:10 OUT\r\n2003/08/04 09:01:05 IN\r\n2003/08/01 08:00:00 IN\r\n2003/08/01\r\n",
            {{"2003/08/04", "09:01:05", "17:45:10"}, {"2003/08/01", "", ""}}}),
    clockwren::testing::kCaseName);

TEST(LoadRecordFileTest, TodaysLineAndEarlierDaysGiveRowsInFileOrder) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    WriteBytes(file,
               "2003/08/01 08:57:13 IN\r\n2003/08/02 09:00:00 IN\r\n2003/08/03 09:10:00 IN\r\n"
               "2003/08/24 13:05:09 IN\r\n");
    DayTable table;
    table.seed("2003/08/24", "13:05:09");
    ASSERT_TRUE(LoadRecordFile(file, table).ok());
    // The line for 2003/08/24 comes last in the file but joins the seeded row, so it neither moves
    // that row nor adds a second one.
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "13:05:09", ""},
                                               {"2003/08/01", "08:57:13", ""},
                                               {"2003/08/02", "09:00:00", ""},
                                               {"2003/08/03", "09:10:00", ""}}));
}

// Only the first 19 and the last 3 bytes of a line count, however long it is.
TEST(LoadRecordFileTest, VeryLongLinesAreFiledByTheirEnds) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    const std::string filler(12 * 1024 * 1024, 'x');
    WriteBytes(file,
               "2003/08/01 08:57:13 " + filler + " OUT\r\n2003/08/01 09:00:00 IN\r\n2003/08/02 " + filler);
    DayTable table;
    table.seed("2003/08/24", "13:05:09");
    ASSERT_TRUE(LoadRecordFile(file, table).ok());
    // The first line ends in OUT, so its 08:57:13 becomes the OUT time even though it is earlier
    // than the IN time. The last line has no line end and still counts; its bytes 11 to 18 are
    // filler.
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "13:05:09", ""},
                                               {"2003/08/01", "09:00:00", "08:57:13"},
                                               {"2003/08/02", "xxxxxxxx", ""}}));
}

// A working folder named in Japanese: the stamp and the load both reach the file.
TEST(LoadRecordFileTest, RecordInAFolderWithAJapaneseName) {
    TempDir dir;
    const auto folder = dir.path() / std::filesystem::path(u8"勤怠記録");
    std::filesystem::create_directories(folder);
    const auto file = folder / kRecordFileName;
    // No file exists yet, so this append also has to create it.
    ASSERT_TRUE(AppendLine(file, "2003/08/24 09:05:31 IN").ok());
    DayTable table;
    table.seed("2003/08/24", "13:05:09");
    ASSERT_TRUE(LoadRecordFile(file, table).ok());
    // The stamp's 09:05:31 is smaller than the seeded 13:05:09 and takes its place in the same
    // row.
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "09:05:31", ""}}));
    EXPECT_EQ(ReadBytes(file), "2003/08/24 09:05:31 IN\r\n");
}

TEST(LoadRecordFileTest, MissingFileIsAnErrorAndLeavesTheTable) {
    TempDir dir;
    DayTable table;
    table.seed("2003/08/24", "13:05:09");
    const Outcome s = LoadRecordFile(dir.path() / "IN-OUT.txt", table);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.reason(), testing::MissingReason(testing::Missing::File));
    // The seeded row has to survive a failed load.
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"2003/08/24", "13:05:09", ""}}));
}

// The end is an offset from the start of the text, and equals the text's size when there is no CR
// or LF.
struct ScanCase {
    const char* name;
    std::string text;
    std::size_t end;
};

class FindLineEndTest : public ::testing::TestWithParam<ScanCase> {};

// In NeighbourBytes, 0x8d and 0x8a differ from CR and LF only in the top bit, and 0x2d and 0x2a
// only in bit 0x20. A scan that loses one of these bits would stop before the CR at offset 8.
TEST_P(FindLineEndTest, StopsAtTheFirstCrOrLf) {
    const std::string& t = GetParam().text;
    EXPECT_EQ(static_cast<std::size_t>(FindLineEnd(t.data(), t.data() + t.size()) - t.data()),
              GetParam().end);
}

// Bytes next to CR and LF in value, and line ends at every place within and across the eight-byte words.
INSTANTIATE_TEST_SUITE_P(
    Table, FindLineEndTest,
    ::testing::Values(ScanCase{"Empty", "", 0}, ScanCase{"NoEnd", "2003/08/01 08:57:13 IN", 22},
                      ScanCase{"NeighbourBytes", "\x0b\x0c\x0e\x09\x8d\x8a\x2d\x2a\r", 8},
                      ScanCase{"FirstByte", "\nabcdefgh", 0}, ScanCase{"SeventhByte", "abcdefg\rxyz", 7},
                      ScanCase{"EighthByte", "abcdefgh\n", 8}, ScanCase{"CrAfterLf", "abcdefghijk\n\r", 11},
                      ScanCase{"HighBytes", "\xff\xff\xff\xff\xff\xff\xff\xff\xff\n", 9},
                      ScanCase{"NulBytes", std::string("\0\0\0\0\0\0\0\0\0\0\r", 11), 10}),
    clockwren::testing::kCaseName);

struct StampShapeCase {
    const char* name;
    std::string text;
    std::optional<std::size_t> end;  // none: not a well-formed stamp line with its end in sight
};

class StampLineEndTest : public ::testing::TestWithParam<StampShapeCase> {};

// A null result does not mean that a line is dropped: the INX line refused here is still filed by
// its positions in the NearlyStampLines load.
TEST_P(StampLineEndTest, TellsWellFormedStampLinesOnly) {
    const std::string& t = GetParam().text;
    const char* end = StampLineEnd(t.data(), t.data() + t.size());
    if (GetParam().end) {
        // Must stop the test here, because the subtraction below is undefined for a null pointer.
        ASSERT_NE(end, nullptr);
        EXPECT_EQ(static_cast<std::size_t>(end - t.data()), *GetParam().end);
    } else {
        EXPECT_EQ(end, nullptr);
    }
}

// The accepted texts all have at least 24 bytes, which is why InLf carries a stray "2" after its
// LF. TooFewBytesToTell has 23 and gives null although its CR is at 22. LineEndInTime has a CR at
// offset 15, so answering 22 would join two lines into one.
INSTANTIATE_TEST_SUITE_P(
    Table, StampLineEndTest,
    ::testing::Values(StampShapeCase{"InCrLf", "2003/08/01 08:57:13 IN\r\n", 22},
                      StampShapeCase{"InLf", "2003/08/01 08:57:13 IN\n2", 22},
                      StampShapeCase{"OutCr", "2003/08/01 18:02:40 OUT\r", 23},
                      StampShapeCase{"TooFewBytesToTell", "2003/08/01 08:57:13 IN\r", std::nullopt},
                      StampShapeCase{"TextAfterIn", "2003/08/01 08:57:13 INX\r\n", std::nullopt},
                      StampShapeCase{"TextAfterOut", "2003/08/01 18:02:40 OUTS\r\n", std::nullopt},
                      StampShapeCase{"LineEndInDate", "2003/08/0\n 08:57:13 IN\r\n", std::nullopt},
                      StampShapeCase{"LineEndInTime", "2003/08/01 08:5\r:13 IN\r\n", std::nullopt},
                      StampShapeCase{"OtherSeparators", "2003-08-01 08:57:13 IN\r\n", std::nullopt},
                      StampShapeCase{"LowerCaseIn", "2003/08/01 08:57:13 in\r\n", std::nullopt}),
    clockwren::testing::kCaseName);

}  // namespace
}  // namespace clockwren
