// SPDX-License-Identifier: MIT
// Stamps into a PostgreSQL server on loopback (one of the benchmark's own, as the tests make
// it: TLS, SCRAM), against a bare COPY of the same rows over a connection of the same kind, in
// the same run, alternating, medians:
// - a backlog: one machine's 10,000 offline stamps sent by the sender at its start;
// - a morning rush: 1,000 members, each with a sender of their own and their own login role,
//   one stamp each in the same moment, on a server of 120 connections.
#include <libpq-fe.h>

#include <algorithm>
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
#include "server/journal.h"
#include "server/journal_state.h"
#include "server/server_sender.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using clockwren::testing::PgServer;

namespace {

constexpr int kMembers = 1000;
constexpr int kBacklog = 10000;

std::string MemberName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "member%04d", i);
    return name;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Machine {
    fs::path record;
    std::string user;
};

// Milliseconds until every machine's sender has all its lines on the server.
double SendAll(const PgServer& server, const std::vector<Machine>& machines) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(machines.size(), 0);
    std::size_t doneCount = 0;
    std::vector<std::unique_ptr<clockwren::ServerSender>> senders;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < machines.size(); ++i) {
        clockwren::SenderConfig config;
        config.port = server.port();
        config.user = machines[i].user;
        config.recordFile = machines[i].record;
        config.stateFolder = machines[i].record.parent_path() / "state";
        config.firstRetry = 50ms;
        config.lastRetry = 1s;
        senders.push_back(
            std::make_unique<clockwren::ServerSender>(config, [&, i](const clockwren::SenderReport& r) {
                std::lock_guard lock(mutex);
                if (r.fault == clockwren::ServerFault::None && r.waiting == 0 && done[i] == 0) {
                    done[i] = 1;
                    ++doneCount;
                    changed.notify_all();
                }
            }));
    }
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, 300s, [&] { return doneCount == machines.size(); })) {
        std::fprintf(stderr, "server_bench: only %zu of %zu sent\n", doneCount, machines.size());
        std::exit(1);
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    lock.unlock();
    senders.clear();
    return ms;
}

// The same rows as the machines' lines, copied in over one connection as the table's owner.
double CopyFloor(const std::string& conninfo, const std::vector<Machine>& machines) {
    std::string rows;
    for (const Machine& m : machines) {
        const clockwren::JournalPart part = clockwren::ReadJournal(m.record, 0);
        for (const auto& s : part.stamps) {
            rows += m.user + "\tmachine-" + m.user + "\t" + s.at + "\t" + std::to_string(s.utcOffsetMinutes) +
                    "\t" + (s.out ? "OUT" : "IN") + "\n";
        }
    }
    const auto start = Clock::now();
    PGconn* c = PQconnectdb(conninfo.c_str());
    PGresult* r =
        PQexec(c, "COPY clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) FROM STDIN");
    PQclear(r);
    PQputCopyData(c, rows.data(), static_cast<int>(rows.size()));
    PQputCopyEnd(c, nullptr);
    r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        std::fprintf(stderr, "server_bench: COPY failed: %s\n", PQerrorMessage(c));
        std::exit(1);
    }
    PQclear(r);
    PQfinish(c);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void ForgetSent(const std::vector<Machine>& machines) {
    for (const Machine& m : machines) {
        std::error_code ignored;
        fs::remove_all(m.record.parent_path() / "state", ignored);
    }
}

void Report(const char* name, int stamps, const std::vector<double>& sent,
            const std::vector<double>& copied) {
    const double s = Median(sent), c = Median(copied);
    std::printf(
        "%-28s %8d stamps  sender %9.1f ms (%8.0f stamps/s)  COPY %7.1f ms (%8.0f stamps/s)  ratio %6.1f\n",
        name, stamps, s, stamps / s * 1000.0, c, stamps / c * 1000.0, s / c);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    PgServer server;
    server.createClockwrenDatabase("clockwren");
    server.admin("ALTER ROLE postgres PASSWORD 'owner-pw'");
    // SCRAM verifiers of few iterations: this one process logs in as a thousand machines, and each
    // real machine pays its own 4,096 (the server's share is the same either way).
    const std::string verifier = clockwren::testing::ScramVerifier("bench-pw", 64);
    std::string sql;
    for (int i = 0; i < kMembers; ++i) {
        sql +=
            "CREATE ROLE " + MemberName(i) + " LOGIN PASSWORD '" + verifier + "' IN ROLE clockwren_member;";
    }
    server.admin(sql);
    const fs::path pgpass = server.folder() / "pgpass";
    std::ofstream(pgpass) << "127.0.0.1:*:*:*:bench-pw\n";
    fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
    ::setenv("PGPASSFILE", pgpass.c_str(), 1);
    ::setenv("PGSSLMODE", "verify-full", 1);
    ::setenv("PGSSLROOTCERT", server.certificate().c_str(), 1);
    const std::string owner = server.conninfo("postgres", "owner-pw");

    char tmpl[] = "/tmp/clockwren-server-bench-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    std::vector<Machine> backlog{{root / "laptop/IN-OUT.txt", MemberName(7)}};
    fs::create_directories(root / "laptop");
    {
        std::ofstream out(backlog[0].record, std::ios::binary);
        for (int i = 0; i < kBacklog; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%04d/%02d/%02d %02d:00:00 %s\r\n", 2001 + i / 336,
                          1 + i / 28 % 12, 1 + i % 28, i % 2 == 0 ? 9 : 18, i % 2 == 0 ? "IN" : "OUT");
            out << line;
        }
    }
    std::vector<Machine> rush;
    for (int i = 0; i < kMembers; ++i) {
        const fs::path folder = root / MemberName(i);
        fs::create_directories(folder);
        char line[40];
        std::snprintf(line, sizeof line, "2026/12/25 08:59:%02d IN\r\n", i % 60);
        std::ofstream(folder / "IN-OUT.txt", std::ios::binary) << line;
        rush.push_back({folder / "IN-OUT.txt", MemberName(i)});
    }

    std::vector<double> backlogSent, backlogCopied, rushSent, rushCopied;
    for (int round = 0; round < rounds; ++round) {
        for (auto* set : {&backlog, &rush}) {
            server.admin("TRUNCATE clockwren.stamps", "clockwren");
            ForgetSent(*set);
            (set == &backlog ? backlogSent : rushSent).push_back(SendAll(server, *set));
            server.admin("TRUNCATE clockwren.stamps", "clockwren");
            (set == &backlog ? backlogCopied : rushCopied).push_back(CopyFloor(owner, *set));
        }
    }
    std::printf("medians of %d rounds\n", rounds);
    Report("backlog of one machine", kBacklog, backlogSent, backlogCopied);
    Report("rush of 1,000 members", kMembers, rushSent, rushCopied);
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
