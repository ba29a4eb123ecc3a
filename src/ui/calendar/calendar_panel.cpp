// SPDX-License-Identifier: MIT
#include "ui/calendar/calendar_panel.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "calendar/month_grid.h"
#include "ui/common/clickable_label.h"
#include "ui/common/fit_layout.h"
#include "ui/common/layout.h"

namespace clockwren {

namespace {

// A day cell reaches this far beyond its caption's box on the left and right, and a pixel above
// and below, so the selection frame round its edge and the focus rectangle inside that frame
// stand clear of the digits.
constexpr int kCellPad = 3;

// Used alone as a cell's tool tip, or as the last line below the day's status in FuncCalendar.
const QString kCellHint = QStringLiteral("クリックで日付選択。");

// Works on a copy of the widget's palette, so its other colours are kept.
void setTextColour(QWidget* w, const QColor& colour) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    w->setPalette(p);
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

// The view exists before build runs, and the handlers connected there rely on it. The cells stay
// without captions until start or another call reaches showCalendar.
CalendarPanel::CalendarPanel(const DayTable& table, const Clock& clock, QWidget* parent)
    : QWidget(parent), m_view(std::make_unique<CalendarView>(table, clock)) {
    setObjectName(QStringLiteral("calendarArea"));
    setFixedSize(kWidth, kHeight);
    build();
    SeparateSiblings(this);
}

CalendarPanel::~CalendarPanel() = default;

// The view is started before the refresh, so the first drawing already shows its starting state.
void CalendarPanel::start() {
    m_view->start();
    FuncRefresh();
}

// Creates each widget once as a child of the panel, which therefore deletes it. Nothing here reads
// the view: contents, marks and the Tab stop among the days come from showCalendar.
void CalendarPanel::build() {
    // Laid out back to front: the white backing first, so headers and cells lie on top of it.
    Label5 = new QLabel(this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(TwipRect(0, 600, 2775, 1935));
    Label5->setAutoFillBackground(true);
    {
        QPalette p = Label5->palette();
        // Set without a colour group, this applies to the disabled state too, so the backing stays
        // white although the label is disabled below.
        p.setColor(QPalette::Window, QColor(255, 255, 255));
        Label5->setPalette(p);
    }
    Label5->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label5->setEnabled(false);
    // A press on the backing belongs to the window behind it.
    Label5->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The position in these tables is the index that Command1_Click passes to the view's step: 0
    // and 1 for the month back and forward, 2 and 3 for the year. Captions, tips and places must
    // keep that one order.
    static const char* const kButtonText[4] = {"<", ">", "<<", ">>"};
    static const char* const kButtonTip[4] = {"前の月。", "次の月。", "前の年。", "次の年。"};
    static const int kButtonPos[4][2] = {{0, 120}, {2280, 120}, {0, 360}, {2280, 360}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kButtonText[i]), this);
        b->setObjectName(QStringLiteral("Command1_%1").arg(i));
        b->setGeometry(TwipRect(kButtonPos[i][0], kButtonPos[i][1], 495, 200));
        b->setFont(ProgramFont(6.75));
        b->setToolTip(QString::fromUtf8(kButtonTip[i]));
        // A push button inside a QDialog is auto-default unless told otherwise, and would then
        // take the Enter key.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { Command1_Click(i); });
        Command1[static_cast<std::size_t>(i)] = b;
    }

    Label3 = new ClickableLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(TwipRect(1440, 270, 135, 255));
    Label3->setText(QStringLiteral("/"));
    Label3->setFont(ProgramFont(9, true));

    // Index 0 is the year and 1 the month in all these tables, in Label1, Text1 and VScroll1, and
    // in the field number given to the view.
    static const int kLabelLeft[2] = {720, 1440};
    static const char* const kLabelTip[2] = {"クリックで年入力。", "クリックで月入力。"};
    static const int kTextGeo[2][4] = {{720, 240, 495, 270}, {1560, 240, 375, 270}};
    static const char* const kTextTip[2] = {"年手入力。", "月手入力。"};
    static const int kSpinGeo[2][4] = {{1200, 240, 135, 255}, {1920, 240, 135, 270}};
    static const char* const kSpinName[2] = {"年", "月"};
    for (std::size_t i = 0; i < 2; ++i) {
        auto* label = new ClickableLabel(this);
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

        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Text1_%1").arg(i));
        edit->setGeometry(TwipRect(kTextGeo[i][0], kTextGeo[i][1], kTextGeo[i][2], kTextGeo[i][3]));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Room for a four-digit year or a two-digit month.
        edit->setMaxLength(i == 0 ? 4 : 2);
        edit->setFont(ProgramFont(9));
        edit->setToolTip(QString::fromUtf8(kTextTip[i]));
        edit->setAccessibleName(QString::fromUtf8(kSpinName[i]));
        edit->setTextMargins(0, 0, 0, 0);
        edit->hide();
        // textEdited fires for the user's typing only, not for setText, so the text showCalendar
        // writes into the box is not sent back to the view.
        connect(edit, &QLineEdit::textEdited, this, [this, i](const QString& text) {
            m_view->setTyped(static_cast<int>(i), text.toStdString());
        });
        Text1[i] = edit;

        auto* spin = new QScrollBar(Qt::Vertical, this);
        spin->setObjectName(QStringLiteral("VScroll1_%1").arg(i));
        spin->setGeometry(TwipRect(kSpinGeo[i][0], kSpinGeo[i][1], kSpinGeo[i][2], kSpinGeo[i][3]));
        spin->setAccessibleName(QString::fromUtf8(kSpinName[i]));
        // Only the arrows move the value: no menu that jumps to either end.
        spin->setContextMenuPolicy(Qt::NoContextMenu);
        spin->setSingleStep(1);
        spin->setPageStep(1);
        // The up arrow runs towards the minimum, so the spin holds the negated value: up raises it.
        if (i == 0) {
            // A year of 2024 is held as -2024; the up arrow takes it to -2025, which spinValue
            // reads as 2025.
            spin->setRange(-kYearHigh, -kYearLow);
        } else {
            spin->setRange(-kMonthHigh, -kMonthLow);
        }
        spin->hide();
        // Connected after setRange, because fitting the initial 0 into a negative range emits
        // valueChanged. The handler would then run showCalendar before the day cells are built.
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
        auto* h = new ClickableLabel(this);
        h->setObjectName(QStringLiteral("Label4_%1").arg(k));
        h->setGeometry(TwipRect(120 + 360 * static_cast<int>(k), 720, 375, 255));
        h->setText(QString::fromLatin1(kDayNames[k]));
        h->setAlignment(Qt::AlignCenter);
        h->setFont(ProgramFont(9));
        setTextColour(h, headerColour[k]);
        Label4[k] = h;
    }

    // Cells run row by row with seven to a row, and k is also the view's cell number. Cell 17 is
    // column 3, row 2, so its caption box starts at 120 + 1080 = 1200 and 960 + 480 = 1440 twips.
    for (std::size_t k = 0; k < Label2.size(); ++k) {
        const int col = static_cast<int>(k % 7);
        const int row = static_cast<int>(k / 7);
        auto* cell = new ClickableLabel(this);
        cell->setObjectName(QStringLiteral("Label2_%1").arg(k));
        cell->setGeometry(
            TwipRect(120 + 360 * col, 960 + 240 * row, 255, 195).adjusted(-kCellPad, -1, kCellPad, 1));
        // Right-aligned text is indented from the right edge, so this cancels the widening and the
        // digits keep the place of the unpadded box.
        cell->setIndent(kCellPad);
        // Only the keyboard's day is in the Tab chain; the keys move it.
        cell->setFocusPolicy(Qt::NoFocus);
        cell->installEventFilter(this);
        cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        cell->setFont(ProgramFont(9));
        cell->setToolTip(kCellHint);
        cell->setMargin(0);
        // The colour depends on the column alone: red for Sunday, navy for Saturday, black
        // between. It is set once, as a column keeps its weekday in each month.
        setTextColour(cell, col == 0 ? QColor(255, 0, 0) : col == 6 ? QColor(0, 0, 128) : QColor(0, 0, 0));
        connect(cell, &ClickableLabel::clicked, this, [this, k] { Label2_Click(static_cast<int>(k)); });
        Label2[k] = cell;
    }
}

// Undoes the negation, so callers deal in real years and months. Read and set the spins through
// this pair only.
int CalendarPanel::spinValue(int field) const {
    return -VScroll1[static_cast<std::size_t>(field)]->value();
}

// A changed value emits valueChanged at once, which is why showCalendar raises m_showing before
// calling this.
void CalendarPanel::setSpinValue(int field, int value) {
    VScroll1[static_cast<std::size_t>(field)]->setValue(-value);
}

// Runs for the user's arrow clicks and also when showCalendar sets a spin. The second kind is
// dropped: the value came from the view, and handling it would start showCalendar again inside
// itself.
void CalendarPanel::VScroll1_Change(int index) {
    if (m_showing) {
        return;
    }
    m_view->setDisplayed(index, spinValue(index));
    showCalendar();
}

// Copies the view's cells into the labels: caption, visibility, cursor, accessible texts and tool
// tip. The frame and the Tab stop are set by showCalendar, which calls this, so calling it alone
// leaves those two as they were.
void CalendarPanel::FuncCalendar() {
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
        // Rebuilt on each pass, so a cell whose new day has no status drops the old day's text and
        // returns to the plain hint.
        Label2[k]->setToolTip(status.empty() ? kCellHint : qs(status) + QLatin1Char('\n') + kCellHint);
    }
}

// The one route from the view to the widgets. Handlers change the view first and then call this; a
// change to the view without it stays invisible.
void CalendarPanel::showCalendar() {
    // Up while the spins are set, because the first setSpinValue may fire when the other field's
    // spin still holds its old value.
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
        // The marked cell gets the frame and the cursor cell the Tab stop. The view gives them
        // separately, so they may be different cells.
        const bool marked = static_cast<int>(k) == m_view->markedCell();
        Label2[k]->setFrameStyle(marked ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
        // The frame takes a pixel of the pad, so the digits stay where they are.
        Label2[k]->setIndent(marked ? kCellPad - 1 : kCellPad);
        Label2[k]->setFocusPolicy(static_cast<int>(k) == m_view->cursorCell() ? Qt::TabFocus : Qt::NoFocus);
    }
    // Lowered before shown is emitted, so a receiver that moves a spin in reply is handled as a
    // normal change.
    m_showing = false;
    emit shown();
}

// Has the view refresh itself before drawing; the other handlers draw after a change of their own.
void CalendarPanel::FuncRefresh() {
    m_view->refresh();
    showCalendar();
}

void CalendarPanel::Command1_Click(int index) {
    m_view->step(index);
    showCalendar();
}

// The box is hidden until showCalendar finds the field being edited, so the focus is given last.
// The mouse reason, used for Enter and F2 too, keeps QLineEdit from selecting the whole text as it
// does on a Tab.
void CalendarPanel::Label1_Click(int index) {
    m_view->openEdit(index);
    showCalendar();
    Text1[static_cast<std::size_t>(index)]->setFocus(Qt::MouseFocusReason);
}

void CalendarPanel::Label2_Click(int index) {
    m_view->selectCell(index);
    showCalendar();
}

void CalendarPanel::goToday() {
    m_view->goToday();
    showCalendar();
}

void CalendarPanel::goToStatus(const QString& text) {
    // Draws only when the view reports success; otherwise the panel stays as it is and shown is
    // not emitted.
    if (m_view->goToStatus(text.toStdString())) {
        showCalendar();
    }
}

// Moves the keyboard's day and returns true when the key was used. The focus has to follow by
// hand, since the Tab stop passes to another label.
bool CalendarPanel::dayKey(const QKeyEvent& key) {
    // Keypad arrows carry KeypadModifier and are accepted. Combinations such as Ctrl+Left or
    // Shift+Home are left to others.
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
            // A week is one row of seven, so Up and Down keep the weekday.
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
    // A negative number means that no cell holds the cursor, and it must not be used as an index.
    // The test comes after showCalendar, so the new cell is already visible when it takes the
    // focus.
    if (cell >= 0) {
        Label2[static_cast<std::size_t>(cell)]->setFocus(Qt::OtherFocusReason);
    }
    return true;
}

// Sees the events of the year and month labels and of the day cells, where build installs it. True
// ends the event here; whatever is not used goes on to its label.
bool CalendarPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto& key = *static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that bit is masked out before checking
        // that no other modifier is held.
        const bool opens =
            (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_F2) &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        for (std::size_t i = 0; i < Label1.size(); ++i) {
            if (watched == Label1[i] && opens) {
                Label1_Click(static_cast<int>(i));
                return true;
            }
        }
        // The cell test comes first, so dayKey, which changes the view, runs only for a key
        // pressed on a day.
        if (std::find(Label2.begin(), Label2.end(), watched) != Label2.end() && dayKey(key)) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace clockwren
