// SPDX-License-Identifier: MIT
// The upgrade of a server set up with the earlier SQL file, whose rows were named by record file
// and byte offset: every stamp stays, the copies the old key let in go, and the program's sender
// then finds its stamps already there.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "pg_server.h"
#include "server/server_sender.h"

namespace clockwren::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadSql(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path SourceFile(const char* relative) {
    return ClockwrenSqlFile().parent_path().parent_path() / relative;
}

TEST(ServerUpgrade, KeepsEveryStampAndDropsTheCopiesTheOldKeyLetIn) {
    PgServer server;
    server.admin("CREATE DATABASE clockwren");
    server.admin(ReadSql(SourceFile("tests/server/data/clockwren-before-stamp-key.sql")), "clockwren");
    server.createLogin("alice", "alice-pw", "clockwren_member");
    server.createLogin("bob", "bob-pw", "clockwren_member");
    // alice's desk sent its file, then again under a new file id after an edit (the copies), then
    // a corrected line; bob has a stamp at the same moment on a machine of the same id.
    const std::string insert =
        "INSERT INTO clockwren.stamps (member, machine_id, file_id, line_offset, stamped_at, utc_offset, "
        "kind, "
        "received_at) VALUES ";
    server.admin(
        insert +
            "('alice', 'de5c', 'f1', 0, '2026-03-02 08:00:00', 540, 'IN', '2026-03-02 08:00:01+09'),"
            "('alice', 'de5c', 'f1', 24, '2026-03-02 17:00:00', 540, 'OUT', '2026-03-02 17:00:01+09'),"
            "('alice', 'de5c', 'f2', 0, '2026-03-02 08:00:00', 0, 'IN', '2026-03-03 09:00:00+09'),"
            "('alice', 'de5c', 'f2', 24, '2026-03-02 17:00:00', 540, 'OUT', '2026-03-03 09:00:00+09'),"
            "('alice', 'de5c', 'f2', 49, '2026-03-02 09:30:00', 540, 'IN', '2026-03-03 09:00:00+09'),"
            "('alice', '1a7', 'f9', 0, '2026-03-02 08:00:00', 540, 'IN', '2026-03-02 08:00:05+09'),"
            "('bob', 'de5c', 'f1', 0, '2026-03-02 08:00:00', 540, 'IN', '2026-03-02 08:00:02+09')",
        "clockwren");

    const std::string upgrade = ReadSql(SourceFile("server/upgrade-stamp-key.sql"));
    std::string error;
    server.admin(upgrade, "clockwren", &error);
    ASSERT_EQ(error, "");
    const Rows expected{{"alice", "1a7", "2026-03-02 08:00:00", "IN", "540"},
                        {"alice", "de5c", "2026-03-02 08:00:00", "IN", "540"},
                        {"alice", "de5c", "2026-03-02 09:30:00", "IN", "540"},
                        {"alice", "de5c", "2026-03-02 17:00:00", "OUT", "540"},
                        {"bob", "de5c", "2026-03-02 08:00:00", "IN", "540"}};
    const std::string all =
        "SELECT member, machine_id, stamped_at, kind, utc_offset FROM clockwren.stamps ORDER BY 1, 2, 3, 4";
    EXPECT_EQ(server.admin(all, "clockwren"), expected);
    // Run again, it changes nothing.
    server.admin(upgrade, "clockwren", &error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(server.admin(all, "clockwren"), expected);

    // The desk's sender, with the machine id it kept, sends its file after the upgrade: the two
    // stamps the server has add nothing, the new one is stored as the member's own.
    char tmpl[] = "/tmp/clockwren-upgrade-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    fs::create_directories(root / "state");
    std::ofstream(root / "state/machine-id") << "de5c\n";
    std::ofstream(root / "IN-OUT.txt", std::ios::binary)
        << "2026/03/02 09:30:00 IN\r\n2026/03/02 17:00:00 OUT\r\n2026/03/03 08:10:00 IN\r\n";
    ::setenv("PGUSER", "alice", 1);
    ::setenv("PGPASSWORD", "alice-pw", 1);
    ::setenv("PGSSLMODE", "require", 1);
    {
        SenderConfig config;
        config.port = server.port();
        config.recordFile = root / "IN-OUT.txt";
        config.stateFolder = root / "state";
        std::mutex mutex;
        std::condition_variable changed;
        bool sent = false;
        ServerSender sender(config, [&](const SenderReport& r) {
            std::lock_guard lock(mutex);
            sent = sent || (r.fault == ServerFault::None && r.waiting == 0);
            changed.notify_all();
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return sent; }));
    }
    EXPECT_EQ(server.admin("SELECT member, stamped_at, kind FROM clockwren.stamps WHERE machine_id = 'de5c' "
                           "ORDER BY 1, 2",
                           "clockwren"),
              (Rows{{"alice", "2026-03-02 08:00:00", "IN"},
                    {"alice", "2026-03-02 09:30:00", "IN"},
                    {"alice", "2026-03-02 17:00:00", "OUT"},
                    {"alice", "2026-03-03 08:10:00", "IN"},
                    {"bob", "2026-03-02 08:00:00", "IN"}}));
    ::unsetenv("PGPASSWORD");
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

}  // namespace
}  // namespace clockwren::testing
