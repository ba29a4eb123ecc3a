// SPDX-License-Identifier: MIT
// The main window with the method サーバー against a real PostgreSQL server: the day table holds
// the user's stamps from every machine, and while the server cannot be reached the record file's,
// with the status bar saying so and how many stamps wait, and one message.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "pg_server.h"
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

TEST_F(ServerWindowTest, AServerNotReachedLeavesTheRecordFileAndSaysWhatWaits) {
    server->stopImmediate();
    MessageBox::setNextAnswer(Answer::Ok);
    start(serverMethod());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !serverStatus().isEmpty(); }, 20000));
    // The record file's three lines with this run's IN wait; the calendar has the file's day.
    EXPECT_EQ(serverStatus(), QStringLiteral("サーバーに接続できません（未送信 3 件）"));
    auto* label = window().findChild<QLabel*>("sbStatusBar_Server");
    EXPECT_TRUE(label->isVisible());
    // Shown whole, not cut by the window's width.
    QTest::qWait(50);
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->width();
    EXPECT_EQ(day("2003/08/20"), (std::pair<std::string, std::string>{"09:00:00", "17:00:00"}));
    EXPECT_EQ(day("2003/08/21"), (std::pair<std::string, std::string>{}));
    ASSERT_EQ(MessageBox::shownCount(), 1);
    EXPECT_TRUE(MessageBox::lastText().startsWith(QStringLiteral("サーバーに接続できません。")));
}

}  // namespace
}  // namespace clockwren::testing
