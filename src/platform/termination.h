#pragma once

#include <QObject>

class QSocketNotifier;

namespace clockwren {

// Turns SIGTERM, SIGHUP and SIGINT (shut-down, an end-process from a task manager, a closed
// terminal) into a Qt signal on the GUI thread, through a self-pipe. While an object exists the
// handlers stay installed; the first object created installs them.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    // Emitted from the event loop, once per signal received.
    void terminationRequested(int signalNumber);
};

}  // namespace clockwren
