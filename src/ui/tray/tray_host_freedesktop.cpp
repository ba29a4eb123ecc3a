// SPDX-License-Identifier: MIT
// Hosts of freedesktop desktops: a StatusNotifierWatcher on the session bus, or the X11 system
// tray, the owner of the selection _NET_SYSTEM_TRAY_Sn.
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "ui/tray/tray_host.h"

namespace clockwren {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
constexpr int kBusTimeoutMs = 1000;
constexpr int kX11PollMs = 2000;

bool notifierHostRegistered() {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // Asked only of a watcher that runs: a question to an absent one could start it.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(kWatcher)) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kWatcher, QStringLiteral("IsStatusNotifierHostRegistered")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, kBusTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

// The X screen of DISPLAY (":0.1" is screen 1), whose tray selection names it.
int x11Screen() {
    const QString display = qEnvironmentVariable("DISPLAY");
    const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
    const qsizetype dot = display.lastIndexOf(QLatin1Char('.'));
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}

bool x11TrayManaged() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        return false;
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 != nullptr ? x11->connection() : nullptr;
    if (c == nullptr) {
        return false;
    }
    const QByteArray name = QByteArrayLiteral("_NET_SYSTEM_TRAY_S") + QByteArray::number(x11Screen());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.constData()), nullptr),
        &std::free);
    // The name was never made: no tray has ever run on this display.
    if (atom == nullptr || atom->atom == XCB_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    return owner != nullptr && owner->owner != XCB_NONE;
}

}  // namespace

TrayHost::TrayHost(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        auto* watcher =
            new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHost::onWatcherRegistered);
        // A watcher may come before the panel that hosts the icons.
        bus.connect(QString(), kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
                    SLOT(onHostRegistered()));
    }
    m_x11Poll = new QTimer(this);
    m_x11Poll->setInterval(kX11PollMs);
    connect(m_x11Poll, &QTimer::timeout, this, &TrayHost::lookForX11);
}

TrayHost::~TrayHost() = default;

bool TrayHost::present() const {
    return notifierHostRegistered() || x11TrayManaged();
}

void TrayHost::watchX11(bool watch) {
    if (!watch) {
        m_x11Poll->stop();
    } else if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        m_x11Poll->start();
    }
}

void TrayHost::lookForX11() {
    if (x11TrayManaged()) {
        m_x11Poll->stop();
        emit appeared();
    }
}

void TrayHost::onWatcherRegistered() {
    if (notifierHostRegistered()) {
        emit appeared();
    }
}

void TrayHost::onHostRegistered() {
    emit appeared();
}

}  // namespace clockwren
