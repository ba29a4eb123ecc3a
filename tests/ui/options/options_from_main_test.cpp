// SPDX-License-Identifier: MIT
// The Options dialog opened from the main window's menu shortcut, over the run's option set.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/program.h"
#include "e2e/program_run.h"
#include "settings/settings_store.h"
#include "support/main_window_fixture.h"
#include "support/type_text.h"
#include "ui/options/frm_options.h"

namespace clockwren {
namespace {

using OptionsFromMainWindow = testing::MainWindowFixture;

// The key click that opens the dialog does not return until the dialog closes, so everything done
// inside the dialog is queued beforehand and the results are checked after the click.
TEST_F(OptionsFromMainWindow, CtrlOOpensTheDialogModallyAndOkChangesTheRunsOptions) {
    {
        frmMain& window = startAt(LocalTime{2003, 8, 24, 9, 0, 0});
        // Fixes the starting point for the single step made below: index 4 shows as "表示しない", and
        // one Up key moves to index 3, "Sunday".
        ASSERT_EQ(options.OptFormatDay, 4);

        bool sawDialog = false;
        // Must be queued before Ctrl+O is sent, because nothing after that key click runs while
        // the dialog is open. Capturing locals by reference works because the dialog's loop ends
        // within this block.
        QTimer::singleShot(0, [&] {
            // Runs inside the dialog's own event loop.
            sawDialog = QTest::qWaitFor(
                [] { return qobject_cast<frmOptions*>(QApplication::activeModalWidget()) != nullptr; });
            auto* dlg = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
            // If the wait runs out, sawDialog stays false and the check after the key click
            // reports it, instead of a null dialog being used here.
            if (dlg == nullptr) {
                return;
            }
            EXPECT_EQ(dlg->parentWidget(), &window);
            EXPECT_TRUE(dlg->isModal());
            auto* day = dlg->findChild<QComboBox*>("Combo1_1");
            EXPECT_EQ(day->currentText(), "表示しない");
            day->setFocus();
            QTest::keyClick(day, Qt::Key_Up);
            EXPECT_EQ(day->currentText(), "Sunday");
            // Accepting also closes the dialog, which ends its event loop and lets the Ctrl+O key
            // click return.
            QTest::mouseClick(dlg->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);

        EXPECT_TRUE(sawDialog);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // The choice must reach both the live option set, as the number 3, and the settings store,
        // as the text "3".
        EXPECT_EQ(options.OptFormatDay, 3);
        EXPECT_EQ(store->value("OptFormatDay"), "3");

        // The next copy of the month writes full English weekday names (24 August 2003 is a Sunday).
        window.activateWindow();
        // Shortcuts go to the active window, so Ctrl+C has to wait until the main window is active
        // again after the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Emptied first so that the text checked below can only come from this copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(QApplication::clipboard()->text().contains("2003/08/24\tSunday\t09:00"))
            << QApplication::clipboard()->text().toStdString();
        window.run().depart(EndReason::Signal);
    }
}

// The record file changed in the dialog of a running window, then a real start of the program.
class RecordFileOption : public test::ProgramRun {};

TEST_F(RecordFileOption, AnAbsolutePathTypedAndAppliedIsUsedFromTheNextStart) {
    // Only the folder is created. The file must not exist yet, because its absence is checked
    // after the first run and its appearance marks the second run's start.
    ASSERT_TRUE(QDir(m_root.path()).mkpath("elsewhere"));
    ASSERT_TRUE(QDir(path("config")).mkpath("Clockwren"));
    const QString elsewhere = path("elsewhere/記録.txt");
    ManualClock clock(LocalTime{2003, 8, 24, 9, 0, 0});
    // The setup takes plain pointers to the clock, store and options, so all three are declared
    // outside the inner block and outlive the program built in it.
    IniSettingsStore store(settingsPath());
    OptionSet options;
    {
        ProgramSetup setup;
        setup.clock = &clock;
        setup.store = &store;
        setup.options = &options;
        setup.recordFile = recordPath().toStdString();
        Program program(setup);
        program.start();
        frmMain& window = program.window();
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

        bool typed = false;
        QTimer::singleShot(0, [&] {
            if (!QTest::qWaitFor(
                    [] { return qobject_cast<frmOptions*>(QApplication::activeModalWidget()) != nullptr; })) {
                return;
            }
            auto* dlg = qobject_cast<frmOptions*>(QApplication::activeModalWidget());
            auto* box = dlg->findChild<QLineEdit*>("Text1_0");
            QTest::mouseClick(box, Qt::LeftButton);
            // Selects the existing text so that typing replaces it rather than adding to it.
            QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
            test::TypeText(box, elsewhere);
            // Confirms that the whole path, including its non-ASCII file name, arrived in the box
            // before it is applied.
            typed = box->text() == elsewhere;
            QTest::mouseClick(dlg->findChild<QPushButton*>("cmdApply"), Qt::LeftButton);
            QTest::mouseClick(dlg->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
        });
        QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier);
        EXPECT_TRUE(typed);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(options.OptRecordFile, elsewhere);
        // Ends the first run after the option has changed, so its closing line shows which file a
        // run already under way keeps using.
        window.run().depart(EndReason::Signal);
    }
    // This run's OUT went to the file that holds its IN.
    EXPECT_EQ(test::linesAfter(record(), "").size(), 2U) << record();
    EXPECT_FALSE(QFile::exists(elsewhere));

    // A separate process that can learn the new path only from what the first run saved.
    QProcess& next = start();
    ASSERT_TRUE(test::waitUntil([&] { return !test::readAll(elsewhere).empty(); })) << output();
    // Text in the file shows that the run has begun, but not that its signal handling is ready. A
    // SIGTERM sent too early would take the default action and kill the process before it could
    // write its OUT line.
    ASSERT_TRUE(test::waitUntil([&] { return test::catchesTerminationSignals(next.processId()); }));
    sendSignal(next, SIGTERM);
    expectCleanExit(next);
    const auto lines = test::linesAfter(test::readAll(elsewhere), "");
    ASSERT_EQ(lines.size(), 2U) << test::readAll(elsewhere);
    EXPECT_TRUE(std::regex_match(lines[0], test::kInLine)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], test::kOutLine)) << lines[1];
    // Still the first run's two lines: had the second run written here as well, there would be
    // more.
    EXPECT_EQ(test::linesAfter(record(), "").size(), 2U) << record();
}

}  // namespace
}  // namespace clockwren
