// SPDX-License-Identifier: MIT
// The status icon with the real main window: its menu runs the window's own commands, its click
// brings the window up or puts it away, its tooltip follows the clock and the record file, and
// the window's menu switches it. Offscreen there is no notification area; the icon's menu and
// its rules are there all the same.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>

#include "record/stamp.h"
#include "settings/option_set.h"
#include "support/main_window_fixture.h"
#include "ui/common/clickable_label.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"
#include "ui/tray/status_icon.h"

namespace clockwren {
namespace {

const QString kCloseQuestion = QStringLiteral("本当に終了してよろしいですか。");
constexpr LocalTime kMorning{2026, 12, 24, 8, 57, 13};

class TrayFromMainWindow : public testing::MainWindowFixture {
protected:
    // The run arrives at 08:57:13 on 24 December 2026; the icon comes once the window is shown.
    frmMain& begin(const Stored& stored = {}) {
        frmMain& w = startAt(kMorning, stored);
        if (w.mnuViewTrayIcon->isChecked()) {
            EXPECT_TRUE(QTest::qWaitFor([&w] { return w.statusIcon() != nullptr; }, 2000));
        }
        return w;
    }
    QByteArray record() const { return readRecord(); }
};

TEST_F(TrayFromMainWindow, MenuHasTheWindowsCaptions) {
    frmMain& w = begin();
    QStringList captions;
    for (const QAction* a : w.statusIcon()->menu()->actions()) {
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(captions, (QStringList{"ｳｨﾝﾄﾞｳを表示", "-", w.mnuEditCopy->text(), w.mnuToolsOptions->text(),
                                     w.mnuHelpAbout->text(), "-", w.mnuFileExit->text()}));
}

// The icon's exit is the window's: the same question, also with the window down on the task
// bar; No keeps the run, Yes writes its one OUT.
TEST_F(TrayFromMainWindow, ExitAsksTheWindowsQuestionAndStampsOutOnce) {
    frmMain& w = begin();
    w.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));
    MessageBox::setNextAnswer(Answer::No);
    w.statusIcon()->mnuTrayFileExit->trigger();
    EXPECT_EQ(MessageBox::shownTexts(), QStringList{kCloseQuestion});
    EXPECT_FALSE(run().ended());
    EXPECT_EQ(record().count(" OUT\r\n"), 0);

    clock.set({2026, 12, 24, 18, 16, 0});
    MessageBox::setNextAnswer(Answer::Yes);
    w.statusIcon()->mnuTrayFileExit->trigger();
    EXPECT_EQ(MessageBox::shownTexts(), (QStringList{kCloseQuestion, kCloseQuestion}));
    EXPECT_TRUE(run().ended());
    EXPECT_EQ(record(), QByteArray("2026/12/24 08:57:13 IN\r\n2026/12/24 18:16:00 OUT\r\n"));
    // The ended run's icon goes, so nothing is left to end it twice.
    EXPECT_EQ(w.statusIcon(), nullptr);
}

TEST_F(TrayFromMainWindow, CopyPutsTheMonthOnTheClipboard) {
    frmMain& w = begin();
    QApplication::clipboard()->clear();
    w.statusIcon()->mnuTrayEditCopy->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains("2026/12/24\t08:57"))
        << QApplication::clipboard()->text().toStdString();
}

// The left click: minimized comes up active, shown but behind another window comes forward,
// active goes down.
TEST_F(TrayFromMainWindow, ClickRestoresActivatesOrMinimizes) {
    frmMain& w = begin();
    StatusIcon& icon = *w.statusIcon();
    icon.toggleWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.isMinimized(); }));

    icon.toggleWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isMinimized() && w.isActiveWindow(); }));

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(w.isActiveWindow());
    icon.toggleWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    EXPECT_FALSE(w.isMinimized());
}

// The tooltip follows the clock at each refresh and minute; a record file that cannot be
// written shows in the icon and in the tooltip's second line.
TEST_F(TrayFromMainWindow, TooltipFollowsTheClockAndTheRecordFile) {
    frmMain& w = begin();
    EXPECT_EQ(w.statusIcon()->toolTip(), "出勤 08:57 (0分)");
    EXPECT_TRUE(w.statusIcon()->recording());
    clock.set({2026, 12, 24, 16, 29, 50});
    w.calendar->FuncRefresh();
    EXPECT_EQ(w.statusIcon()->toolTip(), "出勤 08:57 (7時間32分)");
}

// The minute turns: the icon's tooltip follows by itself, with no refresh of the window.
TEST_F(TrayFromMainWindow, TooltipChangesWhenTheMinuteTurns) {
    clock.set({2026, 12, 24, 8, 57, 59});
    frmMain& w = start();
    ASSERT_TRUE(QTest::qWaitFor([&w] { return w.statusIcon() != nullptr; }, 2000));
    EXPECT_EQ(w.statusIcon()->shownToolTip(), "出勤 08:57 (0分)");
    clock.set({2026, 12, 24, 8, 58, 59});
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.statusIcon()->shownToolTip() == "出勤 08:57 (1分)"; }, 3000))
        << w.statusIcon()->shownToolTip().toStdString();
}

TEST_F(TrayFromMainWindow, RecordFileThatCannotBeWrittenShowsAsNotRecording) {
    // A folder where the record file should be: no stamp can be written, nor the file read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(kRecordFileName)));
    for (int i = 0; i < 3; ++i) {
        MessageBox::setNextAnswer(Answer::Ok);
    }
    frmMain& w = begin();
    EXPECT_EQ(MessageBox::shownCount(), 2) << MessageBox::shownTexts().join("|").toStdString();
    ASSERT_NE(w.statusIcon(), nullptr);
    EXPECT_FALSE(w.statusIcon()->recording());
    EXPECT_EQ(w.statusIcon()->toolTip(), "本日の出勤記録なし\n記録ファイルに書き込めません。");
}

// Off, the icon goes and the choice is stored; a run that never switched it leaves no key.
TEST_F(TrayFromMainWindow, MenuItemSwitchesTheIconAndIsStored) {
    frmMain& w = begin();
    w.mnuViewTrayIcon->trigger();
    EXPECT_FALSE(w.mnuViewTrayIcon->isChecked());
    EXPECT_EQ(w.statusIcon(), nullptr);
    run().depart(EndReason::Signal);
    EXPECT_EQ(store->value("TrayIcon"), "False");
    stop();

    frmMain& off = begin({{"TrayIcon", "False"}});
    drainEvents();
    EXPECT_FALSE(off.mnuViewTrayIcon->isChecked());
    EXPECT_EQ(off.statusIcon(), nullptr);
    off.mnuViewTrayIcon->trigger();
    EXPECT_NE(off.statusIcon(), nullptr);
    run().depart(EndReason::Signal);
    EXPECT_EQ(store->value("TrayIcon"), "True");
    stop();

    store = std::make_unique<MemorySettingsStore>();
    begin();
    run().depart(EndReason::Signal);
    EXPECT_FALSE(store->values().contains("TrayIcon"));
}

// A day cell's tooltip: what a click on it would put in the status bar, above its hint.
TEST_F(TrayFromMainWindow, DayCellTooltipShowsTheDaysTimes) {
    writeRecord("2026/12/23 07:41:00 IN\r\n2026/12/23 18:16:30 OUT\r\n");
    frmMain& w = begin();
    for (ClickableLabel* cell : w.calendar->Label2) {
        if (cell->text() == "23") {
            EXPECT_EQ(cell->toolTip(), "2026/12/23 07:41 - 18:16\nクリックで日付選択。");
        } else if (cell->text() == "25") {
            EXPECT_EQ(cell->toolTip(), "2026/12/25\nクリックで日付選択。");
        }
    }
}

}  // namespace
}  // namespace clockwren
