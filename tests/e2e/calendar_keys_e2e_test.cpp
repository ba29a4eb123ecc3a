// SPDX-License-Identifier: MIT
// The calendar by keyboard in the real program under a real X server with a window manager:
// keys typed with xdotool, the status text read the way a screen reader reads it, over AT-SPI
// on a private D-Bus bus.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "x_server.h"

namespace {

using namespace clockwren::test;

// One node of an AT-SPI tree: the bus name of its program and its object path.
struct Node {
    QString service;
    QString path;
};

const QDBusArgument& operator>>(const QDBusArgument& in, Node& node) {
    QDBusObjectPath path;
    in.beginStructure();
    in >> node.service >> path;
    in.endStructure();
    node.path = path.path();
    return in;
}

// A session bus of its own with the accessibility bus behind it, as a desktop session has them,
// so the test needs neither a desktop nor a screen reader. Everything started here is ended by
// its process id.
class AccessibilityBus {
public:
    explicit AccessibilityBus(const QString& runtimeFolder) {
        m_session.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!m_session.waitForStarted(kDeadlineMs) || !waitUntil([this] {
                m_session.waitForReadyRead(100);
                m_sessionAddress += QString::fromUtf8(m_session.readAllStandardOutput());
                return m_sessionAddress.contains(QLatin1Char('\n'));
            })) {
            return;
        }
        m_sessionAddress = m_sessionAddress.trimmed();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        env.remove(QStringLiteral("DISPLAY"));
        m_launcher.setProcessEnvironment(env);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {"--launch-immediately"});
        if (!m_launcher.waitForStarted(kDeadlineMs)) {
            return;
        }
        const QDBusConnection session =
            QDBusConnection::connectToBus(m_sessionAddress, QStringLiteral("session"));
        waitUntil([&] {
            const QDBusMessage r = session.call(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()) {
                m_address = r.arguments()[0].toString();
            }
            return !m_address.isEmpty();
        });
    }
    ~AccessibilityBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("a11y"));
        QDBusConnection::disconnectFromBus(QStringLiteral("session"));
        // The launcher takes the accessibility bus with it.
        for (QProcess* p : {&m_launcher, &m_session}) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
                p->waitForFinished(kDeadlineMs);
            }
        }
    }
    const QString& sessionAddress() const { return m_sessionAddress; }
    const QString& address() const { return m_address; }
    QDBusConnection connection() const {
        return QDBusConnection::connectToBus(m_address, QStringLiteral("a11y"));
    }

private:
    QProcess m_session;
    QProcess m_launcher;
    QString m_sessionAddress;
    QString m_address;
};

QDBusMessage call(const QDBusConnection& bus, const Node& node, const QString& interface,
                  const QString& method, const QVariantList& args = {}) {
    QDBusMessage m = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
    m.setArguments(args);
    return bus.call(m, QDBus::Block, 2000);
}

QString nameOf(const QDBusConnection& bus, const Node& node) {
    const QDBusMessage r =
        call(bus, node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
    return r.arguments().isEmpty() ? QString() : r.arguments()[0].value<QDBusVariant>().variant().toString();
}

std::vector<Node> childrenOf(const QDBusConnection& bus, const Node& node) {
    const QDBusMessage r =
        call(bus, node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"));
    std::vector<Node> children;
    if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty()) {
        const auto arg = r.arguments()[0].value<QDBusArgument>();
        arg.beginArray();
        while (!arg.atEnd()) {
            Node child;
            arg >> child;
            children.push_back(child);
        }
        arg.endArray();
    }
    return children;
}

QString roleOf(const QDBusConnection& bus, const Node& node) {
    const QDBusMessage r =
        call(bus, node, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
    return r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() ? r.arguments()[0].toString()
                                                                              : QString();
}

// The status bar of the program on the bus, found as a reader finds it: from the root down.
std::optional<Node> findStatusBar(const QDBusConnection& bus) {
    const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
    for (const QString& service : names.value()) {
        if (!service.startsWith(QLatin1Char(':'))) {
            continue;
        }
        std::vector<Node> todo{{service, QStringLiteral("/org/a11y/atspi/accessible/root")}};
        for (std::size_t i = 0; i < todo.size() && i < 2000; ++i) {
            if (roleOf(bus, todo[i]) == QStringLiteral("status bar")) {
                return todo[i];
            }
            for (const Node& child : childrenOf(bus, todo[i])) {
                todo.push_back(child);
            }
        }
    }
    return std::nullopt;
}

// The first panel's text: the name a reader speaks for it. The clock panel's name is the time.
QString statusText(const QDBusConnection& bus, const Node& statusBar) {
    for (const Node& panel : childrenOf(bus, statusBar)) {
        const QString name = nameOf(bus, panel);
        if (!name.startsWith(QStringLiteral("現在時刻"))) {
            return name;
        }
    }
    return QStringLiteral("(no panel)");
}

std::string run(const XServer& x, std::vector<const char*> argv) {
    argv.push_back(nullptr);
    return RunOnDisplay(x.display(), argv.data());
}

// The main window: of the windows titled "Clockwren", the one with a class (the program's group
// leader has none).
std::string mainWindow(const XServer& x) {
    std::string found;
    waitUntil([&] {
        std::istringstream ids(run(x, {"xdotool", "search", "--name", "^Clockwren$"}));
        for (std::string id; ids >> id;) {
            if (run(x, {"xprop", "-id", id.c_str(), "WM_CLASS"}).find("\"Clockwren\"") != std::string::npos) {
                found = id;
                return true;
            }
        }
        return false;
    });
    return found;
}

class CalendarKeys : public ProgramRun {};

TEST_F(CalendarKeys, ArrowKeysWalkThreeDaysAndTheStatusTextFollows) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(QDir().mkpath(path("bus")));
    AccessibilityBus a11y(path("bus"));
    ASSERT_FALSE(a11y.address().isEmpty()) << "no accessibility bus";

    StartOptions options;
    options.display = QString::fromStdString(x.display());
    m_environment = {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), a11y.sessionAddress()},
                     {QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1")}};
    QProcess& program = start(options);
    waitUntilRunning(program, "");
    const QDate today =
        QDate::fromString(QString::fromStdString(record().substr(0, 10)), QStringLiteral("yyyy/MM/dd"));
    ASSERT_TRUE(today.isValid()) << record();

    // Up from the task bar, with the keyboard's focus.
    const std::string window = mainWindow(x);
    ASSERT_FALSE(window.empty()) << output();
    run(x, {"xdotool", "windowactivate", "--sync", window.c_str()});
    run(x, {"xdotool", "windowfocus", "--sync", window.c_str()});

    const QDBusConnection bus = a11y.connection();
    ASSERT_TRUE(bus.isConnected());
    std::optional<Node> statusBar;
    ASSERT_TRUE(waitUntil([&] { return (statusBar = findStatusBar(bus)).has_value(); })) << output();
    EXPECT_EQ(statusText(bus, *statusBar), QString());

    // Tab from the first button past the other three, the year and the month, to today.
    for (int i = 0; i < 6; ++i) {
        run(x, {"xdotool", "key", "--window", window.c_str(), "Tab"});
    }
    struct Step {
        const char* key;
        int days;  // from today
    };
    for (const Step& step : {Step{"Right", 1}, Step{"Down", 8}, Step{"Left", 7}}) {
        SCOPED_TRACE(step.key);
        run(x, {"xdotool", "key", "--window", window.c_str(), step.key});
        const QString expected = today.addDays(step.days).toString(QStringLiteral("yyyy/MM/dd"));
        EXPECT_TRUE(waitUntil([&] { return statusText(bus, *statusBar) == expected; }))
            << "status text " << statusText(bus, *statusBar).toStdString() << ", expected "
            << expected.toStdString();
    }

    sendSignal(program, SIGTERM);
    expectCleanExit(program);
}

}  // namespace
