// SPDX-License-Identifier: MIT
#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <memory>

#include "calendar/calendar_view.h"
#include "record/day_table.h"
#include "run/run.h"
#include "settings/option_set.h"
#include "ui/common/layout.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;

namespace clockwren {

class ClickableLabel;
class ClockStatusBar;
class StatusIcon;

// The main window: calendar, menus and status bar. It shows what the run holds and tells, and
// asks the close question; the run itself (its stamps, its table, its end) is the Run's.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    // The server's state in the status bar: not reached, how many stamps wait; empty hides it.
    void showServerStatus(const QString& text);
    explicit frmMain(Run& run, QWidget* parent = nullptr);
    ~frmMain() override;

    // Calendar routines.
    void FuncRefresh();
    void FuncCalendar();

    // Handlers of the calendar, the status bar and the menus.
    void Command1_Click(int index);
    void Label1_Click(int index);
    void Label2_Click(int index);
    void VScroll1_Change(int index);
    void sbStatusBar_PanelClick(int panel);
    void mnuToday_Click();
    void mnuEditCopy_Click();
    void mnuViewStatusBar_Click();
    void mnuViewTrayIcon_Click();
    void mnuToolsOptions_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();

    // The displayed year and month: the spins' values.
    int displayedYear() const { return m_view->displayedYear(); }
    int displayedMonth() const { return m_view->displayedMonth(); }
    // The selection: SelYear, SelMonth, SelDay.
    std::int16_t selYear() const { return m_view->selYear(); }
    std::int16_t selMonth() const { return m_view->selMonth(); }
    std::int16_t selDay() const { return m_view->selDay(); }
    const CalendarView& calendarView() const { return *m_view; }
    const DayTable& dayTable() const { return m_run.dayTable(); }
    Run& run() const { return m_run; }
    // The icon in the notification area: none while switched off or before the window is shown.
    StatusIcon* statusIcon() const { return m_statusIcon; }

    // Layout in pixels at 15 twips a pixel.
    static constexpr int kClientWidth = Px(2790);
    static constexpr int kCalendarHeight = Px(2550);
    static constexpr int kBarHeight = Px(270);

    std::array<QPushButton*, 4> Command1{};
    std::array<ClickableLabel*, 2> Label1{};
    std::array<QLineEdit*, 2> Text1{};
    std::array<QScrollBar*, 2> VScroll1{};
    std::array<ClickableLabel*, 42> Label2{};
    std::array<ClickableLabel*, 7> Label4{};
    ClickableLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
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
    void buildCalendar(QWidget* area);
    void buildMenus();
    // Writes what the calendar view holds into the calendar's controls.
    void showCalendar();
    void setSpinValue(int field, int value);
    // The calendar's keys on a day cell: arrows, PageUp, PageDown, Home. False for other keys.
    bool dayKey(const QKeyEvent& key);
    int spinValue(int field) const;
    void applyWindowHeight();
    void placeWindow(float leftTwips, float topTwips);
    // Where the window stands and whether the bar shows, as the settings keep them.
    WindowState windowState() const;
    // The close question and the run's departure; false when the run goes on.
    bool askAndDepart();
    void onDeparted(EndReason reason);
    void dismissDialogs();
    // The status icon made or dropped as mnuViewTrayIcon says.
    void followTrayIcon();

    Run& m_run;
    // The selection (SelYear, SelMonth, SelDay), the displayed month and the typed values.
    std::unique_ptr<CalendarView> m_view;
    bool m_showing = false;  // the controls are being written from the view: no change handling
    bool m_inClose = false;  // a close event is being handled further down the stack
    StatusIcon* m_statusIcon = nullptr;
    bool m_shownOnce = false;  // the first show has come: the status icon may follow
};

}  // namespace clockwren
