// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include "common/result.h"
#include "record/record_file.h"
#include "run/run_mark.h"

class QTimer;

namespace clockwren {

class Clock;

// Keeps this run's mark (RunMark) current while the run goes on: written when the IN stamp is on
// disk, written again every minute with the time of that moment, removed once the OUT stamp is on
// disk. What happens to the departure of a run that leaves its mark behind: RecoverDepartures.
//
// The minute's refresh syncs the disk, which nobody waits for: it runs on a thread of the
// keeper's own, so a slow disk never holds up the window. Everything else happens on the calling
// thread, after a refresh under way has finished and with any refresh still waiting dropped, so
// a refresh never brings back a mark that was removed or rewritten for the OUT.
class RunMarkKeeper : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 60 * 1000;

    RunMarkKeeper(const Clock& clock, RunMark mark, QObject* parent = nullptr, int refreshMs = kRefreshMs);
    // Waits for a refresh under way; the mark stays as it is.
    ~RunMarkKeeper() override;

    // Writes the mark for the record file that has just had its IN stamp, and refreshes it from
    // then on.
    Outcome start(const std::filesystem::path& recordFile);
    // What the IN stamp calls before its line is written: the mark for recordFile, with where that
    // line goes; how the write went is left in marked. keep() then refreshes it.
    BeforeAppend arrival(const std::filesystem::path& recordFile, Outcome& marked);
    // Refreshes a written mark from now on.
    void keep();
    // What the OUT stamp calls before its line is written: the mark names the OUT's moment and
    // where its line goes.
    BeforeAppend departure(const LocalTime& at);
    // Takes over a mark written already (by the start's record work), and refreshes it from then on.
    void adopt(RunMark mark);
    // Stops the refresh and removes the mark: the run's OUT stamp is on disk.
    void stop();
    // Stops the refresh and leaves the mark for the next start: the run ends without its OUT
    // stamp on disk.
    void abandon();

    // Read on this object's thread only: the refresh's thread changes nothing of it.
    const RunMark& mark() const { return m_mark; }
    bool refreshing() const;

private:
    // The timer's minute: the moment, handed to the refresh's thread.
    void refresh();
    void refreshes();
    // Drops any refresh not yet begun and waits for one under way; the caller then holds the mark.
    std::unique_lock<std::mutex> holdMark();

    const Clock& m_clock;
    RunMark m_mark;
    QTimer* m_timer = nullptr;

    // Held while the mark is read or written off the object's thread, or changed on it; taken
    // before m_queueLock where both are.
    std::mutex m_markLock;
    // The moment of the next refresh for the thread.
    std::mutex m_queueLock;
    std::condition_variable m_wake;
    std::optional<LocalTime> m_pending;
    bool m_quit = false;
    std::thread m_thread;  // started at the first refresh
};

}  // namespace clockwren
