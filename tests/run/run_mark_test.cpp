// SPDX-License-Identifier: MIT
// The run mark on disk and the recovery of departures at start-up, on real files and against
// real processes: this test process (a run still going) and children that have ended.
#include <gtest/gtest.h>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "record/stamp.h"
#include "record/temp_dir.h"
#include "run/run_mark.h"
#include "support/case_name.h"
#include "support/faulty_file_ops.h"

namespace clockwren {
namespace {

namespace fs = std::filesystem;

// The last moment the marks below put on record. A recovered OUT carries this time, 18:04:33, and
// not the time at which the recovery runs.
constexpr LocalTime kAlive{2026, 12, 21, 18, 4, 33};

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

// Sorted because a directory is listed in no fixed order, and the tests compare the result with
// exact lists. The folder must exist: the iterator throws on a missing one.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that ran and has ended: a child that exits at once, reaped.
RunIdentity endedRun() {
    // The boot and the start time stay this process's own. Only the process id is replaced, so a
    // test that takes this run as gone rests on the id alone.
    RunIdentity run = CurrentRun();
#ifdef _WIN32
    // CreateProcessW may write into its command line, so it gets a string of its own and not a
    // literal.
    std::wstring command = L"cmd.exe /c exit 0";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                               nullptr, &startup, &child));
    // The wait makes sure the child has ended. While a handle to it is open the system keeps the
    // process object, so both handles are closed before its id is handed out as that of a gone
    // run.
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    run.pid = static_cast<long long>(child.dwProcessId);
#else
    // The child leaves by _exit, so it neither runs this process's exit handlers nor flushes the
    // buffers it copied. The waitpid then reaps it; unreaped, it would stay in the process table
    // and its id would still look taken.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    run.pid = child;
#endif
    return run;
}

// Each test gets a fresh folder. The record lies beside the marks folder and not in it, so a
// listing of marks() shows nothing but marks. Nothing here creates marks(): RunMark::write does so
// itself, while tests that place files there by hand create it first.
class RunMarkTest : public ::testing::Test {
protected:
    fs::path marks() const { return m_folder.path() / "marks"; }
    fs::path record() const { return m_folder.path() / "IN-OUT.txt"; }

    TempDir m_folder;
};

TEST_F(RunMarkTest, WrittenRefreshedAndRemoved) {
    RunMark mark(marks());
    ASSERT_TRUE(mark.write(record(), kAlive).ok());
    EXPECT_TRUE(mark.written());
    const std::string first = ReadBytes(mark.file());
    // The line's end is part of the search, so a time or path with anything after it would not
    // pass.
    EXPECT_NE(first.find("alive 2026/12/21 18:04:33\n"), std::string::npos) << first;
    EXPECT_NE(first.find("record " + record().string() + "\n"), std::string::npos) << first;

    // A refresh is given only the new time; the record's path was set by write.
    ASSERT_TRUE(mark.refresh({2026, 12, 21, 18, 5, 33}).ok());
    EXPECT_NE(ReadBytes(mark.file()).find("alive 2026/12/21 18:05:33\n"), std::string::npos);
    // Replaced in one rename: nothing else is left in the folder.
    EXPECT_EQ(namesIn(marks()), std::vector<std::string>{mark.file().filename().string()});

    ASSERT_TRUE(mark.remove().ok());
    EXPECT_FALSE(mark.written());
    EXPECT_TRUE(namesIn(marks()).empty());
    // After the OUT stamp a refresh writes nothing until the next IN writes the mark anew.
    ASSERT_TRUE(mark.refresh(kAlive).ok());
    EXPECT_TRUE(namesIn(marks()).empty());
}

// A run is known by its process id, start time and boot together. Each of the three refusals below
// changes just one of them, so each part is shown to count.
TEST_F(RunMarkTest, IdentityTellsARunFromAProcessIdUsedAgain) {
    const RunIdentity self = CurrentRun();
    EXPECT_TRUE(IsRunning(self));
    RunIdentity reused = self;
    // The process id is that of a live process here, and a start time off by one is enough to make
    // it another run.
    reused.started += 1;
    EXPECT_FALSE(IsRunning(reused));
    EXPECT_FALSE(IsRunning(endedRun()));
    RunIdentity otherBoot = self;
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    EXPECT_FALSE(IsRunning(otherBoot));
}

// The path goes into the mark as text and is read back from it, so the OUT reaches this file only
// if the folder's name survives both ways.
TEST_F(RunMarkTest, RecordInAFolderWithAJapaneseNameGetsItsDeparture) {
    const fs::path folder = m_folder.path() / fs::path(u8"勤怠記録");
    fs::create_directories(folder);
    const fs::path japaneseRecord = folder / "IN-OUT.txt";
    WriteBytes(japaneseRecord, "2026/12/21 08:58:12 IN\r\n");
    RunMark mark(marks(), endedRun());
    ASSERT_TRUE(mark.write(japaneseRecord, kAlive).ok());

    const Recovery recovery = RecoverDepartures(marks());
    ASSERT_EQ(recovery.recorded.size(), 1U);
    EXPECT_EQ(recovery.recorded[0].recordFile, japaneseRecord);
    EXPECT_EQ(ReadBytes(japaneseRecord), "2026/12/21 08:58:12 IN\r\n2026/12/21 18:04:33 OUT\r\n");
}

// The run is given as a function and called in the test's body, so the child is started and reaped
// while its test runs, not when the cases are listed. Lambdas without captures convert to this
// pointer.
struct GoneCase {
    const char* name;
    RunIdentity (*run)();
    bool recovered;
};

class RecoveryOfRun : public RunMarkTest, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(RecoveryOfRun, RecordsTheDepartureOnlyOfARunThatIsGone) {
    const std::string before = "2026/12/21 08:58:12 IN\r\n";
    WriteBytes(record(), before);
    // This process writes the mark in the name of the case's run; the recovery sees only the
    // identity the mark carries.
    RunMark mark(marks(), GetParam().run());
    ASSERT_TRUE(mark.write(record(), kAlive).ok());

    const Recovery recovery = RecoverDepartures(marks());
    EXPECT_TRUE(recovery.failed.empty());
    EXPECT_TRUE(recovery.setAside.empty());
    if (GetParam().recovered) {
        ASSERT_EQ(recovery.recorded.size(), 1U);
        EXPECT_EQ(recovery.recorded[0].recordFile, record());
        EXPECT_EQ(StampLine(recovery.recorded[0].time, "OUT"), "2026/12/21 18:04:33 OUT");
        EXPECT_EQ(ReadBytes(record()), before + "2026/12/21 18:04:33 OUT\r\n");
        EXPECT_TRUE(namesIn(marks()).empty());
    } else {
        // A run still going will write its own OUT, so neither its record nor its mark may be
        // touched by another start.
        EXPECT_TRUE(recovery.recorded.empty());
        EXPECT_EQ(ReadBytes(record()), before);
        EXPECT_EQ(namesIn(marks()), std::vector<std::string>{mark.file().filename().string()});
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, RecoveryOfRun,
                         ::testing::Values(GoneCase{"StillRunning", [] { return CurrentRun(); }, false},
                                           GoneCase{"Ended", endedRun, true},
                                           GoneCase{"ProcessIdUsedAgain",
                                                    [] {
                                                        // A live process id with a different start time: the
                                                        // id now belongs to another process, so the marked
                                                        // run counts as gone.
                                                        RunIdentity run = CurrentRun();
                                                        run.started += 1;
                                                        return run;
                                                    },
                                                    true},
                                           GoneCase{"AnotherBoot",
                                                    [] {
                                                        RunIdentity run = CurrentRun();
                                                        // Process id and start time match a live process,
                                                        // but they mean nothing across boots, so the run
                                                        // counts as gone.
                                                        run.boot = "00000000-0000-0000-0000-000000000000";
                                                        return run;
                                                    },
                                                    true}),
                         clockwren::testing::kCaseName);

// The text may hold @RECORD@ where the record's absolute path belongs, since the temporary folder
// is known only once the test runs.
struct MalformedCase {
    const char* name;
    std::string text;
};

class MalformedMark : public RunMarkTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedMark, IsSetAsideAndChangesNothingInTheRecord) {
    const std::string before = "2026/12/21 08:58:12 IN\r\n";
    WriteBytes(record(), before);
    fs::create_directories(marks());
    std::string text = GetParam().text;
    // Cases without the key keep their text as it is. With the real path filled in, a case such as
    // TimeOutOfRange fails on its time and not on its record line.
    for (const std::string key : {"@RECORD@"}) {
        if (const std::size_t at = text.find(key); at != std::string::npos) {
            text.replace(at, key.size(), record().string());
        }
    }
    WriteBytes(marks() / "run-x-1-1.mark", text);

    const Recovery recovery = RecoverDepartures(marks());
    EXPECT_TRUE(recovery.recorded.empty());
    EXPECT_EQ(recovery.setAside.size(), 1U);
    EXPECT_EQ(ReadBytes(record()), before);
    // The added ending takes the file out of the names the next recovery looks at, while the mark
    // is kept on disk.
    EXPECT_EQ(namesIn(marks()), std::vector<std::string>{"run-x-1-1.mark.bad"});
    // Set aside once: a second start leaves it where it is.
    EXPECT_TRUE(RecoverDepartures(marks()).setAside.empty());
}

// The four lines that are right in the cases using it, so each of those is wrong only in what
// follows: CutShort has no record line, TimeOutOfRange a month 13, TrailingText one line too many.
// PidNotANumber spells out its own head because the fault lies there.
const std::string kGoodHead = "Clockwren run mark 1\nboot x\npid 1\nstarted 1\n";

INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedMark,
    ::testing::Values(
        MalformedCase{"Empty", ""}, MalformedCase{"OtherHeader", "mark\nboot x\n"},
        MalformedCase{"CutShort", kGoodHead + "alive 2026/12/21 18:04:33\n"},
        MalformedCase{"TimeOutOfRange", kGoodHead + "alive 2026/13/21 18:04:33\nrecord @RECORD@\n"},
        MalformedCase{"TimeNotDigits", kGoodHead + "alive 2026/12/2x 18:04:33\nrecord @RECORD@\n"},
        MalformedCase{"RelativeRecord", kGoodHead + "alive 2026/12/21 18:04:33\nrecord IN-OUT.txt\n"},
        MalformedCase{"PidNotANumber",
                      "Clockwren run mark 1\nboot x\npid -1\nstarted 1\nalive "
                      "2026/12/21 18:04:33\nrecord @RECORD@\n"},
        MalformedCase{"TrailingText", kGoodHead + "alive 2026/12/21 18:04:33\nrecord @RECORD@\nmore\n"},
        MalformedCase{
            "TextAfterTheOutsPlace",
            kGoodHead + "alive 2026/12/21 18:04:33\nrecord @RECORD@\nout 24 2026/12/21 18:10:00\nmore\n"},
        MalformedCase{"OutsPlaceNotANumber",
                      kGoodHead + "alive 2026/12/21 18:04:33\nrecord @RECORD@\nout x\n"}),
    clockwren::testing::kCaseName);

TEST_F(RunMarkTest, UnwritableRecordKeepsTheMarkForTheNextStart) {
    fs::create_directories(record());  // a folder where the file should be
    RunMark mark(marks(), endedRun());
    ASSERT_TRUE(mark.write(record(), kAlive).ok());

    const Recovery recovery = RecoverDepartures(marks());
    EXPECT_TRUE(recovery.recorded.empty());
    ASSERT_EQ(recovery.failed.size(), 1U);
    EXPECT_EQ(recovery.failed[0].recordFile, record());
    EXPECT_FALSE(recovery.failed[0].reason.empty());
    // The mark is back under its own name, not a claim's, so the next start finds it like any
    // other.
    EXPECT_EQ(namesIn(marks()), std::vector<std::string>{mark.file().filename().string()});

    // The folder is empty, so this removes it and the way is free for a file.
    fs::remove(record());
    EXPECT_EQ(RecoverDepartures(marks()).recorded.size(), 1U);
    // The recovery creates the record file. This mark was written without a place for its IN, so
    // an OUT is recorded although the file holds no IN; compare PlacedMark, where the place is
    // given.
    EXPECT_EQ(ReadBytes(record()), "2026/12/21 18:04:33 OUT\r\n");
}

using Call = testing::FaultyFileOps::Call;

// The fault names a call, which one of its kind fails, and the error it gives. Whether the line
// got into the file decides the outcome: in the file it counts as recorded even when its sync
// failed.
struct RecoveredWriteCase {
    const char* name;
    testing::FaultyFileOps::Fault fault;
    bool lineInFile;  // the OUT line went into the file, even if perhaps not yet onto the disk
};
// Found by GoogleTest through the type's namespace, so a failure shows the case's name instead of
// the struct's bytes.
void PrintTo(const RecoveredWriteCase& c, std::ostream* os) {
    *os << c.name;
}

class RecoveredWrite : public RunMarkTest, public ::testing::WithParamInterface<RecoveredWriteCase> {};

// The recovered OUT goes through the same file operations as every other stamp, so its failures
// can be made: a line not written keeps the mark for the next start, a line in the file is never
// written twice.
TEST_P(RecoveredWrite, AFailedDepartureKeepsItsMarkAndALineInTheFileIsNotWrittenAgain) {
    const std::string before = "2026/12/21 08:58:12 IN\r\n";
    const std::string after = before + "2026/12/21 18:04:33 OUT\r\n";
    WriteBytes(record(), before);
    RunMark mark(marks(), endedRun());
    ASSERT_TRUE(mark.write(record(), kAlive).ok());

    // Made after the mark was written and used by the recovery alone, so its count starts with the
    // recovery's own calls.
    testing::FaultyFileOps ops({GetParam().fault});
    const Recovery recovery = RecoverDepartures(marks(), CurrentRun(), ops);
    EXPECT_GE(ops.count(GetParam().fault.call), 1);
    ASSERT_EQ(recovery.failed.size(), GetParam().lineInFile ? 0U : 1U);
    EXPECT_EQ(recovery.recorded.size(), GetParam().lineInFile ? 1U : 0U);
    EXPECT_EQ(ReadBytes(record()), GetParam().lineInFile ? after : before);
    // With the line in the file the mark must go despite the failed sync: a mark left behind would
    // make the next start add the same OUT again.
    if (GetParam().lineInFile) {
        EXPECT_TRUE(namesIn(marks()).empty());
    } else {
        EXPECT_EQ(namesIn(marks()), std::vector<std::string>{mark.file().filename().string()});
        // The next start, with the disk well again, records it once.
        EXPECT_EQ(RecoverDepartures(marks()).recorded.size(), 1U);
        EXPECT_EQ(ReadBytes(record()), after);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, RecoveredWrite,
                         ::testing::Values(RecoveredWriteCase{"OpenFails", {Call::Open, 1, EACCES}, false},
                                           // The claimed mark is written again first, with
                                           // where the OUT goes: the OUT's own calls come second.
                                           RecoveredWriteCase{"WriteFails", {Call::Write, 2, ENOSPC}, false},
                                           RecoveredWriteCase{"FsyncFails", {Call::Fsync, 2, EIO}, true}),
                         clockwren::testing::kCaseName);

// What the record file holds at the places a mark names decides whether it gives a departure: a
// mark written before its IN whose IN never reached the disk gives none, and so does one that
// names, before its OUT, where that OUT went, when the OUT did.
struct PlacedMarkCase {
    const char* name;
    std::string record;                  // the record file when the next run starts
    std::optional<std::uint64_t> outAt;  // the OUT under way, its place named in the mark
    std::string tail = {};               // then added to the mark as it is, as a power cut left it
    std::string departure = "2026/12/21 18:04:33 OUT\r\n";  // the line recorded, if any
    bool departs = true;
};
void PrintTo(const PlacedMarkCase& c, std::ostream* os) {
    *os << c.name;
}

class PlacedMark : public RunMarkTest, public ::testing::WithParamInterface<PlacedMarkCase> {};

const std::string kEarlier = "2026/12/20 08:00:00 IN\r\n2026/12/20 17:00:00 OUT\r\n";
const std::string kIn = "2026/12/21 08:58:12 IN\r\n";
const std::string kOut = "2026/12/21 18:10:00 OUT\r\n";
const std::uint64_t kOutAt = kEarlier.size() + kIn.size();

TEST_P(PlacedMark, GivesADepartureOnlyForAnArrivalWithoutItsDeparture) {
    const PlacedMarkCase& c = GetParam();
    WriteBytes(record(), c.record);
    RunMark mark(marks(), endedRun());
    ASSERT_TRUE(mark.write(record(), kAlive, kEarlier.size()).ok());
    if (c.outAt) {
        ASSERT_TRUE(mark.depart(kAlive, *c.outAt).ok());
    }
    if (!c.tail.empty()) {
        WriteBytes(mark.file(), ReadBytes(mark.file()) + c.tail);
    }
    const Recovery recovery = RecoverDepartures(marks());
    EXPECT_TRUE(recovery.setAside.empty());
    EXPECT_EQ(recovery.recorded.size(), c.departs ? 1U : 0U);
    EXPECT_EQ(ReadBytes(record()), c.record + (c.departs ? c.departure : ""));
    EXPECT_TRUE(namesIn(marks()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, PlacedMark,
    ::testing::Values(
        PlacedMarkCase{"InThere", kEarlier + kIn, std::nullopt},
        PlacedMarkCase{"InNeverLanded", kEarlier, std::nullopt, {}, {}, false},
        // Another copy's OUT where this run's IN was to go.
        PlacedMarkCase{"OtherLineAtItsPlace", kEarlier + kOut, std::nullopt, {}, {}, false},
        PlacedMarkCase{"OutThere", kEarlier + kIn + kOut, kOutAt, {}, {}, false},
        PlacedMarkCase{"OutNeverLanded", kEarlier + kIn, kOutAt},
        // The line naming the OUT's place cut short by a power cut, its OUT never written: what is
        // left of the number names the earlier day's OUT line.
        PlacedMarkCase{"PlaceCutShort", kEarlier + kIn, std::nullopt, "out 24"},
        PlacedMarkCase{"PlaceCutInItsMoment", kEarlier + kIn, std::nullopt, "out 73 2026/12/21 18:1"},
        PlacedMarkCase{"PlaceOnlyZeros", kEarlier + kIn, std::nullopt, std::string(27, '\0')},
        PlacedMarkCase{"SecondTryCutShort", kEarlier + kIn, kOutAt, "out 2"},
        // A close whose OUT failed, tried again: the last try counts, with its moment.
        PlacedMarkCase{"SecondTryLanded",
                       kEarlier + kIn + kOut,
                       std::nullopt,
                       "out 24 2026/12/21 18:09:00\nout 73 2026/12/21 18:10:00\n",
                       {},
                       false},
        PlacedMarkCase{"SecondTryNeverLanded", kEarlier + kIn, std::nullopt,
                       "out 24 2026/12/21 18:09:00\nout 73 2026/12/21 18:10:00\n",
                       "2026/12/21 18:10:00 OUT\r\n"},
        // A mark of the version before, written again whole with the OUT's place.
        PlacedMarkCase{"EarlierVersionOutThere", kEarlier + kIn + kOut, std::nullopt, "out 73\n", {}, false}),
    clockwren::testing::kCaseName);

// A mark's replacement left before its rename by a run that is gone goes at the next start; one
// of a run still going stays.
TEST_F(RunMarkTest, ATemporaryMarkOfAGoneRunIsRemoved) {
    fs::create_directories(marks());
    // The name holds the whole identity, so the recovery can tell whose file it is although the
    // content is cut off after the header.
    const auto temporaryOf = [&](const RunIdentity& run) {
        return "run-" + run.boot + "-" + std::to_string(run.pid) + "-" + std::to_string(run.started) +
               ".mark.tmp";
    };
    const RunIdentity gone = endedRun();
    RunIdentity otherBoot = CurrentRun();
    otherBoot.boot = "00000000-0000-0000-0000-000000000000";
    // One run is gone by its process id, one by its boot, and the last is this process, whose file
    // must stay.
    for (const RunIdentity& run : {gone, otherBoot, CurrentRun()}) {
        WriteBytes(marks() / temporaryOf(run), "Clockwren run mark 1\n");
    }
    // The replacement of a mark that was already claimed. Its name ends with the claimer's process
    // id and start time, and it is the claimer that is gone.
    WriteBytes(marks() / ("run-x.mark.claim-" + std::to_string(gone.pid) + "-" +
                          std::to_string(gone.started) + ".tmp"),
               "");
    RecoverDepartures(marks());
    EXPECT_EQ(namesIn(marks()), std::vector<std::string>{temporaryOf(CurrentRun())});
}

TEST_F(RunMarkTest, AMarkClaimedByAStartThatEndedIsRecoveredOnce) {
    RunMark mark(marks(), endedRun());
    ASSERT_TRUE(mark.write(record(), kAlive).ok());
    const RunIdentity claimer = endedRun();
    fs::path claimed = mark.file();
    // A claim adds the claimer's process id and start time to the mark's name. Renaming by hand
    // leaves what a start leaves when it ends between its claim and the OUT; unless a later start
    // took such a claim over, the departure would be lost.
    claimed += ".claim-" + std::to_string(claimer.pid) + "-" + std::to_string(claimer.started);
    fs::rename(mark.file(), claimed);

    EXPECT_EQ(RecoverDepartures(marks()).recorded.size(), 1U);
    EXPECT_EQ(ReadBytes(record()), "2026/12/21 18:04:33 OUT\r\n");
    EXPECT_TRUE(namesIn(marks()).empty());
}

#ifndef _WIN32
// The second start is a forked copy of this process.
TEST_F(RunMarkTest, TwoStartsAtOnceRecordEachMarkOnce) {
    // The index also serves as the minute of the stamp, so this must stay at 60 or below.
    constexpr int kMarks = 40;
    for (int i = 0; i < kMarks; ++i) {
        RunIdentity run = endedRun();
        // An ended child's process id may be given out again; a start time of its own keeps each
        // mark's identity, and so its file, distinct.
        run.started = static_cast<unsigned long long>(i);
        RunMark(marks(), run).write(record(), {2026, 12, 21, 18, i, 0});
    }
    // Two recoveries at the same moment in two processes, as two copies starting together; each
    // claims a mark by renaming it.
    int go[2];
    // The first pipe holds the child back until both are ready, the second brings back its number.
    // Both must exist before the fork to be shared.
    int count[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(count), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        char byte = 0;
        // Blocks until the parent writes its byte, just before the parent's own recovery, so that
        // the two overlap.
        const bool started = ::read(go[0], &byte, 1) == 1;
        const std::size_t recorded = started ? RecoverDepartures(marks()).recorded.size() : 0;
        // Both ends are the same program, so the number can go through the pipe as its raw bytes.
        const bool sent = ::write(count[1], &recorded, sizeof recorded) == sizeof recorded;
        ::_exit(sent ? 0 : 1);
    }
    ASSERT_GT(other, 0);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    const std::size_t here = RecoverDepartures(marks()).recorded.size();
    std::size_t there = 0;
    // Waits for the child's recovery to finish, so the record and the folder are complete when
    // they are examined below.
    ASSERT_EQ(::read(count[0], &there, sizeof there), static_cast<ssize_t>(sizeof there));
    ::waitpid(other, nullptr, 0);
    for (const int fd : {go[0], go[1], count[0], count[1]}) {
        ::close(fd);
    }

    // How the marks are split between the two is left open. A mark recorded by both would push the
    // sum above 40, a lost one would leave it below.
    EXPECT_EQ(here + there, static_cast<std::size_t>(kMarks));
    const std::string lines = ReadBytes(record());
    for (int i = 0; i < kMarks; ++i) {
        const std::string line = StampLine({2026, 12, 21, 18, i, 0}, "OUT") + "\r\n";
        // The lines may stand in any order, so each is searched for by its own minute; the second
        // search starts one byte further on and would find a repeat.
        const std::size_t at = lines.find(line);
        EXPECT_NE(at, std::string::npos) << line;
        EXPECT_EQ(lines.find(line, at + 1), std::string::npos) << "twice: " << line;
    }
    EXPECT_TRUE(namesIn(marks()).empty());
}
#endif

// The seconds of 18:04:33 are dropped, several moments are joined in the order given, each with
// its full date, and the record files are not named.
TEST(RecoveredDepartureText, NamesTheMomentsToTheMinute) {
    EXPECT_EQ(RecoveredDepartureText({{"/r", kAlive}}),
              "前回の終了が記録されていなかったため、最後に動作を確認した 2026/12/21 18:04 "
              "を退勤として記録しました。");
    EXPECT_EQ(RecoveredDepartureText({{"/r", kAlive}, {"/s", {2026, 12, 22, 7, 30, 0}}}),
              "前回の終了が記録されていなかったため、最後に動作を確認した 2026/12/21 18:04、2026/12/22 07:30 "
              "を退勤として記録しました。");
}

}  // namespace
}  // namespace clockwren
