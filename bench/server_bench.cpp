// SPDX-License-Identifier: MIT
// Stamps into a PostgreSQL server on loopback (one of the benchmark's own, as the tests make
// it: TLS, SCRAM), in the same run, alternating, medians:
// - a backlog: one machine's 10,000 offline stamps sent by the sender at its start, against a
//   bare COPY of the same rows over a connection of the same kind, and against the other way of
//   sending them that skips what the server has: COPY into a temporary table, then one
//   INSERT ... SELECT ... ON CONFLICT DO NOTHING;
// - the end of a run (its OUT sent on the kept connection) and a round (a stamp sent and what is
//   new from the other machines fetched), with no other rows on the server and with 900,000 (of
//   which 60,000 are the same member's, from another machine);
// - the backlog and the end over a link with 500 ms round trips (a delaying proxy on loopback);
// - a morning rush: 1,000 members, each with a sender of their own and their own login role,
//   one stamp each in the same moment, each keeping its connection.
// Wall-clock figures: run it on a machine with nothing else running.
#include <libpq-fe.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "delay_proxy.h"
#include "pg_server.h"
#include "server/journal.h"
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

double Ms(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "server_bench: %s\n", what.c_str());
    std::exit(1);
}

struct Machine {
    fs::path record;
    std::string user;
};

clockwren::SenderConfig ConfigOf(const Machine& m, int port) {
    clockwren::SenderConfig config;
    config.port = port;
    config.user = m.user;
    config.recordFile = m.record;
    config.stateFolder = m.record.parent_path() / "state";
    config.firstRetry = 50ms;
    config.lastRetry = 1s;
    return config;
}

// A sender and its reports, waited for.
class Watched {
public:
    Watched(const Machine& m, int port)
        : m_sender(ConfigOf(m, port), [this](const clockwren::SenderReport& r) {
              std::lock_guard lock(m_mutex);
              m_reports.push_back(r);
              m_changed.notify_all();
          }) {}
    clockwren::ServerSender& sender() { return m_sender; }
    // Until a report after the first `after` ones says everything is on the server.
    void waitAllSent(std::size_t after) {
        std::unique_lock lock(m_mutex);
        if (!m_changed.wait_for(lock, 300s, [&] {
                for (std::size_t i = after; i < m_reports.size(); ++i) {
                    if (m_reports[i].fault == clockwren::ServerFault::None && m_reports[i].waiting == 0) {
                        return true;
                    }
                }
                return false;
            })) {
            Fail("a sender did not send all: " +
                 (m_reports.empty() ? std::string() : m_reports.back().reason));
        }
    }
    std::size_t reports() {
        std::lock_guard lock(m_mutex);
        return m_reports.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<clockwren::SenderReport> m_reports;
    clockwren::ServerSender m_sender;
};

// Milliseconds until every machine's sender has all its lines on the server.
double SendAll(int port, const std::vector<Machine>& machines) {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(machines.size(), 0);
    std::size_t doneCount = 0;
    std::vector<std::unique_ptr<clockwren::ServerSender>> senders;
    const auto start = Clock::now();
    for (std::size_t i = 0; i < machines.size(); ++i) {
        senders.push_back(std::make_unique<clockwren::ServerSender>(
            ConfigOf(machines[i], port), [&, i](const clockwren::SenderReport& r) {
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
        Fail("only " + std::to_string(doneCount) + " of " + std::to_string(machines.size()) + " sent");
    }
    const double ms = Ms(start);
    lock.unlock();
    senders.clear();
    return ms;
}

std::string RowsOf(const std::vector<Machine>& machines, bool withMember) {
    std::string rows;
    for (const Machine& m : machines) {
        const clockwren::JournalPart part = clockwren::ReadJournal(m.record, 0);
        for (const auto& s : part.stamps) {
            rows += (withMember ? m.user + "\tmachine-" + m.user + "\t" : std::string()) + s.at + "\t540\t" +
                    (s.out ? "OUT" : "IN") + "\n";
        }
    }
    return rows;
}

void Exec(PGconn* c, const char* sql) {
    PGresult* r = PQexec(c, sql);
    if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_COPY_IN) {
        Fail(std::string(sql) + ": " + PQerrorMessage(c));
    }
    PQclear(r);
}

void CopyIn(PGconn* c, const char* sql, const std::string& rows) {
    Exec(c, sql);
    PQputCopyData(c, rows.data(), static_cast<int>(rows.size()));
    PQputCopyEnd(c, nullptr);
    PGresult* r = PQgetResult(c);
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        Fail(std::string("COPY: ") + PQerrorMessage(c));
    }
    PQclear(r);
    while ((r = PQgetResult(c)) != nullptr) {
        PQclear(r);
    }
}

// The same rows as the machines' lines, copied in over one connection as the table's owner.
double CopyFloor(const std::string& conninfo, const std::vector<Machine>& machines) {
    const std::string rows = RowsOf(machines, true);
    const auto start = Clock::now();
    PGconn* c = PQconnectdb(conninfo.c_str());
    CopyIn(c, "COPY clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) FROM STDIN", rows);
    PQfinish(c);
    return Ms(start);
}

// The other way: the rows into a temporary table, then the ones the server lacks into the table,
// as the member (who may make temporary tables unless the administrator took that away).
double CopyThroughTemporaryTable(const std::string& conninfo, const Machine& m) {
    const std::string rows = RowsOf({m}, false);
    const auto start = Clock::now();
    PGconn* c = PQconnectdb(conninfo.c_str());
    Exec(c, "CREATE TEMPORARY TABLE incoming (stamped_at timestamp, utc_offset integer, kind text)");
    CopyIn(c, "COPY incoming FROM STDIN", rows);
    Exec(c,
         "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
         "SELECT 'machine', stamped_at, utc_offset, kind FROM incoming ON CONFLICT DO NOTHING");
    PQfinish(c);
    return Ms(start);
}

void ForgetSent(const std::vector<Machine>& machines) {
    for (const Machine& m : machines) {
        std::error_code ignored;
        fs::remove_all(m.record.parent_path() / "state", ignored);
    }
}

void Report(const char* name, int stamps, const std::vector<double>& sent, const char* against,
            const std::vector<double>& other) {
    const double s = Median(sent), c = Median(other);
    std::printf("%-34s %6d stamps  sender %8.1f ms (%7.0f/s)  %-16s %8.1f ms (%7.0f/s)  ratio %5.2f\n", name,
                stamps, s, stamps / s * 1000.0, against, c, stamps / c * 1000.0, s / c);
}

void Append(const fs::path& record, const std::string& line) {
    std::ofstream(record, std::ios::binary | std::ios::app) << line;
}

// The end of a run and a round of one machine, on a server holding `others` rows besides: each
// the median of `rounds`.
struct EndFigures {
    double end = 0;
    double round = 0;
};
EndFigures EndAndRound(int port, const Machine& m, int rounds) {
    std::vector<double> ends, roundsTaken;
    for (int i = 0; i < rounds; ++i) {
        std::error_code ignored;
        fs::remove(m.record, ignored);
        Append(m.record, "2030/01/01 09:00:00 IN\r\n");
        Watched w(m, port);
        w.waitAllSent(0);
        // A round: a stamp sent, and what is new from the other machines fetched.
        char line[40];
        std::snprintf(line, sizeof line, "2030/01/%02d 12:00:00 OUT\r\n", 2 + i);
        Append(m.record, line);
        std::size_t seen = w.reports();
        auto start = Clock::now();
        w.sender().stamped();
        w.waitAllSent(seen);
        roundsTaken.push_back(Ms(start));
        // The end: the OUT on the kept connection.
        std::snprintf(line, sizeof line, "2030/01/%02d 18:00:00 OUT\r\n", 2 + i);
        Append(m.record, line);
        start = Clock::now();
        w.sender().stamped();
        if (!w.sender().finish(2s)) {
            Fail("the end did not send its OUT");
        }
        ends.push_back(Ms(start));
    }
    return {Median(ends), Median(roundsTaken)};
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 8 * kMembers));
    ::setrlimit(RLIMIT_NOFILE, &files);

    PgServer server;
    server.createClockwrenDatabase("clockwren");
    server.admin("ALTER ROLE postgres PASSWORD 'owner-pw'");
    // Each running program keeps its connection: a server of the rush's size takes one each.
    server.admin("ALTER SYSTEM SET max_connections = " + std::to_string(kMembers + 20));
    server.stopImmediate();
    server.start();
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
    const std::string member7 = server.conninfo(MemberName(7), "bench-pw");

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

    std::vector<double> backlogSent, backlogCopied, backlogTemporary, rushSent, rushCopied;
    for (int round = 0; round < rounds; ++round) {
        server.admin("TRUNCATE clockwren.stamps", "clockwren");
        ForgetSent(backlog);
        backlogSent.push_back(SendAll(server.port(), backlog));
        server.admin("TRUNCATE clockwren.stamps", "clockwren");
        backlogCopied.push_back(CopyFloor(owner, backlog));
        server.admin("TRUNCATE clockwren.stamps", "clockwren");
        backlogTemporary.push_back(CopyThroughTemporaryTable(member7, backlog[0]));
        server.admin("TRUNCATE clockwren.stamps", "clockwren");
        ForgetSent(rush);
        rushSent.push_back(SendAll(server.port(), rush));
        server.admin("TRUNCATE clockwren.stamps", "clockwren");
        rushCopied.push_back(CopyFloor(owner, rush));
    }
    std::printf("medians of %d rounds\n", rounds);
    Report("backlog of one machine", kBacklog, backlogSent, "COPY", backlogCopied);
    Report("backlog of one machine", kBacklog, backlogSent, "temporary table", backlogTemporary);
    Report("rush of 1,000 members", kMembers, rushSent, "COPY", rushCopied);

    // The end and a round, on an empty server and on one of 900,000 rows.
    fs::create_directories(root / "desk");
    const Machine desk{root / "desk/IN-OUT.txt", MemberName(7)};
    server.admin("TRUNCATE clockwren.stamps", "clockwren");
    const EndFigures empty = EndAndRound(server.port(), desk, rounds);
    server.admin(
        // Rows that came over the years, the last an hour ago.
        "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind, received_at) "
        "SELECT CASE WHEN n <= 60000 THEN 'member0007' ELSE 'member' || lpad((n % 1000)::text, 4, '0') END, "
        "'other', timestamp '2000-01-01' + n * interval '1 hour', 540, CASE WHEN n % 2 = 0 THEN 'IN' ELSE "
        "'OUT' END, "
        "now() - interval '1 hour' - (900000 - n) * interval '5 minutes' "
        "FROM generate_series(1, 900000) AS n",
        "clockwren");
    server.admin("VACUUM ANALYZE clockwren.stamps", "clockwren");
    const EndFigures full = EndAndRound(server.port(), desk, rounds);
    std::printf("%-34s  empty table %7.1f ms  900,000 rows %7.1f ms\n", "end of a run (its OUT sent)",
                empty.end, full.end);
    std::printf("%-34s  empty table %7.1f ms  900,000 rows %7.1f ms\n", "a round (a stamp, then what is new)",
                empty.round, full.round);

    // Over a link with 500 ms round trips.
    server.admin("TRUNCATE clockwren.stamps", "clockwren");
    {
        clockwren::testing::DelayProxy slow(server.port(), 250ms);
        ForgetSent(backlog);
        const double sent = SendAll(slow.port(), backlog);
        const EndFigures far = EndAndRound(slow.port(), desk, 1);
        std::printf("%-34s  backlog of %d %7.1f ms  end %7.1f ms  round %7.1f ms\n",
                    "over 500 ms round trips", kBacklog, sent, far.end, far.round);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return 0;
}
