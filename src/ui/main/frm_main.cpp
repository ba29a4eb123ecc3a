// SPDX-License-Identifier: MIT
#include "ui/main/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "calendar/month_grid.h"
#include "common/clock.h"
#include "platform/display_platform.h"
#include "report/month_report.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/about/frm_about.h"
#include "ui/common/fit_layout.h"
#include "ui/common/layout.h"
#include "ui/common/message_box.h"
#include "ui/common/program_icon.h"
#include "ui/main/clickable_label.h"
#include "ui/main/status_bar.h"
#include "ui/options/frm_options.h"
#include "ui/tray/status_icon.h"

namespace clockwren {

namespace {

// A day cell reaches this far beyond its caption's box on the left and right, and a pixel above
// and below, so the selection frame round its edge and the focus rectangle inside that frame
// stand clear of the digits.
constexpr int kCellPad = 3;

const QString kCellHint = QStringLiteral("クリックで日付選択。");

void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

frmMain::frmMain(Run& run, QWidget* parent)
    : QMainWindow(parent), m_run(run), m_view(std::make_unique<CalendarView>(run.dayTable(), run.clock())) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(kProgramTitle);
    setWindowIcon(ProgramIcon());
    // The program's font also for what the toolkit opens by itself: the menus (their shortcut
    // texts too), the menu bar's overflow, the edit boxes' context menus.
    QApplication::setFont(ProgramFont(9));
    // The icon also of the dialogs and message boxes.
    QApplication::setWindowIcon(ProgramIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Right presses belong to the pop-up of mnuFile, not to a toolbar menu.
    setContextMenuPolicy(Qt::PreventContextMenu);

    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("calendarArea"));
    area->setFixedSize(kClientWidth, kCalendarHeight);
    setCentralWidget(area);
    buildCalendar(area);
    SeparateSiblings(area);

    sbStatusBar = new ClockStatusBar(m_run.clock(), this);
    sbStatusBar->setObjectName(QStringLiteral("sbStatusBar"));
    sbStatusBar->setFont(ProgramFont(9));
    sbStatusBar->setFixedHeight(kBarHeight);
    setStatusBar(sbStatusBar);
    connect(sbStatusBar, &ClockStatusBar::panelClicked, this, &frmMain::sbStatusBar_PanelClick);

    buildMenus();

    const WindowState state = ReadWindowState(m_run.store());
    mnuViewStatusBar->setChecked(state.status);
    mnuViewTrayIcon->setChecked(state.trayIcon);
    sbStatusBar->setVisible(state.status);
    applyWindowHeight();
    placeWindow(state.left, state.top);

    m_view->start();
    FuncRefresh();
    // The menu bar has its final caption now; size the window for it.
    applyWindowHeight();

    connect(&m_run, &Run::message, this,
            [this](const QString& text) { MessageBox::show(this, text, Buttons::Ok); });
    connect(&m_run, &Run::dayTableChanged, this, &frmMain::FuncRefresh);
    connect(&m_run, &Run::ending, this, [this](EndReason reason) {
        // An end that waits for nobody: what is open goes, unapplied.
        if (reason != EndReason::UserClose && reason != EndReason::UserCloseUnrecorded &&
            reason != EndReason::DisplayLost) {
            dismissDialogs();
        }
    });
    connect(&m_run, &Run::departed, this, &frmMain::onDeparted);
    m_run.setWindowState([this] { return windowState(); });
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // After the first show has been handled, so the user waits for none of it; never during a
    // start-up message, before the window is there to bring up.
    if (!m_shownOnce) {
        m_shownOnce = true;
        QTimer::singleShot(0, this, &frmMain::followTrayIcon);
    }
}

frmMain::~frmMain() {
    m_run.setWindowState(nullptr);
}

void frmMain::buildCalendar(QWidget* area) {
    // Laid out back to front: the white backing first, so headers and cells lie on top of it.
    Label5 = new QLabel(area);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(TwipRect(0, 600, 2775, 1935));
    Label5->setAutoFillBackground(true);
    {
        QPalette p = Label5->palette();
        p.setColor(QPalette::Window, QColor(255, 255, 255));
        Label5->setPalette(p);
    }
    Label5->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label5->setEnabled(false);
    // A press on the backing belongs to the window behind it.
    Label5->setAttribute(Qt::WA_TransparentForMouseEvents);

    static const char* const kButtonText[4] = {"<", ">", "<<", ">>"};
    static const char* const kButtonTip[4] = {"前の月。", "次の月。", "前の年。", "次の年。"};
    static const int kButtonPos[4][2] = {{0, 120}, {2280, 120}, {0, 360}, {2280, 360}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kButtonText[i]), area);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        b->setGeometry(TwipRect(kButtonPos[i][0], kButtonPos[i][1], 495, 200));
        b->setFont(ProgramFont(6.75));
        b->setToolTip(QString::fromUtf8(kButtonTip[i]));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[static_cast<std::size_t>(i)] = b;
    }

    Label3 = new ClickableLabel(area);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(TwipRect(1440, 270, 135, 255));
    Label3->setText(QStringLiteral("/"));
    Label3->setFont(ProgramFont(9, true));

    static const int kLabelLeft[2] = {720, 1440};
    static const char* const kLabelTip[2] = {"クリックで年入力。", "クリックで月入力。"};
    static const int kTextGeo[2][4] = {{720, 240, 495, 270}, {1560, 240, 375, 270}};
    static const char* const kTextTip[2] = {"年手入力。", "月手入力。"};
    static const int kSpinGeo[2][4] = {{1200, 240, 135, 255}, {1920, 240, 135, 270}};
    static const char* const kSpinName[2] = {"年", "月"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(area);
        label->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label->setGeometry(TwipRect(kLabelLeft[i], 270, 495, 255));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setFont(ProgramFont(9, true));
        label->setToolTip(QString::fromUtf8(kLabelTip[i]));
        // Reached by Tab; Enter or F2 opens it for typing, as a click does.
        label->setFocusPolicy(Qt::TabFocus);
        label->installEventFilter(this);
        connect(label, &ClickableLabel::clicked, this, [this, i] { Label1_Click(static_cast<int>(i)); });
        Label1[i] = label;

        auto* edit = new QLineEdit(area);
        edit->setObjectName(QStringLiteral("Text1_%1").arg(i));
        edit->setGeometry(TwipRect(kTextGeo[i][0], kTextGeo[i][1], kTextGeo[i][2], kTextGeo[i][3]));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        edit->setMaxLength(i == 0 ? 4 : 2);
        edit->setFont(ProgramFont(9));
        edit->setToolTip(QString::fromUtf8(kTextTip[i]));
        edit->setAccessibleName(QString::fromUtf8(kSpinName[i]));
        edit->setTextMargins(0, 0, 0, 0);
        edit->hide();
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_view->setTyped(static_cast<int>(i), text.toStdString());
        });
        Text1[i] = edit;

        auto* spin = new QScrollBar(Qt::Vertical, area);
        spin->setObjectName(QStringLiteral("VScroll1_%1").arg(i));
        spin->setGeometry(TwipRect(kSpinGeo[i][0], kSpinGeo[i][1], kSpinGeo[i][2], kSpinGeo[i][3]));
        spin->setAccessibleName(QString::fromUtf8(kSpinName[i]));
        // Only the arrows move the value: no menu that jumps to either end.
        spin->setContextMenuPolicy(Qt::NoContextMenu);
        spin->setSingleStep(1);
        spin->setPageStep(1);
        // The up arrow runs towards the minimum, so the spin holds the negated value: up raises it.
        if (i == 0) {
            spin->setRange(-kYearHigh, -kYearLow);
        } else {
            spin->setRange(-kMonthHigh, -kMonthLow);
        }
        spin->hide();
        connect(spin, &QScrollBar::valueChanged, this, [this, i] { VScroll1_Change(static_cast<int>(i)); });
        VScroll1[i] = spin;
    }
    // The month's digits stand right of the "/" it overlaps, and its clicks are the month's.
    Label1[1]->raise();

    static const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const QColor headerColour[7] = {QColor(255, 128, 0),   QColor(128, 255, 128), QColor(128, 255, 128),
                                    QColor(128, 255, 128), QColor(128, 255, 128), QColor(128, 255, 128),
                                    QColor(0, 192, 192)};
    for (std::size_t k = 0; k < 7; ++k) {
        auto* h = new ClickableLabel(area);
        h->setObjectName(QStringLiteral("Label4_%1").arg(k));
        h->setGeometry(TwipRect(120 + 360 * static_cast<int>(k), 720, 375, 255));
        h->setText(QString::fromLatin1(kDayNames[k]));
        h->setAlignment(Qt::AlignCenter);
        h->setFont(ProgramFont(9));
        setTextColour(h, headerColour[k]);
        Label4[k] = h;
    }

    for (std::size_t k = 0; k < Label2.size(); ++k) {
        const int col = static_cast<int>(k % 7);
        const int row = static_cast<int>(k / 7);
        auto* cell = new ClickableLabel(area);
        cell->setObjectName(QStringLiteral("Label2_%1").arg(k));
        cell->setGeometry(
            TwipRect(120 + 360 * col, 960 + 240 * row, 255, 195).adjusted(-kCellPad, -1, kCellPad, 1));
        cell->setIndent(kCellPad);
        // Only the keyboard's day is in the Tab chain; the keys move it.
        cell->setFocusPolicy(Qt::NoFocus);
        cell->installEventFilter(this);
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setFont(ProgramFont(9));
        cell->setToolTip(kCellHint);
        cell->setMargin(0);
        setTextColour(cell, col == 0 ? QColor(255, 0, 0) : col == 6 ? QColor(0, 0, 128) : QColor(0, 0, 0));
        connect(cell, &ClickableLabel::clicked, this, [this, k] { Label2_Click(static_cast<int>(k)); });
        Label2[k] = cell;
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

int frmMain::spinValue(int field) const {
    return -VScroll1[static_cast<std::size_t>(field)]->value();
}

void frmMain::setSpinValue(int field, int value) {
    VScroll1[static_cast<std::size_t>(field)]->setValue(-value);
}

void frmMain::VScroll1_Change(int index) {
    if (m_showing) {
        return;
    }
    m_view->setDisplayed(index, spinValue(index));
    showCalendar();
}

void frmMain::FuncCalendar() {
    const MonthGridCells& cells = m_view->cells();
    for (std::size_t k = 0; k < Label2.size(); ++k) {
        const int cell = static_cast<int>(k);
        Label2[k]->setText(qs(cells[k].caption));
        Label2[k]->setVisible(cells[k].shown);
        Label2[k]->setCursor(cells[k].crosshair ? Qt::CrossCursor : Qt::ArrowCursor);
        Label2[k]->setAccessibleName(qs(m_view->cellName(cell)));
        Label2[k]->setAccessibleDescription(qs(m_view->cellDescription(cell)));
        // The times a click would show, above the cell's own hint.
        const std::string status = m_view->cellStatus(cell);
        Label2[k]->setToolTip(status.empty() ? kCellHint : qs(status) + QLatin1Char('\n') + kCellHint);
    }
}

void frmMain::showCalendar() {
    m_showing = true;
    for (std::size_t i = 0; i < 2; ++i) {
        const int field = static_cast<int>(i);
        Label1[i]->setText(qs(m_view->label(field)));
        const QString typed = qs(m_view->typed(field));
        // Rewritten only when it differs, so the cursor of a box being typed in stays put.
        if (Text1[i]->text() != typed) {
            Text1[i]->setText(typed);
        }
        setSpinValue(field, m_view->displayed(field));
    }
    // What goes is hidden before what comes is shown, so the focus never lands on a box that
    // is about to go.
    for (std::size_t i = 0; i < 2; ++i) {
        if (!m_view->editing(static_cast<int>(i))) {
            Text1[i]->hide();
            VScroll1[i]->hide();
            Label1[i]->show();
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (m_view->editing(static_cast<int>(i))) {
            Label1[i]->hide();
            Text1[i]->show();
            VScroll1[i]->show();
        }
    }
    FuncCalendar();
    for (std::size_t k = 0; k < Label2.size(); ++k) {
        const bool marked = static_cast<int>(k) == m_view->markedCell();
        Label2[k]->setFrameStyle(marked ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
        // The frame takes a pixel of the pad, so the digits stay where they are.
        Label2[k]->setIndent(marked ? kCellPad - 1 : kCellPad);
        Label2[k]->setFocusPolicy(static_cast<int>(k) == m_view->cursorCell() ? Qt::TabFocus : Qt::NoFocus);
    }
    mnuToday->setText(qs(m_view->todayCaption()));
    if (!m_view->statusText().empty()) {
        sbStatusBar->setPanelText(1, qs(m_view->statusText()));
    }
    m_showing = false;
}

void frmMain::showServerStatus(const QString& text) {
    sbStatusBar->setServerText(text);
}

void frmMain::FuncRefresh() {
    m_view->refresh();
    showCalendar();
}

void frmMain::Command1_Click(int index) {
    m_view->step(index);
    showCalendar();
}

void frmMain::Label1_Click(int index) {
    m_view->openEdit(index);
    showCalendar();
    Text1[static_cast<std::size_t>(index)]->setFocus(Qt::MouseFocusReason);
}

void frmMain::Label2_Click(int index) {
    m_view->selectCell(index);
    showCalendar();
}

void frmMain::mnuToday_Click() {
    m_view->goToday();
    showCalendar();
}

void frmMain::sbStatusBar_PanelClick(int panel) {
    if (m_view->goToStatus(sbStatusBar->panelText(panel).toStdString())) {
        showCalendar();
    }
}

void frmMain::mnuEditCopy_Click() {
    std::vector<std::string> captions;
    for (const GridCell& cell : m_view->cells()) {
        if (cell.shown) {
            captions.push_back(cell.caption);
        }
    }
    const MonthReportText r = MonthReport(displayedYear(), displayedMonth(), captions,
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
    setFixedSize(kClientWidth, height);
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
    FuncRefresh();
    if ((event->buttons() & Qt::RightButton) != 0 || event->button() == Qt::RightButton) {
        mnuFile->popup(event->globalPosition().toPoint());
    }
    event->accept();
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // The pop-up of a right press, from the keyboard: over the control that has the focus.
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        FuncRefresh();
        QWidget* at = focusWidget() != nullptr ? focusWidget() : centralWidget();
        mnuFile->popup(at->mapToGlobal(at->rect().center()));
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool frmMain::dayKey(const QKeyEvent& key) {
    if (key.modifiers() != Qt::NoModifier && key.modifiers() != Qt::KeypadModifier) {
        return false;
    }
    switch (key.key()) {
        case Qt::Key_Left:
            m_view->moveDays(-1);
            break;
        case Qt::Key_Right:
            m_view->moveDays(1);
            break;
        case Qt::Key_Up:
            m_view->moveDays(-7);
            break;
        case Qt::Key_Down:
            m_view->moveDays(7);
            break;
        case Qt::Key_PageUp:
            m_view->moveMonths(-1);
            break;
        case Qt::Key_PageDown:
            m_view->moveMonths(1);
            break;
        case Qt::Key_Home:
            m_view->goToday();
            break;
        default:
            return false;
    }
    showCalendar();
    const int cell = m_view->cursorCell();
    if (cell >= 0) {
        Label2[static_cast<std::size_t>(cell)]->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        const bool opens =
            (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_F2) &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        for (std::size_t i = 0; i < Label1.size(); ++i) {
            if (watched == Label1[i] && opens) {
                Label1_Click(static_cast<int>(i));
                return true;
            }
        }
        if (std::find(Label2.begin(), Label2.end(), watched) != Label2.end() && dayKey(key)) {
            return true;
        }
    }
    // The menu's shortcuts win over an edit box's own: Ctrl+C copies the month and Ctrl+X ends
    // the program also while a year or month is being typed.
    if (event->type() == QEvent::ShortcutOverride && (watched == Text1[0] || watched == Text1[1])) {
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
    if (!m_inClose) {
        close();
    }
}

}  // namespace clockwren
