// SPDX-License-Identifier: MIT
#pragma once

// The program as a real process, for the end-to-end tests: a temporary working folder, settings
// folder, state folder and home for each test, and helpers to read what the run leaves behind.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace clockwren::test {

inline constexpr int kDeadlineMs = 20000;

inline const std::regex kInLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} IN\r\n)");
inline const std::regex kOutLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} OUT\r\n)");

// The eleven keys a first run saves.
extern const std::vector<std::pair<QString, QString>> kFirstRunSettings;

// Polls instead of sleeping a fixed time: the deadline is only there so a hang fails the test.
bool waitUntil(const std::function<bool()>& done, int deadlineMs = kDeadlineMs);

// Debian's trayer, a real XEmbed system tray, started as trayer along the top edge of display;
// its panel window's id once it is there, empty if it never came.
std::string StartTrayer(QProcess& trayer, const std::string& display);

std::string readAll(const QString& path);
void writeAll(const QString& path, const std::string& bytes);

// The record file's lines after the bytes that were there before the run, each with its CR LF.
std::vector<std::string> linesAfter(const std::string& content, const std::string& before);

// True once the process catches SIGTERM and SIGINT, and SIGHUP unless that one is ignored, so a
// signal sent now is handled by the program rather than ending it.
bool catchesTerminationSignals(qint64 pid);

// True when the process ignores signal s (its disposition is SIG_IGN).
bool ignoresSignal(qint64 pid, int s);

std::string signalName(int s);

// The files a process has mapped (its libraries, fonts...), as /proc shows them.
std::set<std::string> mappedFiles(qint64 pid);

// True once the process's main thread waits in the event loop, its start done: every library the
// start loads is mapped by then.
bool waitsInEventLoop(qint64 pid);

// How a run is started: on the offscreen platform unless a display is given.
struct StartOptions {
    QString display;         // X display (":N"): the program runs on the xcb platform there
    QString sessionManager;  // SESSION_MANAGER for the run
    // Runs in the child before the program starts (async-signal-safe calls only).
    std::function<void()> inChild;
    // The folder the program is started in; the test's "work" folder when empty.
    QString workingFolder = {};
    // Variables the run goes without (XDG_RUNTIME_DIR, as after su -).
    QStringList unset = {};
    // The program's file; the built program when empty.
    QString program = {};
};

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString path(const QString& relative) const { return m_root.filePath(relative); }
    // Where every start stamps, whatever its working folder: IN-OUT.txt in the home folder.
    QString recordPath() const { return path("home/IN-OUT.txt"); }
    QString settingsPath() const { return path("config/Clockwren/Clockwren.ini"); }
    QString markFolder() const { return path("state/Clockwren"); }
    // Where a copy on a display keeps its lock and the socket later starts ask it on.
    QString instanceFolder() const;
    std::string record() const { return readAll(recordPath()); }
    std::string output() const { return readAll(path("output.txt")); }

    QProcess& start(const StartOptions& options = {});

    // Waits until the record holds `lines` new lines after `before` and the program handles
    // the termination signals.
    void waitUntilRunning(const QProcess& process, const std::string& before, std::size_t lines = 1);
    void sendSignal(const QProcess& process, int s);
    void expectCleanExit(QProcess& process);
    void expectSettings(const std::vector<std::pair<QString, QString>>& expected);
    // What is left of a running copy's own files (its run mark, the lock and the socket later
    // starts ask it on, anything in the runtime or the temporary folder), as paths below the
    // test's root: nothing once every run has ended.
    std::vector<std::string> leftBehind() const;

    QTemporaryDir m_root;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    // More variables for the environment of each run started (DBUS_SYSTEM_BUS_ADDRESS, say).
    std::vector<std::pair<QString, QString>> m_environment;
};

}  // namespace clockwren::test
