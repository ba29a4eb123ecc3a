// The ends of a desktop session as the program meets them under a real X server: the display
// going away under a running program, a shut-down's SIGTERM racing the end of the X server, and
// several signals in quick succession.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <string>
#include <vector>

#include "program_run.h"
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

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
