// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

namespace clockwren {

// Turns SIGTERM, SIGHUP and SIGINT (shut-down, an end-process from a task manager, a closed
// terminal) into a Qt signal on the GUI thread, through a self-pipe. While an object exists the
// handlers stay installed; the first object created installs them.
//
// Every object alive when a signal arrives emits terminationRequested once for it. When the last
// object goes, the handlers that were in place before are put back. A SIGHUP that was ignored when
// the process started (a start under nohup) stays ignored.
//
// From the first object (or HoldUntilCaught) on, SIGPIPE never ends the process, also once the
// last object has gone: a write to a closed connection (the session manager's, the display's, a
// server's) fails with EPIPE, an error the run's end survives.
//
// On Windows a GUI program gets no such signals; the log-off and the shut-down are caught instead
// (WM_ENDSESSION, from a hidden window of this class's own, there from HoldUntilCaught on) and
// emitted as SIGTERM. Windows may end the process once that window has answered, so its answer
// waits until the run has departed (IgnoreFromNow) and the last object has gone, for 15 s at most.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The run has ended: from now on these signals are ignored, also once the last object has
    // gone, so a late one cannot kill the process while it tears down (its exit status stays 0).
    // The next object created catches them again.
    static void IgnoreFromNow();

    // Holds these signals back, in this thread and the threads it starts from now on, until the
    // first object has installed its handlers: so the record work that starts before the window
    // (the IN stamp on a worker thread) is never cut off by a signal nothing could yet turn into
    // an orderly close. A signal held back is handled as soon as the handlers are in place.
    static void HoldUntilCaught();

signals:
    // Emitted from the event loop, once per signal received.
    void terminationRequested(int signalNumber);
};

}  // namespace clockwren
