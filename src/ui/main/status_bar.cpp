// SPDX-License-Identifier: MIT
#include "ui/main/status_bar.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLocale>
#include <QMouseEvent>
#include <algorithm>

#include "common/clock.h"
#include "ui/common/clickable_label.h"
#include "ui/common/fit_layout.h"
#include "ui/common/layout.h"

namespace clockwren {

namespace {

// Between two panels.
constexpr int kPanelGap = 2;

// Some locales' short form carries seconds ("HH:mm:ss" in C); the panel shows hours and minutes
// only, as it is redrawn once a minute.
QString clockFormat(const QLocale& locale) {
    const QString full = locale.timeFormat(QLocale::ShortFormat);
    // Each run of "s" goes, and with it a ":" or "." just before it.
    QString format;
    for (qsizetype at = 0; at < full.size(); ++at) {
        if (full[at] != QLatin1Char('s')) {
            format += full[at];
            continue;
        }
        while (at + 1 < full.size() && full[at + 1] == QLatin1Char('s')) {
            ++at;
        }
        if (format.endsWith(QLatin1Char(':')) || format.endsWith(QLatin1Char('.'))) {
            format.chop(1);
        }
    }
    return format.trimmed();
}

}  // namespace

ClockStatusBar::ClockStatusBar(const Clock& clock, QWidget* parent) : QStatusBar(parent), m_clock(clock) {
    setSizeGripEnabled(false);

    m_textPanel = new ClickableLabel(this);
    m_textPanel->setObjectName(QStringLiteral("sbStatusBar_Panel1"));
    m_textPanel->setToolTip(QStringLiteral("入時間-出時間。クリックで選択日付に移動。"));
    addWidget(m_textPanel, 1);

    m_serverPanel = new QLabel(this);
    m_serverPanel->setObjectName(QStringLiteral("sbStatusBar_Server"));
    m_serverPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_serverPanel->hide();
    addWidget(m_serverPanel, 0);

    m_clockPanel = new ClickableLabel(this);
    m_clockPanel->setObjectName(QStringLiteral("sbStatusBar_Panel2"));
    m_clockPanel->setAlignment(Qt::AlignCenter);
    m_clockPanel->setToolTip(QStringLiteral("現在時刻。"));
    addPermanentWidget(m_clockPanel, 0);
    tightenSpacing();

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
    fitPanels();
}

void ClockStatusBar::fitPanels() {
    // Wide enough for whatever they will show: a day with both times, the clock at its widest
    // hour (two digits, "PM" in en_US), each digit as wide as the font's widest.
    const QFontMetrics metrics = m_textPanel->fontMetrics();
    QChar widest = QLatin1Char('0');
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        if (metrics.horizontalAdvance(QChar(d)) > metrics.horizontalAdvance(widest)) {
            widest = QChar(d);
        }
    }
    const auto widen = [widest](QString text) {
        for (QChar& c : text) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                c = widest;
            }
        }
        return text;
    };
    int day = FittedWidth(m_textPanel, widen(QStringLiteral("2001/01/01 01:01 - 01:01")));
    const QLocale locale = QLocale::system();
    const QString format = clockFormat(locale);
    int time = 0;
    for (int hour = 0; hour < 24; ++hour) {
        time = std::max(time, FittedWidth(m_clockPanel, widen(locale.toString(QTime(hour, 59), format))));
    }
    day = std::max(day, Px(1440));
    time = std::max(time, Px(500));
    if (day != m_textPanel->minimumWidth() || time != m_clockPanel->minimumWidth()) {
        m_textPanel->setMinimumWidth(day);
        m_clockPanel->setMinimumWidth(time);
        emit neededWidthChanged();
    }
}

void ClockStatusBar::tightenSpacing() {
    // The bar puts its panels 6 px apart, in a row of its own layout that it makes again as the
    // panels change; the design's panels stand 2 px apart, and the day's text needs the room.
    QLayout* bar = layout();
    for (int i = 0; bar != nullptr && i < bar->count(); ++i) {
        if (auto* row = qobject_cast<QBoxLayout*>(bar->itemAt(i)->layout()); row != nullptr) {
            if (row->spacing() != kPanelGap) {
                row->setSpacing(kPanelGap);
            }
        }
    }
}

bool ClockStatusBar::event(QEvent* event) {
    const bool handled = QStatusBar::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        tightenSpacing();
    }
    return handled;
}

void ClockStatusBar::changeEvent(QEvent* event) {
    QStatusBar::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LocaleChange ||
        event->type() == QEvent::StyleChange) {
        fitPanels();
    }
}

QString ClockStatusBar::clockText(QTime time) {
    const QLocale locale = QLocale::system();
    return locale.toString(time, clockFormat(locale));
}

QString ClockStatusBar::panelText(int panel) const {
    const QLabel* label = this->panel(panel);
    return label != nullptr ? label->text() : QString();
}

void ClockStatusBar::setServerText(const QString& text) {
    if (text == m_serverPanel->text()) {
        return;
    }
    m_serverPanel->setText(text);
    m_serverPanel->setToolTip(text);
    m_serverPanel->setVisible(!text.isEmpty());
    emit neededWidthChanged();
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
