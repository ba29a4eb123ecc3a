// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include "record/day_table.h"
#include "run/run.h"
#include "settings/option_set.h"
#include "ui/calendar/calendar_panel.h"
#include "ui/common/layout.h"

class QAction;
class QMenu;

namespace clockwren {

class ClockStatusBar;
class NoticeBox;
class StatusIcon;

// The main window: calendar, menus and status bar. It shows what the run holds and tells, and
// asks the close question; the run itself (its stamps, its table, its end) is the Run's.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(Run& run, QWidget* parent = nullptr);
    ~frmMain() override;

    // The server's state in the status bar and the status icon's tooltip: not reached, how many
    // stamps wait; empty hides it.
    void showServerStatus(const QString& text);
    // A message nobody has to answer, beside the window, and a line on stderr: the window and the
    // run go on meanwhile. It goes when the run ends.
    void showNotice(const QString& text);

    // Handlers of the status bar and the menus.
    void sbStatusBar_PanelClick(int panel);
    void mnuToday_Click();
    void mnuEditCopy_Click();
    void mnuViewStatusBar_Click();
    void mnuViewTrayIcon_Click();
    void mnuToolsOptions_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();

    const DayTable& dayTable() const { return m_run.dayTable(); }
    Run& run() const { return m_run; }
    // The icon in the notification area: none while switched off or before the window is shown.
    StatusIcon* statusIcon() const { return m_statusIcon; }
    // The notices still open, oldest first.
    QList<NoticeBox*> notices() const;

    // Layout in pixels at 15 twips a pixel.
    static constexpr int kClientWidth = CalendarPanel::kWidth;
    static constexpr int kCalendarHeight = CalendarPanel::kHeight;
    static constexpr int kBarHeight = Px(270);
    // From the first show to the windows' icon in every size (until then only the small ones).
    static constexpr int kEveryIconSizeAfterMs = 1000;

    // The client area above the status bar.
    CalendarPanel* calendar = nullptr;
    ClockStatusBar* sbStatusBar = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuBar1 = nullptr;
    QAction* mnuViewStatusBar = nullptr;
    QAction* mnuViewTrayIcon = nullptr;
    QAction* mnuToolsOptions = nullptr;
    QAction* mnuBar2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QAction* mnuBar3 = nullptr;
    QAction* mnuHelpAbout = nullptr;
    QAction* mnuToday = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    // Today's caption and the selected day's text, as the calendar now shows them.
    void followCalendar();
    void applyWindowHeight();
    void placeWindow(float leftTwips, float topTwips);
    // Where the window stands and whether the bar shows, as the settings keep them.
    WindowState windowState() const;
    // That state written into the settings, as the run saves them.
    void saveWindowState() const;
    // The close question and the run's departure; false when the run goes on.
    bool askAndDepart();
    void onDeparted(EndReason reason);
    void dismissDialogs();
    void dismissNotices();
    // The status icon made or dropped as mnuViewTrayIcon says.
    void followTrayIcon();

    Run& m_run;
    bool m_inClose = false;  // a close event is being handled further down the stack
    StatusIcon* m_statusIcon = nullptr;
    QList<QPointer<NoticeBox>> m_notices;
    QString m_serverStatus;
    bool m_shownOnce = false;  // the first show has come: the status icon may follow
};

}  // namespace clockwren
