// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <signal.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QThread>
#include <sstream>

#include "settings/setting_keys.h"

namespace clockwren::test {

// Every key with its default text, in the order the program writes them.
const std::vector<std::pair<QString, QString>> kFirstRunSettings = [] {
    // Running the loop in a lambda that is called at once lets the vector be const although it is
    // filled in steps.
    std::vector<std::pair<QString, QString>> settings;
    for (const SettingKey& key : kSettingKeys) {
        settings.emplace_back(NameOf(key.id), DefaultTextOf(key.id));
    }
    return settings;
}();

// Starts the panel on the given display and polls xdotool until a window of class name "panel"
// exists there, then returns its id. The result of the wait is not reported, so an empty string is
// how a caller learns that no window came in time.
std::string StartTrayer(QProcess& trayer, const std::string& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    trayer.setProcessEnvironment(env);
    trayer.setProcessChannelMode(QProcess::MergedChannels);
    trayer.start("trayer", {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24",
                            "--SetDockType", "true", "--transparent", "false"});
    EXPECT_TRUE(trayer.waitForStarted(kDeadlineMs)) << "is trayer installed?";
    std::string panel;
    waitUntil([&] {
        QProcess search;
        search.setProcessEnvironment(env);
        search.start("xdotool", {"search", "--classname", "^panel$"});
        search.waitForFinished(kDeadlineMs);
        // The first word of the output is the first id found. With no output the extraction fails,
        // panel stays empty and the polling goes on.
        std::istringstream ids(search.readAllStandardOutput().toStdString());
        return static_cast<bool>(ids >> panel);
    });
    return panel;
}

// The condition runs on the calling thread and is not interrupted, so a slow one can overrun the
// deadline. It is tested at least once, even with a deadline of 0.
bool waitUntil(const std::function<bool()>& done, int deadlineMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            // One last look, because the condition may have come true between the previous test
            // and the expiry.
            return done();
        }
        QThread::msleep(20);
    }
    return true;
}

// A file that cannot be opened gives the same empty string as an empty file, so callers can poll
// for a file that does not exist yet.
std::string readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

void writeAll(const QString& path, const std::string& bytes) {
    QFile file(path);
    // ASSERT leaves only this function; the calling test goes on unless it checks for a fatal
    // failure.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

// Splits what was appended after the known earlier bytes. Each line keeps its "\r\n", and an
// unfinished last line comes without one: before "A\r\n" and content "A\r\nB\r\nC" give "B\r\n"
// and "C".
std::vector<std::string> linesAfter(const std::string& content, const std::string& before) {
    std::vector<std::string> lines;
    // Content shorter than the earlier bytes compares unequal too, so truncation also counts as a
    // change.
    if (content.compare(0, before.size(), before) != 0) {
        return {"<the earlier bytes were changed>"};
    }
    std::size_t at = before.size();
    while (at < content.size()) {
        const std::size_t end = content.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(content.substr(at));
            break;
        }
        lines.push_back(content.substr(at, end + 2 - at));
        at = end + 2;
    }
    return lines;
}

// Reads the signal masks the kernel publishes for the process. A process that is gone, or a SigCgt
// line that does not parse, gives false.
bool catchesTerminationSignals(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    qulonglong caught = 0;
    qulonglong ignored = 0;
    bool seen = false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        bool ok = false;
        if (line.startsWith("SigCgt:")) {
            // The mask is hexadecimal and follows the 7 characters of the label, after a tab that
            // trimmed() drops.
            caught = line.mid(7).trimmed().toULongLong(&ok, 16);
            seen = ok;
        } else if (line.startsWith("SigIgn:")) {
            ignored = line.mid(7).trimmed().toULongLong(&ok, 16);
        }
    }
    // Signal s is bit s - 1: SIGTERM is 15, so bit 14 (0x4000), SIGINT is bit 1 and SIGHUP bit 0.
    // A caught mask of 0x4003 therefore holds all three.
    const auto in = [](qulonglong mask, int s) { return ((mask >> (s - 1)) & 1U) != 0; };
    // An ignored SIGHUP is accepted as well, since that disposition is inherited across exec, as
    // under nohup.
    return seen && in(caught, SIGTERM) && in(caught, SIGINT) && (in(caught, SIGHUP) || in(ignored, SIGHUP));
}

// False means either that the signal is not ignored or that the status could not be read.
bool ignoresSignal(qint64 pid, int s) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && ((mask >> (s - 1)) & 1U) != 0;
        }
    }
    return false;
}

std::string signalName(int s) {
    switch (s) {
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGKILL:
            return "SIGKILL";
        default:
            return std::to_string(s);
    }
}

std::set<std::string> mappedFiles(qint64 pid) {
    std::set<std::string> files;
    std::istringstream maps(readAll(QStringLiteral("/proc/%1/maps").arg(pid)));
    for (std::string line; std::getline(maps, line);) {
        // Anonymous regions and names such as [heap] have no slash and are left out. The set
        // merges the several segments of one file.
        if (const auto slash = line.find('/'); slash != std::string::npos) {
            files.insert(line.substr(slash));
        }
    }
    return files;
}

bool waitsInEventLoop(qint64 pid) {
    // The kernel's name for a wait in poll() differs between versions. Found there twice, a
    // while apart, it is the event loop's wait and not a short one on the way.
    const auto inPoll = [pid] {
        const std::string wchan = readAll(QStringLiteral("/proc/%1/wchan").arg(pid));
        return wchan.starts_with("poll_schedule_timeout") || wchan == "do_sys_poll";
    };
    if (!inPoll()) {
        return false;
    }
    QThread::msleep(100);
    // Only two samples are compared, so a process that left poll() and came back within the 100 ms
    // still counts as waiting.
    return inPoll();
}

void ProgramRun::SetUp() {
    ASSERT_TRUE(m_root.isValid());
    for (const char* sub : {"work", "config", "home", "runtime", "state", "tmp"}) {
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QString::fromLatin1(sub)));
    }
    // The XDG runtime folder has to be accessible to its owner alone, while mkpath leaves the mode
    // to the umask.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void ProgramRun::TearDown() {
    // Only what this test started, by its own process id.
    for (auto& process : m_processes) {
        // processId() is 0 once a process has ended, and kill() with 0 would hit the test's own
        // process group.
        if (process->state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(process->processId()), SIGKILL);
            process->waitForFinished(kDeadlineMs);
        }
    }
}

// Builds the environment in layers, where a later one wins: the inherited variables, the test's
// own folders, m_environment, then the names to unset. The returned reference stays valid when
// further processes are started, because the list holds pointers.
QProcess& ProgramRun::start(const StartOptions& options) {
    auto env = QProcessEnvironment::systemEnvironment();
    // Dropped so that the desktop session running the tests does not reach the program.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER", "XDG_SESSION_TYPE"}) {
        env.remove(QString::fromLatin1(name));
    }
    if (options.display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", options.display);
    }
    if (!options.sessionManager.isEmpty()) {
        env.insert("SESSION_MANAGER", options.sessionManager);
    }
    env.insert("HOME", path("home"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("XDG_STATE_HOME", path("state"));
    env.insert("XDG_RUNTIME_DIR", path("runtime"));
    env.insert("TMPDIR", path("tmp"));
    // No session bus unless a test brings one: without an address, D-Bus would start one for the
    // test's X server (dbus-launch), and a display killed under the program would leave it
    // waiting 25 s in a call to that bus instead of ending.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    for (const auto& [name, value] : m_environment) {
        env.insert(name, value);
    }
    for (const QString& name : options.unset) {
        env.remove(name);
    }

    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(options.workingFolder.isEmpty() ? path("work") : options.workingFolder);
    // Both streams append to one file, so neither overwrites the other and the output of an
    // earlier start is kept.
    process->setStandardOutputFile(path("output.txt"), QIODevice::Append);
    process->setStandardErrorFile(path("output.txt"), QIODevice::Append);
    if (options.inChild) {
        // This runs in the child between fork and exec, so it may only make async-signal-safe
        // calls.
        process->setChildProcessModifier(options.inChild);
    }
    const QString program = options.program.isEmpty() ? QStringLiteral(CLOCKWREN_BINARY) : options.program;
    process->start(program, {});
    // EXPECT and not ASSERT, as the function must still store the process and return a reference.
    EXPECT_TRUE(process->waitForStarted(kDeadlineMs)) << program.toStdString();
    m_processes.push_back(std::move(process));
    return *m_processes.back();
}

// Waits for the record to grow by the given number of lines, then for the signal handlers. The
// count must be at least 1, since back() needs an element.
void ProgramRun::waitUntilRunning(const QProcess& process, const std::string& before, std::size_t lines) {
    ASSERT_TRUE(waitUntil([&] {
        const auto added = linesAfter(record(), before);
        // The closing "\r\n" rules out a half-written line, and also the marker linesAfter returns
        // for changed bytes.
        return added.size() >= lines && added.back().ends_with("\r\n");
    })) << "no IN line appeared; record: "
        << record() << "\noutput: " << output();
    // Until the handlers are in place, a signal from the test would end the program by its default
    // action.
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(process.processId()); }))
        << "the program does not handle SIGTERM/SIGHUP/SIGINT";
}

QString ProgramRun::instanceFolder() const {
    return path(QStringLiteral("tmp/clockwren-%1").arg(::geteuid()));
}

void ProgramRun::sendSignal(const QProcess& process, int s) {
    // The process must still be running, for the same reason as in TearDown. Success means the
    // signal was sent, not that it was handled.
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), s), 0);
}

void ProgramRun::expectCleanExit(QProcess& process) {
    // Call this once per process: waitForFinished also returns false for one already known to have
    // finished. The exit status and code below mean something only after it succeeds.
    ASSERT_TRUE(process.waitForFinished(kDeadlineMs)) << "still running; output: " << output();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by a signal; output: " << output();
    EXPECT_EQ(process.exitCode(), 0) << output();
}

// Checks the listed keys only; further keys in the file go unnoticed.
void ProgramRun::expectSettings(const std::vector<std::pair<QString, QString>>& expected) {
    ASSERT_TRUE(QFile::exists(settingsPath())) << settingsPath().toStdString();
    EXPECT_NE(readAll(settingsPath()).find("[Settings]"), std::string::npos);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.beginGroup("Settings");
    for (const auto& [key, value] : expected) {
        // A missing key reads as an empty string, so without this check it would pass for an
        // expected empty value.
        EXPECT_TRUE(settings.contains(key)) << key.toStdString();
        EXPECT_EQ(settings.value(key).toString().toStdString(), value.toStdString()) << key.toStdString();
    }
}

// Returns paths relative to the test's root. Empty folders are not reported.
std::vector<std::string> ProgramRun::leftBehind() const {
    std::vector<std::string> found;
    for (const QString& folder : {markFolder(), path("runtime"), path("tmp")}) {
        // System adds sockets, FIFOs and broken links, which Files alone would skip, and Hidden
        // adds dot files.
        QDirIterator files(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            found.push_back(QDir(m_root.path()).relativeFilePath(files.next()).toStdString());
        }
    }
    return found;
}

}  // namespace clockwren::test
