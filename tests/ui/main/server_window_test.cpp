// SPDX-License-Identifier: MIT
// The main window with the method サーバー against a real PostgreSQL server: the day table holds
// the user's stamps from every machine, and while the server cannot be reached the record file's,
// with the status bar saying so and how many stamps wait, and one notice that holds nothing up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "pg_server.h"
#include "run/run_mark.h"
#include "support/main_window_fixture.h"
#include "ui/common/message_box.h"

namespace clockwren::testing {
namespace {

class ServerWindowTest : public MainWindowFixture {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->createLogin("alice", "alice-pw", "clockwren_member");
        ::setenv("PGUSER", "alice", 1);
        ::setenv("PGPASSWORD", "alice-pw", 1);
        ::setenv("PGSSLMODE", "verify-full", 1);
        ::setenv("PGSSLROOTCERT", server->certificate().c_str(), 1);
    }
    static void TearDownTestSuite() {
        ::unsetenv("PGPASSWORD");
        server.reset();
    }
    void SetUp() override {
        MainWindowFixture::SetUp();
        server->start();
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
        // The laptop's day, already on the server, and the desk's own in its record file.
        RunSql(server->conninfo("alice", "alice-pw"),
               "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
               "VALUES ('laptop', '2003-08-20 08:00:00', 540, 'IN'), "
               "('laptop', '2003-08-20 19:00:00', 540, 'OUT'), "
               "('laptop', '2003-08-21 10:00:00', 540, 'IN')");
        writeRecord("2003/08/20 09:00:00 IN\r\n2003/08/20 17:00:00 OUT\r\n");
    }
    Stored serverMethod() const {
        return {{"OptOperation", "1"},
                {"OptServerHost", "127.0.0.1"},
                {"OptServerPort", QString::number(server->port())}};
    }
    std::pair<std::string, std::string> day(const char* date) const {
        const auto row = run().dayTable().find(date);
        if (!row) {
            return {};
        }
        return {std::string(run().dayTable().DayIn(*row)), std::string(run().dayTable().DayOut(*row))};
    }
    QString serverStatus() const { return window().findChild<QLabel*>("sbStatusBar_Server")->text(); }

    static std::unique_ptr<PgServer> server;
};
std::unique_ptr<PgServer> ServerWindowTest::server;

TEST_F(ServerWindowTest, TheDayTableHoldsTheDaysOfEveryMachine) {
    start(serverMethod());
    ASSERT_TRUE(QTest::qWaitFor([&] { return day("2003/08/21").first == "10:00:00"; }, 20000));
    // The earliest IN and the latest OUT over both machines.
    EXPECT_EQ(day("2003/08/20"), (std::pair<std::string, std::string>{"08:00:00", "19:00:00"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return serverStatus().isEmpty(); }, 20000));
    EXPECT_FALSE(window().findChild<QLabel*>("sbStatusBar_Server")->isVisible());
    EXPECT_EQ(MessageBox::shownCount(), 0);
}

// Away at the start: the record file keeps the stamps, the status bar says how many wait, and
// a notice says why; none of it waits for an answer, so the window goes on
// taking keys (Ctrl+C copies the month).
TEST_F(ServerWindowTest, AServerNotReachedLeavesTheRecordFileAndSaysWhatWaits) {
    server->stopImmediate();
    closeWaitingBoxes();
    frmMain& w = start(serverMethod());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serverStatus().isEmpty(); }, 20000));
    // The record file's three lines with this run's IN wait; the calendar has the file's day.
    EXPECT_EQ(serverStatus(), QStringLiteral("サーバーに接続できません（未送信 3 件）"));
    auto* label = w.findChild<QLabel*>("sbStatusBar_Server");
    EXPECT_TRUE(label->isVisible());
    // Shown whole, not cut by the window's width.
    QTest::qWait(50);
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->width();
    EXPECT_EQ(day("2003/08/20"), (std::pair<std::string, std::string>{"09:00:00", "17:00:00"}));
    EXPECT_EQ(day("2003/08/21"), (std::pair<std::string, std::string>{}));

    ASSERT_EQ(noticeTexts().size(), 1);
    EXPECT_TRUE(noticeTexts()[0].startsWith(QStringLiteral("サーバーに接続できません。")));
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    activate();
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(w.windowHandle(), Qt::Key_C, Qt::ControlModifier);
    const QStringList august = QGuiApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    ASSERT_EQ(august.size(), 31);
    EXPECT_EQ(august[19], QStringLiteral("2003/08/20\t09:00\t17:00"));
    EXPECT_EQ(boxesClosed(), 0);
}

// A laptop away from the office at every login hears of it once: the next starts only say in the
// status bar what waits, until the server has been reached again.
TEST_F(ServerWindowTest, AServerAwayAtEveryStartIsToldOnceUntilReachedAgain) {
    server->stopImmediate();
    closeWaitingBoxes();
    const auto startAway = [&] {
        start(serverMethod());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return serverStatus().startsWith(QStringLiteral("サーバーに接続できません（")); }, 20000));
        return noticeTexts().size();
    };
    const auto endRun = [&] {
        run().depart(EndReason::Signal);
        stop();
    };
    EXPECT_EQ(startAway(), 1U);
    endRun();
    EXPECT_EQ(startAway(), 0U);
    endRun();

    server->start();
    start(serverMethod());
    ASSERT_TRUE(QTest::qWaitFor([&] { return day("2003/08/21").first == "10:00:00"; }, 20000));
    endRun();
    server->stopImmediate();
    EXPECT_EQ(startAway(), 1U);
    endRun();
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(boxesClosed(), 0);
}

// After a crash the recovered departure is a notice; meanwhile the start sends it and its own
// arrival to the server.
TEST_F(ServerWindowTest, AfterACrashTheStartSendsWhileItsNoticeIsUp) {
    RunIdentity gone = CurrentRun();
    gone.started += 1;
    ASSERT_TRUE(RunMark(markFolder(), gone).write(recordPath().toStdString(), {2003, 8, 23, 18, 30, 0}).ok());
    closeWaitingBoxes();
    frmMain& w = start(serverMethod());
    ASSERT_EQ(noticeTexts().size(), 1);
    const auto sent = [&] {
        Rows rows = server->admin(
            "SELECT kind FROM clockwren.stamps WHERE stamped_at >= '2003-08-23' ORDER BY stamped_at",
            "clockwren");
        std::string kinds;
        for (const auto& row : rows) {
            kinds += row.at(0) + " ";
        }
        return kinds;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return sent() == "OUT IN "; }, 20000)) << sent();
    EXPECT_EQ(noticeTexts().size(), 1);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(MessageBox::shownCount(), 0);
    EXPECT_EQ(boxesClosed(), 0);
}

}  // namespace
}  // namespace clockwren::testing
