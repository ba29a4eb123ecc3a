// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "calendar/calendar_view.h"
#include "ui/common/layout.h"

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace clockwren {

class Clock;
class ClickableLabel;
class DayTable;

// The month calendar that fills the main window above its status bar: the displayed year and
// month with their step buttons, edit boxes and spins, the weekday headers and the 42 day cells.
// It turns their events into calls of the calendar view and writes what the view holds back into
// them; today's caption and the selected day's text are the window's to show, after shown().
class CalendarPanel : public QWidget {
    Q_OBJECT
public:
    CalendarPanel(const DayTable& table, const Clock& clock, QWidget* parent = nullptr);
    ~CalendarPanel() override;

    // The displayed month at the clock's today, nothing selected, and the first refresh.
    void start();

    // Calendar routines.
    void FuncRefresh();
    void FuncCalendar();

    // Handlers of the calendar's controls.
    void Command1_Click(int index);
    void Label1_Click(int index);
    void Label2_Click(int index);
    void VScroll1_Change(int index);
    // mnuToday: today displayed and selected.
    void goToday();
    // A click on the status bar's text: the day it names, displayed and selected.
    void goToStatus(const QString& text);

    // The displayed year and month: the spins' values.
    int displayedYear() const { return m_view->displayedYear(); }
    int displayedMonth() const { return m_view->displayedMonth(); }
    // The selection: SelYear, SelMonth, SelDay.
    std::int16_t selYear() const { return m_view->selYear(); }
    std::int16_t selMonth() const { return m_view->selMonth(); }
    std::int16_t selDay() const { return m_view->selDay(); }
    const CalendarView& view() const { return *m_view; }

    // Its size in pixels, at 15 twips a pixel.
    static constexpr int kWidth = Px(2790);
    static constexpr int kHeight = Px(2550);

    std::array<QPushButton*, 4> Command1{};
    std::array<ClickableLabel*, 2> Label1{};
    std::array<QLineEdit*, 2> Text1{};
    std::array<QScrollBar*, 2> VScroll1{};
    std::array<ClickableLabel*, 42> Label2{};
    std::array<ClickableLabel*, 7> Label4{};
    ClickableLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;

signals:
    // The controls show the view anew: today's caption and the selected day's text may differ.
    void shown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    // Writes what the calendar view holds into the calendar's controls.
    void showCalendar();
    void setSpinValue(int field, int value);
    int spinValue(int field) const;
    // The calendar's keys on a day cell: arrows, PageUp, PageDown, Home. False for other keys.
    bool dayKey(const QKeyEvent& key);

    // The selection (SelYear, SelMonth, SelDay), the displayed month and the typed values.
    std::unique_ptr<CalendarView> m_view;
    bool m_showing = false;  // the controls are being written from the view: no change handling
};

}  // namespace clockwren
