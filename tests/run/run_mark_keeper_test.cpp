// SPDX-License-Identifier: MIT
// The run's mark kept current by the event loop: written at the IN stamp, rewritten with the
// clock's time at each refresh (its syncs off the GUI thread), removed after the OUT stamp, left
// behind by a run that ends without.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "run/run_mark_keeper.h"
#include "support/manual_clock.h"
#include "support/pass_through_file_ops.h"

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

// The system's calls, with each sync's thread noted; while held, a sync off the GUI thread waits
// until let go (one on the GUI thread is only noted: the test fails instead of hanging).
class HeldSyncs : public testing::PassThroughFileOps {
public:
    int fsync(Handle handle) override {
        await();
        return m_real.fsync(handle);
    }
    int syncFolder(const std::filesystem::path& folder) override {
        await();
        return m_real.syncFolder(folder);
    }

    void hold() {
        const std::lock_guard lock(m_lock);
        m_held = true;
    }
    void letGo() {
        {
            const std::lock_guard lock(m_lock);
            m_held = false;
        }
        m_changed.notify_all();
    }
    int waiting() const {
        const std::lock_guard lock(m_lock);
        return m_waiting;
    }
    int onGuiThread() const { return m_onGuiThread; }
    int offGuiThread() const { return m_offGuiThread; }

private:
    void await() {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            ++m_onGuiThread;
            return;
        }
        ++m_offGuiThread;
        std::unique_lock lock(m_lock);
        ++m_waiting;
        m_changed.wait(lock, [this] { return !m_held; });
        --m_waiting;
    }

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_held = false;
    int m_waiting = 0;
    std::atomic<int> m_onGuiThread = 0;
    std::atomic<int> m_offGuiThread = 0;
};

class HeldRefreshTest : public RunMarkKeeperTest {
protected:
    void SetUp() override {
        RunMarkKeeperTest::SetUp();
        ASSERT_TRUE(keeper.start(record()).ok());
        // From here on the GUI thread does nothing but what a test asks.
        syncsAtStart = ops.onGuiThread();
        ops.hold();
        clock.set({2026, 12, 22, 9, 6, 31});
        ASSERT_TRUE(pumpUntil([&] { return ops.waiting() == 1; })) << "no refresh syncs off the GUI thread";
    }
    void TearDown() override { ops.letGo(); }

    // Runs what the GUI thread does while the refresh is held, letting the refresh go once the
    // GUI thread is on its way in: that call waits for the refresh, or fails to.
    void whileHeld(const std::function<void()>& call) {
        std::atomic<bool> calling = false;
        std::thread letGo([&] {
            while (!calling) {
                std::this_thread::yield();
            }
            ops.letGo();
        });
        calling = true;
        call();
        letGo.join();
    }

    HeldSyncs ops;
    RunMarkKeeper keeper{clock, RunMark(folder(), CurrentRun(), ops), nullptr, 10};
    int syncsAtStart = 0;
};

TEST_F(HeldRefreshTest, TheRefreshSyncsOffTheGuiThreadWhileTheEventLoopGoesOn) {
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_TRUE(pumpUntil([&] { return ran; })) << "the event loop stalls with the refresh's sync";
    EXPECT_EQ(ops.onGuiThread(), syncsAtStart);
    ops.letGo();
    EXPECT_TRUE(pumpUntil([&] {
        return readBytes(keeper.mark().file()).find("alive 2026/12/22 09:06:31\n") != std::string::npos;
    }));
    // The file's sync and its folder's.
    EXPECT_TRUE(pumpUntil([&] { return ops.offGuiThread() >= 2; }));
    EXPECT_EQ(ops.onGuiThread(), syncsAtStart);
}

TEST_F(HeldRefreshTest, TheOutStampsRemovalWaitsForARefreshUnderWay) {
    const auto file = keeper.mark().file();
    whileHeld([&] { keeper.stop(); });
    EXPECT_FALSE(std::filesystem::exists(file));
    // Later minutes find nothing to refresh.
    clock.set({2026, 12, 22, 9, 7, 31});
    bool later = false;
    QTimer::singleShot(50, [&] { later = true; });
    ASSERT_TRUE(pumpUntil([&] { return later; }));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder()), {}), 0);
}

TEST_F(HeldRefreshTest, TheOutsRewriteWaitsForARefreshUnderWayAndThoseAskedMeanwhileGo) {
    // More minutes go by while the first refresh is held: the next one waits to be done.
    const int asked = ops.offGuiThread();
    int minutes = 0;
    clock.onRead = [&] { ++minutes; };
    ASSERT_TRUE(pumpUntil([&] { return minutes >= 2; }));
    whileHeld([&] { keeper.departure({2026, 12, 22, 17, 30, 0})(1234); });
    clock.onRead = nullptr;
    keeper.abandon();
    const std::string mark = readBytes(keeper.mark().file());
    // The OUT's place and moment are the mark's last line: no refresh came after to drop them.
    EXPECT_TRUE(mark.ends_with("\nout 1234 2026/12/22 17:30:00\n")) << mark;
    EXPECT_GT(ops.offGuiThread(), asked);
}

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
