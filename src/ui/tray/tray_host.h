// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QTimer;

namespace clockwren {

// The desktop's place for status icons. The toolkit settles on a protocol (the D-Bus one or
// the X11 system tray) once, at the first icon made, and keeps it for the run: an icon made
// before a panel is up would never reach a D-Bus-only panel that comes later. So the first
// icon waits for a host.
class TrayHost : public QObject {
    Q_OBJECT
public:
    explicit TrayHost(QObject* parent = nullptr);
    ~TrayHost() override;

    // A host is there now: a StatusNotifierWatcher with its host on the session bus, an X11
    // system tray, or the notification area of Windows.
    bool present() const;
    // Looks for an X11 system tray every few seconds until one is there; the toolkit follows
    // X11 trays itself once an icon exists.
    void watchX11(bool watch);

signals:
    // A host has come: a watcher or its host registered on the session bus (a panel started
    // late, or restarted), or an X11 system tray looked for with watchX11.
    void appeared();

private slots:
    void onWatcherRegistered();
    void onHostRegistered();

private:
    void lookForX11();

    QTimer* m_x11Poll = nullptr;
};

}  // namespace clockwren
