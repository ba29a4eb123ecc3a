// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class QWidget;

namespace clockwren {

class Run;
class TrayHost;

// The status icon in the desktop's notification area: today's arrival and the time at work in
// its tooltip, the window's commands in its menu, and a left click that brings the window up or
// puts it away. Where the desktop has no place for an icon nothing shows; the window is
// unchanged either way.
class StatusIcon : public QObject {
    Q_OBJECT
public:
    // The window the icon brings up and puts away, and the run whose arrival it shows.
    StatusIcon(QWidget& window, const Run& run, QObject* parent = nullptr);
    ~StatusIcon() override;

    // The tooltip anew from the run's day table and clock; also done at each new minute and
    // whenever the table changes (a wake).
    void refresh();
    // The server's state under the arrival (not reached, how many stamps wait); empty: none.
    void setServerText(const QString& text);
    // False while the run stands without its IN on record (the record file could not be
    // written): the icon and its tooltip say so.
    bool recording() const { return m_recording; }

    // The icon in the notification area, once the desktop has one; its tooltip is the one shown.
    QSystemTrayIcon* trayIcon() const { return m_icon.get(); }
    QMenu* menu() const { return m_menu.get(); }

    // The left click: a minimized window is restored and activated, a shown but inactive one
    // activated, the active one minimized.
    void toggleWindow();
    // The menu's show command: restored and activated, whatever it was.
    void showWindow();

    QAction* mnuTrayShow = nullptr;
    QAction* mnuTrayEditCopy = nullptr;
    QAction* mnuTrayToolsOptions = nullptr;
    QAction* mnuTrayHelpAbout = nullptr;
    QAction* mnuTrayFileExit = nullptr;

signals:
    void copyRequested();
    void optionsRequested();
    void aboutRequested();
    void exitRequested();

private:
    // Makes the icon once the desktop has a host for it: before, the toolkit would settle on
    // a protocol no later panel may speak.
    void makeIcon();
    void onActivated(QSystemTrayIcon::ActivationReason reason);
    // A command of the menu, unless a dialog of the window is open: that one comes forward.
    void command(void (StatusIcon::*requested)());
    void atNextMinute();
    void followRun();
    // The tooltip as of now.
    QString toolTip() const;

    QWidget& m_window;
    const Run& m_run;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    TrayHost* m_host = nullptr;
    QTimer* m_minute = nullptr;
    QTimer* m_remake = nullptr;
    bool m_recording = true;
    QString m_server;
};

}  // namespace clockwren
