// SPDX-License-Identifier: MIT
// The record file under faults: failing system calls, odd files in its place, full disks. A failed
// append leaves the file's bytes as they were, and every reason is the user's Japanese text.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/notice.h"
#include "record/record_file.h"
#include "support/case_name.h"
#include "support/faulty_file_ops.h"
#include "table_rows.h"
#include "temp_dir.h"

namespace clockwren {
namespace {

using testing::FaultyFileOps;
using testing::ReadBytes;
using testing::Row;
using testing::RowsOf;
using testing::TempDir;
using testing::WriteBytes;
using Call = FaultyFileOps::Call;
using Fault = FaultyFileOps::Fault;

const std::string kWriteFailed = "記録ファイル「IN-OUT.txt」に書き込めませんでした。\n";
const std::string kFlushFailed = "記録ファイル「IN-OUT.txt」への書き込みを確定できませんでした。\n";
const std::string kReadFailed = "記録ファイル「IN-OUT.txt」を読み込めませんでした。\n";
const std::string kEarlier = "2003/08/23 08:00:00 IN\r\n2003/08/23 18:00:00 OUT\r\n";
const std::string kIn = "2003/08/24 09:05:31 IN";
const std::string kOut = "2003/08/24 18:02:40 OUT";

// Each table row prints as its name, so test names stay the same from build to build.
struct ReasonCase {
    const char* name;
    int code;
    std::string reason;
};
void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class ReasonTest : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(ReasonTest, CommonCodesHaveShortJapaneseTexts) {
    EXPECT_EQ(SystemFileOps().reason(GetParam().code), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ReasonTest,
    ::testing::Values(ReasonCase{"NoSpace", ENOSPC, "ディスクの空きがありません"},
                      ReasonCase{"Quota", EDQUOT, "ディスク使用量の上限に達しています"},
                      ReasonCase{"Permission", EACCES, "アクセスが許可されていません"},
                      ReasonCase{"NotPermitted", EPERM, "アクセスが許可されていません"},
                      ReasonCase{"ReadOnly", EROFS, "読み取り専用のファイルシステムです"},
                      ReasonCase{"NotFound", ENOENT, "ファイルまたはフォルダーが見つかりません"},
                      ReasonCase{"IsAFolder", EISDIR, "フォルダーです"},
                      ReasonCase{"NotAFolder", ENOTDIR, "パスの途中にフォルダーでないものがあります"},
                      ReasonCase{"InputOutput", EIO, "入出力エラーです"},
                      ReasonCase{"TooManyOpen", EMFILE, "開いているファイルが多すぎます"},
                      ReasonCase{"TooManyOpenInSystem", ENFILE, "開いているファイルが多すぎます"},
                      ReasonCase{"NameTooLong", ENAMETOOLONG, "ファイル名が長すぎます"},
                      ReasonCase{"LinkLoop", ELOOP, "シンボリックリンクの階層が深すぎます"},
                      ReasonCase{"TooManyLinks", EMLINK, "リンクが多すぎます"},
                      ReasonCase{"TooLarge", EFBIG, "ファイルが大きすぎます"},
                      ReasonCase{"Busy", EBUSY, "ファイルが使用中です"},
                      ReasonCase{
                          "OtherCode", EOPNOTSUPP,
                          "エラー (番号 " + std::to_string(EOPNOTSUPP) + "): " + std::strerror(EOPNOTSUPP)}),
    clockwren::testing::kCaseName);

// One append after another through the same failing calls; each append's message ("" when it
// went well) and the file's bytes at the end.
struct AppendFaultCase {
    const char* name;
    std::string before;
    std::vector<Fault> faults;
    std::vector<std::string> lines;
    std::vector<std::string> messages;
    std::string after;
};
void PrintTo(const AppendFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendFaultTest : public ::testing::TestWithParam<AppendFaultCase> {};

TEST_P(AppendFaultTest, ReportsTheFaultAndLeavesTheFileAsItWas) {
    const AppendFaultCase& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    WriteBytes(file, c.before);
    FaultyFileOps ops(c.faults);
    ASSERT_EQ(c.lines.size(), c.messages.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const AppendOutcome s = AppendLine(file, c.lines[i], ops);
        EXPECT_EQ(s ? std::string() : AppendFailureMessage(s), c.messages[i]) << "append " << i + 1;
    }
    EXPECT_EQ(ReadBytes(file), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppendFaultTest,
    ::testing::Values(
        // A full disk takes only the first bytes: they are cut off again.
        AppendFaultCase{"ShortWrite",
                        kEarlier,
                        {{Call::Write, 1, 0, 6}},
                        {kIn},
                        {kWriteFailed + "打刻の一部しか書き込めませんでした (24 バイト中 6 バイト)"},
                        kEarlier},
        AppendFaultCase{"NoSpaceOnTheFirstWrite",
                        kEarlier,
                        {{Call::Write, 1, ENOSPC}},
                        {kIn},
                        {kWriteFailed + "ディスクの空きがありません"},
                        kEarlier},
        AppendFaultCase{"NoSpaceOnALaterWrite",
                        kEarlier,
                        {{Call::Write, 2, ENOSPC}},
                        {kIn, kOut},
                        {"", kWriteFailed + "ディスクの空きがありません"},
                        kEarlier + kIn + "\r\n"},
        // A write that fails after putting some bytes in, as a network file system may.
        AppendFaultCase{"IoErrorAfterSomeBytes",
                        kEarlier,
                        {{Call::Write, 1, EIO, 10}},
                        {kIn},
                        {kWriteFailed + "入出力エラーです"},
                        kEarlier},
        AppendFaultCase{"IoErrorOnWrite",
                        kEarlier,
                        {{Call::Write, 1, EIO}},
                        {kIn},
                        {kWriteFailed + "入出力エラーです"},
                        kEarlier},
        // The line is in the file; only its way to the disk is in doubt.
        AppendFaultCase{
            "IoErrorOnFsync",
            kEarlier,
            {{Call::Fsync, 1, EIO}},
            {kIn},
            {kFlushFailed + "打刻がディスクに保存されていない可能性があります (入出力エラーです)"},
            kEarlier + kIn + "\r\n"},
        AppendFaultCase{
            "IoErrorOnClose",
            kEarlier,
            {{Call::Close, 1, EIO}},
            {kIn},
            {kFlushFailed + "打刻がディスクに保存されていない可能性があります (入出力エラーです)"},
            kEarlier + kIn + "\r\n"},
        AppendFaultCase{"IoErrorReadingTheLastByte",
                        kEarlier,
                        {{Call::Read, 1, EIO}},
                        {kIn},
                        {kWriteFailed + "入出力エラーです"},
                        kEarlier},
        AppendFaultCase{"AccessDeniedOnOpen",
                        kEarlier,
                        {{Call::Open, 1, EACCES}},
                        {kIn},
                        {kWriteFailed + "アクセスが許可されていません"},
                        kEarlier},
        AppendFaultCase{"ReadOnlyFileSystem",
                        kEarlier,
                        {{Call::Open, 1, EROFS}},
                        {kIn},
                        {kWriteFailed + "読み取り専用のファイルシステムです"},
                        kEarlier},
        AppendFaultCase{"QuotaOnWrite",
                        kEarlier,
                        {{Call::Write, 1, EDQUOT}},
                        {kIn},
                        {kWriteFailed + "ディスク使用量の上限に達しています"},
                        kEarlier},
        // The fragment that could not be cut off stays, but the next stamp starts a line of its own
        // instead of being glued to it.
        AppendFaultCase{"ShortWriteThatCannotBeCutBack",
                        kEarlier,
                        {{Call::Write, 1, 0, 6}, {Call::Truncate, 1, EIO}},
                        {kIn, kOut},
                        {kWriteFailed + "打刻の一部しか書き込めませんでした (24 バイト中 6 バイト)。"
                                        "書きかけの部分を取り除けませんでした (入出力エラーです)",
                         ""},
                        kEarlier + "2003/0\r\n" + kOut + "\r\n"},
        // Without a lock the stamp still goes in: recording matters more than the lock.
        AppendFaultCase{"NoLockOnThisFileSystem",
                        kEarlier,
                        {{Call::Lock, 1, ENOLCK}},
                        {kIn},
                        {""},
                        kEarlier + kIn + "\r\n"},
        AppendFaultCase{"ShortWriteOfTheLineEndBefore",
                        "2003/08/23 18:00:00 OUT",
                        {{Call::Write, 1, 0, 1}},
                        {kIn},
                        {kWriteFailed + "打刻の一部しか書き込めませんでした (26 バイト中 1 バイト)"},
                        "2003/08/23 18:00:00 OUT"}),
    clockwren::testing::kCaseName);

// The append's flush is what makes the stamp survive a power cut, with the file's name: the line's
// sync and its folder's come before the file is closed and success is reported, whether the append
// made the file or found it. A file without lines has its name on disk before the line goes in;
// one with lines (its name perhaps never synced) has its folder synced after the line.
struct FlushCase {
    const char* name;
    std::optional<std::string> before;  // the file's bytes before the append; none: no file
    std::vector<Call> order;
};
void PrintTo(const FlushCase& c, std::ostream* os) {
    *os << c.name;
}

class AppendFlushTest : public ::testing::TestWithParam<FlushCase> {};

TEST_P(AppendFlushTest, FlushesTheLineAndTheFoldersNameBeforeItReportsSuccess) {
    TempDir dir;
    if (GetParam().before) {
        WriteBytes(dir.path() / "IN-OUT.txt", *GetParam().before);
    }
    FaultyFileOps ops;
    ASSERT_TRUE(AppendLine(dir.path() / "IN-OUT.txt", kIn, ops).ok());
    std::vector<Call> order;
    for (Call c : ops.calls()) {
        if (c == Call::Write || c == Call::Fsync || c == Call::SyncFolder || c == Call::Close) {
            order.push_back(c);
        }
    }
    EXPECT_EQ(order, GetParam().order);
    EXPECT_EQ(ops.syncedFolders(), std::vector<std::filesystem::path>{dir.path()});
}

constexpr Call kNameFirst[] = {Call::SyncFolder, Call::Write, Call::Fsync, Call::Close};
constexpr Call kLineFirst[] = {Call::Write, Call::Fsync, Call::SyncFolder, Call::Close};

INSTANTIATE_TEST_SUITE_P(
    Files, AppendFlushTest,
    ::testing::Values(FlushCase{"NoFile", std::nullopt, {std::begin(kNameFirst), std::end(kNameFirst)}},
                      FlushCase{"EmptyFile", "", {std::begin(kNameFirst), std::end(kNameFirst)}},
                      FlushCase{
                          "AnotherCopysLines", kEarlier, {std::begin(kLineFirst), std::end(kLineFirst)}}),
    clockwren::testing::kCaseName);

// The append holds the lock from before it notes the size until the file is closed.
TEST(AppendFaultTest, LocksAroundSizeWriteAndCut) {
    TempDir dir;
    WriteBytes(dir.path() / "IN-OUT.txt", "x");
    FaultyFileOps ops({{Call::Write, 1, 0, 3}});
    EXPECT_FALSE(AppendLine(dir.path() / "IN-OUT.txt", kIn, ops).ok());
    std::vector<Call> order;
    for (Call c : ops.calls()) {
        if (c != Call::Read) {
            order.push_back(c);
        }
    }
    EXPECT_EQ(order, (std::vector<Call>{Call::Open, Call::Fstat, Call::Lock, Call::Fstat, Call::Write,
                                        Call::Fstat, Call::Truncate, Call::Unlock, Call::Close}));
    EXPECT_EQ(ReadBytes(dir.path() / "IN-OUT.txt"), "x");
}

// The names a disk holds: a file an open made is on disk with its name only once its folder is
// synced after that (a synced file whose name never reached the disk is lost with it). A file that
// the test copies in without a sync is off the disk too. A folder that cannot be synced keeps its
// names by the system's own rules and is not watched.
class NamesOnDisk : public FaultyFileOps {
public:
    using FaultyFileOps::FaultyFileOps;

    void copiedIn(const std::filesystem::path& file) { m_offDisk.insert(file); }
    bool onDisk(const std::filesystem::path& file) const { return m_offDisk.count(file) == 0; }
    // Runs once, when the next fsync is asked for, before it is made.
    void duringNextFsync(std::function<void()> run) { m_duringFsync = std::move(run); }

    int open(const std::filesystem::path& file, Access access, Handle& handle) override {
        std::error_code error;
        const bool existed = std::filesystem::exists(file, error);
        const int code = FaultyFileOps::open(file, access, handle);
        if (code == 0 && !existed) {
            m_offDisk.insert(file);
        }
        return code;
    }
    int fsync(Handle handle) override {
        if (m_duringFsync) {
            std::exchange(m_duringFsync, {})();
        }
        return FaultyFileOps::fsync(handle);
    }
    int syncFolder(const std::filesystem::path& folder) override {
        const int code = FaultyFileOps::syncFolder(folder);
        if (code == 0 || code == kFolderSyncUnsupported) {
            std::erase_if(m_offDisk,
                          [&](const std::filesystem::path& f) { return f.parent_path() == folder; });
        }
        return code;
    }

private:
    std::set<std::filesystem::path> m_offDisk;
    std::function<void()> m_duringFsync;
};

// Appends one after another, through the same calls; the second, where asked, while the first is
// in its fsync. Whoever made the file and whatever became of that append, a stamp reported as
// written is on disk with its file's name.
struct NameCase {
    const char* name;
    bool copiedIn;  // the file is there already, with lines, its name never synced
    std::vector<Fault> faults;
    bool secondDuringFirstsFsync;
    std::vector<bool> written;  // each append's outcome, in the order the appends end
};
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.name;
}

class FileNameOnDisk : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameOnDisk, BeforeAStampIsReportedWritten) {
    const NameCase& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    NamesOnDisk ops(c.faults);
    if (c.copiedIn) {
        WriteBytes(file, kEarlier);
        ops.copiedIn(file);
    }
    std::vector<bool> written;
    const auto append = [&](const std::string& line) {
        const AppendOutcome outcome = AppendLine(file, line, ops);
        written.push_back(outcome.ok());
        if (outcome) {
            EXPECT_TRUE(ops.onDisk(file)) << "reported written, the file's name not on disk: " << line;
        }
    };
    if (c.secondDuringFirstsFsync) {
        ops.duringNextFsync([&] { append(kOut); });
        append(kIn);
    } else {
        for (std::size_t i = 0; i < c.written.size(); ++i) {
            append(i == 0 ? kIn : kOut);
        }
    }
    EXPECT_EQ(written, c.written);
}

INSTANTIATE_TEST_SUITE_P(
    Appenders, FileNameOnDisk,
    ::testing::Values(
        NameCase{"TheFileMadeByItsFirstStamp", false, {}, false, {true, true}},
        // Nothing is written into a file whose name cannot be put on disk.
        NameCase{"AFolderSyncThatFails", false, {{Call::SyncFolder, 1, EIO}}, false, {false, true}},
        // The first copy's append ends after its line went in, before it could sync anything (its
        // fsync fails, or the copy is killed there): the next copy finds lines in the file.
        NameCase{
            "AfterAnAppendThatEndedBeforeItsSyncs", false, {{Call::Fsync, 1, EIO}}, false, {false, true}},
        // On a file system without locks, a second copy appends while the first, which made the
        // file, is in its fsync.
        NameCase{"TwoCopiesWithoutLocks",
                 false,
                 {{Call::Lock, 1, ENOLCK}, {Call::Lock, 2, ENOLCK}},
                 true,
                 {true, true}},
        NameCase{"AFileCopiedInWithoutASync", true, {}, false, {true}}),
    clockwren::testing::kCaseName);

// A folder sync that fails: before a new file's first line nothing is written; after a line the
// line is in the file, perhaps not on disk, and the message says so.
TEST(AppendFaultTest, AFailedFolderSyncFailsTheAppend) {
    for (const std::string& before : {std::string(), kEarlier}) {
        SCOPED_TRACE(before.empty() ? "a new file" : "a file with lines");
        TempDir dir;
        const auto file = dir.path() / "IN-OUT.txt";
        WriteBytes(file, before);
        FaultyFileOps ops({{Call::SyncFolder, 1, EIO}});
        const AppendOutcome appended = AppendLine(file, kIn, ops);
        ASSERT_FALSE(appended.ok());
        const std::string why =
            "フォルダーを同期できませんでした (" + dir.path().string() + "): 入出力エラーです";
        EXPECT_EQ(AppendFailureMessage(appended),
                  before.empty()
                      ? kWriteFailed + why
                      : kFlushFailed + "打刻がディスクに保存されていない可能性があります (" + why + ")");
        EXPECT_EQ(ReadBytes(file), before.empty() ? "" : before + kIn + "\r\n");
    }
}

std::vector<std::string> g_notices;

// A file system that cannot sync folders at all: the stamps go in, and the session's log hears of
// it once, not at every stamp.
TEST(AppendFaultTest, AFolderThatCannotBeSyncedIsPassedOverAndSaidOnce) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    SetNoticeSink([](std::string_view text) { g_notices.emplace_back(text); });
    FaultyFileOps ops({{Call::SyncFolder, 1, FileOps::kFolderSyncUnsupported},
                       {Call::SyncFolder, 2, FileOps::kFolderSyncUnsupported}});
    EXPECT_TRUE(AppendLine(file, kIn, ops).ok());
    EXPECT_TRUE(AppendLine(file, kOut, ops).ok());
    SetNoticeSink(nullptr);
    EXPECT_EQ(ops.count(Call::SyncFolder), 2);
    EXPECT_EQ(ReadBytes(file), kIn + "\r\n" + kOut + "\r\n");
    ASSERT_EQ(g_notices.size(), 1U);
    EXPECT_NE(g_notices[0].find(dir.path().string()), std::string::npos) << g_notices[0];
}

struct LoadFaultCase {
    const char* name;
    std::vector<Fault> faults;
    std::size_t chunkBytes;
    std::string message;
    std::vector<Row> rows;  // after the seeded row
};
void PrintTo(const LoadFaultCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadFaultTest : public ::testing::TestWithParam<LoadFaultCase> {};

TEST_P(LoadFaultTest, EndsAtTheFirstFailureKeepingTheRowsSoFar) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    const std::string bytes = kEarlier + "2003/08/24 09:05:31 IN\r\n";
    WriteBytes(file, bytes);
    FaultyFileOps ops(GetParam().faults);
    DayTable table;
    table.seed("2003/08/24", "09:05:31");
    const Outcome s = LoadRecordFile(file, table, ops, GetParam().chunkBytes);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(LoadFailureMessage(s), GetParam().message);
    std::vector<Row> expected{{"2003/08/24", "09:05:31", ""}};
    expected.insert(expected.end(), GetParam().rows.begin(), GetParam().rows.end());
    EXPECT_EQ(RowsOf(table), expected);
    EXPECT_EQ(ReadBytes(file), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LoadFaultTest,
    ::testing::Values(
        LoadFaultCase{"AccessDeniedOnOpen",
                      {{Call::Open, 1, EACCES}},
                      kRecordChunkBytes,
                      kReadFailed + "アクセスが許可されていません",
                      {}},
        LoadFaultCase{"IoErrorOnTheFirstRead",
                      {{Call::Read, 1, EIO}},
                      kRecordChunkBytes,
                      kReadFailed + "入出力エラーです",
                      {}},
        // 30-byte reads: the first line is filed, the second is cut off by the failure.
        LoadFaultCase{"IoErrorOnALaterRead",
                      {{Call::Read, 2, EIO}},
                      30,
                      kReadFailed + "入出力エラーです",
                      {{"2003/08/23", "08:00:00", ""}}},
        LoadFaultCase{
            "FstatFails", {{Call::Fstat, 1, EIO}}, kRecordChunkBytes, kReadFailed + "入出力エラーです", {}}),
    clockwren::testing::kCaseName);

// Things that are not a regular file, made at the record file's place. Each is refused at once: the
// append and the load neither wait for a FIFO's other end nor read a device's endless bytes.
struct SpecialCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
};
void PrintTo(const SpecialCase& c, std::ostream* os) {
    *os << c.name;
}

void makeSocket(const std::filesystem::path& file) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = file.string();
    ASSERT_LT(name.size(), sizeof address.sun_path) << name;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    ::close(fd);
}

class SpecialFileTest : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialFileTest, IsRefusedAtOnceAsNotARegularFile) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    GetParam().make(file);
    if (HasFatalFailure()) {
        return;
    }
    const auto kind = std::filesystem::symlink_status(file).type();

    const AppendOutcome written = AppendLine(file, kIn);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(AppendFailureMessage(written), kWriteFailed + "通常のファイルではありません");

    DayTable table;
    table.seed("2003/08/24", "09:05:31");
    const Outcome loaded = LoadRecordFile(file, table);
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(LoadFailureMessage(loaded), kReadFailed + "通常のファイルではありません");
    EXPECT_EQ(table.size(), 1u);
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SpecialFileTest,
    ::testing::Values(
        SpecialCase{"Folder", [](const auto& f) { std::filesystem::create_directory(f); }},
        SpecialCase{"LinkToAFolder",
                    [](const auto& f) {
                        std::filesystem::create_directory(f.parent_path() / "folder");
                        std::filesystem::create_symlink("folder", f);
                    }},
        SpecialCase{"FifoWithoutReader", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }},
        SpecialCase{"Socket", makeSocket},
        // Writes to /dev/full fail and its reads never end; /dev/null takes everything and gives nothing.
        SpecialCase{"LinkToDevFull", [](const auto& f) { std::filesystem::create_symlink("/dev/full", f); }},
        SpecialCase{"LinkToDevNull", [](const auto& f) { std::filesystem::create_symlink("/dev/null", f); }},
        SpecialCase{"LinkToDevZero", [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); }}),
    clockwren::testing::kCaseName);

TEST(SpecialFileTest, LinkToARegularFileIsARecordFile) {
    TempDir dir;
    const auto file = dir.path() / "IN-OUT.txt";
    WriteBytes(dir.path() / "real.txt", kEarlier);
    std::filesystem::create_symlink("real.txt", file);
    ASSERT_TRUE(AppendLine(file, kIn).ok());
    EXPECT_EQ(ReadBytes(dir.path() / "real.txt"), kEarlier + kIn + "\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(file));

    DayTable table;
    table.seed("2003/08/24", "09:05:31");
    ASSERT_TRUE(LoadRecordFile(file, table).ok());
    EXPECT_EQ(RowsOf(table),
              (std::vector<Row>{{"2003/08/24", "09:05:31", ""}, {"2003/08/23", "08:00:00", "18:00:00"}}));
}

}  // namespace
}  // namespace clockwren
