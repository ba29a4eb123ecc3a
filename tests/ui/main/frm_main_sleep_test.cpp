// SPDX-License-Identifier: MIT
// The main window through a sleep: the departure and the arrival it writes, and the day table
// loaded again at the wake, seen in the status text and the copy.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenuBar>
#include <QTest>

#include "common/clock.h"
#include "platform/sleep_watcher.h"
#include "record/stamp.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "support/main_window_fixture.h"
#include "ui/common/message_box.h"
#include "ui/main/frm_main.h"
#include "ui/main/status_bar.h"

namespace clockwren {
namespace {

// The system's reports of a sleep, told by the test.
class TestSleepWatcher : public SleepWatcher {
public:
    TestSleepWatcher() : SleepWatcher(nullptr) {}
    // Both return true when the report changed the state and false for a repeat, as
    // RepeatedReportsOfOneSleepStampOnce checks.
    bool sleep() { return systemSleeps(); }
    bool wake() { return systemWakes(); }
};

class SleepTest : public testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Set before any test body runs, since each test calls startAt() itself and the window has
        // to start with this watcher.
        sleepWatcher = &watcher;
    }

    // Goes through a real mouse click at the place the menu bar has laid the item out, in the
    // bar's own coordinates, rather than triggering the action.
    void clickToday() {
        QMenuBar* bar = window().menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(window().mnuToday).center());
    }

    // The selected day's date and times; the part after the dash stays blank while the day has no
    // departure.
    QString status() const { return window().sbStatusBar->panelText(1); }

    TestSleepWatcher watcher;
};

TEST_F(SleepTest, AWakeOnAnotherDayShowsItsArrivalAtOnceInTheStatusTextAndTheCopy) {
    frmMain& w = startAt({2003, 8, 31, 9, 5, 31});
    // The clock is moved before each report because the stamp takes the time the clock shows at
    // that moment: 18:00:02 here becomes the OUT line.
    clock.set({2003, 8, 31, 18, 0, 2});
    ASSERT_TRUE(watcher.sleep());
    clock.set({2003, 9, 1, 8, 30, 0});
    ASSERT_TRUE(watcher.wake());
    EXPECT_EQ(readRecord(),
              "2003/08/31 09:05:31 IN\r\n2003/08/31 18:00:02 OUT\r\n2003/09/01 08:30:00 IN\r\n");

    // The view stays where the user left it; today is the new day.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.mnuToday->text() == QStringLiteral("2003/09/01"); }))
        << w.mnuToday->text().toStdString();
    EXPECT_EQ(w.calendar->displayedMonth(), 8);
    // Moves the view from August to September as well, so the copy below is of September.
    clickToday();
    EXPECT_EQ(status(), QStringLiteral("2003/09/01 08:30 - "));

    options.OptDelimiter = 1;
    w.mnuEditCopy->trigger();
    const QStringList september = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // One line for each day and no line break after the last, which would make split() return 31.
    ASSERT_EQ(september.size(), 30);
    EXPECT_TRUE(september[0].startsWith(QStringLiteral("2003/09/01,"))) << september[0].toStdString();
    // The comma at the end is followed by an empty departure field.
    EXPECT_TRUE(september[0].endsWith(QStringLiteral(",08:30,"))) << september[0].toStdString();

    // The departure at the sleep is in the reloaded table too.
    w.calendar->Command1_Click(0);
    w.mnuEditCopy->trigger();
    const QStringList august = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(august.size(), 31);
    // Index 30 is the 31st. Seconds are cut, not rounded: 09:05:31 gives 09:05.
    EXPECT_TRUE(august[30].endsWith(QStringLiteral(",09:05,18:00"))) << august[30].toStdString();
    EXPECT_EQ(MessageBox::shownCount(), 0);
}

TEST_F(SleepTest, TheSleepSavesTheSettingsWithItsDeparture) {
    frmMain& w = startAt({2003, 8, 24, 9, 5, 31});
    w.mnuViewStatusBar->trigger();
    // Shows that the menu alone stores nothing, so the value found below comes from the sleep.
    ASSERT_FALSE(store->contains(QStringLiteral("Status")));
    watcher.sleep();
    EXPECT_EQ(store->value(QStringLiteral("Status")), QStringLiteral("False"));
    // A setting the test never touched is stored too.
    EXPECT_TRUE(store->contains(QStringLiteral("OptFormatDate")));
}

// The clock stands still throughout, so only the number of lines tells whether a repeat was
// stamped.
TEST_F(SleepTest, RepeatedReportsOfOneSleepStampOnce) {
    startAt({2003, 8, 24, 9, 5, 31});
    EXPECT_FALSE(watcher.wake()) << "a wake without a sleep";
    EXPECT_TRUE(watcher.sleep());
    EXPECT_FALSE(watcher.sleep());
    EXPECT_TRUE(watcher.wake());
    EXPECT_FALSE(watcher.wake());
    EXPECT_EQ(readRecord(),
              "2003/08/24 09:05:31 IN\r\n2003/08/24 09:05:31 OUT\r\n2003/08/24 09:05:31 IN\r\n");
}

TEST_F(SleepTest, AfterTheRunHasEndedASleepWritesNothing) {
    frmMain& w = startAt({2003, 8, 24, 9, 5, 31});
    w.run().depart(EndReason::Signal);
    ASSERT_TRUE(w.run().ended());
    watcher.sleep();
    watcher.wake();
    // The one OUT is from depart(); a stamp at the sleep or the wake would add a third line.
    EXPECT_EQ(readRecord(), "2003/08/24 09:05:31 IN\r\n2003/08/24 09:05:31 OUT\r\n");
}

}  // namespace
}  // namespace clockwren
