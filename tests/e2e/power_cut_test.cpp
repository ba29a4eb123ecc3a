// SPDX-License-Identifier: MIT
// The program as real processes on a file system that can lose its power: each scenario is run
// once to count the operations it makes (writes, fsyncs, renames, unlinks, truncates, folder syncs),
// then once per operation with the power cut right after it, and once more with the power cut when
// all is done, in each way a disk may land what was not synced. After each cut the program starts
// on what the disk held, and the record, the settings and the marks must still be sound.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logind_stand_in.h"
#include "options_by_keyboard.h"
#include "power_cut_fs.h"
#include "program_run.h"
#include "record/durable_file.h"
#include "record/record_file.h"
#include "x_server.h"

namespace {

using clockwren::test::catchesTerminationSignals;
using clockwren::test::kDeadlineMs;
using clockwren::test::kFirstRunSettings;
using clockwren::test::LogindStandIn;
using clockwren::test::PowerCutFs;
using clockwren::test::PrivateBus;
using clockwren::test::readAll;
using clockwren::test::XServer;
using Landing = PowerCutFs::Landing;

const std::regex kStampLine(R"((\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}) (IN|OUT))");
const std::string kRecord = "/home/IN-OUT.txt";
const std::string kSettingsFolder = "/config/Clockwren";
const std::string kSettings = kSettingsFolder + "/Clockwren.ini";
const std::string kMarkFolder = "/state/Clockwren";
// The settings a run found: not what it saves, so a file can be told to be the old one.
const std::string kOldSettings = "[Settings]\nMainLeft=1500\nMainTop=1500\nStatus=True\n";
const std::string kHistory = "2026/12/21 08:58:12 IN\r\n2026/12/21 18:04:33 OUT\r\n";
// The date format the Apply scenario takes (the one after the old file's default), as its file holds it.
constexpr const char* kAppliedLine = "\nOptFormatDate=1\n";

struct Stamp {
    std::string time;
    std::string kind;
};

// One scenario, run on a fresh disk each time: what it sets up before the counting starts, then
// the counted part. Both end early once the power is cut.
class Case;
struct Scenario {
    const char* name;
    bool history = false;    // a record file and a mark folder before the first start
    bool sleeps = false;     // runs on a private system bus with a login manager stand-in
    bool twoCopies = false;  // two runs stamp the record file side by side
    std::function<void(Case&)> setUp;
    std::function<void(Case&)> act;
    bool onDisplay = false;  // the program on a private X server with openbox, driven by keyboard
    // A line a new settings file must hold: what the scenario applied.
    const char* applied = nullptr;
};

// A temporary disk, its power-cut file system mounted on it, and the programs started there.
class Case {
public:
    explicit Case(const Scenario& scenario) : m_scenario(scenario) {}
    ~Case() { finish(); }

    bool prepare(std::string& why) {
        if (!m_root.isValid()) {
            why = "no temporary folder";
            return false;
        }
        for (const char* sub :
             {"work", "disk/config", "disk/home", "disk/state", "runtime", "cache", "tmp"}) {
            QDir(m_root.path()).mkpath(QString::fromLatin1(sub));
        }
        ::chmod(local("runtime").c_str(), 0700);
        QDir(m_root.path()).mkpath(QStringLiteral("disk/config/Clockwren"));
        clockwren::test::writeAll(QString::fromStdString(disk(kSettings)), kOldSettings);
        if (m_scenario.history) {
            // A user of some days: the record file and the mark folder are there, on disk.
            QDir(m_root.path()).mkpath(QStringLiteral("disk/state/Clockwren"));
            clockwren::test::writeAll(QString::fromStdString(disk(kRecord)), kHistory);
        }
        m_fs = std::make_unique<PowerCutFs>(local("disk"), local("mnt"));
        if (!m_fs->mount(why)) {
            return false;
        }
        if (m_scenario.onDisplay) {
            m_x = std::make_unique<XServer>();
            if (!m_x->ok()) {
                why = "no X server: " + m_x->error();
                return false;
            }
        }
        if (m_scenario.sleeps) {
            if (!m_bus.start()) {
                why = "no private bus: " + m_bus.error().toStdString();
                return false;
            }
            m_logind = std::make_unique<LogindStandIn>();
            if (!m_logind->attach(m_bus.address())) {
                why = "the login manager stand-in cannot take its name";
                return false;
            }
        }
        return true;
    }

    std::string local(const std::string& relative) const {
        return m_root.filePath(QString::fromStdString(relative)).toStdString();
    }
    // A path as the folder beneath the file system holds it: what is live, or after a cut what landed.
    std::string disk(const std::string& path) const { return local("disk") + path; }
    std::string mounted(const std::string& path) const { return local("mnt") + path; }
    std::string record() const { return readAll(QString::fromStdString(disk(kRecord))); }
    std::string settingsOnDisk() const { return readAll(QString::fromStdString(disk(kSettings))); }
    PowerCutFs& fs() { return *m_fs; }
    const Scenario& scenario() const { return m_scenario; }
    LogindStandIn& logind() { return *m_logind; }
    const std::string& display() const { return m_x->display(); }
    bool cut() const { return m_fs->cutReached(); }

    QProcess& start(const QString& program = QStringLiteral(CLOCKWREN_BINARY), const QStringList& args = {}) {
        auto env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_SESSION_TYPE"}) {
            env.remove(QString::fromLatin1(name));
        }
        if (m_x) {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", QString::fromStdString(m_x->display()));
        } else {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        }
        env.insert("HOME", QString::fromStdString(mounted("/home")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(mounted("/config")));
        env.insert("XDG_STATE_HOME", QString::fromStdString(mounted("/state")));
        // Caches and the runtime folder are not what the power cut is about: kept off the disk.
        env.insert("XDG_CACHE_HOME", QString::fromStdString(local("cache")));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(local("runtime")));
        // The single instance's lock and socket too (a copy cut off leaves them behind).
        env.insert("TMPDIR", QString::fromStdString(local("tmp")));
        // No session bus: without an address D-Bus would launch one for the test's display, from a
        // child forked beside the program's threads, which could outlive the run on the mount.
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("DBUS_SYSTEM_BUS_ADDRESS",
                   m_scenario.sleeps ? m_bus.address()
                                     : QString::fromStdString("unix:path=" + local("runtime/no-bus")));
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        // Started outside the mount: the child enters its working folder before it runs the program,
        // and a mount that holds every call after the cut would hold that one too, with the test
        // waiting in the start for a child that never gets to the program.
        process->setWorkingDirectory(QString::fromStdString(local("work")));
        process->setStandardOutputFile(QString::fromStdString(local("output.txt")), QIODevice::Append);
        process->setStandardErrorFile(QString::fromStdString(local("output.txt")), QIODevice::Append);
        process->start(program, args);
        EXPECT_TRUE(process->waitForStarted(kDeadlineMs));
        m_programs.push_back(std::move(process));
        return *m_programs.back();
    }

    // Polls, with the test's own events handled (the login manager stand-in answers on them),
    // until done() holds or the power is cut. False only at the deadline.
    bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(kDeadlineMs);
        while (!cut() && !done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
        return true;
    }

    // Whether operation what on path was made after the first `since` operations.
    bool madeSince(std::size_t since, const std::string& what, const std::string& path) const {
        const auto log = m_fs->log();
        return std::any_of(
            log.begin() + static_cast<std::ptrdiff_t>(std::min(since, log.size())), log.end(),
            [&](const PowerCutFs::Operation& op) { return op.what == what && op.path == path; });
    }

    std::size_t stampsOnDisk(const std::string& kind) const {
        std::size_t n = 0;
        for (const Stamp& s : stamps(record())) {
            n += s.kind == kind ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> marks() const {
        std::vector<std::string> names;
        for (const QString& name : QDir(QString::fromStdString(disk(kMarkFolder))).entryList(QDir::Files)) {
            names.push_back(name.toStdString());
        }
        return names;
    }

    // The marks in place, not their temporary files.
    std::size_t markCount() const {
        const std::vector<std::string> all = marks();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.ends_with(".mark"); }));
    }

    // Started and past its start: its IN on disk, its mark there and its signals caught.
    void waitUntilRunning(const QProcess& program, std::size_t ins) {
        ASSERT_TRUE(waitFor([&] {
            return stampsOnDisk("IN") >= ins && catchesTerminationSignals(program.processId()) &&
                   markCount() > 0;
        })) << "the program does not come up; output: "
            << output();
    }

    void terminate(QProcess& program) {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(waitFor([&] {
            return program.state() == QProcess::NotRunning || program.waitForFinished(5);
        })) << "still running; output: "
            << output();
        if (!cut()) {
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output();
            EXPECT_EQ(program.exitCode(), 0) << output();
        }
    }

    void kill(QProcess& program) {
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(kDeadlineMs));
    }

    // The power goes: every program dies where it stands, the calls it waits on fail, and the
    // disk keeps what had landed.
    void powerOff() {
        for (auto& program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
            }
        }
        m_fs->release();
        for (auto& program : m_programs) {
            program->waitForFinished(kDeadlineMs);
        }
        m_programs.clear();
        m_fs->unmount();
    }

    void remount() {
        std::string why;
        m_fs = std::make_unique<PowerCutFs>(local("disk"), local("mnt"));
        ASSERT_TRUE(m_fs->mount(why)) << why;
    }

    // Waits until no operation has come for a while: the count must not miss a late one.
    // Waits until at least `least` operations were made (two copies side by side may make one
    // fewer: not for long) and then none came for quietMs.
    void settle(std::size_t least = 0, int quietMs = 500) {
        QDeadlineTimer enough(2000);
        while (m_fs->operations() < least && !enough.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(5);
        }
        std::size_t seen = m_fs->operations();
        for (int quiet = 0; quiet < quietMs / 20;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(20);
            const std::size_t now = m_fs->operations();
            quiet = now == seen ? quiet + 1 : 0;
            seen = now;
        }
    }

    void finish() {
        for (auto& program : m_programs) {
            if (program->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
            }
        }
        if (m_fs) {
            m_fs->release();
        }
        for (auto& program : m_programs) {
            program->waitForFinished(kDeadlineMs);
        }
        m_programs.clear();
        m_fs.reset();
    }

    std::string output() const { return readAll(QString::fromStdString(local("output.txt"))); }

    static std::vector<Stamp> stamps(const std::string& text) {
        std::vector<Stamp> lines;
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find("\r\n", at);
            std::smatch m;
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (std::regex_match(line, m, kStampLine)) {
                lines.push_back({m[1], m[2]});
            } else {
                lines.push_back({line, "?"});
            }
            at = end == std::string::npos ? text.size() : end + 2;
        }
        return lines;
    }

    std::vector<std::unique_ptr<QProcess>> m_programs;

private:
    const Scenario& m_scenario;
    QTemporaryDir m_root;
    std::unique_ptr<PowerCutFs> m_fs;
    std::unique_ptr<XServer> m_x;
    PrivateBus m_bus;
    std::unique_ptr<LogindStandIn> m_logind;
};

std::string kindsOf(const std::string& record) {
    std::string kinds;
    for (const Stamp& s : Case::stamps(record)) {
        kinds += (kinds.empty() ? "" : " ") + (s.kind == "?" ? "[" + s.time + "]" : s.kind);
    }
    return kinds;
}

std::string describe(const std::vector<PowerCutFs::Operation>& log) {
    std::ostringstream text;
    for (const auto& op : log) {
        std::string detail = op.detail;
        for (std::size_t at = 0; (at = detail.find_first_of("\r\n", at)) != std::string::npos;) {
            detail.replace(at, 1, detail[at] == '\r' ? "\\r" : "\\n");
        }
        if (detail.size() > 60) {
            detail = detail.substr(0, 60) + "...";
        }
        text << "  " << op.number << " " << op.what << " " << op.path << (detail.empty() ? "" : " " + detail)
             << "\n";
    }
    return text.str();
}

using Findings = std::vector<std::string>;

bool tearsData(Landing landing) {
    return landing == Landing::TornTail || landing == Landing::ZeroTail;
}

// The last line of a record cut off by the disk: what follows the last CR LF.
std::string tornLine(const std::string& record) {
    const std::size_t end = record.rfind("\r\n");
    return end == std::string::npos ? record : record.substr(end + 2);
}

// The rules for what the disk holds after the cut, before the program starts on it again.
void checkLanded(Case& c, Landing landing, const std::string& acknowledged,
                 const std::vector<std::string>& reported, Findings& found) {
    const std::string record = c.record();
    // Whole lines only, each a stamp with its CR LF; where the disk tore what was not synced, the
    // torn last line is the disk's, beyond what the program was told is there.
    const bool torn = tearsData(landing) && record.size() > acknowledged.size();
    const std::string lines = torn ? record.substr(0, record.size() - tornLine(record).size()) : record;
    if (!lines.empty() && !lines.ends_with("\r\n")) {
        found.push_back("a line without its end");
    }
    for (const Stamp& s : Case::stamps(lines)) {
        if (s.kind == "?") {
            found.push_back("not a stamp line: [" + s.time + "]");
        }
    }
    // Every stamp the program was told is on disk is there, and what was before it.
    if (!record.starts_with(acknowledged)) {
        found.push_back("lost: synced " + kindsOf(acknowledged) +
                        ", on disk after the cut: " + kindsOf(record));
    }
    // Every stamp whose write had returned, the program going on after it, is there.
    std::map<std::string, int> wanted;
    for (const std::string& line : reported) {
        if (const std::size_t text = line.find_first_not_of("\r\n"); text != std::string::npos) {
            ++wanted[line.substr(text)];
        }
    }
    for (const auto& [line, times] : wanted) {
        int there = 0;
        for (std::size_t at = record.find(line); at != std::string::npos; at = record.find(line, at + 1)) {
            ++there;
        }
        if (there < times) {
            found.push_back("lost: the program went on after writing " + kindsOf(line) + " (" +
                            line.substr(0, 19) + "), on disk after the cut: " + kindsOf(record));
        }
    }
    // The settings are the old file or a whole new one: there was one before, and a save only
    // ever renames a whole file over it.
    const QString settingsFile = QString::fromStdString(c.disk(kSettings));
    const std::string settings = readAll(settingsFile);
    if (!QFile::exists(settingsFile)) {
        found.push_back("settings file gone");
    } else if (settings != kOldSettings) {
        bool whole = settings.find("[Settings]") != std::string::npos;
        for (const auto& [key, value] : kFirstRunSettings) {
            whole = whole && settings.find("\n" + key.toStdString() + "=") != std::string::npos;
        }
        if (const char* applied = c.scenario().applied; applied != nullptr) {
            whole = whole && settings.find(applied) != std::string::npos;
        }
        if (!whole) {
            found.push_back("settings damaged: [" + settings + "]");
        }
    }
}

// The rules for the record after the next start and its close, and what that leaves behind.
// landed: the record and the settings as the disk held them after the cut.
void checkRecovered(Case& c, bool twoCopies, const std::string& landed, const std::string& landedSettings,
                    Findings& found) {
    std::string record = c.record();
    // Nothing that landed is rewritten; a torn last line stays as it is, and the next run's
    // lines start on a line of their own after it.
    if (!record.starts_with(landed)) {
        found.push_back("what landed was changed: [" + landed + "] became [" + record + "]");
    } else if (const std::string torn = tornLine(landed); !torn.empty()) {
        if (record.size() > landed.size() && record.compare(landed.size(), 2, "\r\n") != 0) {
            found.push_back("the next run wrote on after the torn line [" + torn + "]: [" +
                            record.substr(landed.size() - torn.size()) + "]");
        }
        record = landed.substr(0, landed.size() - torn.size()) +
                 (record.size() > landed.size() ? record.substr(landed.size() + 2) : "");
    }
    const std::vector<Stamp> stamps = Case::stamps(record);
    bool sound = true;
    if (twoCopies) {
        // Lines of two runs interleave: never more departures than arrivals so far, and in the end
        // one departure for each arrival.
        long open = 0;
        for (const Stamp& s : stamps) {
            open += s.kind == "IN" ? 1 : -1;
            sound = sound && open >= 0;
        }
        sound = sound && open == 0;
    } else {
        // Each arrival has one departure, no earlier than itself, before the next arrival.
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            const bool arrival = i % 2 == 0;
            sound = sound && stamps[i].kind == (arrival ? "IN" : "OUT") &&
                    (arrival || stamps[i].time >= stamps[i - 1].time);
        }
        sound = sound && stamps.size() % 2 == 0;
    }
    if (!sound) {
        found.push_back("after the next run the record is " + kindsOf(record));
    }
    // The next run took the options the disk held, old or applied, and saved them again.
    const std::string settings = c.settingsOnDisk();
    if (const char* applied = c.scenario().applied; applied != nullptr) {
        const bool wasApplied = landedSettings.find(applied) != std::string::npos;
        if ((settings.find(applied) != std::string::npos) != wasApplied) {
            found.push_back(std::string(wasApplied ? "the applied options lost" : "options not applied") +
                            " by the next run: [" + settings + "]");
        }
    }
    // Nothing left behind for ever: no temporary or claimed mark, no temporary settings file.
    for (const std::string& mark : c.marks()) {
        found.push_back("left in the mark folder: " + mark);
    }
    for (const QString& name :
         QDir(QString::fromStdString(c.disk(kSettingsFolder))).entryList(QDir::Files | QDir::Hidden)) {
        if (name != QStringLiteral("Clockwren.ini")) {
            found.push_back("left in the settings folder: " + name.toStdString());
        }
    }
}

struct Row {
    const Scenario* scenario;
    Landing landing;
};

class PowerCut : public ::testing::TestWithParam<Row> {};

TEST_P(PowerCut, EveryOperationCutLeavesASoundRecord) {
    const Scenario& scenario = *GetParam().scenario;
    const Landing landing = GetParam().landing;

    // The count: the scenario once without a cut. Two copies side by side make one operation
    // more or less as they meet: the fewest of three counts, so that each cut is reached.
    std::size_t setUpOperations = 0;
    std::size_t operations = 0;
    std::string counted;
    for (int count = 0; count < (scenario.twoCopies ? 3 : 1); ++count) {
        Case c(scenario);
        std::string why;
        if (!c.prepare(why)) {
            GTEST_SKIP() << "the scenario cannot run here: " << why;
        }
        ASSERT_NO_FATAL_FAILURE(scenario.setUp(c));
        c.settle();
        setUpOperations = c.fs().operations();
        c.fs().arm(0, landing);
        ASSERT_NO_FATAL_FAILURE(scenario.act(c));
        c.settle();
        if (count == 0 || c.fs().operations() < operations) {
            operations = c.fs().operations();
            counted = describe(c.fs().log());
        }
    }
    ASSERT_GT(operations, 0U);
    std::printf("%s: %zu operations\n%s", scenario.name, operations, counted.c_str());

    std::string failures;
    // One cut after each operation, and one more once the scenario is over and the programs idle.
    for (std::size_t cutAfter = 1; cutAfter <= operations + 1; ++cutAfter) {
        const bool idle = cutAfter > operations;
        SCOPED_TRACE(std::string(scenario.name) + ", " + LandingName(landing) +
                     ", power cut after operation " + std::to_string(cutAfter));
        // Two copies side by side may make an operation fewer than in the count: the cut is tried
        // again, and one that no try reaches fails the row.
        const int tries = scenario.twoCopies ? 8 : 1;
        bool reached = false;
        for (int attempt = 0; attempt < tries && !reached; ++attempt) {
            Case c(scenario);
            std::string why;
            ASSERT_TRUE(c.prepare(why)) << why;
            ASSERT_NO_FATAL_FAILURE(scenario.setUp(c));
            // The count above tells how many operations to wait for: only a short quiet after them.
            c.settle(setUpOperations, 100);
            c.fs().arm(idle ? 0 : cutAfter, landing);
            ASSERT_NO_FATAL_FAILURE(scenario.act(c));
            if (idle) {
                c.settle(operations, 100);
                c.fs().cutNow();
            } else if (!c.fs().waitForCut(scenario.twoCopies ? 2000 : kDeadlineMs)) {
                continue;
            }
            reached = true;
            const std::string acknowledged = c.fs().acknowledged(kRecord).value_or("");
            const std::vector<std::string> reported = c.fs().reportedWrites(kRecord);
            const auto log = c.fs().log();
            c.powerOff();
            Findings found;
            checkLanded(c, landing, acknowledged, reported, found);
            const std::string landed = c.record();
            const std::string landedSettings = c.settingsOnDisk();

            // The next start on what the disk held, and its close.
            ASSERT_NO_FATAL_FAILURE(c.remount());
            const std::size_t ins = c.stampsOnDisk("IN");
            QProcess& next = c.start();
            ASSERT_NO_FATAL_FAILURE(c.waitUntilRunning(next, ins + 1));
            ASSERT_NO_FATAL_FAILURE(c.terminate(next));
            c.finish();
            checkRecovered(c, scenario.twoCopies, landed, landedSettings, found);
            if (!found.empty()) {
                const auto& last = log.back();
                failures += idle ? std::string("cut once all is done:\n")
                                 : "cut after " + std::to_string(cutAfter) + " (" + last.what + " " +
                                       last.path + "):\n";
                for (const std::string& f : found) {
                    failures += "    " + f + "\n";
                }
            }
        }
        if (!reached) {
            failures += "cut after " + std::to_string(cutAfter) + ": never reached in " +
                        std::to_string(tries) + (tries == 1 ? " try" : " tries") +
                        ", the run made fewer operations than counted\n";
        }
    }
    EXPECT_EQ(failures, "") << "operations counted:\n" << counted;
}

const Scenario kStart{
    "Start",
    false,
    false,
    false,
    [](Case&) {},
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
    },
};

const Scenario kClose{
    "Close",
    true,
    false,
    false,
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
    },
    [](Case& c) { c.terminate(*c.m_programs.back()); },
};

const Scenario kRecovery{
    "RecoveryAfterKill",
    true,
    false,
    false,
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
        c.kill(p);
    },
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
    },
};

const Scenario kSleep{
    "SleepAndWake",
    true,
    true,
    false,
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
        ASSERT_TRUE(c.waitFor([&] { return c.logind().held() == 1; })) << "no lock; output: " << c.output();
    },
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        c.logind().prepareForSleep(true);
        ASSERT_TRUE(c.waitFor([&] { return c.logind().held() == 0; })) << "the lock is never let go";
        if (c.cut()) {
            return;
        }
        c.logind().prepareForSleep(false);
        ASSERT_TRUE(c.waitFor([&] { return c.logind().held() == 1 && c.stampsOnDisk("IN") == ins + 1; }))
            << "no arrival and lock after the wake";
    },
};

const Scenario kTwoCopies{
    "TwoCopiesAtOnce",
    false,
    false,
    true,
    [](Case&) {},
    [](Case& c) {
        QProcess& a = c.start();
        QProcess& b = c.start();
        ASSERT_TRUE(c.waitFor([&] {
            return c.stampsOnDisk("IN") == 2 && c.markCount() == 2 &&
                   catchesTerminationSignals(a.processId()) && catchesTerminationSignals(b.processId());
        })) << "the two copies do not come up; output: "
            << c.output();
    },
};

// The second copy starts right after the first has synced its IN: what the second's start does in
// the mark folder comes between that sync and whatever the first does next.
const Scenario kTwoCopiesInTurn{
    "TwoCopiesOneAfterTheOther",
    false,
    false,
    true,
    [](Case&) {},
    [](Case& c) {
        c.fs().holdAfter("fsync", kRecord);
        QProcess& a = c.start();
        ASSERT_TRUE(c.waitFor([&] { return c.fs().holdReached(); }))
            << "no IN synced; output: " << c.output();
        const std::size_t before = c.fs().operations();
        QProcess& b = c.start();
        ASSERT_TRUE(c.waitFor([&] { return c.madeSince(before, "fsyncdir", kMarkFolder); }))
            << "the second copy's start does not look at the marks; output: " << c.output();
        c.fs().letGo();
        ASSERT_TRUE(c.waitFor([&] {
            return c.stampsOnDisk("IN") == 2 && c.markCount() == 2 &&
                   catchesTerminationSignals(a.processId()) && catchesTerminationSignals(b.processId());
        })) << "the two copies do not come up; output: "
            << c.output();
    },
};

// A copy killed right after its IN line went into the record file it made, before any sync of the
// line; the next start records that run's departure and its own arrival in the same file.
const Scenario kKilledInItsIn{
    "KilledWhileStamping",
    false,
    false,
    false,
    [](Case& c) {
        c.fs().holdAfter("write", kRecord);
        QProcess& first = c.start();
        ASSERT_TRUE(c.waitFor([&] { return c.fs().holdReached(); }))
            << "no IN written; output: " << c.output();
        ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
        c.fs().letGo(true);
        ASSERT_TRUE(first.waitForFinished(kDeadlineMs));
    },
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
    },
};

// The mark written again and again while the run goes on (three times, quickly, by the program's
// own record work in a run without its window), then the power cut.
constexpr int kRefreshes = 3;
constexpr std::size_t kOperationsPerRefresh =
    5;  // the temporary file made, written, synced, renamed, the folder synced
const Scenario kRefresh{
    "MarkRefresh",
    true,
    false,
    false,
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        c.start(QStringLiteral(MARK_REFRESH_RUN), {QString::number(kRefreshes), QStringLiteral("20")});
        ASSERT_TRUE(c.waitFor([&] { return c.stampsOnDisk("IN") == ins + 1 && c.markCount() == 1; }))
            << "the run does not come up; output: " << c.output();
    },
    [](Case& c) {
        QProcess& run = *c.m_programs.back();
        run.write("g");
        run.waitForBytesWritten(kDeadlineMs);
        ASSERT_TRUE(c.waitFor([&] { return c.fs().operations() >= kRefreshes * kOperationsPerRefresh; }))
            << "the mark is not refreshed; output: " << c.output();
    },
};

// Apply in the Options dialog of a running program: the settings file replaced while the run
// goes on, its record and mark beside it.
const Scenario kApply{
    "ApplyOptions",
    true,
    false,
    false,
    [](Case& c) {
        const std::size_t ins = c.stampsOnDisk("IN");
        QProcess& p = c.start();
        c.waitUntilRunning(p, ins + 1);
        const auto waitFor = [&c](const std::function<bool()>& done) { return c.waitFor(done); };
        const std::string main = clockwren::test::MainWindowOn(c.display(), waitFor);
        ASSERT_FALSE(main.empty()) << "no main window; output: " << c.output();
        ASSERT_TRUE(clockwren::test::ChooseTheNextDateFormat(c.display(), main, waitFor))
            << "the Options dialog does not come; output: " << c.output();
    },
    [](Case& c) {
        clockwren::test::PressApply(c.display());
        ASSERT_TRUE(c.waitFor([&] { return c.settingsOnDisk().find(kAppliedLine) != std::string::npos; }))
            << "Apply writes nothing; output: " << c.output();
    },
    true,
    kAppliedLine,
};

const Scenario* const kScenarios[] = {&kStart,     &kClose,           &kSleep,         &kRecovery, &kRefresh,
                                      &kTwoCopies, &kTwoCopiesInTurn, &kKilledInItsIn, &kApply};

std::vector<Row> rows() {
    std::vector<Row> all;
    for (const Scenario* s : kScenarios) {
        for (Landing l :
             {Landing::SyncedOnly, Landing::NamesBeforeData, Landing::TornTail, Landing::ZeroTail}) {
            all.push_back({s, l});
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PowerCut, ::testing::ValuesIn(rows()), [](const auto& p) {
    return std::string(p.param.scenario->name) + "_" + LandingName(p.param.landing);
});

struct FolderSyncAnswer {
    const char* name;
    int error;
    bool passedOver;
};

void PrintTo(const FolderSyncAnswer& a, std::ostream* os) {
    *os << a.name;
}

class FolderSyncOnTheDisk : public ::testing::TestWithParam<FolderSyncAnswer> {};

const std::string kStamp = "2027/01/04 09:00:00 IN";

// The system's own calls on a file system whose folder syncs fail: the durable write and the
// stamp pass over only one that cannot sync folders at all, and fail with any other answer (a stamp
// into a new file then not written at all).
TEST_P(FolderSyncOnTheDisk, OnlyNoFolderSyncAtAllIsPassedOver) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const std::filesystem::path disk = root.filePath("disk").toStdString();
    const std::filesystem::path mount = root.filePath("mnt").toStdString();
    std::filesystem::create_directories(disk);
    PowerCutFs fs(disk, mount);
    std::string why;
    if (!fs.mount(why)) {
        GTEST_SKIP() << "no power-cut file system here: " << why;
    }
    fs.failFolderSyncs(GetParam().error);
    const clockwren::Outcome replaced = clockwren::ReplaceFileDurably(mount / "run.mark", "mark\n");
    const clockwren::Outcome made = clockwren::CreateFoldersDurably(mount / "a" / "b");
    const clockwren::AppendOutcome stamped = clockwren::AppendLine(mount / "IN-OUT.txt", kStamp);
    fs.failFolderSyncs(0);
    EXPECT_EQ(replaced.ok(), GetParam().passedOver) << replaced.reason();
    EXPECT_EQ(made.ok(), GetParam().passedOver) << made.reason();
    EXPECT_EQ(stamped.ok(), GetParam().passedOver) << stamped.reason();
    EXPECT_EQ(readAll(QString::fromStdString((mount / "run.mark").string())), "mark\n");
    EXPECT_EQ(readAll(QString::fromStdString((mount / "IN-OUT.txt").string())),
              GetParam().passedOver ? kStamp + "\r\n" : "");
    fs.unmount();
}

INSTANTIATE_TEST_SUITE_P(Answers, FolderSyncOnTheDisk,
                         ::testing::Values(FolderSyncAnswer{"NotSupported", EINVAL, true},
                                           FolderSyncAnswer{"OperationNotSupported", EOPNOTSUPP, true},
                                           FolderSyncAnswer{"InputOutputError", EIO, false},
                                           FolderSyncAnswer{"NoSpace", ENOSPC, false}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
