// SPDX-License-Identifier: MIT
// Copies of the program appending to one record file at once, as separate processes: each
// process is a stand-in (append_writer) that stamps through the same append as the program.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "record/stamp.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Runs four writer processes against one record file and checks that their 600 lines are there.
// The writers wait for the go file, which is made only after they have started; the test then
// waits for them to exit and reads the record. The expected lines are built by the same pattern as
// in the writer, so the two loops must be changed together. tallyLines() sorts what it finds into
// known lines and malformed ones.
constexpr int kCopies = 4;
constexpr int kLinesEach = 150;

QString nativePath(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

struct Tally {
    int found = 0;
    int malformed = 0;  // not one of the lines written: torn, merged, or an empty line
    std::map<std::string, int> count;
};

// Splits at "\r\n" and looks up each piece. "A\r\n\r\nB" gives three pieces, and the empty one in
// the middle counts as malformed.
Tally tallyLines(const std::string& bytes, const std::map<std::string, int>& written) {
    Tally tally;
    std::size_t begin = 0;
    while (begin < bytes.size()) {
        std::size_t end = bytes.find("\r\n", begin);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        const std::string line = bytes.substr(begin, end - begin);
        ++tally.found;
        if (written.count(line) == 0) {
            ++tally.malformed;
        } else {
            ++tally.count[line];
        }
        // For a last piece without an end this goes past the size, which ends the loop.
        begin = end + 2;
    }
    return tally;
}

class ConcurrentCopiesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ConcurrentCopiesTest, EveryLineOfEveryCopyArrivesWholeAndOnce) {
    TempDir dir;
    const auto record = dir.path() / kRecordFileName;
    const auto go = dir.path() / "go";
    WriteBytes(record, GetParam());

    std::vector<std::unique_ptr<QProcess>> copies;
    for (int w = 0; w < kCopies; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The arguments follow the writer's order: record, go file, writer number, line count.
        p->start(QStringLiteral(CLOCKWREN_APPEND_WRITER),
                 {nativePath(record), nativePath(go), QString::number(w), QString::number(kLinesEach)});
        ASSERT_TRUE(p->waitForStarted(30000)) << p->errorString().toStdString();
        copies.push_back(std::move(p));
    }
    WriteBytes(go, "");
    for (auto& p : copies) {
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        // The writer exits with 1 when an append fails; its message comes through on the forwarded
        // error channel.
        EXPECT_EQ(p->exitCode(), 0);
    }

    // The first line without its end gets exactly one, from whichever copy came first.
    std::map<std::string, int> written;
    // An empty start gets no entry, or an empty line in the file would pass as a written one.
    if (!GetParam().empty()) {
        written[GetParam()] = 1;
    }
    for (int w = 0; w < kCopies; ++w) {
        for (int i = 0; i < kLinesEach; ++i) {
            written[StampLine({2003, 8, 1 + w, i / 3600, i / 60 % 60, i % 60}, i % 2 ? "OUT" : "IN")] += 1;
        }
    }
    const std::string bytes = ReadBytes(record);
    const Tally tally = tallyLines(bytes, written);
    std::cout << "concurrent copies: " << kCopies * kLinesEach << " lines written, " << tally.found
              << " found, " << tally.malformed << " malformed\n";
    EXPECT_EQ(tally.malformed, 0);
    EXPECT_EQ(tally.count, written);
    // Checked separately because tallyLines() also accepts a last line without an end.
    EXPECT_TRUE(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, ConcurrentCopiesTest, ::testing::Values("", "2003/08/23 18:00:00 OUT"),
                         [](const auto& row) {
                             return row.param.empty() ? "EmptyFile" : "LastLineWithoutEnd";
                         });

}  // namespace
}  // namespace clockwren
