// SPDX-License-Identifier: MIT
#include "ui/main/status_bar.h"

#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>

#include "common/clock.h"
#include "ui/common/clickable_label.h"
#include "ui/common/layout.h"

namespace clockwren {

ClockStatusBar::ClockStatusBar(const Clock& clock, QWidget* parent) : QStatusBar(parent), m_clock(clock) {
    setSizeGripEnabled(false);

    m_textPanel = new ClickableLabel(this);
    m_textPanel->setObjectName(QStringLiteral("sbStatusBar_Panel1"));
    m_textPanel->setMinimumWidth(Px(1440));
    m_textPanel->setToolTip(QStringLiteral("入時間-出時間。クリックで選択日付に移動。"));
    addWidget(m_textPanel, 1);

    m_serverPanel = new QLabel(this);
    m_serverPanel->setObjectName(QStringLiteral("sbStatusBar_Server"));
    m_serverPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_serverPanel->hide();
    addWidget(m_serverPanel, 0);

    m_clockPanel = new ClickableLabel(this);
    m_clockPanel->setObjectName(QStringLiteral("sbStatusBar_Panel2"));
    m_clockPanel->setMinimumWidth(Px(500));
    m_clockPanel->setAlignment(Qt::AlignCenter);
    m_clockPanel->setToolTip(QStringLiteral("現在時刻。"));
    addPermanentWidget(m_clockPanel, 0);

    // Each panel in its own sunken frame, so the day's text and the clock read as two fields.
    for (QLabel* panel : {static_cast<QLabel*>(m_textPanel), static_cast<QLabel*>(m_clockPanel)}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }

    connect(m_textPanel, &ClickableLabel::clicked, this, [this] { emit panelClicked(1); });
    connect(m_clockPanel, &ClickableLabel::clicked, this, [this] { emit panelClicked(2); });

    // Wake just after the turn of each minute, so the panel never lags behind the clock by more
    // than the second the clock counts in.
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClockStatusBar::tick);
    tick();
}

QString ClockStatusBar::clockText(QTime time) {
    // Some locales' short form carries seconds ("HH:mm:ss" in C); the panel shows hours and
    // minutes only, as it is redrawn once a minute.
    const QLocale locale = QLocale::system();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[:.]?s+")));
    return locale.toString(time, format.trimmed());
}

QString ClockStatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label != nullptr ? label->text() : QString();
}

void ClockStatusBar::setServerText(const QString& text) {
    m_serverPanel->setText(text);
    m_serverPanel->setToolTip(text);
    m_serverPanel->setVisible(!text.isEmpty());
}

void ClockStatusBar::setPanelText(int panel, const QString& text) {
    if (QLabel* label = this->panel(panel)) {
        label->setText(text);
    }
}

QLabel* ClockStatusBar::panel(int panel) const {
    switch (panel) {
        case 1:
            return m_textPanel;
        case 2:
            return m_clockPanel;
        default:
            return nullptr;
    }
}

void ClockStatusBar::mousePressEvent(QMouseEvent* event) {
    // The bar is not the window's background: its presses stay here.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ClockStatusBar::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !m_pressed) {
        return;
    }
    m_pressed = false;
    // The margins between and beside the panels belong to the nearer one, so no strip of the
    // bar is deaf to a click.
    const QPoint at = event->position().toPoint();
    if (rect().contains(at)) {
        emit panelClicked(at.x() < m_clockPanel->geometry().left() ? 1 : 2);
    }
}

void ClockStatusBar::tick() {
    const LocalTime now = m_clock.now();
    const QString shown = clockText(QTime(now.hour, now.minute));
    m_clockPanel->setText(shown);
    // A reader speaks the name in place of the text, so the name carries the time.
    m_clockPanel->setAccessibleName(QStringLiteral("現在時刻 ") + shown);
    m_timer.start((60 - now.second) * 1000 + 20);
}

}  // namespace clockwren
