// SPDX-License-Identifier: MIT
// The durable replacement of a small file under faults: whichever call fails, the file is what it
// was and no temporary file is left; when all go well, the folder is synced after the rename.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "record/durable_file.h"
#include "support/case_name.h"
#include "support/faulty_file_ops.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::FaultyFileOps;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;
using Call = FaultyFileOps::Call;
using Fault = FaultyFileOps::Fault;

// Runs ReplaceFileDurably and RemoveFileDurably on files in a temporary folder through
// FaultyFileOps, which makes a chosen call fail or fall short and records the calls made. The
// fault table tries one replacement per failing step. The single tests after it pin the order of
// the calls, the carrying on after a short write, and the removal.
const std::string kOld = "old mark\n";
const std::string kNew = "Clockwren run mark 1\nalive 2026/12/21 18:04:33\n";

struct ReplaceFaultCase {
    const char* name;
    Fault fault;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a row would print as raw bytes, pointer included.
void PrintTo(const ReplaceFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFault : public ::testing::TestWithParam<ReplaceFaultCase> {};

TEST_P(ReplaceFault, LeavesTheFileAsItWasAndNoTemporary) {
    TempDir dir;
    const auto file = dir.path() / "run.mark";
    WriteBytes(file, kOld);
    FaultyFileOps ops({GetParam().fault});

    const Outcome replaced = ReplaceFileDurably(file, kNew, ops);
    EXPECT_FALSE(replaced.ok());
    EXPECT_FALSE(replaced.reason().empty());
    EXPECT_EQ(ReadBytes(file), kOld);
    EXPECT_FALSE(std::filesystem::exists(TemporaryFileOf(file)));
}

// A fault gives the call, which occurrence of it, the errno and, for a write, how many bytes still
// go in: WriteHalfThenFails stores the 10 bytes "Clockwren " before ENOSPC. WriteNothing takes 0
// bytes without an errno and has to count as a failure; trying again would succeed, as only the
// first write is hit. SyncFolder comes after the rename, when the file already holds kNew, so it
// cannot share the check for kOld.
INSTANTIATE_TEST_SUITE_P(Calls, ReplaceFault,
                         ::testing::Values(ReplaceFaultCase{"Open", {Call::Open, 1, EACCES}},
                                           ReplaceFaultCase{"Write", {Call::Write, 1, ENOSPC}},
                                           ReplaceFaultCase{"WriteHalfThenFails",
                                                            {Call::Write, 1, ENOSPC, 10}},
                                           ReplaceFaultCase{"WriteNothing", {Call::Write, 1, 0, 0}},
                                           ReplaceFaultCase{"Fsync", {Call::Fsync, 1, EIO}},
                                           ReplaceFaultCase{"Close", {Call::Close, 1, EIO}},
                                           ReplaceFaultCase{"Rename", {Call::Rename, 1, EXDEV}}),
                         clockwren::testing::kCaseName);

TEST(ReplaceFileDurably, WritesToTheTemporarySyncsRenamesThenSyncsTheFolder) {
    TempDir dir;
    const auto file = dir.path() / "run.mark";
    WriteBytes(file, kOld);
    FaultyFileOps ops;

    ASSERT_TRUE(ReplaceFileDurably(file, kNew, ops).ok());
    EXPECT_EQ(ReadBytes(file), kNew);
    EXPECT_FALSE(std::filesystem::exists(TemporaryFileOf(file)));
    // Fsync has to precede Rename, or a power cut could leave the final name on bytes that never
    // reached the disk.
    EXPECT_EQ(ops.calls(), (std::vector<Call>{Call::Open, Call::Write, Call::Fsync, Call::Close, Call::Rename,
                                              Call::SyncFolder}));
}

TEST(ReplaceFileDurably, AShortWriteIsFollowedByTheRest) {
    TempDir dir;
    const auto file = dir.path() / "run.mark";
    FaultyFileOps ops({{Call::Write, 1, 0, 7}});

    ASSERT_TRUE(ReplaceFileDurably(file, kNew, ops).ok());
    EXPECT_EQ(ReadBytes(file), kNew);
    // kNew has 47 bytes: the first write takes 7 and the second the other 40.
    EXPECT_EQ(ops.count(Call::Write), 2);
}

TEST(RemoveFileDurably, RemovesSyncsAndTellsAFailure) {
    TempDir dir;
    const auto file = dir.path() / "run.mark";
    WriteBytes(file, kOld);
    FaultyFileOps failing({{Call::Remove, 1, EACCES}});
    EXPECT_FALSE(RemoveFileDurably(file, failing).ok());
    EXPECT_TRUE(std::filesystem::exists(file));

    FaultyFileOps ops;
    ASSERT_TRUE(RemoveFileDurably(file, ops).ok());
    EXPECT_FALSE(std::filesystem::exists(file));
    // Compared before the second removal below, which goes through the same ops.
    EXPECT_EQ(ops.calls(), (std::vector<Call>{Call::Remove, Call::SyncFolder}));
    // Nothing there any more: nothing to do, and no failure.
    EXPECT_TRUE(RemoveFileDurably(file, ops).ok());
}

}  // namespace
}  // namespace clockwren
