// SPDX-License-Identifier: MIT
// The status icon of the real program under real hosts: docked in an X11 system tray (trayer
// under Xvfb and openbox) and used by the mouse as a user would, and registered with a
// StatusNotifierWatcher on a private session bus, read over D-Bus as a panel reads it.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "logind_stand_in.h"
#include "program_run.h"
#include "x_server.h"

namespace {

using namespace clockwren::test;

const QStringList kMenu{"ｳｨﾝﾄﾞｳを表示", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ", "その他のｵﾌﾟｼｮﾝ", "ﾊﾞｰｼﾞｮﾝ情報", "終了"};

std::string run(const XServer& x, std::vector<const char*> argv) {
    argv.push_back(nullptr);
    return RunOnDisplay(x.display(), argv.data());
}

std::string prop(const XServer& x, const std::string& id, const char* name) {
    return run(x, {"xprop", "-id", id.c_str(), name});
}

// A window's place and size on the screen.
struct Box {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

Box boxOf(const XServer& x, const std::string& id) {
    Box b;
    std::istringstream in(run(x, {"xdotool", "getwindowgeometry", "--shell", id.c_str()}));
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq == std::string::npos ? 0 : eq);
        const int value = eq == std::string::npos ? 0 : std::atoi(line.c_str() + eq + 1);
        for (auto [name, field] :
             {std::pair{"X", &b.x}, {"Y", &b.y}, {"WIDTH", &b.width}, {"HEIGHT", &b.height}}) {
            if (key == name) {
                *field = value;
            }
        }
    }
    return b;
}

std::vector<std::string> ids(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string id; in >> id;) {
        out.push_back(id);
    }
    return out;
}

// The program's windows the X server shows now (only the program under test has its class on
// this server; a search by process id also matches the window manager's frames).
std::vector<std::string> shownWindows(const XServer& x) {
    return ids(run(x, {"xdotool", "search", "--onlyvisible", "--class", "^Clockwren$"}));
}

// The main window: managed by the window manager (it has a WM_STATE), transient for nobody.
std::string mainWindow(const XServer& x, qint64 pid) {
    const std::string p = std::to_string(pid);
    std::string found;
    waitUntil([&] {
        for (const std::string& id :
             ids(run(x, {"xdotool", "search", "--pid", p.c_str(), "--name", "^Clockwren$"}))) {
            if (prop(x, id, "WM_STATE").find("window state") != std::string::npos &&
                prop(x, id, "WM_TRANSIENT_FOR").find("window id") == std::string::npos) {
                found = id;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool iconic(const XServer& x, const std::string& window) {
    return prop(x, window, "WM_STATE").find("Iconic") != std::string::npos;
}

// The window the window manager has made active, as a decimal id like xdotool's.
std::string activeWindow(const XServer& x) {
    const std::string text = run(x, {"xprop", "-root", "_NET_ACTIVE_WINDOW"});
    const auto at = text.find("0x");
    return at == std::string::npos ? std::string() : std::to_string(std::stoul(text.substr(at), nullptr, 16));
}

// The question of the exit: a shown window of the program transient for the main window.
std::string questionShown(const XServer& x, const std::string& main) {
    for (const std::string& id : shownWindows(x)) {
        const std::string t = prop(x, id, "WM_TRANSIENT_FOR");
        const auto at = t.find("0x");
        if (at != std::string::npos && std::to_string(std::stoul(t.substr(at), nullptr, 16)) == main) {
            return id;
        }
    }
    return {};
}

std::string questionBox(const XServer& x, const std::string& main) {
    std::string found;
    waitUntil([&] { return !(found = questionShown(x, main)).empty(); });
    return found;
}

void answer(const XServer& x, const std::string& box, const char* keys) {
    run(x, {"xdotool", "windowfocus", "--sync", box.c_str()});
    run(x, {"xdotool", "key", keys});
}

// The run's IN time as the tooltip gives it ("08:57"), from the record's first line.
std::string inMinutes(const std::string& record) {
    return record.size() >= 16 ? record.substr(11, 5) : std::string();
}

class TrayIconTest : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        m_environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
    }
    void TearDown() override {
        ProgramRun::TearDown();
        for (QProcess* p : {&m_trayer, &m_watcher}) {
            stop(*p);
        }
    }
    static void stop(QProcess& p) {
        if (p.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
            if (!p.waitForFinished(kDeadlineMs)) {
                ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
                p.waitForFinished(kDeadlineMs);
            }
        }
    }

    QProcess& startOn(const XServer& x) {
        StartOptions options;
        options.display = QString::fromStdString(x.display());
        return start(options);
    }

    // Debian's trayer, a real XEmbed system tray, along the top edge; its panel window's id.
    std::string startTrayer(const XServer& x) { return StartTrayer(m_trayer, x.display()); }

    // A panel's StatusNotifierWatcher, started on the test's bus; true once it answers.
    bool startWatcher() {
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        m_watcher.setProcessEnvironment(env);
        m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_watcherSaid.clear();
        m_watcher.start(QStringLiteral(CLOCKWREN_WATCHER), {});
        return m_watcher.waitForStarted(kDeadlineMs) && watcherSays("ready");
    }
    // Waits for a line of the watcher that starts with prefix; returns it.
    std::optional<QString> watcherSays(const QString& prefix, int deadlineMs = kDeadlineMs) {
        std::optional<QString> line;
        waitUntil(
            [&] {
                m_watcher.waitForReadyRead(50);
                while (m_watcher.canReadLine()) {
                    m_watcherSaid << QString::fromUtf8(m_watcher.readLine()).trimmed();
                }
                for (const QString& said : m_watcherSaid) {
                    if (said.startsWith(prefix)) {
                        line = said;
                        m_watcherSaid.removeOne(said);
                        return true;
                    }
                }
                return false;
            },
            deadlineMs);
        return line;
    }

    PrivateBus m_bus;
    QProcess m_trayer;
    QProcess m_watcher;
    QStringList m_watcherSaid;
};

// --- the X11 system tray -------------------------------------------------------------------

TEST_F(TrayIconTest, DocksInTheX11TrayAndWorksByTheMouse) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    const std::string panel = startTrayer(x);
    ASSERT_FALSE(panel.empty()) << "trayer shows no panel";
    QProcess& program = startOn(x);
    waitUntilRunning(program, "");
    const std::string main = mainWindow(x, program.processId());
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(waitUntil([&] { return iconic(x, main); })) << "the run starts minimized, as always";

    // Docked: a window of the program inside trayer's panel.
    std::string icon;
    ASSERT_TRUE(waitUntil([&] {
        const std::string tree = run(x, {"xwininfo", "-tree", "-id", panel.c_str()});
        for (const std::string& id : shownWindows(x)) {
            if (tree.find(QStringLiteral("0x%1 \"Clockwren\"").arg(std::stoul(id), 0, 16).toStdString()) !=
                std::string::npos) {
                icon = id;
                return true;
            }
        }
        return false;
    })) << "the icon does not dock in trayer";
    const Box at = boxOf(x, icon);
    const std::string cx = std::to_string(at.centreX());
    const std::string cy = std::to_string(at.centreY());

    // A left click brings the minimized window up, active; another puts it away again. The two
    // clicks lie apart on the icon, so the second is no double click.
    const std::string left = std::to_string(at.x + 3);
    const std::string right = std::to_string(at.x + at.width - 3);
    run(x, {"xdotool", "mousemove", left.c_str(), cy.c_str(), "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return !iconic(x, main) && activeWindow(x) == main; }))
        << prop(x, main, "WM_STATE") << " active " << activeWindow(x) << " icon " << icon << " at " << at.x
        << "," << at.y << " " << at.width << "x" << at.height << " main " << main;
    run(x, {"xdotool", "mousemove", right.c_str(), cy.c_str(), "click", "1"});
    EXPECT_TRUE(waitUntil([&] { return iconic(x, main); }));

    // Resting on the icon shows its tooltip.
    run(x, {"xdotool", "mousemove", "10", "300"});
    run(x, {"xdotool", "mousemove", std::to_string(at.x + 2).c_str(), std::to_string(at.y + 2).c_str()});
    run(x, {"xdotool", "mousemove", cx.c_str(), cy.c_str()});
    EXPECT_TRUE(waitUntil([&] {
        for (const std::string& id : shownWindows(x)) {
            if (prop(x, id, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_TOOLTIP") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << "no tooltip over the icon";

    // The right button opens the menu; its last item, 終了, asks with the window still down,
    // and the question comes to the front. No keeps the run.
    const auto chooseExit = [&] {
        std::string menu;
        run(x, {"xdotool", "mousemove", cx.c_str(), cy.c_str(), "click", "3"});
        EXPECT_TRUE(waitUntil([&] {
            for (const std::string& id : shownWindows(x)) {
                if (id != icon && id != main && boxOf(x, id).height > 60) {
                    menu = id;
                    return true;
                }
            }
            return false;
        })) << "no menu";
        const Box m = boxOf(x, menu);
        run(x, {"xdotool", "mousemove", std::to_string(m.centreX()).c_str(),
                std::to_string(m.y + m.height - 8).c_str()});
        run(x, {"xdotool", "click", "1"});
        return questionBox(x, main);
    };
    std::string box = chooseExit();
    ASSERT_FALSE(box.empty()) << "終了 asked nothing";
    EXPECT_EQ(activeWindow(x), box);
    EXPECT_TRUE(iconic(x, main));
    answer(x, box, "alt+n");
    EXPECT_TRUE(waitUntil([&] { return questionShown(x, main).empty(); }));
    EXPECT_EQ(linesAfter(record(), "").size(), 1U) << record();
    EXPECT_EQ(program.state(), QProcess::Running);

    // Yes ends the run with its one OUT.
    box = chooseExit();
    ASSERT_FALSE(box.empty());
    answer(x, box, "alt+y");
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[0], kInLine));
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine));
}

// --- the StatusNotifierItem path -------------------------------------------------------------

// One item of a com.canonical.dbusmenu layout and its children's labels, depth first.
void labelsOf(const QDBusArgument& item, QStringList& labels, QList<int>& ids) {
    int id = 0;
    QVariantMap properties;
    item.beginStructure();
    item >> id >> properties;
    if (properties.contains("label")) {
        labels << properties.value("label").toString();
        ids << id;
    }
    item.beginArray();
    while (!item.atEnd()) {
        QDBusVariant child;
        item >> child;
        labelsOf(child.variant().value<QDBusArgument>(), labels, ids);
    }
    item.endArray();
    item.endStructure();
}

struct Item {
    QString service;
    QString path;
};

QVariant property(const QDBusConnection& bus, const Item& item, const QString& name) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(item.service, item.path, "org.freedesktop.DBus.Properties", "Get");
    get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), name});
    const QDBusMessage reply = bus.call(get, QDBus::Block, 5000);
    return reply.arguments().isEmpty() ? QVariant() : reply.arguments()[0].value<QDBusVariant>().variant();
}

// The text of the item's ToolTip (icon name, icon pixmaps, title, text): its title.
QString toolTipOf(const QDBusConnection& bus, const Item& item) {
    const auto arg = property(bus, item, "ToolTip").value<QDBusArgument>();
    QString icon, title, text;
    arg.beginStructure();
    arg >> icon;
    arg.beginArray();
    while (!arg.atEnd()) {
        int w = 0, h = 0;
        QByteArray bytes;
        arg.beginStructure();
        arg >> w >> h >> bytes;
        arg.endStructure();
    }
    arg.endArray();
    arg >> title >> text;
    arg.endStructure();
    return title + text;
}

void call(const QDBusConnection& bus, const Item& item, const QString& interface, const QString& method,
          const QVariantList& args, QDBusMessage* reply = nullptr) {
    QDBusMessage m = QDBusMessage::createMethodCall(item.service, item.path, interface, method);
    m.setArguments(args);
    const QDBusMessage r = bus.call(m, QDBus::Block, 5000);
    EXPECT_EQ(r.type(), QDBusMessage::ReplyMessage)
        << method.toStdString() << ": " << r.errorMessage().toStdString();
    if (reply != nullptr) {
        *reply = r;
    }
}

Item itemFrom(const QString& line) {
    const QStringList parts = line.split(' ');
    return parts.size() == 3 ? Item{parts[1], parts[2]} : Item{};
}

TEST_F(TrayIconTest, RegistersWithAWatcherThatComesLaterAndFollowsItsRestarts) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    QProcess& program = startOn(x);
    waitUntilRunning(program, "");
    const std::string main = mainWindow(x, program.processId());
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(waitUntil([&] { return iconic(x, main); }));

    // The panel comes up after the program, as at a login.
    ASSERT_TRUE(startWatcher());
    const std::optional<QString> registered = watcherSays("item ");
    ASSERT_TRUE(registered) << "the icon never registered; output: " << output();
    const Item item = itemFrom(*registered);
    const QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), "tray-test");
    ASSERT_TRUE(bus.isConnected());

    const QRegularExpression tooltip(
        QStringLiteral("^出勤 %1 \\((\\d+)分\\)$").arg(QString::fromStdString(inMinutes(record()))));
    EXPECT_TRUE(tooltip.match(toolTipOf(bus, item)).hasMatch()) << toolTipOf(bus, item).toStdString();
    EXPECT_EQ(property(bus, item, "Status").toString(), "Active");

    // Its menu, as the panel reads it.
    const QString menuPath = property(bus, item, "Menu").value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());
    const Item menu{item.service, menuPath};
    QDBusMessage layout;
    call(bus, menu, "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()}, &layout);
    ASSERT_EQ(layout.arguments().size(), 2);
    QStringList labels;
    QList<int> ids;
    labelsOf(layout.arguments()[1].value<QDBusArgument>(), labels, ids);
    EXPECT_EQ(labels, kMenu);

    // Activate is the left click: up and active, then down again.
    call(bus, item, "org.kde.StatusNotifierItem", "Activate", {0, 0});
    EXPECT_TRUE(waitUntil([&] { return !iconic(x, main) && activeWindow(x) == main; }));
    call(bus, item, "org.kde.StatusNotifierItem", "Activate", {0, 0});
    EXPECT_TRUE(waitUntil([&] { return iconic(x, main); }));

    // The panel restarts: its new watcher gets the icon again, with its tooltip.
    stop(m_watcher);
    ASSERT_TRUE(startWatcher());
    const std::optional<QString> again = watcherSays("item ");
    ASSERT_TRUE(again) << "not registered again after the watcher's restart";
    const Item item2 = itemFrom(*again);
    EXPECT_TRUE(tooltip.match(toolTipOf(bus, item2)).hasMatch()) << toolTipOf(bus, item2).toStdString();

    // 終了 from the panel's menu asks, and Yes ends the run with its one OUT.
    const QString menuPath2 = property(bus, item2, "Menu").value<QDBusObjectPath>().path();
    const Item menu2{item2.service, menuPath2};
    call(bus, menu2, "com.canonical.dbusmenu", "GetLayout", {0, -1, QStringList()}, &layout);
    ASSERT_EQ(layout.arguments().size(), 2);
    labels.clear();
    ids.clear();
    labelsOf(layout.arguments()[1].value<QDBusArgument>(), labels, ids);
    ASSERT_EQ(labels, kMenu);
    call(bus, menu2, "com.canonical.dbusmenu", "Event",
         {ids.last(), QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0U});
    const std::string box = questionBox(x, main);
    ASSERT_FALSE(box.empty()) << "終了 asked nothing";
    EXPECT_EQ(activeWindow(x), box);
    answer(x, box, "alt+y");
    expectCleanExit(program);
    const auto lines = linesAfter(record(), "");
    ASSERT_EQ(lines.size(), 2U) << record();
    EXPECT_TRUE(std::regex_match(lines[1], kOutLine));
    QDBusConnection::disconnectFromBus("tray-test");
}

// With the icon switched off the program offers no item on the bus, and the watcher hears of none.
TEST_F(TrayIconTest, SwitchedOffRegistersNothing) {
    ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
    writeAll(settingsPath(), "[Settings]\nTrayIcon=False\n");
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_TRUE(startWatcher());
    QProcess& program = startOn(x);
    waitUntilRunning(program, "");
    const std::string main = mainWindow(x, program.processId());
    ASSERT_FALSE(main.empty());
    ASSERT_TRUE(waitUntil([&] { return iconic(x, main); }));

    // The program has gone past its start, the icon's making included (it comes right after
    // the first show): it has taken a key since, Ctrl+S hiding the status bar.
    run(x, {"xdotool", "windowactivate", "--sync", main.c_str()});
    run(x, {"xdotool", "windowfocus", "--sync", main.c_str()});
    ASSERT_TRUE(waitUntil([&] { return !iconic(x, main) && activeWindow(x) == main; }));
    const int tall = boxOf(x, main).height;
    run(x, {"xdotool", "key", "ctrl+s"});
    ASSERT_TRUE(waitUntil([&] { return boxOf(x, main).height < tall; })) << "Ctrl+S was not taken";

    // An icon offers its item on the bus before it tells the watcher of it: none of the
    // program's connections has one.
    const QDBusConnection bus = QDBusConnection::connectToBus(m_bus.address(), "tray-off-test");
    ASSERT_TRUE(bus.isConnected());
    for (const QString& name : bus.interface()->registeredServiceNames().value()) {
        if (bus.interface()->servicePid(name).value() == static_cast<uint>(program.processId())) {
            EXPECT_FALSE(property(bus, Item{name, QStringLiteral("/StatusNotifierItem")}, "Status").isValid())
                << "an item at " << name.toStdString();
        }
    }
    EXPECT_FALSE(watcherSays("item ", 0).has_value());
    QDBusConnection::disconnectFromBus("tray-off-test");
    sendSignal(program, SIGTERM);
    expectCleanExit(program);
}

}  // namespace
