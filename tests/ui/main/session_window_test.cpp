// SPDX-License-Identifier: MIT
// The main window at the session manager's requests, through Qt's own session path: the save
// request (commitDataRequest while isSavingSession() holds, saveStateRequest), a close during a
// save, and the manager's "die" as the Quit event it becomes.
#include <QtGui/private/qguiapplication_p.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QPointer>
#include <QSessionManager>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "record/stamp.h"
#include "run/run_mark.h"
#include "settings/option_set.h"
#include "support/case_name.h"
#include "support/main_window_fixture.h"
#include "ui/common/message_box.h"
#include "ui/common/notice_box.h"
#include "ui/main/frm_main.h"

namespace clockwren {
namespace {

constexpr LocalTime kMorning{2026, 12, 22, 9, 5, 31};
constexpr LocalTime kEvening{2026, 12, 22, 18, 4, 0};

class SessionWindowTest : public testing::MainWindowFixture {
protected:
    frmMain& start(SaveRequest meaning = SaveRequest::SavesOnly) {
        saveRequest = meaning;
        frmMain& w = startAt(kMorning);
        clock.set(kEvening);
        return w;
    }

    std::string record() const { return readRecord().toStdString(); }

    // Runs Qt's own handling of a save request, with `during` called inside it, after the window.
    void requestSave(bool commit, const std::function<void(QSessionManager&)>& during) {
        auto* app = QGuiApplicationPrivate::instance();
        const auto connection = commit ? QObject::connect(qApp, &QGuiApplication::commitDataRequest, during)
                                       : QObject::connect(qApp, &QGuiApplication::saveStateRequest, during);
        if (commit) {
            app->commitData();
        } else {
            app->saveState();
        }
        QObject::disconnect(connection);
    }
};

struct SaveCase {
    const char* name;
    bool commit;  // commitDataRequest (Global, Both) or saveStateRequest (Local, Both)
};

class SaveRequestTest : public SessionWindowTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveRequestTest, SavesTheSettingsAsksNeverToRestartAndTheRunGoesOn) {
    frmMain& w = start();
    QSessionManager::RestartHint hint = QSessionManager::RestartIfRunning;
    std::string recordDuring;
    requestSave(GetParam().commit, [&](QSessionManager& manager) {
        hint = manager.restartHint();
        recordDuring = record();
    });
    EXPECT_EQ(hint, QSessionManager::RestartNever);
    EXPECT_EQ(store->values().size(), 11U);
    EXPECT_EQ(store->value("OptFormatDay"), QStringLiteral("4"));
    // A checkpoint or a log-off that may still be cancelled: no departure, no question.
    EXPECT_EQ(outLines(), 0) << record();
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_FALSE(w.run().ended());
    EXPECT_TRUE(w.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, SaveRequestTest,
                         ::testing::Values(SaveCase{"CommitData", true}, SaveCase{"SaveState", false}),
                         clockwren::testing::kCaseName);

TEST_F(SessionWindowTest, ACloseDuringASaveAsksNothing) {
    frmMain& w = start();
    MessageBox::setNextAnswer(Answer::No);  // would keep the run going, were the question asked
    requestSave(true, [&](QSessionManager&) {
        ASSERT_TRUE(qApp->isSavingSession());
        w.close();
    });
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_TRUE(w.run().ended());
    EXPECT_EQ(outLines(), 1) << record();
}

TEST_F(SessionWindowTest, OnWindowsTheSaveRequestRecordsTheDepartureBeforeItReturns) {
    frmMain& w = start(SaveRequest::EndsTheRun);
    std::string recordDuring;
    bool runEndedDuring = false;
    // Connected after the window: runs once the window's handler has returned.
    requestSave(true, [&](QSessionManager&) {
        recordDuring = record();
        runEndedDuring = w.run().ended();
    });
    EXPECT_NE(recordDuring.find("2026/12/22 18:04:00 OUT\r\n"), std::string::npos) << recordDuring;
    EXPECT_TRUE(runEndedDuring);
    EXPECT_EQ(store->values().size(), 11U);
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(outLines(), 1);
}

TEST_F(SessionWindowTest, TheManagersDieEndsTheRunWithoutAQuestion) {
    frmMain& w = start();
    MessageBox::setNextAnswer(Answer::No);
    // What Qt's session management sends the application at "die"; the event loop is not
    // running here, so the quit itself changes nothing else.
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_TRUE(w.run().ended());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(outLines(), 1) << record();
    EXPECT_EQ(store->values().size(), 11U);
}

// After a crash the start records the recovered departure and its own arrival and shows its
// window, with the departure said in a notice nobody has to answer: the window takes keys
// meanwhile, and a signal ends the run and takes the notice with it.
TEST_F(SessionWindowTest, TheRecoveredDepartureIsANoticeThatHoldsNothingUp) {
    // The mark of a run whose process has gone (its process id now names another start).
    RunIdentity gone = CurrentRun();
    gone.started += 1;
    const std::string recordFile = dir.filePath(QString::fromLatin1(kRecordFileName)).toStdString();
    ASSERT_TRUE(RunMark(markFolder(), gone).write(recordFile, {2026, 12, 21, 18, 4, 33}).ok());

    closeWaitingBoxes();
    frmMain& w = start();
    EXPECT_EQ(boxesClosed(), 0) << "the start waited for an answer";
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(record(), "2026/12/21 18:04:33 OUT\r\n2026/12/22 09:05:31 IN\r\n");
    ASSERT_EQ(noticeTexts(),
              QStringList{QStringLiteral("前回の終了が記録されていなかったため、最後に動作を確認した "
                                         "2026/12/21 18:04 を退勤として記録しました。")});
    const QPointer<NoticeBox> notice = w.notices().front();
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w.isActiveWindow());

    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().count(QStringLiteral("\r\n")), 30);

    std::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.run().ended(); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice.isNull(); }));
    EXPECT_EQ(record(), "2026/12/21 18:04:33 OUT\r\n2026/12/22 09:05:31 IN\r\n2026/12/22 18:04:00 OUT\r\n");
}

}  // namespace
}  // namespace clockwren
