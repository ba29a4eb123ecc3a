// SPDX-License-Identifier: MIT
// The ends of a desktop session as the program meets them under a real X server: the display
// going away under a running program, a shut-down's SIGTERM racing the end of the X server,
// several signals in quick succession, and an X session manager the program registers with
// (checkpoints, a log-off with its save and "die", a cancelled log-off, the manager going away).
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "session_manager.h"
#include "support/case_name.h"
#include "x_server.h"

namespace {

using namespace clockwren::test;

StartOptions on(const XServer& x) {
    StartOptions options;
    options.display = QString::fromStdString(x.display());
    return options;
}

class OnDisplay : public ProgramRun {
protected:
    // One IN line and then one OUT line after `before`, and the first run's eleven keys.
    void expectOneRunRecorded(const std::string& before) {
        const auto lines = linesAfter(record(), before);
        ASSERT_EQ(lines.size(), 2U) << record() << "\noutput: " << output();
        EXPECT_TRUE(std::regex_match(lines[0], kInLine)) << lines[0];
        EXPECT_TRUE(std::regex_match(lines[1], kOutLine)) << lines[1];
        expectSettings(kFirstRunSettings);
    }
};

class DisplayLoss : public OnDisplay, public ::testing::WithParamInterface<int> {};

TEST_P(DisplayLoss, EndsTheRunSilentlyWithItsOutLine) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& program = start(on(x));
    waitUntilRunning(program, "");

    x.signalServer(GetParam());
    expectCleanExit(program);
    expectOneRunRecorded("");
}

INSTANTIATE_TEST_SUITE_P(ServerEnds, DisplayLoss, ::testing::Values(SIGKILL, SIGTERM),
                         [](const auto& p) { return signalName(p.param); });

// A shut-down sends SIGTERM to every process at once: the program and the X server.
TEST_F(OnDisplay, ShutDownSignalRacingTheEndOfTheDisplay) {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::string before = record();
        XServer x;
        ASSERT_TRUE(x.ok()) << x.error();
        QProcess& program = start(on(x));
        waitUntilRunning(program, before);

        sendSignal(program, SIGTERM);
        x.signalServer(SIGTERM);
        expectCleanExit(program);
        expectOneRunRecorded(before);
    }
}

class SignalsInQuickSuccession : public OnDisplay, public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(SignalsInQuickSuccession, GiveOneOutLineAndExitStatusZero) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& program = start(on(x));
    waitUntilRunning(program, "");

    for (const int s : GetParam()) {
        sendSignal(program, s);
    }
    expectCleanExit(program);
    expectOneRunRecorded("");
}

INSTANTIATE_TEST_SUITE_P(Series, SignalsInQuickSuccession,
                         ::testing::Values(std::vector<int>{SIGTERM, SIGTERM},
                                           std::vector<int>{SIGTERM, SIGHUP},
                                           std::vector<int>{SIGTERM, SIGINT, SIGHUP},
                                           std::vector<int>{SIGHUP, SIGTERM, SIGTERM}),
                         [](const auto& p) {
                             std::string name;
                             for (const int s : p.param) {
                                 name += (name.empty() ? "" : "Then") + signalName(s);
                             }
                             return name;
                         });

// ---- under a session manager ----

// XSMP's restart style hint for "never restart": a restored session would start a second copy.
constexpr const char* kRestartNever = "3";

class UnderSessionManager : public OnDisplay {
protected:
    void SetUp() override {
        OnDisplay::SetUp();
        ASSERT_TRUE(x.ok()) << x.error();
        ASSERT_TRUE(sm.ok()) << sm.error();
    }

    QProcess& startRegistered() {
        StartOptions options = on(x);
        options.sessionManager = QString::fromStdString(sm.networkIds());
        QProcess& program = start(options);
        EXPECT_TRUE(sm.waitForClient()) << "the program did not register; output: " << output();
        waitUntilRunning(program, "");
        return program;
    }

    // A save that the program has answered: it stays running, with only its IN line.
    void saveAndExpectRunning(QProcess& program, SessionManager::Save type, bool shutdown) {
        sm.saveYourself(type, shutdown);
        ASSERT_TRUE(sm.waitForSaveDone()) << output();
        EXPECT_EQ(program.state(), QProcess::Running) << output();
        EXPECT_EQ(linesAfter(record(), "").size(), 1U) << record();
    }

    // The save of a log-off's end: the keys are saved, no question is asked, never restart.
    void expectSavedWithoutAQuestion() {
        expectSettings(kFirstRunSettings);
        EXPECT_EQ(sm.interactRequests(), 0);
        EXPECT_EQ(sm.properties()["RestartStyleHint"], kRestartNever);
    }

    XServer x;
    SessionManager sm;
};

struct CheckpointCase {
    const char* name;
    SessionManager::Save type;
};

class Checkpoint : public UnderSessionManager, public ::testing::WithParamInterface<CheckpointCase> {};

TEST_P(Checkpoint, SavesTheSettingsAndTheRunGoesOn) {
    QProcess& program = startRegistered();
    saveAndExpectRunning(program, GetParam().type, false);
    expectSavedWithoutAQuestion();
    // A second checkpoint is no different.
    saveAndExpectRunning(program, GetParam().type, false);

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    expectOneRunRecorded("");
}

INSTANTIATE_TEST_SUITE_P(SaveTypes, Checkpoint,
                         ::testing::Values(CheckpointCase{"Local", SessionManager::Save::Local},
                                           CheckpointCase{"Global", SessionManager::Save::Global},
                                           CheckpointCase{"Both", SessionManager::Save::Both}),
                         clockwren::testing::kCaseName);

TEST_F(UnderSessionManager, LogOffSavesThenDieEndsTheRunWithItsOutLine) {
    QProcess& program = startRegistered();
    // A checkpoint first: still exactly one OUT at the end.
    saveAndExpectRunning(program, SessionManager::Save::Both, false);
    saveAndExpectRunning(program, SessionManager::Save::Both, true);
    expectSavedWithoutAQuestion();

    sm.die();
    expectCleanExit(program);
    expectOneRunRecorded("");
    EXPECT_EQ(sm.interactRequests(), 0);
}

// MATE's and GNOME's managers quit right after their "die": what the program still writes to the
// session's connection meets a closed socket, and the end survives it.
TEST_F(UnderSessionManager, LogOffWhoseManagerQuitsAtOnceEndsWithStatusZero) {
    QProcess& program = startRegistered();
    saveAndExpectRunning(program, SessionManager::Save::Both, true);

    sm.dieAndQuit();
    expectCleanExit(program);
    expectOneRunRecorded("");
    EXPECT_EQ(leftBehind(), std::vector<std::string>{}) << output();
}

TEST_F(UnderSessionManager, CancelledLogOffKeepsTheRunGoing) {
    QProcess& program = startRegistered();
    saveAndExpectRunning(program, SessionManager::Save::Both, true);
    sm.shutdownCancelled();
    // Messages arrive in order: once the next save is answered, the cancel has been handled.
    saveAndExpectRunning(program, SessionManager::Save::Both, false);

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
    expectOneRunRecorded("");
}

TEST_F(UnderSessionManager, ManagerGoingAwayEndsTheRunWithItsOutLine) {
    QProcess& program = startRegistered();
    sm.dropConnection();
    // The session protocol's library ends its client when the manager goes: the run ends as at
    // the end of the log-on.
    expectCleanExit(program);
    expectOneRunRecorded("");
    // That end skips the objects' own clean-up: the running copy's files go all the same.
    EXPECT_EQ(leftBehind(), std::vector<std::string>{}) << output();
}

}  // namespace
