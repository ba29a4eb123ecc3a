// SPDX-License-Identifier: MIT
// Where the real program stamps: the stored record file name taken in the home folder, whatever
// folder a start comes from, and an absolute name as it is.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <optional>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

using namespace clockwren::test;

// "@" at the start of a text stands for the test's own root folder.
struct Where {
    const char* name;
    std::optional<const char*> stored;  // OptRecordFile, none for a first run
    std::vector<const char*> folders;   // made before the runs
    std::vector<const char*> startIn;   // one run from each, one after another
    const char* expected;               // the file that must hold every stamp
};

const Where kWhere[] = {
    // A terminal in another folder, a session started from ~/ドキュメント, the root folder: one file.
    {"DefaultFromAnyFolder",
     std::nullopt,
     {"work/ドキュメント"},
     {"@/work", "@/work/ドキュメント", "/"},
     "@/home/IN-OUT.txt"},
    {"EmptyNameIsTheDefault", "", {}, {"@/work"}, "@/home/IN-OUT.txt"},
    {"RelativeNameInTheHomeFolder",
     "勤務/記録.txt",
     {"home/勤務"},
     {"@/work", "@/home"},
     "@/home/勤務/記録.txt"},
    {"AbsoluteName",
     "@/elsewhere/IN-OUT.txt",
     {"elsewhere"},
     {"@/work", "@/elsewhere"},
     "@/elsewhere/IN-OUT.txt"},
};

// Run under each of the tests' locales (CMake): the Japanese names are the same files in each.
class RecordLocation : public ProgramRun, public ::testing::WithParamInterface<Where> {
protected:
    QString rooted(const char* text) const {
        const QString s = QString::fromUtf8(text);
        return s.startsWith('@') ? m_root.path() + s.mid(1) : s;
    }
};

TEST_P(RecordLocation, EveryStartStampsIntoTheOneFile) {
    const Where& where = GetParam();
    for (const char* folder : where.folders) {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromUtf8(folder)));
    }
    if (where.stored) {
        ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("Settings/OptRecordFile", rooted(*where.stored));
    }
    // A record in the working folder, as an earlier version left it, is left alone.
    const std::string old = "2026/12/21 09:00:00 IN\r\n";
    writeAll(path("work/IN-OUT.txt"), old);

    const QString expected = rooted(where.expected);
    std::size_t lines = 0;
    for (const char* folder : where.startIn) {
        SCOPED_TRACE(folder);
        StartOptions options;
        options.workingFolder = rooted(folder);
        QProcess& program = start(options);
        ASSERT_TRUE(waitUntil([&] { return linesAfter(readAll(expected), "").size() == lines + 1; }))
            << expected.toStdString() << ":\n"
            << readAll(expected) << "\noutput: " << output();
        ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(program.processId()); }));
        sendSignal(program, SIGTERM);
        expectCleanExit(program);
        lines += 2;
    }

    const auto added = linesAfter(readAll(expected), "");
    ASSERT_EQ(added.size(), lines) << readAll(expected);
    for (std::size_t i = 0; i < added.size(); ++i) {
        EXPECT_TRUE(std::regex_match(added[i], i % 2 == 0 ? kInLine : kOutLine)) << added[i];
    }
    EXPECT_EQ(readAll(path("work/IN-OUT.txt")), old);
    EXPECT_FALSE(QFile::exists(path("work/ドキュメント/IN-OUT.txt")));
    if (expected != recordPath()) {
        EXPECT_FALSE(QFile::exists(recordPath()));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RecordLocation, ::testing::ValuesIn(kWhere),
                         [](const ::testing::TestParamInfo<Where>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
