// SPDX-License-Identifier: MIT
#include "run/session_requests.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>

#include "run/run_ends.h"

namespace clockwren {

SessionRequests::SessionRequests(RunEnds& ends, QObject* parent) : QObject(parent), m_ends(ends) {
    connect(qApp, &QGuiApplication::commitDataRequest, this, &SessionRequests::onSaveRequest);
    connect(qApp, &QGuiApplication::saveStateRequest, this, &SessionRequests::onSaveRequest);
    qApp->installEventFilter(this);
}

void SessionRequests::onSaveRequest(QSessionManager& manager) {
    // Started by its autostart entry: a restored session would start a second copy, with a
    // second IN line.
    manager.setRestartHint(QSessionManager::RestartNever);
    m_ends.saveRequested();
}

bool SessionRequests::eventFilter(QObject* watched, QEvent* event) {
    // The manager's "die" would otherwise close every window as if the user had asked.
    if (watched == qApp && event->type() == QEvent::Quit) {
        m_ends.sessionDies();
    }
    return false;
}

}  // namespace clockwren
