// SPDX-License-Identifier: MIT
// A second start of the real program in the same desktop session, under private Xvfb servers with
// openbox: it shows the running copy's window and writes nothing; on another display it runs as
// a copy of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QDir>
#include <QFile>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "x_server.h"

namespace clockwren::test {
namespace {

class SecondStart : public ProgramRun {
protected:
    std::string run(const XServer& on, std::vector<const char*> argv) const {
        argv.push_back(nullptr);
        return RunOnDisplay(on.display(), argv.data());
    }

    // The main window of the program on that display (the group leader has no class).
    std::string mainWindow(const XServer& on) const {
        std::string found;
        waitUntil([&] {
            std::istringstream ids(run(on, {"xdotool", "search", "--name", "^Clockwren$"}));
            for (std::string id; ids >> id;) {
                if (run(on, {"xprop", "-id", id.c_str(), "WM_CLASS"}).find("\"Clockwren\"") !=
                    std::string::npos) {
                    found = id;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    bool inState(const XServer& on, const std::string& window, const char* state) const {
        return run(on, {"xprop", "-id", window.c_str(), "WM_STATE"}).find(state) != std::string::npos;
    }

    // The window the window manager has made active, as a number.
    unsigned long activeWindow(const XServer& on) const {
        const std::string active = run(on, {"xprop", "-root", "_NET_ACTIVE_WINDOW"});
        const auto at = active.find("0x");
        return at == std::string::npos ? 0 : std::stoul(active.substr(at), nullptr, 16);
    }

    QStringList marks() const { return QDir(markFolder()).entryList({"*.mark"}, QDir::Files); }

    StartOptions on(const XServer& x) const {
        StartOptions options;
        options.display = QString::fromStdString(x.display());
        return options;
    }

    // Ends a copy as the session's end does, with its OUT stamp.
    void endCopy(QProcess& copy) {
        sendSignal(copy, SIGTERM);
        expectCleanExit(copy);
    }
};

TEST_F(SecondStart, OnTheSameDisplayRestoresTheRunningWindowAndWritesNothing) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& first = start(on(x));
    waitUntilRunning(first, "", 1);
    const std::string window = mainWindow(x);
    ASSERT_FALSE(window.empty()) << output();
    ASSERT_TRUE(waitUntil([&] { return inState(x, window, "Iconic"); })) << "the start is not minimized";
    ASSERT_TRUE(waitUntil([&] { return marks().size() == 1; }));
    const std::string before = record();

    QProcess& second = start(on(x));
    expectCleanExit(second);
    EXPECT_EQ(record(), before);
    EXPECT_EQ(marks().size(), 1);
    EXPECT_FALSE(QFile::exists(settingsPath()));
    EXPECT_TRUE(waitUntil([&] { return inState(x, window, "Normal"); }))
        << "the first window stays minimized";
    EXPECT_TRUE(waitUntil([&] { return activeWindow(x) == std::stoul(window); }))
        << "active: " << activeWindow(x) << ", the first window: " << window;

    endCopy(first);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[0], kInLine)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
}

// After su - or sudo -u, or in some remote sessions, a start has no runtime folder (or another
// one) and still finds the copy running on its display.
TEST_F(SecondStart, WithoutARuntimeFolderRestoresTheRunningWindowAndWritesNothing) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& first = start(on(x));
    waitUntilRunning(first, "", 1);
    const std::string window = mainWindow(x);
    ASSERT_FALSE(window.empty()) << output();
    ASSERT_TRUE(waitUntil([&] { return inState(x, window, "Iconic"); })) << "the start is not minimized";
    ASSERT_TRUE(waitUntil([&] { return marks().size() == 1; }));
    const std::string before = record();

    StartOptions bare = on(x);
    bare.unset = {"XDG_RUNTIME_DIR"};
    QProcess& second = start(bare);
    expectCleanExit(second);
    EXPECT_EQ(record(), before);
    EXPECT_EQ(marks().size(), 1);
    EXPECT_TRUE(waitUntil([&] { return inState(x, window, "Normal"); }))
        << "the first window stays minimized; output: " << output();

    endCopy(first);
    EXPECT_EQ(linesAfter(record(), "").size(), 2U) << record();
    EXPECT_EQ(leftBehind(), std::vector<std::string>{});
}

TEST_F(SecondStart, OnAnotherDisplayStampsItsOwnLines) {
    XServer one;
    XServer other;
    ASSERT_TRUE(one.ok() && other.ok()) << one.error() << other.error();
    QProcess& first = start(on(one));
    waitUntilRunning(first, "", 1);
    QProcess& second = start(on(other));
    waitUntilRunning(second, "", 2);
    EXPECT_EQ(second.state(), QProcess::Running);

    endCopy(first);
    endCopy(second);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 4U) << record();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], i < 2 ? kInLine : kOutLine)) << lines[i];
    }
}

TEST_F(SecondStart, AfterAKilledCopyTheNextStartRunsAndIsFoundInTurn) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& killed = start(on(x));
    waitUntilRunning(killed, "", 1);
    ASSERT_TRUE(waitUntil([&] { return marks().size() == 1; }));
    sendSignal(killed, SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(kDeadlineMs));
    // The killed copy's socket is still there.
    ASSERT_FALSE(
        QDir(instanceFolder()).entryList({"clockwren-*.socket"}, QDir::System | QDir::Files).isEmpty());

    // Its departure recovered, then the next start's own arrival.
    QProcess& next = start(on(x));
    ASSERT_TRUE(waitUntil([&] { return linesAfter(record(), "").size() == 3; })) << record() << output();
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(next.processId()); }));
    const std::string before = record();

    // A start while the recovered departure's notice is still open: the running window comes up.
    QProcess& third = start(on(x));
    expectCleanExit(third);
    EXPECT_EQ(record(), before);

    endCopy(next);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 4U) << record();
    EXPECT_TRUE(std::regex_match(lines[3], kOutLine)) << lines[3];
}

}  // namespace
}  // namespace clockwren::test
