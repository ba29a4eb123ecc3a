// SPDX-License-Identifier: MIT
#pragma once

#include <QStatusBar>
#include <QTime>
#include <QTimer>

class QLabel;

namespace clockwren {

class ClickableLabel;
class Clock;

// The main window's status bar: panel 1 carries the selected day's text, panel 2 a clock that
// keeps itself current from the window's clock. A click on a panel is reported with the panel's
// position (1 or 2).
class ClockStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit ClockStatusBar(const Clock& clock, QWidget* parent = nullptr);

    QString panelText(int panel) const;
    void setPanelText(int panel, const QString& text);
    // The server's state beside the day's text, hidden while empty.
    void setServerText(const QString& text);
    QLabel* panel(int panel) const;

    // The clock panel's text for a time of day: hours and minutes, the system's short format.
    static QString clockText(QTime time);

signals:
    void panelClicked(int panel);
    // The width the bar needs to show every panel whole has changed (its minimumSizeHint).
    void neededWidthChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    bool m_pressed = false;  // a left press on the bar between or beside the panels
    void tick();
    void fitPanels();
    void tightenSpacing();

    const Clock& m_clock;
    ClickableLabel* m_textPanel = nullptr;
    ClickableLabel* m_clockPanel = nullptr;
    QLabel* m_serverPanel = nullptr;
    QTimer m_timer;
};

}  // namespace clockwren
