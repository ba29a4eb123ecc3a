#include "ui/main/status_bar.h"

#include <QLocale>
#include <QMouseEvent>
#include <QRegularExpression>

#include "ui/common/layout.h"
#include "ui/main/clickable_label.h"

namespace clockwren {

ClockStatusBar::ClockStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);

    m_text = new ClickableLabel(this);
    m_text->setObjectName(QStringLiteral("sbStatusBar_Panel1"));
    m_text->setMinimumWidth(Px(1440));
    m_text->setToolTip(QStringLiteral("入時間-出時間。クリックで選択日付に移動。"));
    addWidget(m_text, 1);

    m_clock = new ClickableLabel(this);
    m_clock->setObjectName(QStringLiteral("sbStatusBar_Panel2"));
    m_clock->setMinimumWidth(Px(500));
    m_clock->setAlignment(Qt::AlignCenter);
    m_clock->setToolTip(QStringLiteral("現在時刻。"));
    m_clock->setAccessibleName(QStringLiteral("現在時刻"));
    addPermanentWidget(m_clock, 0);

    connect(m_text, &ClickableLabel::clicked, this, [this] { emit panelClicked(1); });
    connect(m_clock, &ClickableLabel::clicked, this, [this] { emit panelClicked(2); });

    // Wake at the turn of each minute, so the clock never lags behind the system's.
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

void ClockStatusBar::setPanelText(int panel, const QString& text) {
    if (QLabel* label = this->panel(panel)) {
        label->setText(text);
    }
}

QLabel* ClockStatusBar::panel(int panel) const {
    switch (panel) {
        case 1:
            return m_text;
        case 2:
            return m_clock;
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
        emit panelClicked(at.x() < m_clock->geometry().left() ? 1 : 2);
    }
}

void ClockStatusBar::tick() {
    const QTime now = QTime::currentTime();
    m_clock->setText(clockText(now));
    const int intoMinute = now.msecsSinceStartOfDay() % 60000;
    m_timer.start(60000 - intoMinute + 20);
}

}  // namespace clockwren
