// SPDX-License-Identifier: MIT
#include "run/run_ends.h"

#include <QCoreApplication>

#include "platform/exit_guard.h"
#include "platform/sleep_watcher.h"
#include "platform/termination.h"
#include "run/run.h"

namespace clockwren {

RunEnds::RunEnds(Run& run, SaveRequest saveRequest, QObject* parent)
    : QObject(parent), m_run(run), m_saveRequest(saveRequest), m_signals(new TerminationSignals(this)) {
    connect(m_signals, &TerminationSignals::terminationRequested, this, &RunEnds::signalled);
    ExitGuard::SetEndRun([this] { displayLost(); });
    connect(&m_run, &Run::departed, this, [](EndReason reason) {
        // Late signals now find nothing to do; they must not end the process before it exits.
        TerminationSignals::IgnoreFromNow();
        // The user's close leaves the event loop with its last window; at exit() there is none.
        if (reason != EndReason::DisplayLost) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                      Qt::QueuedConnection);
        }
    });
}

RunEnds::~RunEnds() {
    ExitGuard::SetEndRun(nullptr);
}

void RunEnds::followSleep(SleepWatcher* watcher) {
    m_sleep = watcher != nullptr ? watcher : SleepWatcher::create(this);
    // Direct: the machine is held only until these return.
    connect(m_sleep, &SleepWatcher::aboutToSleep, &m_run, &Run::sleep, Qt::DirectConnection);
    connect(m_sleep, &SleepWatcher::resumed, &m_run, &Run::wake, Qt::DirectConnection);
}

void RunEnds::saveRequested() {
    if (m_saveRequest == SaveRequest::EndsTheRun) {
        // The record first: the process may be gone before anything after this returns.
        m_run.depart(EndReason::SessionEnd);
        return;
    }
    m_run.saveSettings();
}

void RunEnds::sessionDies() {
    m_run.depart(EndReason::SessionEnd);
}

void RunEnds::displayLost() {
    m_run.depart(EndReason::DisplayLost);
}

void RunEnds::signalled(int) {
    m_run.depart(EndReason::Signal);
}

}  // namespace clockwren
