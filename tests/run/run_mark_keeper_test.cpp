// SPDX-License-Identifier: MIT
// The run's mark kept current by the event loop: written at the IN stamp, rewritten with the
// clock's time at each refresh, removed after the OUT stamp, left behind by a run that ends without.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "run/run_mark_keeper.h"
#include "support/manual_clock.h"

namespace clockwren {
namespace {

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the event loop until done() holds; the deadline only stops a hang.
bool pumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

class RunMarkKeeperTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    std::filesystem::path folder() const { return dir.filePath("marks").toStdString(); }
    std::filesystem::path record() const { return dir.filePath("IN-OUT.txt").toStdString(); }

    QTemporaryDir dir;
    ManualClock clock{{2026, 12, 22, 9, 5, 31}};
};

TEST_F(RunMarkKeeperTest, RefreshesWithTheClocksTimeUntilTheOutStamp) {
    RunMarkKeeper keeper(clock, RunMark(folder()), nullptr, 10);
    ASSERT_TRUE(keeper.start(record()).ok());
    const auto file = keeper.mark().file();
    EXPECT_NE(readBytes(file).find("alive 2026/12/22 09:05:31\n"), std::string::npos);

    clock.set({2026, 12, 22, 9, 6, 31});
    EXPECT_TRUE(pumpUntil([&] {
        return readBytes(file).find("alive 2026/12/22 09:06:31\n") != std::string::npos;
    })) << readBytes(file);

    keeper.stop();
    EXPECT_FALSE(std::filesystem::exists(file));
    // Stopped: no later refresh brings it back.
    EXPECT_FALSE(keeper.refreshing());
}

TEST_F(RunMarkKeeperTest, ARunEndingWithoutItsOutStampLeavesItsLastMoment) {
    RunMarkKeeper keeper(clock, RunMark(folder()), nullptr, 10);
    ASSERT_TRUE(keeper.start(record()).ok());
    keeper.abandon();
    EXPECT_FALSE(keeper.refreshing());
    EXPECT_NE(readBytes(keeper.mark().file()).find("alive 2026/12/22 09:05:31\n"), std::string::npos);
}

TEST_F(RunMarkKeeperTest, AnUnwritableFolderIsReportedAndNothingIsKept) {
    std::ofstream(dir.filePath("marks").toStdString()) << "a file where the folder should be";
    RunMarkKeeper keeper(clock, RunMark(folder()), nullptr, 10);
    const Outcome started = keeper.start(record());
    EXPECT_FALSE(started.ok());
    EXPECT_FALSE(started.reason().empty());
    EXPECT_FALSE(keeper.mark().written());
    EXPECT_FALSE(keeper.refreshing());
}

}  // namespace
}  // namespace clockwren
