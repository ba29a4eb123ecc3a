// SPDX-License-Identifier: MIT
// The durable replacement of a small file under faults: whichever call fails, the file is what it
// was and no temporary file is left; when all go well, the folder is synced after the rename.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "common/notice.h"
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

// Each way of changing a folder, on a file in it: whatever it changed there must reach the disk.
struct FolderChange {
    const char* name;
    Outcome (*change)(const std::filesystem::path& file, FileOps& ops);
};
void PrintTo(const FolderChange& c, std::ostream* os) {
    *os << c.name;
}

const FolderChange kChanges[] = {
    {"Replace",
     [](const std::filesystem::path& file, FileOps& ops) { return ReplaceFileDurably(file, kNew, ops); }},
    {"Remove", [](const std::filesystem::path& file, FileOps& ops) { return RemoveFileDurably(file, ops); }},
    {"CreateFolders", [](const std::filesystem::path& file,
                         FileOps& ops) { return CreateFoldersDurably(file.parent_path() / "new", ops); }},
};

class FolderSync : public ::testing::TestWithParam<FolderChange> {
protected:
    Outcome change(const std::filesystem::path& file, FileOps& ops) const {
        return GetParam().change(file, ops);
    }
    TempDir dir;
};

// A folder sync that fails leaves the change perhaps off the disk: the caller must hear of it.
TEST_P(FolderSync, AFailedFolderSyncIsAFailure) {
    const auto file = dir.path() / "run.mark";
    WriteBytes(file, kOld);
    FaultyFileOps ops({{Call::SyncFolder, 1, EIO}});
    const Outcome changed = change(file, ops);
    EXPECT_FALSE(changed.ok());
    EXPECT_NE(changed.reason().find(dir.path().string()), std::string::npos) << changed.reason();
    EXPECT_NE(changed.reason().find(ops.reason(EIO)), std::string::npos) << changed.reason();
}

// A bare name is in the working folder, and that is the folder synced; a relative path's own
// folder likewise.
TEST_P(FolderSync, ARelativePathSyncsTheFolderItIsIn) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(dir.path() / "sub");
    std::filesystem::current_path(dir.path());
    for (const std::filesystem::path& file :
         {std::filesystem::path("run.mark"), std::filesystem::path("sub/run.mark")}) {
        SCOPED_TRACE(file.string());
        WriteBytes(file, kOld);
        FaultyFileOps ops;
        const Outcome changed = change(file, ops);
        EXPECT_TRUE(changed.ok()) << changed.reason();
        ASSERT_FALSE(ops.syncedFolders().empty());
        EXPECT_EQ(ops.syncedFolders().back(), file.has_parent_path() ? file.parent_path() : ".");
    }
    std::filesystem::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(Changes, FolderSync, ::testing::ValuesIn(kChanges), clockwren::testing::kCaseName);

std::vector<std::string> g_notices;

// A file system that cannot sync folders at all (its fsync of a folder gives EINVAL): the
// changes go ahead, and the session's log hears of it once, not at every change.
TEST(FolderSyncUnsupported, IsPassedOverAndSaidOnce) {
    TempDir dir;
    const auto file = dir.path() / "run.mark";
    SetNoticeSink([](std::string_view text) { g_notices.emplace_back(text); });
    std::vector<Fault> unsupported;
    for (int nth = 1; nth <= 6; ++nth) {
        unsupported.push_back({Call::SyncFolder, nth, FileOps::kFolderSyncUnsupported});
    }
    FaultyFileOps ops(unsupported);
    EXPECT_TRUE(CreateFoldersDurably(dir.path() / "a" / "b", ops).ok());
    EXPECT_TRUE(ReplaceFileDurably(file, kNew, ops).ok());
    EXPECT_TRUE(ReplaceFileDurably(file, kOld, ops).ok());
    EXPECT_TRUE(RemoveFileDurably(file, ops).ok());
    SetNoticeSink(nullptr);
    EXPECT_EQ(ops.count(Call::SyncFolder), 5);
    ASSERT_EQ(g_notices.size(), 1U);
    EXPECT_NE(g_notices[0].find(dir.path().string()), std::string::npos) << g_notices[0];
}

}  // namespace
}  // namespace clockwren
