// SPDX-License-Identifier: MIT
// The main window driven through its real widgets: an injected clock, an in-memory settings
// store and a temporary working directory for each test.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/clock.h"
#include "platform/termination.h"
#include "record/stamp.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "support/calendar_cases.h"
#include "support/case_name.h"
#include "support/faulty_file_ops.h"
#include "support/main_window_fixture.h"
#include "support/memory_settings_store.h"
#include "ui/common/clickable_label.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"
#include "ui/main/status_bar.h"
#include "ui/options/frm_options.h"

namespace clockwren {
namespace {

// Each test starts a window with start(), drives it by mouse, key, menu action or signal, then
// compares the calendar, status bar, record-file bytes, stored settings and message boxes with
// literal expectations. Whatever the start depends on, such as record lines, stored values, faulty
// file operations or something odd in the record file's place, has to be set up before start().
// Answers to message boxes are queued before the action that opens them and are used up in that
// order. Work finished later by the event loop is awaited with qWaitFor or drainEvents before it
// is checked.
const QString kWriteFailed = QStringLiteral("記録ファイル「IN-OUT.txt」に書き込めませんでした。");
const QString kReadFailed = QStringLiteral("記録ファイル「IN-OUT.txt」を読み込めませんでした。");
const QString kCloseQuestion = QStringLiteral("本当に終了してよろしいですか。");

// A Sunday. August 2003 begins on a Friday and the grid's columns start at Sunday, so day 1 is in
// cell 5 and day d in cell d + 4: the 24th is in cell 28 and the 31st in cell 35. Many
// expectations below rest on these numbers.
constexpr LocalTime kAug24{2003, 8, 24, 9, 5, 31};

// Counts complete lines: the leading space and the closing CR LF are part of the pattern, so an
// OUT whose line was cut short would not be counted.
int countOut(const QByteArray& bytes) {
    return static_cast<int>(bytes.count(" OUT\r\n"));
}

// Helpers shared by the tests below. They hold no state and reach the widgets through window(), so
// start() comes first in a test. Lookups report a miss with a non-fatal failure, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
class MainWindowTest : public testing::MainWindowFixture {
protected:
    // Leaving stored out gives an empty set of settings, which is how the tests get a first run.
    frmMain& start(LocalTime at = kAug24, const Stored& stored = {}) { return startAt(at, stored); }

    // Looks the widget up by object name and type. A miss is recorded as a failure and returned as
    // null; callers use the result at once, so the name has to match one set on a widget.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        T* w = window().findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    // Goes by the number shown, not by cell index, so a test can name a day whatever the month's
    // first weekday is. Hidden cells are passed over, so a number left in one cannot match.
    // isHidden() looks at the cell's own flag and does not depend on whether its parents are on
    // screen.
    QLabel* cellOfDay(int day) const {
        for (QLabel* cell : window().calendar->Label2) {
            if (!cell->isHidden() && cell->text() == QString::number(day)) {
                return cell;
            }
        }
        ADD_FAILURE() << "no cell shows day " << day;
        return nullptr;
    }

    void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

    // A press on the white backing of the calendar, sent to the window as the system would.
    void pressBackground(Qt::MouseButton button) {
        // The press goes to the native window, which leaves Qt to find the widget under the point
        // and pass the event on. An event sent straight to a widget would skip that search.
        QWidget* backing = find(QStringLiteral("Label5"));
        const QPoint inWindow = backing->mapTo(&window(), QPoint(4, backing->height() - 4));
        QTest::mousePress(window().windowHandle(), button, {}, inWindow);
        QTest::mouseRelease(window().windowHandle(), button, {}, inWindow);
    }

    // Opens the field by a click on its label, replaces the box's content and leaves the box open.
    // Field 0 is the year, 1 the month. The new text is not yet taken over when this returns: that
    // needs a further event, such as pressBackground().
    void type(int field, const QString& text) {
        click(window().calendar->Label1[static_cast<std::size_t>(field)]);
        QLineEdit* edit = window().calendar->Text1[static_cast<std::size_t>(field)];
        EXPECT_TRUE(edit->isVisible());
        EXPECT_TRUE(edit->hasFocus());
        // The old value has to go first. The year's box holds at most four characters and opens
        // with four in it, so keys typed after "2003" would be dropped.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        // The two encodings agree for pure ASCII and differ otherwise: "2100" is the same four
        // bytes in both, while four full-width digits take twelve bytes in UTF-8 and have no
        // Latin-1 form.
        if (text.toLatin1() == text.toUtf8()) {
            QTest::keyClicks(edit, text);
        } else {
            // Beyond ASCII text arrives as an input method commits it.
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(edit, &commit);
        }
    }

    // The date on the menu bar is an action without a menu, so there is no widget of its own to
    // click. The bar is clicked at the centre of the rectangle it gives that action.
    void clickToday() {
        QMenuBar* bar = window().menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window().mnuToday).center());
    }

    // Panels are numbered from 1: panel 1 shows the selected day and its times, panel 2 the clock.
    QString status() const { return window().sbStatusBar->panelText(1); }
    // The selected day is recognised by its box frame. The indexes come back as a list, so
    // comparing with {28} also proves that no second cell is still marked.
    std::vector<int> markedCells() const {
        std::vector<int> marked;
        for (std::size_t k = 0; k < window().calendar->Label2.size(); ++k) {
            if (window().calendar->Label2[k]->frameShape() == QFrame::Box) {
                marked.push_back(static_cast<int>(k));
            }
        }
        return marked;
    }
};

// ---- start-up ----

struct StartCase {
    const char* name;
    LocalTime clock;
    // The year the calendar should show: the clock's own, or the nearer end of 2001 to 2100 when
    // the clock is outside it. A clock in 1999 gives 2001 and one in 2150 gives 2100, with the
    // month unchanged.
    int year;
    int month;
    int firstCell;  // the cell that shows day 1
    int days;
};

// WithParamInterface adds GetParam() to a fixture that is already a gtest test class. The other
// parameterised suites here are built the same way.
class StartUpTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

// Covers a start on an empty record file. The calendar's year is held within its range, while the
// menu caption, the IN stamp and the day table keep the clock's real date.
TEST_P(StartUpTest, ShowsTheStartMonthWithNothingSelected) {
    const StartCase& c = GetParam();
    frmMain& w = start(c.clock);
    EXPECT_EQ(w.calendar->displayedYear(), c.year);
    EXPECT_EQ(w.calendar->displayedMonth(), c.month);
    EXPECT_EQ(w.calendar->Label1[0]->text(), QString::number(c.year));
    EXPECT_EQ(w.calendar->Label1[1]->text(), QString::number(c.month));
    EXPECT_EQ(w.calendar->Text1[1]->text(), QString::number(c.month));
    for (int k = 0; k < 42; ++k) {
        // Cell k shows day k - firstCell + 1. For August 2003 cell 4 gives 0 and cell 36 gives 32,
        // both outside 1 to 31 and so hidden, while cells 5 to 35 show 1 to 31.
        const int day = k - c.firstCell + 1;
        const bool shown = day >= 1 && day <= c.days;
        EXPECT_EQ(!w.calendar->Label2[static_cast<std::size_t>(k)]->isHidden(), shown) << k;
        if (shown) {
            EXPECT_EQ(w.calendar->Label2[static_cast<std::size_t>(k)]->text(), QString::number(day));
        }
    }
    // -1 in the year, month and day stands for no selection. Starting up does not select today.
    EXPECT_EQ(w.calendar->selYear(), -1);
    EXPECT_EQ(w.calendar->selMonth(), -1);
    EXPECT_EQ(w.calendar->selDay(), -1);
    EXPECT_TRUE(markedCells().empty());
    EXPECT_EQ(status(), QString());
    EXPECT_EQ(w.mnuToday->text(), QString::fromStdString(DateOf(c.clock)));
    // The IN stamp is the clock's, also where the calendar cannot show its year.
    EXPECT_EQ(readRecord(), QByteArray::fromStdString(StampLine(c.clock, "IN") + "\r\n"));
    // Fatal on purpose: the next two lines read row 0, which has to exist.
    ASSERT_GE(w.dayTable().size(), 1U);
    EXPECT_EQ(w.dayTable().DayDate(0), DateOf(c.clock));
    EXPECT_EQ(w.dayTable().DayIn(0), TimeOf(c.clock));
    EXPECT_EQ(MessageBox::shownCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Months, StartUpTest,
    ::testing::Values(StartCase{"August", kAug24, 2003, 8, 5, 31},
                      StartCase{"January", {2004, 1, 15, 8, 0, 0}, 2004, 1, 4, 31},
                      StartCase{"JanuaryOfTheFirstYear", {2001, 1, 1, 0, 0, 0}, 2001, 1, 1, 31},
                      StartCase{"LeapFebruary", {2004, 2, 29, 12, 0, 0}, 2004, 2, 0, 29},
                      StartCase{"ClockBeforeTheFirstYear", {1999, 5, 3, 10, 0, 0}, 2001, 5, 2, 31},
                      StartCase{"ClockAfterTheLastYear", {2150, 12, 1, 10, 0, 0}, 2100, 12, 3, 31}),
    clockwren::testing::kCaseName);

// Fixes the look of a start without stored settings: position, size, menu items in order with
// their shortcuts, captions, tool tips and length limits.
TEST_F(MainWindowTest, FirstRunHasTheDesignFrameAndMenus) {
    frmMain& w = start();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Clockwren"));
    EXPECT_EQ(w.pos(), QPoint(0, 0));
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Equal minimum and maximum sizes mean that the user cannot resize the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_EQ(w.centralWidget()->size(), QSize(186, 170));
    // The design width, or wider where a 12-hour clock leaves the day's text too little room
    // (en_US).
    const bool twelveHours =
        QLocale::system().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
    // An "a" in Qt's time format belongs to the AM/PM marker, as in "h:mm AP", and a 24-hour
    // format such as "H:mm" has none. With the marker the bar's minimum width decides the window's
    // width.
    if (twelveHours) {
        EXPECT_EQ(w.width(), w.sbStatusBar->minimumSizeHint().width());
        EXPECT_GT(w.width(), 186);
    } else {
        EXPECT_EQ(w.width(), 186);
    }
    EXPECT_EQ(w.sbStatusBar->height(), 18);
    EXPECT_TRUE(w.sbStatusBar->isVisible());
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, so a bar flush with
    // the window's lower edge ends at height - 1.
    EXPECT_EQ(w.sbStatusBar->geometry().bottom(), w.height() - 1);
    EXPECT_TRUE(w.mnuViewStatusBar->isChecked());
    EXPECT_TRUE(w.mnuViewTrayIcon->isChecked());

    EXPECT_EQ(w.mnuFile->title(), QStringLiteral("操作(&F)"));
    struct Item {
        const char* name;
        const char* text;
        QKeySequence keys;
    };
    // Listed in menu order, since the loop below compares by position. An empty text stands for a
    // separator, and an empty key sequence for an item without a shortcut.
    const std::vector<Item> items{
        {"mnuEditCopy", "ｸﾘｯﾌﾟﾎﾞｰﾄﾞにｺﾋﾟｰ", QKeySequence(QStringLiteral("Ctrl+C"))},
        {"mnuBar1", "", {}},
        {"mnuViewStatusBar", "ｽﾃｰﾀｽﾊﾞｰ", QKeySequence(QStringLiteral("Ctrl+S"))},
        {"mnuViewTrayIcon", "ﾀｽｸﾄﾚｲ ｱｲｺﾝ", {}},
        {"mnuToolsOptions", "その他のｵﾌﾟｼｮﾝ", QKeySequence(QStringLiteral("Ctrl+O"))},
        {"mnuBar2", "", {}},
        {"mnuFileExit", "終了", QKeySequence(QStringLiteral("Ctrl+X"))},
        {"mnuBar3", "", {}},
        {"mnuHelpAbout", "ﾊﾞｰｼﾞｮﾝ情報", QKeySequence(QStringLiteral("F1"))},
    };
    const QList<QAction*> actions = w.mnuFile->actions();
    // Fatal, because the loop indexes the actions by the length of the expected list.
    ASSERT_EQ(actions.size(), static_cast<qsizetype>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QAction* a = actions[static_cast<qsizetype>(i)];
        EXPECT_EQ(a->objectName(), QString::fromLatin1(items[i].name));
        EXPECT_EQ(a->isSeparator(), items[i].text[0] == '\0') << items[i].name;
        EXPECT_EQ(a->text(), QString::fromUtf8(items[i].text)) << items[i].name;
        EXPECT_EQ(a->shortcut(), items[i].keys) << items[i].name;
    }
    const QList<QAction*> bar = w.menuBar()->actions();
    ASSERT_EQ(bar.size(), 2);
    EXPECT_EQ(bar[0], w.mnuFile->menuAction());
    EXPECT_EQ(bar[1], w.mnuToday);
    EXPECT_EQ(w.mnuToday->menu(), nullptr);

    // The headings run from Sunday to Saturday. This is why the tests turn a weekday into a column
    // with Sunday as 0.
    EXPECT_EQ(find<QLabel>(QStringLiteral("Label4_0"))->text(), QStringLiteral("Sun"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("Label4_6"))->text(), QStringLiteral("Sat"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("Command1_3"))->text(), QStringLiteral(">>"));
    EXPECT_EQ(find<QPushButton>(QStringLiteral("Command1_0"))->toolTip(), QStringLiteral("前の月。"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Text1_0"))->maxLength(), 4);
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("Text1_1"))->maxLength(), 2);
    EXPECT_FALSE(find<QScrollBar>(QStringLiteral("VScroll1_0"))->accessibleName().isEmpty());
    EXPECT_FALSE(find<QWidget>(QStringLiteral("Label5"))->isEnabled());
    EXPECT_EQ(w.sbStatusBar->panel(2)->toolTip(), QStringLiteral("現在時刻。"));
    EXPECT_EQ(w.sbStatusBar->panel(1)->toolTip(),
              QStringLiteral("入時間-出時間。クリックで選択日付に移動。"));
}

// The clock panel in the system's short time form, hours and minutes only, for each locale the
// tests run under: 9:05:59 and 21:57:33.
struct LocaleClock {
    const char* locale;  // QLocale's name for it
    const char* morning;
    const char* evening;
};
constexpr LocaleClock kLocaleClocks[] = {
    {"C", "09:05", "21:57"},
    {"ja_JP", "9:05", "21:57"},
    {"en_US", "9:05 AM", "9:57 PM"},
};

TEST_F(MainWindowTest, ClockPanelShowsTheLocalesShortTimeAndFollowsTheClock) {
    const QString locale = QLocale::system().name();
    // The expected texts are chosen by the locale the process runs under. A locale without a row
    // fails the test, so running under a further one means adding a row to the table.
    const auto row = std::find_if(std::begin(kLocaleClocks), std::end(kLocaleClocks),
                                  [&](const LocaleClock& c) { return locale == QLatin1String(c.locale); });
    ASSERT_NE(row, std::end(kLocaleClocks)) << "no row for the locale " << locale.toStdString();
    // One second before the minute turns, so the update awaited below is due after about a second,
    // well inside qWaitFor's default of five. It also shows that seconds are cut off and not
    // rounded: 9:05:59 reads 9:05.
    frmMain& w = start({2003, 8, 24, 9, 5, 59});
    EXPECT_EQ(w.sbStatusBar->panelText(2), QString::fromUtf8(row->morning));
    // The panel wakes at the turn of the minute and reads the clock again.
    clock.set({2003, 8, 24, 21, 57, 33});
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return w.sbStatusBar->panelText(2) == QString::fromUtf8(row->evening);
    })) << w.sbStatusBar->panelText(2).toStdString();
}

// The first window serves to measure the full height. The number is copied before stop(), and the
// reference to that window is not used afterwards.
TEST_F(MainWindowTest, StoredWindowStateIsRestored) {
    frmMain& designed = start();
    const int designHeight = designed.height();
    stop();

    frmMain& w = start(kAug24, {{"MainLeft", "-150"}, {"MainTop", "300"}, {"Status", "False"}});
    // Positions are stored in units of a fifteenth of a pixel: 300 / 15 = 20. The left value, -150
    // / 15 = -10, lies off the screen and becomes 0.
    EXPECT_EQ(w.pos(), QPoint(0, 20));
    EXPECT_FALSE(w.mnuViewStatusBar->isChecked());
    EXPECT_FALSE(w.sbStatusBar->isVisible());
    // The hidden status bar takes its 18 pixels off the window instead of leaving an empty strip.
    EXPECT_EQ(w.height(), designHeight - 18);
}

TEST_F(MainWindowTest, StoredPositionBeyondTheScreensIsPulledBackOntoTheDesktop) {
    // Both values are numbers but far from usable: 1e20 does not fit an int even after division by
    // 15, and 3000000 / 15 is pixel 200000. The test asks just that the whole window ends up on
    // the desktop, not for an exact place.
    frmMain& w = start(kAug24, {{"MainLeft", "1e20"}, {"MainTop", "3000000"}});
    const QRect desk = w.screen()->virtualGeometry();
    EXPECT_GE(w.x(), 0);
    EXPECT_GE(w.y(), 0);
    // x + width is the first column beyond the window, so it may equal the desktop's own first
    // column beyond its edge. QRect::right() would be one less.
    EXPECT_LE(w.x() + w.width(), desk.x() + desk.width());
    EXPECT_LE(w.y() + w.height(), desk.y() + desk.height());
}

// ---- navigation and selection ----

class StepButtonTest : public MainWindowTest, public ::testing::WithParamInterface<StepCase> {};

// Buttons 0 and 1 step the month back and forward, 2 and 3 the year. Labels and edit boxes have to
// follow together with the grid, since a box shows its text as soon as it is opened.
TEST_P(StepButtonTest, StepsWithinTheBounds) {
    const StepCase& c = GetParam();
    frmMain& w = start(c.clock);
    click(w.calendar->Command1[static_cast<std::size_t>(c.button)]);
    EXPECT_EQ(w.calendar->displayedYear(), c.year);
    EXPECT_EQ(w.calendar->displayedMonth(), c.month);
    EXPECT_EQ(w.calendar->Label1[0]->text(), QString::number(c.year));
    EXPECT_EQ(w.calendar->Label1[1]->text(), QString::number(c.month));
    EXPECT_EQ(w.calendar->Text1[0]->text(), QString::number(c.year));
    // The grid follows: the month's last day is shown, and nothing after it.
    const QDate first(c.year, c.month, 1);
    EXPECT_NE(cellOfDay(first.daysInMonth()), nullptr);
    // QDate counts weekdays from Monday 1 to Sunday 7, and the remainder by 7 moves Sunday to
    // column 0. 1 July 2003 is a Tuesday, so day 1 is expected in cell 2.
    EXPECT_EQ(w.calendar->Label2[static_cast<std::size_t>(first.dayOfWeek() % 7)]->text(),
              QStringLiteral("1"));
}

// The last case holds the rule at the year's end: next month in December 2003 stays at December
// 2003 and does not go on to January.
INSTANTIATE_TEST_SUITE_P(
    Buttons, StepButtonTest,
    ::testing::Values(StepCase{"PreviousMonth", kAug24, 0, 2003, 7},
                      StepCase{"NextMonth", kAug24, 1, 2003, 9}, StepCase{"PreviousYear", kAug24, 2, 2002, 8},
                      StepCase{"NextYear", kAug24, 3, 2004, 8},
                      StepCase{"NoWrapAfterDecember", {2003, 12, 5, 9, 0, 0}, 1, 2003, 12}),
    clockwren::testing::kCaseName);

TEST_F(MainWindowTest, SelectedDayShowsItsTimesAndFollowsTheStatusBarClick) {
    // The first of August has two OUT lines, and the earlier time comes later in the file. The
    // expected 18:02 shows that the latest time of a day wins, not the last line read. The July
    // line after the August ones shows that the file need not be in date order.
    writeRecord(
        "2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT\r\n2003/08/01 07:00:00 OUT\r\n"
        "2003/07/31 17:00:00 OUT\r\n");
    frmMain& w = start();

    click(cellOfDay(1));
    EXPECT_EQ(w.calendar->selYear(), 2003);
    EXPECT_EQ(w.calendar->selMonth(), 8);
    EXPECT_EQ(w.calendar->selDay(), 1);
    // Times appear without their seconds: 08:57:13 is shown as 08:57.
    EXPECT_EQ(status(), QStringLiteral("2003/08/01 08:57 - 18:02"));
    EXPECT_EQ(markedCells(), std::vector<int>{5});

    // Today: IN of this run, no OUT yet.
    click(cellOfDay(24));
    EXPECT_EQ(status(), QStringLiteral("2003/08/24 09:05 - "));
    EXPECT_EQ(markedCells(), std::vector<int>{28});

    // A day without a row shows its date alone; an OUT-only day shows an empty IN.
    click(cellOfDay(2));
    EXPECT_EQ(status(), QStringLiteral("2003/08/02"));
    click(w.calendar->Command1[0]);
    click(cellOfDay(31));
    // Two spaces before the dash: the one after the date, then an empty IN, then the one that
    // belongs to the separator.
    EXPECT_EQ(status(), QStringLiteral("2003/07/31  - 17:00"));

    // Moving away keeps the selection and the text; the status-bar click brings it back.
    click(w.calendar->Command1[3]);
    EXPECT_EQ(w.calendar->displayedYear(), 2004);
    // The grid shows July 2004 while the selection is in July 2003. Day 31 is in the grid too, but
    // it must not be marked, as the year differs.
    EXPECT_TRUE(markedCells().empty());
    EXPECT_EQ(status(), QStringLiteral("2003/07/31  - 17:00"));
    click(w.sbStatusBar->panel(1));
    EXPECT_EQ(w.calendar->displayedYear(), 2003);
    EXPECT_EQ(w.calendar->displayedMonth(), 7);
    // July 2003 starts in cell 2, so day d is in cell d + 1 and the 31st in cell 32.
    EXPECT_EQ(markedCells(), std::vector<int>{32});

    // The clock panel's text is not the selection's: a click there does nothing.
    click(w.calendar->Command1[1]);
    click(w.sbStatusBar->panel(2));
    // The step just before had moved the view from July to August. Still being at August shows
    // that the clock panel did not jump back to the selection.
    EXPECT_EQ(w.calendar->displayedMonth(), 8);

    // The bar's own margin beside the first panel counts as that panel.
    QTest::mouseClick(w.sbStatusBar, Qt::LeftButton, {}, QPoint(0, w.sbStatusBar->height() / 2));
    EXPECT_EQ(w.calendar->displayedMonth(), 7);
}

class TypedValueTest : public MainWindowTest, public ::testing::WithParamInterface<TypedCase> {};

// A typed value is pending until a refresh, here a left press on the background. A usable number
// within the range becomes the displayed year or month, anything else leaves them as they were,
// and the boxes and spin arrows give way to the labels in both cases.
TEST_P(TypedValueTest, TakenOverOrThrownAwayAtTheNextRefresh) {
    const TypedCase& c = GetParam();
    frmMain& w = start();
    type(c.field, QString::fromUtf8(c.text));
    pressBackground(Qt::LeftButton);
    EXPECT_EQ(w.calendar->displayedYear(), c.year);
    EXPECT_EQ(w.calendar->displayedMonth(), c.month);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(w.calendar->Text1[i]->isVisible());
        EXPECT_FALSE(w.calendar->VScroll1[i]->isVisible());
        EXPECT_TRUE(w.calendar->Label1[i]->isVisible());
    }
    // What is shown is the number itself, not the text typed: "08" has to come back as "8" in the
    // label and in the box.
    const QString shown = QString::number(c.field == 0 ? c.year : c.month);
    EXPECT_EQ(w.calendar->Label1[static_cast<std::size_t>(c.field)]->text(), shown);
    EXPECT_EQ(w.calendar->Text1[static_cast<std::size_t>(c.field)]->text(), shown);
    EXPECT_EQ(w.calendar->Label2[static_cast<std::size_t>(QDate(c.year, c.month, 1).dayOfWeek() % 7)]->text(),
              QStringLiteral("1"));
}

// Typing "abcd" leaves the year at 2003. The full-width digits come in through the input-method
// branch of type() and have to be read as ordinary digits.
INSTANTIATE_TEST_SUITE_P(Texts, TypedValueTest,
                         ::testing::Values(TypedCase{"LastYear", 0, "2100", 2100, 8},
                                           TypedCase{"Letters", 0, "abcd", 2003, 8},
                                           TypedCase{"MonthWithZero", 1, "08", 2003, 8},
                                           // The box holds two characters: "3." of "3.5".
                                           TypedCase{"FractionBeyondTheBoxLength", 1, "3.5", 2003, 3},
                                           TypedCase{"FullWidthYear", 0, "２０５０", 2050, 8},
                                           TypedCase{"FullWidthMonth", 1, "１１", 2003, 11}),
                         clockwren::testing::kCaseName);

// Stepping starts from the displayed year, not from the unfinished text in the box: with "19"
// typed, Up leads from 2003 to 2004, and the box is rewritten to match.
TEST_F(MainWindowTest, SpinArrowsInEditModeStepAndRewriteTheBox) {
    frmMain& w = start();
    type(0, QStringLiteral("19"));
    QScrollBar* spin = w.calendar->VScroll1[0];
    ASSERT_TRUE(spin->isVisible());
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(w.calendar->displayedYear(), 2004);
    EXPECT_EQ(w.calendar->Text1[0]->text(), QStringLiteral("2004"));
    EXPECT_EQ(w.calendar->Label1[0]->text(), QStringLiteral("2004"));
    EXPECT_TRUE(w.calendar->Text1[0]->isVisible());  // still editing
    QTest::keyClick(spin, Qt::Key_Down);
    QTest::keyClick(spin, Qt::Key_Down);
    // Two steps down from 2004.
    EXPECT_EQ(w.calendar->displayedYear(), 2002);
    // Clicking the month label takes the year's box over and opens the month's.
    click(w.calendar->Label1[1]);
    EXPECT_FALSE(w.calendar->Text1[0]->isVisible());
    EXPECT_TRUE(w.calendar->Text1[1]->isVisible());
    QTest::keyClick(w.calendar->VScroll1[1], Qt::Key_Up);
    EXPECT_EQ(w.calendar->displayedMonth(), 9);
    EXPECT_EQ(w.calendar->Text1[1]->text(), QStringLiteral("9"));
}

// The program is left running over midnight. Changing the clock does not by itself change the
// caption, so the click goes to the date the user can read, 31 August, and the caption moves on to
// 1 September as part of the same command.
TEST_F(MainWindowTest, TodayOnTheMenuBarGoesToTheCaptionsDate) {
    frmMain& w = start({2003, 8, 31, 23, 59, 59});
    click(w.calendar->Command1[2]);
    clock.set({2003, 9, 1, 0, 0, 5});
    clickToday();
    EXPECT_EQ(w.calendar->displayedYear(), 2003);
    EXPECT_EQ(w.calendar->displayedMonth(), 8);
    // The 31st is in cell 31 + 4 = 35, the sixth row's first column.
    EXPECT_EQ(markedCells(), std::vector<int>{35});
    EXPECT_EQ(status(), QStringLiteral("2003/08/31 23:59 - "));
    EXPECT_EQ(w.mnuToday->text(), QStringLiteral("2003/09/01"));
}

// ---- the keyboard ----

TEST_F(MainWindowTest, TabReachesTheYearTheMonthAndTheKeyboardsDay) {
    frmMain& w = start();
    w.calendar->Command1[0]->setFocus(Qt::TabFocusReason);
    std::vector<QString> chain;
    for (int i = 0; i < 7; ++i) {
        // The key goes to whichever widget has the focus at that moment, so the loop walks the
        // real tab chain. There are seven stops, and the grid counts as one of them: a single day
        // takes part in it, not 42.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain.push_back(QApplication::focusWidget()->objectName());
    }
    // Today is the 24th, in cell 28; after it Tab comes round to the first button again.
    EXPECT_EQ(chain, (std::vector<QString>{"Command1_1", "Command1_2", "Command1_3", "Label1_0", "Label1_1",
                                           "Label2_28", "Command1_0"}));
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    int presses;
    const char* status;  // after the last press
    int month;
    int cell;  // marked and focused
};

class DayKeyTest : public MainWindowTest, public ::testing::WithParamInterface<KeyCase> {};

// Starts from the selected 24 August in cell 28 and repeats one key. Left and Right move by a day,
// Up and Down by a week, Page Up and Page Down by a month. Two presses of Down make 24 + 14 = day
// 38 of August, which is 7 September.
TEST_P(DayKeyTest, MovesTheSelectionAsAClickWould) {
    const KeyCase& c = GetParam();
    // Rows on two of the landing days let the status text show that a key looks up the day's times
    // just as a click does.
    writeRecord("2003/08/25 08:57:13 IN\r\n2003/08/25 18:02:40 OUT\r\n2003/09/24 08:00:00 IN\r\n");
    frmMain& w = start();
    click(cellOfDay(24));
    w.calendar->Label2[28]->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < c.presses; ++i) {
        // The focus is read again for each press, because it moves along with the selection and
        // the next key has to go to the new cell.
        QTest::keyClick(QApplication::focusWidget(), c.key);
    }
    EXPECT_EQ(status(), QString::fromLatin1(c.status));
    EXPECT_EQ(w.calendar->displayedMonth(), c.month);
    EXPECT_EQ(markedCells(), std::vector<int>{c.cell});
    // Selection and focus have to land on the same cell. September 2003 starts on a Monday, cell
    // 1, so there day d is in cell d.
    EXPECT_EQ(QApplication::focusWidget(), w.calendar->Label2[static_cast<std::size_t>(c.cell)]);
    EXPECT_EQ(w.calendar->Label1[1]->text(), QString::number(c.month));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DayKeyTest,
    ::testing::Values(KeyCase{"Right", Qt::Key_Right, 1, "2003/08/25 08:57 - 18:02", 8, 29},
                      KeyCase{"LeftTwice", Qt::Key_Left, 2, "2003/08/22", 8, 26},
                      KeyCase{"DownIntoSeptember", Qt::Key_Down, 2, "2003/09/07", 9, 7},
                      KeyCase{"Up", Qt::Key_Up, 1, "2003/08/17", 8, 21},
                      KeyCase{"PageDown", Qt::Key_PageDown, 1, "2003/09/24 08:00 - ", 9, 24},
                      KeyCase{"PageUp", Qt::Key_PageUp, 1, "2003/07/24", 7, 25}),
    clockwren::testing::kCaseName);

TEST_F(MainWindowTest, HomeIsTheTodayCommand) {
    frmMain& w = start();
    click(w.calendar->Command1[2]);
    click(cellOfDay(3));
    // The marked cell is taken from the grid, as August 2002 begins in another column. at() throws
    // if nothing is marked, where plain indexing would read past the end.
    w.calendar->Label2[static_cast<std::size_t>(markedCells().at(0))]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(w.calendar->displayedYear(), 2003);
    EXPECT_EQ(status(), QStringLiteral("2003/08/24 09:05 - "));
    EXPECT_EQ(QApplication::focusWidget(), w.calendar->Label2[28]);
}

struct OpenKeyCase {
    const char* name;
    int field;
    Qt::Key key;
};

class OpenForTypingTest : public MainWindowTest, public ::testing::WithParamInterface<OpenKeyCase> {};

// The focused label gives way to its box and spin arrows, and the focus moves into the box so that
// typing can start at once.
TEST_P(OpenForTypingTest, OpensTheFieldAsAClickDoes) {
    const OpenKeyCase& c = GetParam();
    frmMain& w = start();
    const auto i = static_cast<std::size_t>(c.field);
    w.calendar->Label1[i]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.calendar->Label1[i], c.key);
    EXPECT_TRUE(w.calendar->Text1[i]->isVisible());
    EXPECT_TRUE(w.calendar->VScroll1[i]->isVisible());
    EXPECT_FALSE(w.calendar->Label1[i]->isVisible());
    EXPECT_TRUE(w.calendar->Text1[i]->hasFocus());
}

// Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, so they are
// two separate cases.
INSTANTIATE_TEST_SUITE_P(Keys, OpenForTypingTest,
                         ::testing::Values(OpenKeyCase{"YearByEnter", 0, Qt::Key_Return},
                                           OpenKeyCase{"YearByF2", 0, Qt::Key_F2},
                                           OpenKeyCase{"MonthByKeypadEnter", 1, Qt::Key_Enter},
                                           OpenKeyCase{"MonthByF2", 1, Qt::Key_F2}),
                         clockwren::testing::kCaseName);

struct MenuKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class PopUpKeyTest : public MainWindowTest, public ::testing::WithParamInterface<MenuKeyCase> {};

// Opened by keyboard, the menu has to appear at the control that has the focus and not at the
// mouse pointer.
TEST_P(PopUpKeyTest, OpensTheFileMenuOverTheFocusedControl) {
    const MenuKeyCase& c = GetParam();
    frmMain& w = start();
    w.calendar->Label2[28]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.calendar->Label2[28], c.key, c.modifiers);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.mnuFile->isVisible(); }));
    // The point one pixel right of and below the cell's centre has to lie inside the menu. The
    // extra pixel keeps the check off the menu's edge when its corner is at the centre itself.
    EXPECT_TRUE(w.mnuFile->geometry().contains(
        w.calendar->Label2[28]->mapToGlobal(w.calendar->Label2[28]->rect().center()) + QPoint(1, 1)));
    // The menu is closed again so that no open pop-up is left to catch the input that follows.
    QTest::keyClick(w.mnuFile, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.mnuFile->isVisible(); }));
}

INSTANTIATE_TEST_SUITE_P(Keys, PopUpKeyTest,
                         ::testing::Values(MenuKeyCase{"MenuKey", Qt::Key_Menu, Qt::NoModifier},
                                           MenuKeyCase{"ShiftF10", Qt::Key_F10, Qt::ShiftModifier}),
                         clockwren::testing::kCaseName);

// The pixels of the ring inset pixels inside the edge of an image.
std::vector<QColor> ring(const QImage& image, int inset) {
    std::vector<QColor> pixels;
    // Top and bottom rows here, left and right columns in the second loop. The corners are taken
    // twice, which does not matter to a check that compares colours. Inset 0 is the outermost ring
    // of pixels and 1 the next one in.
    for (int x = inset; x < image.width() - inset; ++x) {
        pixels.push_back(image.pixelColor(x, inset));
        pixels.push_back(image.pixelColor(x, image.height() - 1 - inset));
    }
    for (int y = inset; y < image.height() - inset; ++y) {
        pixels.push_back(image.pixelColor(inset, y));
        pixels.push_back(image.pixelColor(image.width() - 1 - inset, y));
    }
    return pixels;
}

// True for an empty list as well, so the image has to be large enough for its ring to contain
// pixels.
bool allOf(const std::vector<QColor>& pixels, const QColor& colour) {
    return std::all_of(pixels.begin(), pixels.end(), [&](const QColor& c) { return c == colour; });
}

TEST_F(MainWindowTest, SelectionFrameAndFocusRectangleStandClearOfTheDigits) {
    frmMain& w = start();
    QLabel* cell = w.calendar->Label2[28];
    // Grabbed before the day is selected, as the reference for the background colour and for where
    // the digits stand.
    const QImage plain = cell->grab().toImage();
    click(cellOfDay(24));
    ASSERT_EQ(markedCells(), std::vector<int>{28});
    const QImage framed = cell->grab().toImage();
    const QColor background = plain.pixelColor(0, 0);
    const QColor frame = framed.pixelColor(0, 0);
    // Fatal, because with a frame in the background's colour the ring checks below would say
    // nothing.
    ASSERT_NE(frame, background);
    // The frame runs round the edge, with a clear ring inside it between frame and digits.
    EXPECT_TRUE(allOf(ring(plain, 0), background));
    EXPECT_TRUE(allOf(ring(plain, 1), background));
    EXPECT_TRUE(allOf(ring(framed, 0), frame));
    EXPECT_TRUE(allOf(ring(framed, 1), background));
    // The digits stay where they stood unmarked.
    const QRect inside = plain.rect().adjusted(2, 2, -2, -2);
    // Two pixels are left out on each side, the frame's ring and the clear one, and the rest has
    // to be identical pixel for pixel.
    EXPECT_EQ(framed.copy(inside), plain.copy(inside));

    // Tabbed to, the style's focus rectangle is drawn in that ring, and the frame stays whole.
    w.calendar->Label1[1]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.calendar->Label1[1], Qt::Key_Tab);
    ASSERT_TRUE(cell->hasFocus());
    const QImage focused = cell->grab().toImage();
    EXPECT_TRUE(allOf(ring(focused, 0), frame));
    // One differing pixel is enough, since the style decides how its focus rectangle looks and it
    // may well be dotted.
    EXPECT_FALSE(allOf(ring(focused, 1), background));
}

// ---- names for a screen reader ----

TEST_F(MainWindowTest, ScreenReadersHearTheFieldsTheDaysWholeDatesAndTheClock) {
    writeRecord("2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT\r\n");
    frmMain& w = start();
    // Asks through Qt's accessibility interface, the way a screen reader does, so the answers are
    // checked as they are given out and not as a property set on the widget.
    const auto name = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
    };
    const auto description = [](QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Description);
    };
    EXPECT_EQ(name(w.calendar->Text1[0]), QStringLiteral("年"));
    EXPECT_EQ(name(w.calendar->Text1[1]), QStringLiteral("月"));
    EXPECT_EQ(name(w.calendar->VScroll1[0]), QStringLiteral("年"));
    EXPECT_EQ(name(cellOfDay(1)), QStringLiteral("2003年8月1日"));
    EXPECT_EQ(description(cellOfDay(1)), QStringLiteral("入時間 08:57、出時間 18:02"));
    EXPECT_EQ(name(cellOfDay(24)), QStringLiteral("2003年8月24日"));
    // With no OUT yet, that half of the description is left out altogether instead of being read
    // as an empty time.
    EXPECT_EQ(description(cellOfDay(24)), QStringLiteral("入時間 09:05"));
    EXPECT_FALSE(description(cellOfDay(2)).contains(QStringLiteral("時間")));
    click(w.calendar->Command1[1]);
    // The same day number in a new month: a cell's name has to change along with the grid.
    EXPECT_EQ(name(cellOfDay(1)), QStringLiteral("2003年9月1日"));
    EXPECT_EQ(name(w.sbStatusBar->panel(2)), QStringLiteral("現在時刻 ") + w.sbStatusBar->panelText(2));
    // The minute is "05" in each form listed in the locale table, so this check does not depend on
    // the locale.
    EXPECT_TRUE(w.sbStatusBar->panelText(2).contains(QStringLiteral("05")));
}

// ---- the window's background, the pop-up and the status-bar switch ----

TEST_F(MainWindowTest, RightPressOnTheBackgroundRefreshesThenShowsTheFileMenu) {
    frmMain& w = start();
    type(1, QStringLiteral("5"));
    pressBackground(Qt::RightButton);
    // Checked before waiting for the menu: the typed 5 is taken over during the press itself, so
    // the menu opens over an up-to-date calendar.
    EXPECT_EQ(w.calendar->displayedMonth(), 5);
    EXPECT_FALSE(w.calendar->Text1[1]->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.mnuFile->isVisible(); }));
    // The pop-up is the file menu itself: same items, same commands.
    QTest::keyClick(w.mnuFile, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.mnuFile->isVisible(); }));
}

TEST_F(MainWindowTest, OtherPressesShowNoPopUp) {
    frmMain& w = start();
    // Counting aboutToShow also catches a menu that opened and was gone again by the end of the
    // test, which isVisible() alone would miss.
    QSignalSpy shown(w.mnuFile, &QMenu::aboutToShow);
    pressBackground(Qt::LeftButton);
    pressBackground(Qt::MiddleButton);
    QTest::mousePress(w.calendar->Command1[1], Qt::RightButton);
    QTest::mousePress(cellOfDay(10), Qt::RightButton);
    QTest::mousePress(w.sbStatusBar, Qt::RightButton);
    QTest::mousePress(find(QStringLiteral("Label4_2")), Qt::RightButton);
    // The pop-up may come up from a queued event after the press. Handling what is pending first
    // makes the zero below mean something.
    drainEvents();
    EXPECT_EQ(shown.count(), 0);
    EXPECT_FALSE(w.mnuFile->isVisible());
    EXPECT_EQ(w.mnuToday->text(), QStringLiteral("2003/08/24"));
}

// The window's height follows the bar's 18 pixels in both directions, and the calendar area stays
// at 170.
TEST_F(MainWindowTest, StatusBarSwitchMovesTheHeightByTheBar) {
    frmMain& w = start();
    const int height = w.height();
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(w.mnuViewStatusBar->isChecked());
    EXPECT_FALSE(w.sbStatusBar->isVisible());
    EXPECT_EQ(w.height(), height - 18);
    EXPECT_EQ(w.centralWidget()->height(), 170);
    w.mnuViewStatusBar->trigger();
    EXPECT_TRUE(w.mnuViewStatusBar->isChecked());
    EXPECT_TRUE(w.sbStatusBar->isVisible());
    EXPECT_EQ(w.height(), height);

    // Switched while minimized, the rule holds once the window is back.
    w.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
    // The bar is visible at this point, so the switch hides it. The height of a minimized window
    // cannot be judged, so the change is checked after the window is restored.
    w.mnuViewStatusBar->trigger();
    w.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMinimized(); }));
    EXPECT_EQ(w.height(), height - 18);
}

// ---- copy ----

TEST_F(MainWindowTest, CopyPutsTheMonthReportOnTheClipboard) {
    writeRecord("2003/08/01 08:57:13 IN\r\n2003/08/01 18:02:40 OUT\r\n2003/08/04 09:01:05 IN\r\n");
    options.OptDelimiter = 1;
    frmMain& w = start({2003, 8, 5, 8, 49, 30});
    // The start fills the options from the stored settings, so the formats this copy uses are set
    // once the window is up. Delimiter 1 is the comma in the lines below.
    options.OptFormatDate = 0;
    options.OptFormatDay = 0;
    options.OptFormatTime = 0;
    options.OptDelimiter = 1;
    QTest::keyClick(&w, Qt::Key_C, Qt::ControlModifier);
    const QStringList lines = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // One line for each of August's 31 days. A line break after the last day would add an empty
    // 32nd piece to the split.
    ASSERT_EQ(lines.size(), 31);
    EXPECT_EQ(lines[0], QStringLiteral("2003/08/01,金,08:57,18:02"));
    // A day without a record ends after the weekday and its comma. A day with an IN but no OUT
    // keeps the comma after the IN, so the OUT column is there but empty.
    EXPECT_EQ(lines[1], QStringLiteral("2003/08/02,土,"));
    EXPECT_EQ(lines[3], QStringLiteral("2003/08/04,月,09:01,"));
    // The IN of this very run, stamped at 08:49:30, is part of the report.
    EXPECT_EQ(lines[4], QStringLiteral("2003/08/05,火,08:49,"));
    EXPECT_EQ(lines[30], QStringLiteral("2003/08/31,日,"));
    EXPECT_EQ(MessageBox::shownCount(), 0);
}

TEST_F(MainWindowTest, CopyOfAMonthWithoutRecordsShowsTheMessageAndKeepsTheClipboard) {
    frmMain& w = start();
    options.OptFormatDate = 4;
    options.OptFormatDay = 4;
    // A marker: if the copy put even an empty text on the clipboard, this would be gone.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    click(w.calendar->Command1[1]);
    MessageBox::setNextAnswer(Answer::Ok);
    w.mnuEditCopy->trigger();
    EXPECT_EQ(MessageBox::shownCount(), 1);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("2003/09 には記録がありません。"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(MainWindowTest, MenuShortcutsWinOverTheEditBoxWhileTyping) {
    writeRecord("2003/08/01 08:57:13 IN\r\n");
    frmMain& w = start();
    options.OptFormatDay = 4;
    click(w.calendar->Label1[0]);
    QLineEdit* year = w.calendar->Text1[0];
    ASSERT_TRUE(year->hasFocus());
    // With the year selected, the edit box would itself act on Ctrl+C and Ctrl+X, copying or
    // cutting "2003". The window's shortcuts have to get the keys first.
    year->selectAll();

    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(year, Qt::Key_C, Qt::ControlModifier);
    // The month report with a tab between its fields, not the selected "2003".
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QStringLiteral("2003/08/01\t08:57")));

    MessageBox::setNextAnswer(Answer::No);
    QTest::keyClick(year, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(MessageBox::lastText(), kCloseQuestion);
    // Not cut: the typed year is still there.
    EXPECT_EQ(year->text(), QStringLiteral("2003"));
    EXPECT_FALSE(w.run().ended());
}

// ---- closing ----

struct CloseCase {
    const char* name;
    bool byMenu;  // Ctrl+X, or the window's own close (close button, window manager)
};

class CloseQuestionTest : public MainWindowTest, public ::testing::WithParamInterface<CloseCase> {
protected:
    // Both ways of closing have to lead to the same question. The window is activated first
    // because a shortcut works in the active window, and the earlier question box may have taken
    // the activation. Closing the native window stands for the close button and the window
    // manager.
    void requestClose() {
        activate();
        if (GetParam().byMenu) {
            QTest::keyClick(&window(), Qt::Key_X, Qt::ControlModifier);
        } else {
            window().windowHandle()->close();
        }
    }
};

// After a No nothing may have changed: no OUT line, no settings written, the run still open. The
// later Yes then writes one OUT line with the time of that second request.
TEST_P(CloseQuestionTest, NoKeepsRunningAndALaterYesEndsTheRunOnce) {
    frmMain& w = start(kAug24, {{"OptDelimiter", "2"}});
    w.move(40, 60);
    const QByteArray started = readRecord();

    MessageBox::setNextAnswer(Answer::No);
    requestClose();
    EXPECT_EQ(MessageBox::shownCount(), 1);
    EXPECT_EQ(MessageBox::lastText(), kCloseQuestion);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.run().ended());
    EXPECT_EQ(readRecord(), started);
    EXPECT_TRUE(store->writes().empty());

    clock.set({2003, 8, 24, 18, 2, 40});
    MessageBox::setNextAnswer(Answer::Yes);
    requestClose();
    EXPECT_EQ(MessageBox::shownCount(), 2);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.run().ended());
    EXPECT_EQ(readRecord(), started + "2003/08/24 18:02:40 OUT\r\n");
    // Pixels times 15, the reverse of the conversion on loading: 40 gives 600 and 60 gives 900.
    EXPECT_EQ(store->value("MainLeft"), QStringLiteral("600"));
    EXPECT_EQ(store->value("MainTop"), QStringLiteral("900"));
    EXPECT_EQ(store->value("Status"), QStringLiteral("True"));
    // A stored option this session did not touch is written back as it was.
    EXPECT_EQ(store->value("OptDelimiter"), QStringLiteral("2"));
    // The store began with a single key. A close writes the complete set, including those still at
    // their defaults.
    EXPECT_EQ(store->values().size(), kSettingKeys.size());
}

INSTANTIATE_TEST_SUITE_P(Ways, CloseQuestionTest,
                         ::testing::Values(CloseCase{"MenuShortcut", true}, CloseCase{"WindowClose", false}),
                         clockwren::testing::kCaseName);

// A minimized window has no useful position, so 0, 0 is stored and not the 100, 100 it was moved
// to, which would read 1500. The status-bar switch is saved as usual.
TEST_F(MainWindowTest, MinimizedCloseSavesTheOrigin) {
    frmMain& w = start();
    w.move(100, 100);
    w.mnuViewStatusBar->trigger();
    w.showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
    MessageBox::setNextAnswer(Answer::Yes);
    w.mnuFileExit->trigger();
    EXPECT_TRUE(w.run().ended());
    EXPECT_EQ(store->value("MainLeft"), QStringLiteral("0"));
    EXPECT_EQ(store->value("MainTop"), QStringLiteral("0"));
    EXPECT_EQ(store->value("Status"), QStringLiteral("False"));
}

TEST_F(MainWindowTest, AFailedSettingsSaveIsShownWithItsReason) {
    frmMain& w = start();
    store->failSync("/home/user/.config/Clockwren/Clockwren.ini");
    // The answers are taken in the order queued: Yes for the question, then Ok for the failure
    // message.
    MessageBox::setNextAnswer(Answer::Yes);  // the close question
    MessageBox::setNextAnswer(Answer::Ok);
    w.mnuFileExit->trigger();
    EXPECT_TRUE(w.run().ended());
    // The order matters: the question comes first, then the failure with the store's reason on a
    // line of its own. The failed save does not keep the program running.
    EXPECT_EQ(MessageBox::shownTexts(),
              QStringList({kCloseQuestion, QStringLiteral("設定を保存できませんでした。\n"
                                                          "/home/user/.config/Clockwren/Clockwren.ini")}));
}

struct SignalCase {
    const char* name;
    int signal;
};

class TerminationTest : public MainWindowTest, public ::testing::WithParamInterface<SignalCase> {};

// The signal goes to the test process itself, so it has to be caught by the program; by default
// these three would end the process. The close follows from the event loop, hence the wait.
TEST_P(TerminationTest, EndsTheRunSilentlyWithOneOutLine) {
    frmMain& w = start();
    std::raise(GetParam().signal);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.run().ended(); }));
    // A second signal after the close still reaches the window, and adds nothing.
    TerminationSignals watch;
    // Tells when the second signal has come through the event loop. Without it the checks below
    // could run before the signal arrived and pass for no reason.
    QSignalSpy caught(&watch, &TerminationSignals::terminationRequested);
    std::raise(SIGTERM);
    EXPECT_TRUE(caught.wait());
    drainEvents();
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(countOut(readRecord()), 1);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(store->values().size(), kSettingKeys.size());
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP},
                                           SignalCase{"Interrupt", SIGINT}),
                         clockwren::testing::kCaseName);

TEST_F(MainWindowTest, SignalWithTheOptionsDialogOpenDismissesItWithoutApplying) {
    frmMain& w = start(kAug24, {{"OptFormatDate", "1"}});
    bool seen = false;
    // Opening the dialog blocks until it closes, so the rest has to be queued beforehand. The zero
    // timer fires inside the dialog's own event loop, once it is up.
    QTimer::singleShot(0, &w, [&] {
        auto* dlg = w.findChild<frmOptions*>();
        seen = dlg != nullptr && QApplication::activeModalWidget() == dlg;
        if (seen) {
            dlg->Combo1[0]->setCurrentIndex(3);  // picked, never applied
        }
        std::raise(SIGTERM);
    });
    w.mnuToolsOptions->trigger();  // returns once the dialog has gone
    // Proves that the timer found the dialog open and modal. Without this the test could pass with
    // the signal sent at some other moment.
    EXPECT_TRUE(seen);
    EXPECT_EQ(w.findChild<frmOptions*>(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.run().ended(); }));
    EXPECT_EQ(countOut(readRecord()), 1);
    // The pick of entry 3 is lost with the dialog, and the value loaded at the start is also the
    // one saved.
    EXPECT_EQ(options.OptFormatDate, 1);
    EXPECT_EQ(store->value("OptFormatDate"), QStringLiteral("1"));
}

TEST_F(MainWindowTest, SignalWhileTheCloseQuestionIsOpenEndsTheRun) {
    frmMain& w = start();
    // No answer is queued here, so a real box opens and waits. The timer raises the signal from
    // within its event loop.
    QTimer::singleShot(0, &w, [] { std::raise(SIGHUP); });
    w.mnuFileExit->trigger();  // the real question box, closed by the signal's handling
    // No wait is needed: by the time the menu command returns, the run has already ended.
    EXPECT_TRUE(w.run().ended());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(countOut(readRecord()), 1);
}

// ---- record-file failures ----

TEST_F(MainWindowTest, UnwritableRecordFileAtStartIsReportedAndStartUpGoesOn) {
    // A folder with the record file's name makes both writing and reading fail, without depending
    // on the permissions of the user who runs the tests.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(kRecordFileName)));
    frmMain& w = start();
    // The write's and the read's, beside the window: nobody has to answer them.
    EXPECT_EQ(noticeTexts().size(), 2);
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(w.calendar->displayedMonth(), 8);
    // Today has its row even though nothing could be stored or read. Its IN is empty, so the table
    // does not claim a stamp that is not in the file.
    ASSERT_EQ(w.dayTable().size(), 1U);
    EXPECT_EQ(w.dayTable().DayDate(0), "2003/08/24");
    EXPECT_EQ(w.dayTable().DayIn(0), "");  // nothing was recorded
    click(cellOfDay(24));
    EXPECT_EQ(status(), QStringLiteral("2003/08/24  - "));
}

// Something other than a file in the record file's place: both start-up messages say so, and the
// start goes on. A device's endless reads used to keep the load going for ever.
struct OddRecord {
    const char* name;
    // Given the record file's path, puts something else there. It has to run before the start,
    // which is when the file is first used.
    std::function<void(const QString& record)> make;
};

// gtest finds this by its name and uses it to print the parameter. Otherwise it would dump the
// bytes of the struct, which say nothing about a std::function.
void PrintTo(const OddRecord& odd, std::ostream* os) {
    *os << odd.name;
}

class OddRecordFileTest : public MainWindowTest, public ::testing::WithParamInterface<OddRecord> {};

TEST_P(OddRecordFileTest, FailureMessagesSayItIsNotAFile) {
    GetParam().make(recordPath());
    frmMain& w = start();
    const QStringList texts = noticeTexts();
    ASSERT_EQ(texts.size(), 2);
    // The write's message comes first, since the IN stamp is written before the file is loaded.
    EXPECT_EQ(texts[0], kWriteFailed + QStringLiteral("\n通常のファイルではありません"));
    EXPECT_EQ(texts[1], kReadFailed + QStringLiteral("\n通常のファイルではありません"));
    EXPECT_EQ(w.calendar->displayedMonth(), 8);
}

// A folder, a device whose writes fail for want of space and a device that can be read without end
// all have to give the same reason, so the kind of file is what counts and not how a write or read
// happened to fail.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OddRecordFileTest,
    ::testing::Values(OddRecord{"Folder", [](const QString& record) { ASSERT_TRUE(QDir().mkdir(record)); }},
                      OddRecord{"LinkToDevFull",
                                [](const QString& record) { ASSERT_TRUE(QFile::link("/dev/full", record)); }},
                      OddRecord{
                          "LinkToDevZero",
                          [](const QString& record) { ASSERT_TRUE(QFile::link("/dev/zero", record)); }}),
    clockwren::testing::kCaseName);

// The reason in brackets is the text for EIO, the error that the two tests below inject into a
// flush.
const QString kFlushFailed = QStringLiteral(
    "記録ファイル「IN-OUT.txt」への書き込みを確定できませんでした。\n"
    "打刻がディスクに保存されていない可能性があります (入出力エラーです)");

// The IN line is in the file though its flush failed: the message does not call it unwritten, and
// today's row has the time.
TEST_F(MainWindowTest, FailedFlushAtStartSaysTheStampMayNotBeOnDisk) {
    // The run mark's flush comes first, before the IN's.
    testing::FaultyFileOps ops({{testing::FaultyFileOps::Call::Fsync, 2, EIO}});
    // The window works with a pointer to this local object, so it is set before the start, and the
    // test has to call stop() before the object goes out of scope.
    fileOps = &ops;
    frmMain& w = start();
    EXPECT_EQ(noticeTexts(), QStringList{kFlushFailed});
    EXPECT_EQ(w.dayTable().DayIn(0), "09:05:31");
    EXPECT_EQ(readRecord(), QByteArray("2003/08/24 09:05:31 IN\r\n"));
    // The end, while the file operations it was handed are still there.
    stop();
}

// An OUT line that is in the file is not written again, so the close does not ask whether to end.
TEST_F(MainWindowTest, FailedFlushAtCloseEndsTheRunWithoutAsking) {
    // The run mark's flush, the IN's, the mark's line for the OUT, then the OUT's.
    testing::FaultyFileOps ops({{testing::FaultyFileOps::Call::Fsync, 4, EIO}});
    fileOps = &ops;
    frmMain& w = start();
    MessageBox::setNextAnswer(Answer::Yes);  // end the program?
    MessageBox::setNextAnswer(Answer::Ok);   // the flush failed
    MessageBox::setNextAnswer(Answer::Yes);  // end all the same? must not be asked
    w.mnuFileExit->trigger();
    // The third answer is there in case the extra question does come: the test then fails on the
    // count and does not hang on an open box. Fatal, since the checks after it assume these two
    // boxes.
    ASSERT_EQ(MessageBox::shownCount(), 2);
    EXPECT_EQ(MessageBox::lastText(), kFlushFailed);
    EXPECT_TRUE(w.run().ended());
    EXPECT_EQ(countOut(readRecord()), 1);
    // The end, while the file operations it was handed are still there.
    stop();
}

TEST_F(MainWindowTest, UnreadableRecordFileIsReportedAndStartUpGoesOn) {
    // Between the IN stamp and the load the file turns into something that cannot be read.
    const QString name = recordPath();
    // Runs when the clock is read. Until the IN line has created the file it does nothing; the
    // next reading swaps the file for a folder, and from then on isFile() is false, so the swap
    // happens once.
    clock.onRead = [name] {
        if (QFileInfo(name).isFile()) {
            QFile::remove(name);
            QDir().mkdir(name);
        }
    };
    frmMain& w = start();
    // Taken off again so that later clock readings leave the disk alone.
    clock.onRead = nullptr;
    ASSERT_EQ(noticeTexts().size(), 1);
    EXPECT_TRUE(noticeTexts()[0].startsWith(kReadFailed + QLatin1Char('\n')));
    EXPECT_EQ(w.dayTable().size(), 1U);
    // The file could not be loaded, yet the time is there: today's row gets the IN of this run,
    // which had been written before the swap.
    EXPECT_EQ(w.dayTable().DayIn(0), "09:05:31");
    EXPECT_EQ(w.calendar->displayedYear(), 2003);
}

// A failed OUT asks a second question, and No there keeps the window, the run and the settings as
// they were, so the user can mend the file and close again.
TEST_F(MainWindowTest, UnwritableOutStampLetsTheUserKeepRunning) {
    frmMain& w = start();
    const QString name = recordPath();
    const QString kept = dir.filePath(QStringLiteral("kept.txt"));
    // The file is moved aside, not deleted, so that the IN line is still there once it is put
    // back.
    ASSERT_TRUE(QFile::rename(name, kept));
    ASSERT_TRUE(QDir().mkdir(name));

    MessageBox::setNextAnswer(Answer::Yes);  // end the program?
    MessageBox::setNextAnswer(Answer::Ok);   // cannot write
    MessageBox::setNextAnswer(Answer::No);   // end all the same?
    w.mnuFileExit->trigger();
    EXPECT_EQ(MessageBox::shownCount(), 3);
    EXPECT_EQ(MessageBox::lastText(), QStringLiteral("このまま終了してもよろしいですか。"));
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.run().ended());
    EXPECT_TRUE(store->writes().empty());

    // Mended: the next close writes its OUT line.
    ASSERT_TRUE(QDir().rmdir(name));
    ASSERT_TRUE(QFile::rename(kept, name));
    MessageBox::setNextAnswer(Answer::Yes);
    w.mnuFileExit->trigger();
    EXPECT_TRUE(w.run().ended());
    // Just the second attempt's line: the failed one left nothing behind and did not stop a later
    // one from being written.
    EXPECT_EQ(countOut(readRecord()), 1);
}

// The same three boxes as in the test before, with Yes to the last: the run ends without an OUT
// line, and the settings are saved all the same.
TEST_F(MainWindowTest, UnwritableOutStampEndsTheRunWhenTheUserSaysSo) {
    frmMain& w = start();
    const QString name = recordPath();
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_TRUE(QDir().mkdir(name));
    MessageBox::setNextAnswer(Answer::Yes);
    MessageBox::setNextAnswer(Answer::Ok);
    MessageBox::setNextAnswer(Answer::Yes);
    w.mnuFileExit->trigger();
    EXPECT_TRUE(w.run().ended());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(store->values().size(), kSettingKeys.size());
}

TEST_F(MainWindowTest, UnwritableOutStampAtASilentCloseGoesToStandardError) {
    frmMain& w = start();
    const QString name = recordPath();
    ASSERT_TRUE(QFile::remove(name));
    ASSERT_TRUE(QDir().mkdir(name));
    ::testing::internal::CaptureStderr();
    // Called directly and not through a raised signal, so the whole close happens between starting
    // and reading the capture of standard error.
    w.run().depart(EndReason::Signal);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(w.run().ended());
    // Nobody is there to answer at a silent close, so the failure must not open a box. The message
    // goes to standard error and names the file.
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_NE(err.find("IN-OUT.txt"), std::string::npos) << err;
    EXPECT_EQ(store->values().size(), kSettingKeys.size());
}

}  // namespace
}  // namespace clockwren
