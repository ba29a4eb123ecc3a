// SPDX-License-Identifier: MIT
#pragma once

// A private system bus and a login manager on it, for tests and benchmarks of the program's sleep
// handling: nothing here touches the machine's own bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace clockwren::test {

// A dbus-daemon of its own, listening in a temporary folder, with a configuration that lets any
// client own any name. Ended by its process id.
class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus();

    // Starts the daemon and waits for the address it prints; false with error() set otherwise.
    bool start();
    const QString& address() const { return m_address; }
    const QString& error() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
};

// Stands in for systemd-logind: owns org.freedesktop.login1 on the bus it is given, hands out the
// write end of a pipe from Inhibit, notices when the last copy of it is closed, and sends
// PrepareForSleep when told. At each release it reads the watched file, so a test can see what
// was on disk at that moment.
class LogindStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Lock {
        QString what, who, why, mode;
        bool held = true;
        std::string fileAtRelease;  // the watched file as it was when the release was noticed
        qint64 nsFromSleep = -1;    // from the last PrepareForSleep(true) to the release
    };

    explicit LogindStandIn(QObject* parent = nullptr);
    ~LogindStandIn() override;

    // Connects to the bus at address and takes the login manager's name.
    bool attach(const QString& address);
    void setWatchedFile(const QString& path) { m_watched = path; }
    // Inhibit answers with an error from now on.
    void setRefusing(bool refusing) { m_refusing = refusing; }

    void prepareForSleep(bool start);
    // A ping to the last client that asked for a lock, answered once it has handled everything
    // sent to it before; then the calls it made before the answer are taken in. False without
    // an answer.
    bool roundTrip();

    const std::vector<Lock>& locks() const { return m_locks; }
    int held() const;
    int refused() const { return m_refused; }

public slots:
    Q_SCRIPTABLE QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                                 const QString& mode, const QDBusMessage& message);

signals:
    void inhibited(int index);
    void released(int index);
    void refusedLock();

private:
    struct Watch {
        int readFd = -1;
        QSocketNotifier* notifier = nullptr;
    };
    void onReadable(std::size_t index);

    QString m_connectionName;
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_client;
    QString m_watched;
    bool m_refusing = false;
    int m_refused = 0;
    std::vector<Lock> m_locks;
    std::vector<Watch> m_watches;
    QElapsedTimer m_sinceSleep;
};

}  // namespace clockwren::test
