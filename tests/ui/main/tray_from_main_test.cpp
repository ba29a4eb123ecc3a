// SPDX-License-Identifier: MIT
// The status icon with the real main window: its menu runs the window's own commands, its click
// brings the window up or puts it away, its tooltip follows the clock, the day table and the
// record file, and the window's menu switches it. A panel's StatusNotifierWatcher on a private
// session bus is the notification area, so the icon is made as on a desktop and the tooltip read
// is the one it was given.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <memory>
#include <vector>

#include "logind_stand_in.h"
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

// The watcher and its bus, for the whole test binary: the toolkit takes the session bus once.
class NotificationArea : public ::testing::Environment {
public:
    void SetUp() override {
        m_bus = std::make_unique<test::PrivateBus>();
        ASSERT_TRUE(m_bus->start()) << m_bus->error().toStdString();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toUtf8());
        m_watcher = std::make_unique<QProcess>();
        m_watcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_watcher->start(QStringLiteral(CLOCKWREN_WATCHER), {});
        ASSERT_TRUE(m_watcher->waitForStarted()) << CLOCKWREN_WATCHER;
        ASSERT_TRUE(QTest::qWaitFor([this] {
            m_watcher->waitForReadyRead(50);
            return m_watcher->readAll().contains("ready");
        })) << "the watcher does not answer";
    }
    void TearDown() override {
        if (m_watcher != nullptr && m_watcher->state() != QProcess::NotRunning) {
            m_watcher->terminate();
            m_watcher->waitForFinished();
        }
        m_watcher.reset();
        m_bus.reset();
    }

private:
    std::unique_ptr<test::PrivateBus> m_bus;
    std::unique_ptr<QProcess> m_watcher;
};
::testing::Environment* const kNotificationArea = ::testing::AddGlobalTestEnvironment(new NotificationArea);

class TrayFromMainWindow : public testing::MainWindowFixture {
protected:
    // The run arrives at 08:57:13 on 24 December 2026; the icon comes once the window is shown.
    frmMain& begin(const Stored& stored = {}) {
        frmMain& w = startAt(kMorning, stored);
        if (w.mnuViewTrayIcon->isChecked()) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&w] { return w.statusIcon() != nullptr && w.statusIcon()->trayIcon() != nullptr; }, 2000));
        }
        return w;
    }
    QByteArray record() const { return readRecord(); }
    // The tooltip the icon was given last.
    std::string iconToolTip() const {
        const StatusIcon* icon = window().statusIcon();
        return icon != nullptr && icon->trayIcon() != nullptr ? icon->trayIcon()->toolTip().toStdString()
                                                              : "(no icon)";
    }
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

// What the status bar says of the server is also under the arrival in the icon's tooltip, for an
// icon made after it was said too, and goes when nothing waits.
TEST_F(TrayFromMainWindow, TooltipSaysWhatWaitsForTheServer) {
    frmMain& w = begin();
    const std::string arrival = iconToolTip();
    const std::string away = "サーバーに接続できません（未送信 3 件）";
    w.showServerStatus(QString::fromStdString(away));
    EXPECT_EQ(iconToolTip(), arrival + "\n" + away);
    w.mnuViewTrayIcon->trigger();
    ASSERT_EQ(w.statusIcon(), nullptr);
    w.mnuViewTrayIcon->trigger();
    ASSERT_TRUE(
        QTest::qWaitFor([&w] { return w.statusIcon() != nullptr && w.statusIcon()->trayIcon() != nullptr; }));
    EXPECT_EQ(iconToolTip(), arrival + "\n" + away);
    w.showServerStatus({});
    EXPECT_EQ(iconToolTip(), arrival);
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

// The day table changes (a stamp of another machine, as the server brings it; a wake): the
// tooltip follows at once, not at the next minute.
TEST_F(TrayFromMainWindow, TooltipFollowsTheDayTable) {
    begin();
    EXPECT_EQ(iconToolTip(), "出勤 08:57 (0分)");
    clock.set({2026, 12, 24, 16, 29, 50});
    run().addToDayTable([](DayTable& table) { table.addStamp("2026/12/24", "07:41:00", false); });
    EXPECT_EQ(iconToolTip(), "出勤 07:41 (8時間48分)");
}

// The minute turns: the icon's tooltip follows by itself, with no refresh of the window.
TEST_F(TrayFromMainWindow, TooltipChangesWhenTheMinuteTurns) {
    clock.set({2026, 12, 24, 8, 57, 59});
    frmMain& w = start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&w] { return w.statusIcon() != nullptr && w.statusIcon()->trayIcon() != nullptr; }, 2000));
    EXPECT_EQ(iconToolTip(), "出勤 08:57 (0分)");
    clock.set({2026, 12, 24, 8, 58, 59});
    EXPECT_TRUE(QTest::qWaitFor([this] { return iconToolTip() == "出勤 08:57 (1分)"; }, 3000))
        << iconToolTip();
}

// A record file that cannot be written shows in the icon and in the tooltip's second line.
TEST_F(TrayFromMainWindow, RecordFileThatCannotBeWrittenShowsAsNotRecording) {
    // A folder where the record file should be: no stamp can be written, nor the file read.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(kRecordFileName)));
    frmMain& w = begin();
    EXPECT_EQ(noticeTexts().size(), 2) << noticeTexts().join("|").toStdString();
    ASSERT_NE(w.statusIcon(), nullptr);
    EXPECT_FALSE(w.statusIcon()->recording());
    EXPECT_EQ(iconToolTip(), "本日の出勤記録なし\n記録ファイルに書き込めません。");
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
    const auto shown = [&w](const QString& day) {
        std::vector<ClickableLabel*> cells;
        for (ClickableLabel* cell : w.calendar->Label2) {
            if (!cell->isHidden() && cell->text() == day) {
                cells.push_back(cell);
            }
        }
        return cells;
    };
    const std::vector<ClickableLabel*> with = shown("23");
    const std::vector<ClickableLabel*> without = shown("25");
    ASSERT_EQ(with.size(), 1U) << "December 2026 shows one 23";
    ASSERT_EQ(without.size(), 1U) << "December 2026 shows one 25";
    EXPECT_EQ(with[0]->toolTip(), "2026/12/23 07:41 - 18:16\nクリックで日付選択。");
    EXPECT_EQ(without[0]->toolTip(), "2026/12/25\nクリックで日付選択。");
}

}  // namespace
}  // namespace clockwren
