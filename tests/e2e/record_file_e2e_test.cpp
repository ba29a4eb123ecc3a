// SPDX-License-Identifier: MIT
// The program as a real process with something odd in the record file's place, or on a nearly full
// disk: it reports the failure and ends on a signal, never hangs, and never leaves a torn line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/case_name.h"

namespace {

using namespace clockwren::test;

const std::string kNotWritten = "記録ファイル「IN-OUT.txt」に書き込めませんでした。";

struct OddRecord {
    const char* name;
    std::function<void(const QString& record)> make;
    std::function<bool(const QString& record)> unchanged;
};

void PrintTo(const OddRecord& odd, std::ostream* os) {
    *os << odd.name;
}

class OddRecordFile : public ProgramRun, public ::testing::WithParamInterface<OddRecord> {};

// The start's IN stamp fails and its notice stays open (offscreen nobody answers it); its text
// is also one line on standard error, with its reason, for the session's log. A run with no IN on
// record writes no OUT at its end, so the signal's silent close tries none and has no second
// failure to tell. Before, a FIFO kept the start in open() for good, deaf to the signal.
TEST_P(OddRecordFile, EndsInAMessageNeverAHang) {
    GetParam().make(recordPath());
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(program.processId()); }))
        << "the program does not handle SIGTERM/SIGHUP/SIGINT; output: " << output();
    ASSERT_TRUE(waitUntil([&] { return output().find(kNotWritten) != std::string::npos; }))
        << "the start's message is not on standard error; output: " << output();
    ASSERT_EQ(program.state(), QProcess::Running) << output();

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    std::vector<std::string> told;
    std::istringstream lines(output());
    for (std::string line; std::getline(lines, line);) {
        if (line.find(kNotWritten) != std::string::npos) {
            told.push_back(line);
        }
    }
    ASSERT_EQ(told.size(), 1U) << output();
    // The message's second line, the reason, on the same line of the log.
    EXPECT_TRUE(told[0].starts_with("clockwren: " + kNotWritten + " ")) << told[0];
    EXPECT_GT(told[0].size(), ("clockwren: " + kNotWritten + " ").size()) << told[0];
    EXPECT_TRUE(GetParam().unchanged(recordPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OddRecordFile,
    ::testing::Values(
        OddRecord{"Folder",
                  [](const QString& record) {
                      ASSERT_TRUE(QDir().mkdir(record));
                      writeAll(record + "/kept.txt", "keep me\r\n");
                  },
                  [](const QString& record) {
                      return QFileInfo(record).isDir() &&
                             QDir(record).entryList(QDir::NoDotAndDotDot | QDir::AllEntries) ==
                                 QStringList{"kept.txt"} &&
                             readAll(record + "/kept.txt") == "keep me\r\n";
                  }},
        OddRecord{"Fifo", [](const QString& record) { ASSERT_EQ(::mkfifo(qPrintable(record), 0644), 0); },
                  [](const QString& record) {
                      struct stat st;
                      return ::lstat(qPrintable(record), &st) == 0 && S_ISFIFO(st.st_mode);
                  }},
        // Writes to /dev/full fail for want of space and its reads never end.
        OddRecord{"LinkToDevFull",
                  [](const QString& record) { ASSERT_TRUE(QFile::link("/dev/full", record)); },
                  [](const QString& record) { return QFileInfo(record).symLinkTarget() == "/dev/full"; }}),
    clockwren::testing::kCaseName);

// A home folder on a small tmpfs, nearly full.
class NearlyFullDisk : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        const QString folder = path("home");
        if (::mount("tmpfs", qPrintable(folder), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") != 0) {
            GTEST_SKIP() << "no small tmpfs on this machine (mount: " << std::strerror(errno)
                         << "); it needs root with CAP_SYS_ADMIN";
        }
        m_mounted = folder;
    }

    void TearDown() override {
        ProgramRun::TearDown();
        if (!m_mounted.isEmpty()) {
            EXPECT_EQ(::umount2(qPrintable(m_mounted), MNT_DETACH), 0) << std::strerror(errno);
        }
    }

    QString m_mounted;
};

// Several copies start and end at once on a disk with room for two stamps only: the stamps that find
// no room are reported and leave nothing behind, the others are whole lines. Before, the third stamp
// put in what fitted and the next one was glued to that fragment.
TEST_F(NearlyFullDisk, ConcurrentCopiesLeaveOnlyWholeLines) {
    // The record file ends 60 bytes before a page boundary and the other pages are taken: two IN
    // stamps of 24 bytes fit, a third would be cut by the boundary.
    const std::string earlier = std::string(4096 - 60 - 2, 'x') + "\r\n";
    writeAll(recordPath(), earlier);
    {
        const int fd = ::open(qPrintable(path("home/filler")), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const std::string page(4096, 'f');
        while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
        }
        ::close(fd);
    }

    constexpr int kCopies = 4;
    std::vector<QProcess*> copies;
    for (int i = 0; i < kCopies; ++i) {
        copies.push_back(&start());
    }
    // A copy that handles the signals has made or is making its IN stamp; the OUT stamp follows the signal.
    for (QProcess* copy : copies) {
        ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(copy->processId()); })) << output();
    }
    for (QProcess* copy : copies) {
        sendSignal(*copy, SIGTERM);
    }
    for (QProcess* copy : copies) {
        expectCleanExit(*copy);
    }

    const auto lines = linesAfter(record(), earlier);
    EXPECT_EQ(lines.size(), 2U) << record();
    for (const std::string& line : lines) {
        EXPECT_TRUE(std::regex_match(line, kInLine) || std::regex_match(line, kOutLine)) << "torn: " << line;
    }
    // The OUT stamps that found no room, told on standard error at the silent close.
    EXPECT_NE(output().find(kNotWritten), std::string::npos) << output();
}

}  // namespace
