// SPDX-License-Identifier: MIT
// Stands in for a desktop panel's StatusNotifierWatcher, for the status icon's tests: owns
// org.kde.StatusNotifierWatcher on the session bus it is started on (DBUS_SESSION_BUS_ADDRESS),
// with a host registered, and prints "ready" once it answers, then "item SERVICE PATH" for each
// item that registers and "gone SERVICE" when that item's owner leaves the bus. Ended by its
// process id.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");

class Watcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    explicit Watcher(const QDBusConnection& bus)
        : m_bus(bus), m_owners(QString(), bus, QDBusServiceWatcher::WatchForUnregistration) {
        connect(&m_owners, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::onGone);
    }
    QStringList items() const { return m_items; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // An item names its own service, or only its path (then the caller's name is its service).
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString& serviceOrPath, const QDBusMessage& message) {
        QString service = serviceOrPath;
        QString path = QStringLiteral("/StatusNotifierItem");
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service = message.service();
            path = serviceOrPath;
        }
        const QString entry = service + path;
        if (!m_items.contains(entry)) {
            m_items.append(entry);
        }
        m_owners.addWatchedService(service);
        say(QStringLiteral("item %1 %2").arg(service, path));
        emit StatusNotifierItemRegistered(entry);
    }
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString& /*service*/) {}

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierItemUnregistered(const QString& service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();
    Q_SCRIPTABLE void StatusNotifierHostUnregistered();

private:
    void onGone(const QString& service) {
        m_owners.removeWatchedService(service);
        for (qsizetype i = m_items.size() - 1; i >= 0; --i) {
            if (m_items[i].startsWith(service + QLatin1Char('/'))) {
                emit StatusNotifierItemUnregistered(m_items[i]);
                m_items.removeAt(i);
            }
        }
        say(QStringLiteral("gone %1").arg(service));
    }
    static void say(const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }

    QDBusConnection m_bus;
    QDBusServiceWatcher m_owners;
    QStringList m_items;
};

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", bus.lastError().message().toUtf8().constData());
        return 2;
    }
    Watcher watcher(bus);
    if (!bus.registerObject(
            QStringLiteral("/StatusNotifierWatcher"), &watcher,
            QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties)) {
        std::fprintf(stderr, "cannot register the watcher object\n");
        return 2;
    }
    if (!bus.registerService(kService)) {
        std::fprintf(stderr, "cannot own %s\n", kService.toUtf8().constData());
        return 2;
    }
    emit watcher.StatusNotifierHostRegistered();
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "status_notifier_watcher.moc"
