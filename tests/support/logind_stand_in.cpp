// SPDX-License-Identifier: MIT
#include "logind_stand_in.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusError>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QUuid>

namespace clockwren::test {

namespace {

// These are the names under which the real logind is reached on the system bus, so a client can
// use the same names here and needs just a different bus address.
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// The limit for each single wait, in milliseconds, so 20 seconds. A wait ends as soon as its event
// comes, so the length costs time just when something fails.
constexpr int kStartMs = 20000;

}  // namespace

// Asks the daemon to end and kills it if it has not done so in time. This runs before the members
// are destroyed, so the daemon is gone before its folder is deleted.
PrivateBus::~PrivateBus() {
    if (m_daemon.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_daemon.processId()), SIGTERM);
        if (!m_daemon.waitForFinished(kStartMs)) {
            ::kill(static_cast<pid_t>(m_daemon.processId()), SIGKILL);
            m_daemon.waitForFinished(kStartMs);
        }
    }
}

bool PrivateBus::start() {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = file.errorString();
        return false;
    }
    // The daemon picks a socket name inside the folder itself, which is why its address must be
    // read back later. The open policy lets an ordinary user own logind's name, which the system
    // bus would refuse.
    const QString text =
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <listen>unix:dir=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\"/>\n"
            "    <allow receive_sender=\"*\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(m_dir.path());
    file.write(text.toUtf8());
    // Closed before the daemon starts, so that it reads the complete text.
    file.close();

    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    // With --nofork the daemon stays the process that QProcess started, so the destructor signals
    // the right pid. The address is printed to standard output, where the loop below waits for it.
    m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    // Error output goes straight through to the test's own, so a daemon message cannot be read as
    // the address.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartMs)) {
        m_error = QStringLiteral("dbus-daemon does not start: ") + m_daemon.errorString();
        return false;
    }
    // One deadline covers the whole loop: if the line arrives in pieces, each further wait gets
    // just the time that is left.
    QDeadlineTimer deadline(kStartMs);
    while (!m_daemon.canReadLine()) {
        if (deadline.hasExpired() || !m_daemon.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            m_error = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return !m_address.isEmpty();
}

LogindStandIn::LogindStandIn(QObject* parent)
    : QObject(parent),
      m_connectionName(QStringLiteral("logind-stand-in-") + QUuid::createUuid().toString()) {}

LogindStandIn::~LogindStandIn() {
    for (Watch& w : m_watches) {
        // The notifier goes before its descriptor is closed, so it does not watch a closed number.
        // A readFd of -1 marks a lock that onReadable has already closed.
        delete w.notifier;
        if (w.readFd >= 0) {
            ::close(w.readFd);
        }
    }
    // The connection stays open while a QDBusConnection refers to it, so this reference is dropped
    // before the name is disconnected.
    m_bus.reset();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool LogindStandIn::attach(const QString& address) {
    m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, m_connectionName));
    // The object is registered before the service name, so a client that sees the name appear can
    // call it at once. The first step that fails skips the rest.
    return m_bus->isConnected() &&
           m_bus->registerObject(kPath, this, QDBusConnection::ExportScriptableSlots) &&
           m_bus->registerService(kService);
}

void LogindStandIn::prepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kManager, QStringLiteral("PrepareForSleep"));
    signal << start;
    if (start) {
        // Started before the signal is sent, so the time measured to a release includes the
        // delivery. The signal for waking, with false, leaves the clock running.
        m_sinceSleep.start();
    }
    m_bus->send(signal);
}

// Makes sure that what the client has sent so far is handled here. It pings the sender of the last
// Inhibit call, so one such call, granted or refused, must have come first.
bool LogindStandIn::roundTrip() {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        m_client, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    const QDBusMessage answer = m_bus->call(ping, QDBus::Block, kStartMs);
    // The client's earlier calls came in on the same connection before the answer.
    QCoreApplication::processEvents();
    return answer.type() == QDBusMessage::ReplyMessage;
}

// Released locks stay in m_locks with held turned off, which also keeps the indexes given out by
// the signals valid.
int LogindStandIn::held() const {
    int n = 0;
    for (const Lock& lock : m_locks) {
        n += lock.held ? 1 : 0;
    }
    return n;
}

QDBusUnixFileDescriptor LogindStandIn::Inhibit(const QString& what, const QString& who, const QString& why,
                                               const QString& mode, const QDBusMessage& message) {
    // Qt now sends no reply of its own, so the empty values returned below are ignored and each
    // path sends its answer itself.
    message.setDelayedReply(true);
    m_client = message.service();
    if (m_refusing) {
        ++m_refused;
        m_bus->send(
            message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("refused by the test")));
        emit refusedLock();
        return {};
    }
    int fds[2];
    // Close-on-exec keeps a program started meanwhile from inheriting the write end, which would
    // make the lock look held after the client let go.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_bus->send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
        return {};
    }
    // One index serves both m_locks and m_watches, because each granted call adds one entry to
    // both and a refused or failed call adds none.
    const std::size_t index = m_locks.size();
    Lock lock;
    lock.what = what;
    lock.who = who;
    lock.why = why;
    lock.mode = mode;
    m_locks.push_back(lock);
    // The read end sees its end of file once every copy of the write end is closed.
    auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, index] { onReadable(index); });
    m_watches.push_back(Watch{fds[0], notifier});
    {
        // QDBusUnixFileDescriptor holds a duplicate of the write end, and the block ends the life
        // of it and of the reply. With the close that follows, the client's copy is what keeps the
        // lock held.
        QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1])));
        m_bus->send(reply);
    }
    ::close(fds[1]);
    emit inhibited(static_cast<int>(index));
    return {};
}

void LogindStandIn::onReadable(std::size_t index) {
    Watch& w = m_watches[index];
    char byte;
    // A result of 0 is the end of file and so the release. A byte that was read, or an error,
    // leaves the lock as it is.
    if (::read(w.readFd, &byte, 1) != 0) {
        return;
    }
    Lock& lock = m_locks[index];
    // Taken before the file is read, so that reading does not count. It is -1 if no sleep has been
    // announced yet.
    lock.nsFromSleep = m_sinceSleep.isValid() ? m_sinceSleep.nsecsElapsed() : -1;
    // Read at once, so what the file holds is seen as close to the release as can be.
    QFile file(m_watched);
    if (!m_watched.isEmpty() && file.open(QIODevice::ReadOnly)) {
        lock.fileAtRelease = file.readAll().toStdString();
    }
    lock.held = false;
    // A pipe at its end stays readable, so the notifier would otherwise fire again and again.
    w.notifier->setEnabled(false);
    ::close(w.readFd);
    // Tells the destructor not to close this number again, as it may belong to another open file
    // by then.
    w.readFd = -1;
    // Emitted last, so a slot finds the lock's record complete.
    emit released(static_cast<int>(index));
}

}  // namespace clockwren::test
