// SPDX-License-Identifier: MIT
// Load on loopback, bounded: a morning rush of 1,000 members stamping in the same minute, each
// through a sender of their own as their own login role, on a server that takes a connection for
// each (a running program keeps its own open), and a backlog of 10,000 stamps sent at a start.
// Every stamp is stored once.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pg_server.h"
#include "server/server_sender.h"

namespace clockwren::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kMembers = 1000;
constexpr int kBacklog = 10000;

std::string MemberName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "member%04d", i);
    return name;
}

class ServerLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        // One SCRAM verifier for every member, of few iterations: this one process logs in as a
        // thousand machines, and each real machine pays its own 4,096.
        const std::string verifier = ScramVerifier("rush-pw", 64);
        std::string sql;
        for (int i = 0; i < kMembers; ++i) {
            sql += "CREATE ROLE " + MemberName(i) + " LOGIN PASSWORD '" + verifier +
                   "' IN ROLE clockwren_member;";
        }
        server->admin(sql);
        // Each running program keeps its connection: the server takes one for every member.
        server->admin("ALTER SYSTEM SET max_connections = " + std::to_string(kMembers + 20));
        server->stopImmediate();
        server->start();
        // A socket and three signals of each sender in this one process.
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8 * kMembers));
        ::setrlimit(RLIMIT_NOFILE, &files);
        const fs::path pgpass = server->folder() / "pgpass";
        std::ofstream(pgpass) << "127.0.0.1:*:*:*:rush-pw\n";
        fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
        ::setenv("PGPASSFILE", pgpass.c_str(), 1);
        ::setenv("PGSSLMODE", "verify-full", 1);
        ::setenv("PGSSLROOTCERT", server->certificate().c_str(), 1);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        char tmpl[] = "/tmp/clockwren-load-XXXXXX";
        root = ::mkdtemp(tmpl);
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Senders for the given record files and users; returns once every one has sent all.
    void sendAll(const std::vector<std::pair<fs::path, std::string>>& machines,
                 std::chrono::seconds deadline) {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<char> done(machines.size(), 0);
        std::size_t doneCount = 0;
        std::vector<std::unique_ptr<ServerSender>> senders;
        for (std::size_t i = 0; i < machines.size(); ++i) {
            SenderConfig config;
            config.port = server->port();
            config.user = machines[i].second;
            config.recordFile = machines[i].first;
            config.stateFolder = machines[i].first.parent_path() / "state";
            // A full server is tried again after a while, as a member's sender does, if sooner.
            config.firstRetry = 500ms;
            config.lastRetry = 4s;
            senders.push_back(std::make_unique<ServerSender>(config, [&, i](const SenderReport& r) {
                if (r.fault != ServerFault::None) {
                    EXPECT_EQ(r.fault, ServerFault::Unreachable) << r.reason;
                }
                std::lock_guard lock(mutex);
                if (r.fault == ServerFault::None && r.waiting == 0 && done[i] == 0) {
                    done[i] = 1;
                    ++doneCount;
                    changed.notify_all();
                }
            }));
        }
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, deadline, [&] { return doneCount == machines.size(); }))
            << doneCount << " of " << machines.size() << " sent";
        lock.unlock();
        senders.clear();
    }

    static std::unique_ptr<PgServer> server;
    fs::path root;
};
std::unique_ptr<PgServer> ServerLoad::server;

TEST_F(ServerLoad, AThousandMembersStampingInTheSameMinuteAreEachStoredOnce) {
    std::vector<std::pair<fs::path, std::string>> machines;
    for (int i = 0; i < kMembers; ++i) {
        const fs::path folder = root / MemberName(i);
        fs::create_directories(folder);
        char line[40];
        std::snprintf(line, sizeof line, "2026/12/25 08:59:%02d IN\r\n", i % 60);
        std::ofstream(folder / "IN-OUT.txt", std::ios::binary) << line;
        machines.emplace_back(folder / "IN-OUT.txt", MemberName(i));
    }
    sendAll(machines, 240s);

    EXPECT_EQ(server->admin("SELECT count(*), count(DISTINCT member), min(stamped_at), max(stamped_at) "
                            "FROM clockwren.stamps",
                            "clockwren"),
              (Rows{{"1000", "1000", "2026-12-25 08:59:00", "2026-12-25 08:59:59"}}));
}

TEST_F(ServerLoad, ABacklogOfTenThousandOfflineStampsIsStoredOnce) {
    fs::create_directories(root / "laptop");
    {
        std::ofstream out(root / "laptop/IN-OUT.txt", std::ios::binary);
        for (int i = 0; i < kBacklog; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:00:00 %s\r\n", 2001 + i / 336,
                          1 + i / 28 % 12, 1 + i % 28, i % 2 == 0 ? 9 : 18, i % 2 == 0 ? "IN" : "OUT");
            out << line;
        }
    }
    sendAll({{root / "laptop/IN-OUT.txt", MemberName(7)}}, 120s);
    EXPECT_EQ(server->admin("SELECT count(*), count(DISTINCT stamped_at) FROM clockwren.stamps "
                            "WHERE member = 'member0007'",
                            "clockwren"),
              (Rows{{"10000", "10000"}}));
}

}  // namespace
}  // namespace clockwren::testing
