// SPDX-License-Identifier: MIT
// The server's reports as the window gets them from the server module's sender, on its own
// thread, against a real server: a cause is told once however often the sender tries again, the
// status bar's text says how many stamps wait, and the user's stamps from elsewhere come for the
// day table.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "pg_server.h"
#include "server/server_link.h"
#include "server/server_module_load.h"

namespace clockwren::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

class ServerLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/clockwren-link-XXXXXX";
        m_root = ::mkdtemp(tmpl);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    std::unique_ptr<ServerLink> link(int port, const std::string& machine) {
        fs::create_directories(m_root / machine);
        SenderConfig config;
        config.port = port;
        config.recordFile = m_root / machine / "IN-OUT.txt";
        config.stateFolder = m_root / machine / "state";
        config.firstRetry = 30ms;
        config.lastRetry = 60ms;
        config.connectDeadline = 2s;
        // The sender of the server module, loaded as the program loads it.
        static const ServerModule module = LoadServerModule(CLOCKWREN_SERVER_MODULE_FILE);
        EXPECT_NE(module.entries, nullptr) << module.reason;
        return std::make_unique<ServerLink>(config, module);
    }
    void append(const std::string& machine, const std::string& lines) {
        std::ofstream(m_root / machine / "IN-OUT.txt", std::ios::binary | std::ios::app) << lines;
    }

    fs::path m_root;
};

TEST_F(ServerLinkTest, ACauseIsToldOnceAndTheStatusSaysWhatWaits) {
    PgServer server;
    server.createClockwrenDatabase("clockwren");
    server.createLogin("alice", "alice-pw", "clockwren_member");
    ::setenv("PGUSER", "alice", 1);
    ::setenv("PGPASSWORD", "alice-pw", 1);
    ::setenv("PGSSLROOTCERT", server.certificate().c_str(), 1);
    ::setenv("PGSSLMODE", "verify-full", 1);

    fs::create_directories(m_root / "desk");
    append("desk", "2026/12/01 09:00:00 IN\r\n2026/12/01 18:00:00 OUT\r\n");
    server.stopImmediate();
    auto desk = link(server.port(), "desk");
    QStringList told;
    int reports = 0;
    QObject::connect(desk.get(), &ServerLink::tellUser, [&](const QString& m) { told << m; });
    QObject::connect(desk.get(), &ServerLink::reported, [&] { ++reports; });
    ASSERT_TRUE(WaitFor([&] { return reports >= 5; }));
    EXPECT_EQ(told.size(), 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told.value(0).startsWith(QStringLiteral("サーバーに接続できません。")))
        << told.value(0).toStdString();
    EXPECT_EQ(desk->statusText(), QStringLiteral("サーバーに接続できません（未送信 2 件）"));

    server.start();
    ASSERT_TRUE(WaitFor([&] { return desk->lastReport().reached && desk->lastReport().waiting == 0; }));
    EXPECT_EQ(desk->statusText(), QString());
    EXPECT_EQ(told.size(), 1) << told.join("\n").toStdString();

    // Another machine of the same user gets the desk's stamps for its day table.
    auto laptop = link(server.port(), "laptop");
    std::shared_ptr<const std::vector<RemoteStamp>> remote;
    QObject::connect(laptop.get(), &ServerLink::remoteStamps, [&](auto stamps) { remote = stamps; });
    ASSERT_TRUE(WaitFor([&] { return remote != nullptr; }));
    ASSERT_EQ(remote->size(), 2u);
    EXPECT_EQ((*remote)[0].date + " " + (*remote)[0].time, "2026/12/01 09:00:00");

    // A wrong password is a cause of its own, told once: the kept connection ends (the
    // administrator ends every session of the program) and the next login is refused.
    ::setenv("PGPASSWORD", "wrong", 1);
    server.admin(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'clockwren'");
    append("desk", "2026/12/02 09:00:00 IN\r\n");
    desk->stamped();
    ASSERT_TRUE(WaitFor([&] { return told.size() == 2; }));
    EXPECT_TRUE(told.value(1).startsWith(QStringLiteral("サーバーへのログインが拒否されました。")));
    desk->stamped();
    desk->stamped();
    ASSERT_TRUE(WaitFor([&] { return reports >= 12; }));
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(desk->statusText(), QStringLiteral("サーバーへのログインが拒否されました（未送信 1 件）"));
    ::unsetenv("PGPASSWORD");
}

}  // namespace
}  // namespace clockwren::testing
