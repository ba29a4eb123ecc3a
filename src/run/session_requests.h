// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSessionManager;

namespace clockwren {

class RunEnds;

// The session manager's requests as Qt's own session path brings them: the save requests
// (commitDataRequest, saveStateRequest) and the "die", which reaches the application as a Quit
// event. Each goes to its door of RunEnds; none asks a question, whatever interaction the manager
// offers, so a log-off is never held up.
class SessionRequests : public QObject {
    Q_OBJECT
public:
    explicit SessionRequests(RunEnds& ends, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onSaveRequest(QSessionManager& manager);

    RunEnds& m_ends;
};

}  // namespace clockwren
