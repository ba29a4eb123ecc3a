// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

namespace clockwren {

// Follows the machine's sleep, so that a suspend is a departure and a resume an arrival.
//
// aboutToSleep is emitted just before the machine suspends, resumed once it runs again, both on the
// GUI thread and each once per sleep, however often the system repeats itself. The machine is held
// until the slots of aboutToSleep have returned: what they write is on disk before it sleeps.
//
// Where sleep cannot be followed (no system bus, no login manager, a refused lock) the watcher
// emits nothing and says why once on stderr; the program then runs as if it never slept.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    // The form for this system. It starts following at once: create it after the run's arrival is
    // on record, as the first sleep it holds is one that has something to write.
    static SleepWatcher* create(QObject* parent);
    ~SleepWatcher() override;

    bool asleep() const { return m_asleep; }

signals:
    void aboutToSleep();
    void resumed();

protected:
    explicit SleepWatcher(QObject* parent);
    // The system reports a suspend or a resume: false for a repeat, which emits nothing.
    bool systemSleeps();
    bool systemWakes();
    // The one line on stderr that tells why this run does not follow sleep.
    static void notFollowed(const QString& reason);

private:
    bool m_asleep = false;
};

}  // namespace clockwren
