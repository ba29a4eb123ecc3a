// SPDX-License-Identifier: MIT
#include "ui/tray/status_icon.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "calendar/arrival_text.h"
#include "common/clock.h"
#include "record/day_table.h"
#include "run/run.h"
#include "ui/common/bring_to_front.h"
#include "ui/common/program_font.h"
#include "ui/common/program_icon.h"
#include "ui/tray/tray_host.h"

namespace clockwren {

namespace {

// The program's icon, greyed and struck through in red: the run is not being recorded.
QIcon notRecordingIcon() {
    // Drawn on the first call and kept, so later changes of state hand out the same icon.
    static const QIcon icon = [] {
        QIcon struck;
        // Each size gets its own stroke, so the line is not a scaled copy of another size's.
        for (const int size : {16, 22, 24, 32, 48, 64}) {
            QPixmap pixmap = ProgramStartIcon().pixmap(QSize(size, size), QIcon::Disabled);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            QPen pen(QColor(220, 0, 0));
            // At size 24 the pen is 4 wide and runs from (4, 4) to (20, 20); the round caps reach
            // 2 further, which keeps them inside the pixmap.
            pen.setWidthF(size / 6.0);
            pen.setCapStyle(Qt::RoundCap);
            p.setPen(pen);
            const double in = size / 6.0;
            p.drawLine(QPointF(in, in), QPointF(size - in, size - in));
            // The painter must let go of the pixmap before the icon takes its copy.
            p.end();
            struck.addPixmap(pixmap);
        }
        return struck;
    }();
    return icon;
}

}  // namespace

// Both references are kept, so the window and the run must outlive the icon. The recording flag
// and the remake timer are set up before the host is asked, because makeIcon() may run right here
// and picks its picture by that flag.
StatusIcon::StatusIcon(QWidget& window, const Run& run, QObject* parent)
    : QObject(parent), m_window(window), m_run(run), m_menu(std::make_unique<QMenu>()) {
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    m_menu->setFont(ProgramFont(9));
    auto item = [this](const char* name, const QString& text) {
        QAction* a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuTrayShow = item("mnuTrayShow", QStringLiteral("ｳｨﾝﾄﾞｳを表示"));
    m_menu->addSeparator();
    mnuTrayEditCopy = item("mnuTrayEditCopy", QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"));
    mnuTrayToolsOptions = item("mnuTrayToolsOptions", QStringLiteral("その他のｵﾌﾟｼｮﾝ"));
    mnuTrayHelpAbout = item("mnuTrayHelpAbout", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"));
    m_menu->addSeparator();
    mnuTrayFileExit = item("mnuTrayFileExit", QStringLiteral("終了"));

    connect(mnuTrayShow, &QAction::triggered, this, &StatusIcon::showWindow);
    connect(mnuTrayEditCopy, &QAction::triggered, this, [this] { command(&StatusIcon::copyRequested); });
    connect(mnuTrayToolsOptions, &QAction::triggered, this,
            [this] { command(&StatusIcon::optionsRequested); });
    connect(mnuTrayHelpAbout, &QAction::triggered, this, [this] { command(&StatusIcon::aboutRequested); });
    connect(mnuTrayFileExit, &QAction::triggered, this, [this] { command(&StatusIcon::exitRequested); });
    // While a dialog of the window is open the window takes no commands, and neither does its icon.
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] {
        // The show command is left out of the list: it stays usable and brings the open dialog
        // forward.
        const bool free = QApplication::activeModalWidget() == nullptr;
        for (QAction* a : {mnuTrayEditCopy, mnuTrayToolsOptions, mnuTrayHelpAbout, mnuTrayFileExit}) {
            a->setEnabled(free);
        }
    });

    connect(&m_run, &Run::dayTableChanged, this, &StatusIcon::refresh);
    connect(&m_run, &Run::stateChanged, this, &StatusIcon::followRun);
    connect(&m_run, &Run::stamped, this, &StatusIcon::followRun);
    m_recording = !(m_run.state() == RunState::Running && !m_run.inOpen());

    m_minute = new QTimer(this);
    // Single shot, because atNextMinute() works out a new delay each time.
    m_minute->setSingleShot(true);
    connect(m_minute, &QTimer::timeout, this, &StatusIcon::atNextMinute);

    m_host = new TrayHost(this);
    // The first host to come gets the icon; the toolkit follows that host's restarts itself.
    // A panel's watcher and its host come together: one icon for both.
    m_remake = new QTimer(this);
    // Starting a pending timer again only restarts it, so two appeared() signals in a row lead to
    // one makeIcon().
    m_remake->setSingleShot(true);
    connect(m_remake, &QTimer::timeout, this, &StatusIcon::makeIcon);
    connect(m_host, &TrayHost::appeared, m_remake, [this] {
        if (m_icon == nullptr) {
            m_remake->start(0);
        }
    });
    if (m_host->present()) {
        makeIcon();
    } else {
        m_host->watchX11(true);
    }
    atNextMinute();
}

// Defined here, where QMenu is a complete type, as its unique_ptr needs. Members go in reverse
// order of declaration, so the icon goes before the menu it shows.
StatusIcon::~StatusIcon() = default;

void StatusIcon::makeIcon() {
    if (m_icon != nullptr) {
        return;
    }
    m_host->watchX11(false);
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    m_icon->setIcon(m_recording ? ProgramStartIcon() : notRecordingIcon());
    m_icon->setToolTip(toolTip());
    // The tray icon does not take ownership of the menu; m_menu keeps it.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &StatusIcon::onActivated);
    m_icon->show();
}

// The arrival comes first, then the warning, then the server's text, each on a new line. With an
// IN at 08:57:13 and the clock at 09:09:40, the first line ends in 12 minutes.
QString StatusIcon::toolTip() const {
    QString text = QString::fromStdString(ArrivalText(m_run.dayTable(), m_run.clock().now()));
    if (!m_recording) {
        text += QStringLiteral("\n記録ファイルに書き込めません。");
    }
    if (!m_server.isEmpty()) {
        text += QLatin1Char('\n') + m_server;
    }
    return text;
}

void StatusIcon::setServerText(const QString& text) {
    if (text != m_server) {
        m_server = text;
        refresh();
    }
}

// Without an icon nothing is lost: makeIcon() builds the tooltip from the current state.
void StatusIcon::refresh() {
    if (m_icon != nullptr) {
        m_icon->setToolTip(toolTip());
    }
}

void StatusIcon::followRun() {
    // Running with no IN on record: the arrival could not be written.
    const bool recording = !(m_run.state() == RunState::Running && !m_run.inOpen());
    if (recording == m_recording) {
        refresh();
        return;
    }
    // Set before refresh(), since toolTip() reads it.
    m_recording = recording;
    if (m_icon != nullptr) {
        m_icon->setIcon(m_recording ? ProgramStartIcon() : notRecordingIcon());
    }
    refresh();
}

void StatusIcon::atNextMinute() {
    refresh();
    // Just past the turn of the minute, so the tooltip changes when the clock does.
    const int second = m_run.clock().now().second;
    // At second 45 this waits 15020 ms, at second 0 it waits 60020 ms. The clamp keeps a second of
    // 60 from giving a wait of just 20 ms. As the delay is measured from the clock each time, a
    // late firing does not add up.
    m_minute->start((60 - std::clamp(second, 0, 59)) * 1000 + 20);
}

void StatusIcon::onActivated(QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as a double or middle click, do nothing here.
    if (reason == QSystemTrayIcon::Trigger) {
        toggleWindow();
    }
}

void StatusIcon::toggleWindow() {
    // Minimized is asked separately, because Qt counts a minimized window as visible.
    if (m_window.isMinimized() || !m_window.isVisible()) {
        showWindow();
    } else if (!m_window.isActiveWindow()) {
        BringToFront(m_window);
    } else {
        m_window.showMinimized();
    }
}

void StatusIcon::showWindow() {
    BringToFront(m_window);
    // The dialog is raised after the window, so it ends up in front with the focus.
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
    }
}

void StatusIcon::command(void (StatusIcon::*requested)()) {
    if (QWidget* dialog = QApplication::activeModalWidget()) {
        dialog->raise();
        dialog->activateWindow();
        return;
    }
    // A signal is an ordinary member function, so the pointer picks which one is emitted.
    emit(this->*requested)();
}

}  // namespace clockwren
