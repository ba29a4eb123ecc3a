// SPDX-License-Identifier: MIT
#include "ui/main/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "calendar/month_grid.h"
#include "common/clock.h"
#include "platform/display_platform.h"
#include "platform/log.h"
#include "report/month_report.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/about/frm_about.h"
#include "ui/common/layout.h"
#include "ui/common/message_box.h"
#include "ui/common/notice_box.h"
#include "ui/common/program_icon.h"
#include "ui/main/status_bar.h"
#include "ui/options/frm_options.h"
#include "ui/tray/status_icon.h"

namespace clockwren {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

frmMain::frmMain(Run& run, QWidget* parent) : QMainWindow(parent), m_run(run) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kProgramTitle);
    // The program's font also for what the toolkit opens by itself: the menus (their shortcut
    // texts too), the menu bar's overflow, the edit boxes' context menus.
    QApplication::setFont(ProgramFont(9));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Right presses belong to the pop-up of mnuFile, not to a toolbar menu.
    setContextMenuPolicy(Qt::PreventContextMenu);

    calendar = new CalendarPanel(m_run.dayTable(), m_run.clock(), this);
    setCentralWidget(calendar);

    sbStatusBar = new ClockStatusBar(m_run.clock(), this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setFont(ProgramFont(9));
    sbStatusBar->setFixedHeight(kBarHeight);
    setStatusBar(sbStatusBar);
    connect(sbStatusBar, &ClockStatusBar::panelClicked, this, &frmMain::sbStatusBar_PanelClick);

    buildMenus();
    connect(sbStatusBar, &ClockStatusBar::neededWidthChanged, this, &frmMain::applyWindowHeight);

    const WindowState state = ReadWindowState(m_run.store());
    mnuViewStatusBar->setChecked(state.status);
    mnuViewTrayIcon->setChecked(state.trayIcon);
    sbStatusBar->setVisible(state.status);
    applyWindowHeight();
    placeWindow(state.left, state.top);

    connect(calendar, &CalendarPanel::shown, this, &frmMain::followCalendar);
    // The menu's shortcuts win over an edit box's own, below.
    for (QLineEdit* box : calendar->Text1) {
        box->installEventFilter(this);
    }
    calendar->start();
    // The menu bar has its final caption now; size the window for it.
    applyWindowHeight();

    connect(&m_run, &Run::message, this,
            [this](const QString& text) { MessageBox::show(this, text, Buttons::Ok); });
    connect(&m_run, &Run::notice, this, &frmMain::showNotice);
    connect(&m_run, &Run::dayTableChanged, calendar, &CalendarPanel::FuncRefresh);
    connect(&m_run, &Run::ending, this, [this](EndReason reason) {
        // An end that waits for nobody: what is open goes, unapplied.
        if (reason != EndReason::UserClose && reason != EndReason::UserCloseUnrecorded &&
            reason != EndReason::DisplayLost) {
            dismissDialogs();
        }
    });
    connect(&m_run, &Run::departed, this, &frmMain::onDeparted);
    connect(&m_run, &Run::savingSettings, this, &frmMain::saveWindowState);
    // Last, so its images, decoded beside the window's build, are ready. The icon also of the
    // dialogs and message boxes; every size once the start is over (showEvent).
    setWindowIcon(ProgramStartIcon());
    QApplication::setWindowIcon(ProgramStartIcon());
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After the first show has been handled, so the user waits for none of it; never during a
    // start-up message, before the window is there to bring up.
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &frmMain::followTrayIcon);
        // Long after the window manager has taken the window, and before anyone opens a task
        // switcher that draws large icons.
        QTimer::singleShot(kEveryIconSizeAfterMs, this, [this] {
            setWindowIcon(ProgramIcon());
            QApplication::setWindowIcon(ProgramIcon());
        });
    }
}

frmMain::~frmMain() {
    for (const QPointer<NoticeBox>& notice : std::exchange(m_notices, {})) {
        delete notice.data();
    }
}

void frmMain::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    bar->setNativeMenuBar(false);

    mnuFile = bar->addMenu(QStringLiteral("操作(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuFile->menuAction()->setObjectName(QStringLiteral("mnuFile"));

    auto item = [this](const QString& name, const QString& text, const QKeySequence& keys) {
        QAction* a = mnuFile->addAction(text);
        a->setObjectName(name);
        a->setShortcut(keys);
        // Also on the window, so the shortcuts work with the menu closed.
        addAction(a);
        return a;
    };
    auto separator = [this](const QString& name) {
        QAction* a = mnuFile->addSeparator();
        a->setObjectName(name);
        return a;
    };

    mnuEditCopy = item(QStringLiteral("mnuEditCopy"), QStringLiteral("ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ"),
                       QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuBar1 = separator(QStringLiteral("mnuBar1"));
    mnuViewStatusBar = item(QStringLiteral("mnuViewStatusBar"), QStringLiteral("ｽﾃｰﾀｽﾊﾞｰ"),
                            QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuViewStatusBar->setCheckable(true);
    mnuViewStatusBar->setChecked(true);
    mnuViewTrayIcon = item(QStringLiteral("mnuViewTrayIcon"), QStringLiteral("ﾀｽｸﾄﾚｲ ｱｲｺﾝ"), QKeySequence());
    mnuViewTrayIcon->setCheckable(true);
    mnuViewTrayIcon->setChecked(true);
    mnuToolsOptions = item(QStringLiteral("mnuToolsOptions"), QStringLiteral("その他のｵﾌﾟｼｮﾝ"),
                           QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuBar2 = separator(QStringLiteral("mnuBar2"));
    mnuFileExit =
        item(QStringLiteral("mnuFileExit"), QStringLiteral("終了"), QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuBar3 = separator(QStringLiteral("mnuBar3"));
    mnuHelpAbout =
        item(QStringLiteral("mnuHelpAbout"), QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報"), QKeySequence(Qt::Key_F1));

    // A command on the bar itself, with no drop-down; its caption is today's date.
    mnuToday = bar->addAction(QString());
    mnuToday->setObjectName(QStringLiteral("mnuToday"));

    connect(mnuEditCopy, &QAction::triggered, this, &frmMain::mnuEditCopy_Click);
    connect(mnuViewStatusBar, &QAction::triggered, this, &frmMain::mnuViewStatusBar_Click);
    connect(mnuViewTrayIcon, &QAction::triggered, this, &frmMain::mnuViewTrayIcon_Click);
    connect(mnuToolsOptions, &QAction::triggered, this, &frmMain::mnuToolsOptions_Click);
    connect(mnuFileExit, &QAction::triggered, this, &frmMain::mnuFileExit_Click);
    connect(mnuHelpAbout, &QAction::triggered, this, &frmMain::mnuHelpAbout_Click);
    connect(mnuToday, &QAction::triggered, this, &frmMain::mnuToday_Click);
}

void frmMain::placeWindow(float leftTwips, float topTwips) {
    // A position no screen shows (a monitor since unplugged, a hand-edited 1e20) is pulled back
    // onto the desktop, so the window can always be reached.
    const QRect desk = screen()->virtualGeometry();
    const auto onDesk = [](float twips, int low, int high) {
        const double px = std::round(static_cast<double>(twips) / kTwipsPerPixel);
        return static_cast<int>(
            std::clamp(px, static_cast<double>(low), static_cast<double>(std::max(low, high))));
    };
    move(onDesk(leftTwips, 0, desk.x() + desk.width() - width()),
         onDesk(topTwips, 0, desk.y() + desk.height() - height()));
}

void frmMain::showServerStatus(const QString& text) {
    m_serverStatus = text;
    sbStatusBar->setServerText(text);
    if (m_statusIcon != nullptr) {
        m_statusIcon->setServerText(text);
    }
}

void frmMain::showNotice(const QString& text) {
    LogLine(text.toStdString());
    auto* notice = new NoticeBox(text);
    m_notices.append(notice);
    notice->show();
}

QList<NoticeBox*> frmMain::notices() const {
    QList<NoticeBox*> open;
    for (const QPointer<NoticeBox>& notice : m_notices) {
        if (notice != nullptr && notice->isVisible()) {
            open.append(notice.data());
        }
    }
    return open;
}

void frmMain::dismissNotices() {
    for (const QPointer<NoticeBox>& notice : std::exchange(m_notices, {})) {
        if (notice != nullptr) {
            notice->close();
        }
    }
}

void frmMain::followCalendar() {
    const CalendarView& view = calendar->view();
    mnuToday->setText(qs(view.todayCaption()));
    if (!view.statusText().empty()) {
        sbStatusBar->setPanelText(1, qs(view.statusText()));
    }
}

void frmMain::mnuToday_Click() {
    calendar->goToday();
}

void frmMain::sbStatusBar_PanelClick(int panel) {
    calendar->goToStatus(sbStatusBar->panelText(panel));
}

void frmMain::mnuEditCopy_Click() {
    std::vector<std::string> captions;
    for (const GridCell& cell : calendar->view().cells()) {
        if (cell.shown) {
            captions.push_back(cell.caption);
        }
    }
    const MonthReportText r = MonthReport(calendar->displayedYear(), calendar->displayedMonth(), captions,
                                          ReportOptionsOf(m_run.options()), m_run.dayTable());
    if (r.empty) {
        MessageBox::show(this, QString::fromUtf8(r.message), Buttons::Ok);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromUtf8(r.text));
}

void frmMain::mnuViewStatusBar_Click() {
    // The action has flipped its own check mark; the bar and the height follow it.
    sbStatusBar->setVisible(mnuViewStatusBar->isChecked());
    applyWindowHeight();
}

void frmMain::applyWindowHeight() {
    // Worked out from the design rather than stepped, so it also holds for a window that was
    // minimized when the bar was switched.
    int menu = menuBar()->heightForWidth(kClientWidth);
    if (menu <= 0) {
        menu = menuBar()->sizeHint().height();
    }
    const int height =
        menu + kCalendarHeight + (mnuViewStatusBar->isChecked() ? sbStatusBar->minimumHeight() : 0);
    // Wider than the design only where the status bar's panels need it (a 12-hour clock); the
    // same width with the bar hidden.
    setFixedSize(std::max(kClientWidth, sbStatusBar->minimumSizeHint().width()), height);
}

void frmMain::mnuViewTrayIcon_Click() {
    followTrayIcon();
}

void frmMain::followTrayIcon() {
    if (!m_shownOnce || m_run.ended() || mnuViewTrayIcon->isChecked() == (m_statusIcon != nullptr)) {
        return;
    }
    if (m_statusIcon != nullptr) {
        m_statusIcon->deleteLater();
        m_statusIcon = nullptr;
        return;
    }
    m_statusIcon = new StatusIcon(*this, m_run, this);
    m_statusIcon->setServerText(m_serverStatus);
    connect(m_statusIcon, &StatusIcon::copyRequested, this, &frmMain::mnuEditCopy_Click);
    connect(m_statusIcon, &StatusIcon::optionsRequested, this, &frmMain::mnuToolsOptions_Click);
    connect(m_statusIcon, &StatusIcon::aboutRequested, this, &frmMain::mnuHelpAbout_Click);
    connect(m_statusIcon, &StatusIcon::exitRequested, this, &frmMain::mnuFileExit_Click);
}

void frmMain::mnuToolsOptions_Click() {
    frmOptions dlg(this, m_run.options(), m_run.store());
    dlg.exec();
}

void frmMain::mnuHelpAbout_Click() {
    frmAbout dlg(this);
    dlg.exec();
}

void frmMain::mnuFileExit_Click() {
    close();
}

void frmMain::mousePressEvent(QMouseEvent* event) {
    // Only the background counts: a control that lets a press through (a button's right press,
    // say) keeps it for itself.
    QWidget* under = childAt(event->position().toPoint());
    if (under != nullptr && under != centralWidget()) {
        event->accept();
        return;
    }
    calendar->FuncRefresh();
    if ((event->buttons() & Qt::RightButton) != 0 || event->button() == Qt::RightButton) {
        mnuFile->popup(event->globalPosition().toPoint());
    }
    event->accept();
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // The pop-up of a right press, from the keyboard: over the control that has the focus.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        calendar->FuncRefresh();
        QWidget* at = focusWidget() != nullptr ? focusWidget() : centralWidget();
        mnuFile->popup(at->mapToGlobal(at->rect().center()));
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    // The menu's shortcuts win over an edit box's own: Ctrl+C copies the month and Ctrl+X ends
    // the program also while a year or month is being typed.
    if (event->type() == QEvent::ShortcutOverride &&
        (watched == calendar->Text1[0] || watched == calendar->Text1[1])) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        for (const QAction* a : mnuFile->actions()) {
            if (!a->shortcut().isEmpty() && a->shortcut() == pressed) {
                event->ignore();
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

WindowState frmMain::windowState() const {
    const QPoint at = pos();
    const bool offScreen = isMinimized();
    WindowState state{offScreen ? -1.0F : static_cast<float>(at.x() * kTwipsPerPixel),
                      offScreen ? -1.0F : static_cast<float>(at.y() * kTwipsPerPixel),
                      mnuViewStatusBar->isChecked(), mnuViewTrayIcon->isChecked()};
    if (!WindowPositionKnown()) {
        // Wayland reads every window back at 0, 0: keep the stored place instead.
        const WindowState stored = ReadWindowState(m_run.store());
        state.left = stored.left;
        state.top = stored.top;
    }
    return state;
}

void frmMain::saveWindowState() const {
    const WindowState state = windowState();
    WriteWindowState(m_run.store(), state.left, state.top, state.status);
    WriteTrayIcon(m_run.store(), state.trayIcon);
}

void frmMain::dismissDialogs() {
    // Last opened first: the topmost modal window is always the one opened last.
    QWidget* previous = nullptr;
    while (QWidget* top = QApplication::activeModalWidget()) {
        if (top == this || top == previous) {
            break;
        }
        previous = top;
        if (auto* dialog = qobject_cast<QDialog*>(top)) {
            dialog->reject();
        } else {
            top->close();
        }
    }
    // Dialogs open without being modal go as well, newest (last in the child list) first.
    const QList<QDialog*> dialogs = findChildren<QDialog*>();
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it) {
        if ((*it)->isVisible()) {
            (*it)->reject();
        }
    }
}

void frmMain::closeEvent(QCloseEvent* event) {
    if (m_run.ended()) {
        event->accept();
        return;
    }
    if (m_inClose || m_run.state() == RunState::Ending) {
        // A close is already under way further down the stack.
        event->ignore();
        return;
    }
    m_inClose = true;
    const bool closes = askAndDepart();
    m_inClose = false;
    if (closes) {
        event->accept();
    } else {
        event->ignore();
    }
}

bool frmMain::askAndDepart() {
    // A close while the session manager saves is the end of the session: nothing is asked.
    if (qApp->isSavingSession()) {
        return m_run.depart(EndReason::SessionEnd);
    }
    const Answer a = MessageBox::show(this, QStringLiteral("本当に終了してよろしいですか。"), Buttons::YesNo);
    // The end of the session or a signal while asking: the run has ended without the answer.
    if (m_run.ended()) {
        return true;
    }
    if (a != Answer::Yes) {
        return false;
    }
    if (m_run.depart(EndReason::UserClose)) {
        return true;
    }
    // The OUT stamp could not be written, and the run has told why.
    const Answer anyway =
        MessageBox::show(this, QStringLiteral("このまま終了してもよろしいですか。"), Buttons::YesNo);
    if (m_run.ended()) {
        return true;
    }
    return anyway == Answer::Yes && m_run.depart(EndReason::UserCloseUnrecorded);
}

void frmMain::onDeparted(EndReason reason) {
    // The display has gone: nothing on screen may be touched.
    if (reason == EndReason::DisplayLost) {
        return;
    }
    // The ended run's icon offers nothing more. Later, as its own menu may have asked for the end.
    if (m_statusIcon != nullptr) {
        m_statusIcon->deleteLater();
        m_statusIcon = nullptr;
    }
    dismissDialogs();
    dismissNotices();
    if (!m_inClose) {
        close();
    }
}

}  // namespace clockwren
