// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

#include "platform/session_end.h"

namespace clockwren {

class Run;
class SleepWatcher;
class TerminationSignals;

// Every way a run can end or pause that the window does not see, each turned into one call of the
// run: the termination signals, the session manager's save request and die, the loss of the
// display, the machine's sleep and wake. The user's close is the window's, which asks first.
//
// Once the run has departed, late signals are ignored, and the program leaves its event loop.
class RunEnds : public QObject {
    Q_OBJECT
public:
    // Catches the termination signals at once: created before anything is recorded, so a signal
    // at any later moment still ends the run with its OUT stamp (they are handled once the event
    // loop runs). saveRequest: what a save request of the session manager means here.
    explicit RunEnds(Run& run, SaveRequest saveRequest = kSaveRequest, QObject* parent = nullptr);
    ~RunEnds() override;
    RunEnds(const RunEnds&) = delete;
    RunEnds& operator=(const RunEnds&) = delete;

    // Follows the machine's sleep from now on, through watcher (the system's own when none is
    // given): after the run's arrival, as the first sleep it holds has a departure to write.
    void followSleep(SleepWatcher* watcher = nullptr);

    // A save request of the session manager: on X11 a checkpoint or a log-off that may still be
    // cancelled, so the settings only; on Windows the end of the run, on disk before it returns.
    void saveRequested();
    // The session manager's die, or a close while it saves.
    void sessionDies();
    // The window system's exit(): the display or the session manager's connection has gone.
    void displayLost();
    // SIGTERM, SIGHUP or SIGINT.
    void signalled(int signalNumber);

private:
    Run& m_run;
    SaveRequest m_saveRequest;
    TerminationSignals* m_signals = nullptr;
    SleepWatcher* m_sleep = nullptr;
};

}  // namespace clockwren
