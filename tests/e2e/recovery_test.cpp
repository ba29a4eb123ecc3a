// SPDX-License-Identifier: MIT
// A run that ends without its OUT stamp (killed, crashed, the power gone) leaves its mark; the
// next start records the departure from it, before its own IN line.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "program_run.h"
#include "run/run_mark.h"
#include "support/case_name.h"

namespace {

using namespace clockwren::test;
using clockwren::LocalTime;
using clockwren::RunIdentity;
using clockwren::RunMark;

const std::regex kLine(R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (IN|OUT)\r\n)");

struct Line {
    QDateTime time;
    std::string kind;
};

std::vector<Line> parse(const std::string& record) {
    std::vector<Line> lines;
    for (const std::string& text : linesAfter(record, "")) {
        std::smatch m;
        if (!std::regex_match(text, m, kLine)) {
            ADD_FAILURE() << "not a stamp line: " << text;
            continue;
        }
        lines.push_back({QDateTime::fromString(QString::fromStdString(m[1]), "yyyy/MM/dd HH:mm:ss"), m[2]});
    }
    return lines;
}

std::string kinds(const std::vector<Line>& lines) {
    std::string k;
    for (const Line& line : lines) {
        k += (k.empty() ? "" : " ") + line.kind;
    }
    return k;
}

class Recovery : public ProgramRun {
protected:
    // The marks in place; a mark being replaced shows as a *.tmp file for a moment.
    QStringList marks() const { return QDir(markFolder()).entryList({"*.mark"}, QDir::Files); }
    QStringList filesInMarkFolder() const { return QDir(markFolder()).entryList(QDir::Files); }

    void killAndReap(QProcess& program) {
        sendSignal(program, SIGKILL);
        ASSERT_TRUE(program.waitForFinished(kDeadlineMs));
    }

    void endCleanly(QProcess& program) {
        sendSignal(program, SIGTERM);
        expectCleanExit(program);
    }
};

TEST_F(Recovery, AKilledRunGetsOneOutLineBeforeTheNextRunsIn) {
    QProcess& killed = start();
    waitUntilRunning(killed, "");
    // The mark follows the IN line.
    ASSERT_TRUE(waitUntil([&] { return marks().size() == 1; })) << "no mark for the running copy";
    const QDateTime killedAt = QDateTime::currentDateTime();
    killAndReap(killed);

    QProcess& next = start();
    waitUntilRunning(next, "", 3);
    const std::vector<Line> lines = parse(record());
    ASSERT_EQ(kinds(lines), "IN OUT IN") << record();
    // The departure is the latest minute the killed run was seen alive.
    const qint64 distance = lines[1].time.secsTo(killedAt);
    EXPECT_GE(distance, 0);
    EXPECT_LE(distance, 60);
    EXPECT_GE(lines[1].time, lines[0].time);

    // Ended by a signal while its notice about the recovered departure is open.
    endCleanly(next);
    EXPECT_EQ(kinds(parse(record())), "IN OUT IN OUT") << record();
    EXPECT_TRUE(filesInMarkFolder().isEmpty()) << filesInMarkFolder().join(' ').toStdString();
}

TEST_F(Recovery, OfTwoRunningCopiesOnlyTheKilledOnesMarkIsRecovered) {
    QProcess& killed = start();
    waitUntilRunning(killed, "", 1);
    QProcess& running = start();
    waitUntilRunning(running, "", 2);
    ASSERT_TRUE(waitUntil([&] { return marks().size() == 2; })) << marks().join(' ').toStdString();
    killAndReap(killed);

    QProcess& next = start();
    waitUntilRunning(next, "", 4);
    EXPECT_EQ(kinds(parse(record())), "IN IN OUT IN") << record();
    EXPECT_TRUE(waitUntil([&] { return marks().size() == 2; }))
        << "not the running copy's mark and the new one's: " << marks().join(' ').toStdString();

    endCleanly(running);
    endCleanly(next);
    EXPECT_EQ(kinds(parse(record())), "IN IN OUT IN OUT OUT") << record();
    EXPECT_TRUE(filesInMarkFolder().isEmpty()) << filesInMarkFolder().join(' ').toStdString();
}

TEST_F(Recovery, AMarkFromAnotherBootIsRecovered) {
    // This test process is running, but in the boot the mark names it has long gone.
    RunIdentity lastBoot = clockwren::CurrentRun();
    lastBoot.boot = "00000000-0000-0000-0000-000000000000";
    RunMark mark(markFolder().toStdString(), lastBoot);
    ASSERT_TRUE(mark.write(recordPath().toStdString(), LocalTime{2026, 12, 21, 18, 4, 33}).ok());

    QProcess& next = start();
    waitUntilRunning(next, "", 2);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_EQ(lines[0], "2026/12/21 18:04:33 OUT\r\n");
    EXPECT_TRUE(std::regex_match(lines[1], kInLine)) << lines[1];
    endCleanly(next);
}

struct KeptCase {
    const char* name;
    std::string markText;  // written as a mark file
    QString keptAs;        // what the folder holds of it afterwards
};

class MarkLeftAsItIs : public Recovery, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(MarkLeftAsItIs, ChangesNothingInTheRecordFile) {
    ASSERT_TRUE(QDir().mkpath(markFolder()));
    writeAll(markFolder() + "/run-old.mark", GetParam().markText);
    const std::string before = "2026/12/21 08:58:12 IN\r\n";
    writeAll(recordPath(), before);

    QProcess& next = start();
    waitUntilRunning(next, before);
    const auto added = linesAfter(record(), before);
    ASSERT_EQ(added.size(), 1U) << record();
    EXPECT_TRUE(std::regex_match(added[0], kInLine)) << added[0];
    EXPECT_TRUE(filesInMarkFolder().contains(GetParam().keptAs))
        << filesInMarkFolder().join(' ').toStdString();
    endCleanly(next);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkLeftAsItIs,
    ::testing::Values(KeptCase{"Malformed",
                               "Clockwren run mark 1\nboot x\npid 1\nstarted 1\nalive 2026/12/21",
                               "run-old.mark.bad"},
                      // The record file it names cannot be written now: kept for the next start.
                      KeptCase{"RecordNotWritable",
                               "Clockwren run mark 1\nboot x\npid 1\nstarted 1\nalive 2026/12/21 18:04:33\n"
                               "record /proc/clockwren-no-such-folder/IN-OUT.txt\n",
                               "run-old.mark"}),
    clockwren::testing::kCaseName);

}  // namespace
