// SPDX-License-Identifier: MIT
// Sleep through systemd-logind on the system bus: a delay lock holds each suspend until the
// departure is written, and PrepareForSleep tells both edges of the sleep.
#include <fcntl.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>

#include "platform/sleep_watcher.h"

namespace clockwren {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

class LogindSleepWatcher final : public SleepWatcher {
    Q_OBJECT
public:
    explicit LogindSleepWatcher(QObject* parent)
        : SleepWatcher(parent), m_bus(QDBusConnection::systemBus()) {}
    ~LogindSleepWatcher() override { releaseLock(); }

    void follow() {
        if (!m_bus.isConnected()) {
            stop(QStringLiteral("システムバスに接続できません (%1)").arg(m_bus.lastError().message()));
            return;
        }
        if ((m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) == 0) {
            stop(QStringLiteral("システムバスがファイル記述子を渡せません"));
            return;
        }
        // Only the owner of the login manager's name is listened to. The match is on the bus
        // before the lock is asked for, so no sleep after the lock goes unseen.
        m_following = m_bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                    SLOT(onPrepareForSleep(bool)));
        if (!m_following) {
            stop(QStringLiteral("PrepareForSleep を受け取れません (%1)").arg(m_bus.lastError().message()));
            return;
        }
        takeLock();
    }

private slots:
    void onPrepareForSleep(bool start) {
        if (start) {
            // The slots write and save before this returns; only then may the machine go.
            systemSleeps();
            releaseLock();
        } else {
            systemWakes();
            takeLock();
        }
    }

    void onLock(const QDBusMessage& reply) {
        m_asking = false;
        const QList<QVariant> args = reply.arguments();
        const auto lock =
            args.isEmpty() ? QDBusUnixFileDescriptor() : args.first().value<QDBusUnixFileDescriptor>();
        if (!lock.isValid()) {
            stop(QStringLiteral("ログインマネージャーのロックが無効です"));
            return;
        }
        // A descriptor of our own, closed on exec: a program started from here (the system
        // information tool) must not keep the lock alive after this run lets it go.
        const int fd = ::fcntl(lock.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) {
            stop(QStringLiteral("ロックを保持できません"));
            return;
        }
        if (asleep() || !m_following) {
            // The sleep came before the lock: it has nothing left to hold.
            ::close(fd);
            return;
        }
        m_lockFd = fd;
    }

    void onLockRefused(const QDBusError& error) {
        m_asking = false;
        stop(QStringLiteral("ログインマネージャーからロックを得られません (%1: %2)")
                 .arg(error.name(), error.message()));
    }

private:
    void takeLock() {
        if (!m_following || m_asking || m_lockFd >= 0) {
            return;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
        call << QStringLiteral("sleep") << QStringLiteral("Clockwren")
             << QStringLiteral("退勤時刻を記録します") << QStringLiteral("delay");
        // Asked without waiting, so a slow bus never holds up the window.
        m_asking =
            m_bus.callWithCallback(call, this, SLOT(onLock(QDBusMessage)), SLOT(onLockRefused(QDBusError)));
        if (!m_asking) {
            stop(QStringLiteral("ロックを求められません (%1)").arg(m_bus.lastError().message()));
        }
    }

    void releaseLock() {
        if (m_lockFd >= 0) {
            ::close(m_lockFd);
            m_lockFd = -1;
        }
    }

    // Without a lock a stamp at sleep could not be trusted to reach the disk in time (nor to
    // carry the right time): the run then goes on as one that never sleeps.
    void stop(const QString& reason) {
        if (m_following) {
            m_bus.disconnect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(onPrepareForSleep(bool)));
            m_following = false;
        }
        releaseLock();
        notFollowed(reason);
    }

    QDBusConnection m_bus;
    int m_lockFd = -1;
    bool m_following = false;
    bool m_asking = false;
};

}  // namespace

SleepWatcher* SleepWatcher::create(QObject* parent) {
    auto* watcher = new LogindSleepWatcher(parent);
    watcher->follow();
    return watcher;
}

}  // namespace clockwren

#include "sleep_watcher_logind.moc"
