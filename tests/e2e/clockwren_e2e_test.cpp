// SPDX-License-Identifier: MIT
// The program as a real process: the record file and the settings file it leaves behind after a
// start and an end by signal, as at shut-down or log-off.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "support/case_name.h"
#include "support/font_files.h"

namespace {

using namespace clockwren::test;

// Runs the program as a child process, waits for a sign that it is ready, ends it with signals and
// checks the exit and what the run left behind. ProgramRun supplies the launch, the paths and the
// checks shared by the tests; the parameterised fixtures add only a row of data. Files a run is to
// find must be written before start(), and a signal may be sent only after the wait. The final
// record and settings are read after the clean exit, when the process can no longer change them.
struct Prefill {
    const char* name;
    bool fileExists;
    std::string bytes;
    std::string lineEndAdded = "";  // put behind the earlier bytes by the first stamp
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Prefill. Failure messages then show the row's name and not its contents.
void PrintTo(const Prefill& prefill, std::ostream* os) {
    *os << prefill.name;
}

// ProgramRun is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class StartWithRecord : public ProgramRun, public ::testing::WithParamInterface<Prefill> {};

TEST_P(StartWithRecord, AppendsOneInLineAndOneOutLineKeepingEarlierBytes) {
    const Prefill& prefill = GetParam();
    // A missing file and an empty one are separate cases, so nothing is written for the first.
    if (prefill.fileExists) {
        writeAll(recordPath(), prefill.bytes);
    }
    // The exact text expected ahead of the new stamps. For the row that stops at "OUT" it includes
    // the added line end, so the stamp has to begin on a new line.
    const std::string kept = prefill.bytes + prefill.lineEndAdded;
    QProcess& program = start();
    waitUntilRunning(program, kept);

    auto added = linesAfter(record(), kept);
    // The count is asserted, not just expected, because indexing an empty vector below would be
    // undefined.
    ASSERT_EQ(added.size(), 1U) << record();
    EXPECT_TRUE(std::regex_match(added[0], kInLine)) << added[0];

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    added = linesAfter(record(), kept);
    ASSERT_EQ(added.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(added[0], kInLine)) << added[0];
    EXPECT_TRUE(std::regex_match(added[1], kOutLine)) << added[1];
    // Text order is time order: the departure does not come before the arrival.
    EXPECT_GE(added[1].substr(0, 19), added[0].substr(0, 19));
}

INSTANTIATE_TEST_SUITE_P(
    Records, StartWithRecord,
    ::testing::Values(
        Prefill{"NoFile", false, ""}, Prefill{"EmptyFile", true, ""},
        Prefill{"EarlierDays", true,
                "2003/08/24 09:05:31 IN\r\n2003/08/24 18:00:02 OUT\r\n2003/08/25 08:59:59 IN\r\n"},
        // Edited by hand: the unfinished line gets its end, and the stamp a line of its own.
        Prefill{"LastLineWithoutLineEnd", true, "2003/08/24 09:05:31 IN\r\n2003/08/24 18:00:02 OUT", "\r\n"}),
    clockwren::testing::kCaseName);

class EndBySignal : public ProgramRun, public ::testing::WithParamInterface<int> {};

TEST_P(EndBySignal, WritesOneOutLineSavesEverySettingAndExitsNormally) {
    QProcess& program = start();
    waitUntilRunning(program, "");

    sendSignal(program, GetParam());
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[0], kInLine)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
    expectSettings(kFirstRunSettings);
    // The process leaves at once after its end's work: that work includes removing its mark.
    EXPECT_EQ(leftBehind(), std::vector<std::string>{}) << output();
}

// The suffix must differ for each row, which the signal's name ensures.
INSTANTIATE_TEST_SUITE_P(Signals, EndBySignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) { return signalName(param.param); });

class TwoSignals : public ProgramRun, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(TwoSignals, InQuickSuccessionGiveOneOutLine) {
    QProcess& program = start();
    waitUntilRunning(program, "");

    sendSignal(program, GetParam().first);
    // Sent without waiting, so it can arrive while the first is being dealt with. Two equal
    // signals may even merge into one while pending; either way a single OUT line is due.
    sendSignal(program, GetParam().second);
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
}

INSTANTIATE_TEST_SUITE_P(Pairs, TwoSignals,
                         ::testing::Values(std::pair{SIGTERM, SIGTERM}, std::pair{SIGTERM, SIGHUP},
                                           std::pair{SIGINT, SIGTERM}),
                         [](const ::testing::TestParamInfo<std::pair<int, int>>& param) {
                             // Both halves are needed for a unique name, since SIGTERM comes first
                             // in two of the pairs.
                             return signalName(param.param.first) + "Then" + signalName(param.param.second);
                         });

// The font files a process has mapped.
std::set<std::string> mappedFontFiles(qint64 pid) {
    std::set<std::string> files;
    for (const std::string& file : mappedFiles(pid)) {
        if (std::regex_search(file, std::regex(R"(\.(ttf|otf|ttc|pfb)$)"))) {
            files.insert(file);
        }
    }
    return files;
}

TEST_F(ProgramRun, DrawsInTheFileOfIPAGothicWhateverTheLocale) {
    // The fixed-pitch Gothic the windows are laid out for, never its proportional sister
    // IPAPGothic, which ja_JP got while the font was looked up by its English name alone.
    const std::set<std::string> gothic = clockwren::testing::FontFiles(QStringLiteral("IPAGothic"));
    // Stops here when the set is empty, because the message in the loop below dereferences its
    // first element.
    ASSERT_FALSE(gothic.empty()) << "IPAGothic is not installed";
    QProcess& program = start();
    waitUntilRunning(program, "");
    std::set<std::string> mapped;
    // Fonts may be mapped later than the first stamp, hence the polling. A timeout does not abort
    // the test, so the program is still ended properly.
    EXPECT_TRUE(waitUntil([&] {
        mapped = mappedFontFiles(program.processId());
        return !mapped.empty();
    })) << "no font file mapped";
    for (const std::string& file : mapped) {
        EXPECT_TRUE(gothic.contains(file)) << file << " is drawn from, not IPAGothic's " << *gothic.begin();
    }
    sendSignal(program, SIGTERM);
    expectCleanExit(program);
}

struct Method {
    const char* name;
    const char* operation;  // OptOperation as stored; none stored when empty
};

class MethodWithoutServer : public ProgramRun, public ::testing::WithParamInterface<Method> {};

// Only the method サーバー loads the server module: a run that records locally, or not at all,
// never maps libpq and the libraries it brings (Kerberos, LDAP, SASL, TLS).
TEST_P(MethodWithoutServer, MapsNeitherTheServerModuleNorLibpq) {
    if (*GetParam().operation != '\0') {
        ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
        QSettings(settingsPath(), QSettings::IniFormat)
            .setValue("Settings/OptOperation", GetParam().operation);
    }
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return waitsInEventLoop(program.processId()); })) << output();
    const std::set<std::string> mapped = mappedFiles(program.processId());
    EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(), [](const std::string& f) {
        return f.find("libQt6Widgets.so") != std::string::npos;
    })) << "the libraries were not read";
    for (const std::string& file : mapped) {
        for (const char* library : {"clockwren-server", "libpq.so", "libldap", "libkrb5.so", "libsasl2"}) {
            EXPECT_EQ(file.find(library), std::string::npos) << file;
        }
    }
    sendSignal(program, SIGTERM);
    expectCleanExit(program);
}

INSTANTIATE_TEST_SUITE_P(Methods, MethodWithoutServer,
                         ::testing::Values(Method{"NoneStored", ""}, Method{"Local", "0"},
                                           Method{"DoNotRecord", "2"}),
                         clockwren::testing::kCaseName);

TEST_F(ProgramRun, AHangupIgnoredAtStartStaysIgnored) {
    // Started under nohup: the closed terminal is not the end of the run.
    StartOptions options;
    // An ignored signal stays ignored across exec, whereas a handler is reset to the default; this
    // is what nohup relies on.
    options.inChild = [] { ::signal(SIGHUP, SIG_IGN); };
    QProcess& program = start(options);
    waitUntilRunning(program, "");
    // Two record lines alone would not show that the hangup was ignored, as TwoSignals gets the
    // same count when both signals are taken. The dispositions read here tell the cases apart.
    EXPECT_TRUE(ignoresSignal(program.processId(), SIGHUP));
    EXPECT_FALSE(ignoresSignal(program.processId(), SIGTERM));

    sendSignal(program, SIGHUP);
    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    EXPECT_EQ(linesAfter(record(), "").size(), 2U) << record();
}

TEST_F(ProgramRun, StoredSettingsSurviveARunAndDoNotRecordStampsNothing) {
    // The order matters: the second half of the test changes OptOperation by its index, 5.
    const std::vector<std::pair<QString, QString>> stored{
        {"Status", "False"},
        {"OptFormatDate", "2"},
        {"OptFormatDay", "1"},
        {"OptFormatTime", "1"},
        {"OptDelimiter", "3"},
        {"OptOperation", "0"},
        {"OptRecordFile", "other.txt"},
        {"OptServerHost", "timeclock.local"},
        {"OptServerPort", "8080"},
    };
    ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
    {
        // The inner block ends the object's life before the program starts, and its destructor
        // writes the values to disk.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.beginGroup("Settings");
        for (const auto& [key, value] : stored) {
            settings.setValue(key, value);
        }
    }
    QProcess& program = start();
    ASSERT_TRUE(waitUntil([&] { return !readAll(path("home/other.txt")).empty(); })) << output();
    // The stamp does not prove that the handlers are in place; a SIGTERM before that would kill
    // the process without an OUT line.
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(program.processId()); }));
    sendSignal(program, SIGTERM);
    expectCleanExit(program);

    // The stamps go to the file named, in the home folder.
    const std::string recorded = readAll(path("home/other.txt"));
    EXPECT_EQ(linesAfter(recorded, "").size(), 2U) << recorded;
    EXPECT_FALSE(QFile::exists(recordPath()));
    EXPECT_FALSE(QFile::exists(path("work/other.txt")));
    expectSettings(stored);

    // 記録しない: a run writes no stamp, and its settings survive as well.
    auto doNotRecord = stored;
    doNotRecord[5].second = "2";
    // The temporary is destroyed at the end of the statement, which saves the change before the
    // next start. The slash in the key names the same group as beginGroup above.
    QSettings(settingsPath(), QSettings::IniFormat).setValue("Settings/OptOperation", "2");
    QProcess& second = start();
    // This run writes no stamp to wait for, so the installed handlers are the sign that it is
    // ready.
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(second.processId()); }));
    sendSignal(second, SIGTERM);
    expectCleanExit(second);
    // Compared with the bytes kept from the first run, so any added stamp would show.
    EXPECT_EQ(readAll(path("home/other.txt")), recorded);
    expectSettings(doNotRecord);
}

TEST_F(ProgramRun, TwoCopiesInOneFolderEachStampTheirOwnLines) {
    QProcess& first = start();
    waitUntilRunning(first, "", 1);
    QProcess& second = start();
    // Both copies must be running before the first signal. That fixes the order as IN, IN, OUT,
    // OUT, which the loop checks by position.
    waitUntilRunning(second, "", 2);

    sendSignal(first, SIGTERM);
    expectCleanExit(first);
    sendSignal(second, SIGTERM);
    expectCleanExit(second);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 4U) << record();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], i < 2 ? kInLine : kOutLine)) << lines[i];
    }
}

}  // namespace
