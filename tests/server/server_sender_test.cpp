// SPDX-License-Identifier: MIT
// The sender against a real PostgreSQL server of the test's own, through libpq's own ways of
// naming the user, the password (a .pgpass file) and TLS: the record file's lines reach the
// server once each through the server's faults, and the server's stamps of the same user from
// elsewhere come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <libpq-fe.h>

#include <thread>

#include "delay_proxy.h"
#include "pg_server.h"
#include "server/journal_state.h"
#include "server/server_sender.h"

namespace clockwren::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A machine of its own: a record file and a state folder (so its own machine id).
class Machine {
public:
    Machine() {
        char tmpl[] = "/tmp/clockwren-sender-XXXXXX";
        m_root = ::mkdtemp(tmpl);
        fs::create_directories(m_root / "work");
    }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine() {
        m_sender.reset();
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    fs::path record() const { return m_root / m_record; }
    void append(const std::string& lines) {
        std::ofstream(record(), std::ios::binary | std::ios::app) << lines;
    }
    std::string content() const {
        std::ifstream in(record(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The record file as a user leaves it after an edit by hand.
    void rewrite(const std::string& content) { std::ofstream(record(), std::ios::binary) << content; }
    // The record file moved to another folder, as the Options dialog names it then.
    void moveRecord(const fs::path& relative) {
        fs::create_directories((m_root / relative).parent_path());
        fs::rename(record(), m_root / relative);
        m_record = relative;
    }
    void loseState() { fs::remove_all(m_root / "state"); }

    ServerSender& start(int port, std::chrono::milliseconds connectDeadline = 5s,
                        const std::string& host = "127.0.0.1", std::chrono::milliseconds retry = 100ms) {
        SenderConfig config;
        config.host = host;
        config.port = port;
        config.recordFile = record();
        config.stateFolder = m_root / "state";
        config.firstRetry = retry;
        config.lastRetry = retry * 4;
        config.connectDeadline = connectDeadline;
        config.statementDeadline = 5s;
        m_sender.reset();
        {
            std::lock_guard lock(m_mutex);
            m_reports.clear();
        }
        m_sender = std::make_unique<ServerSender>(config, [this](const SenderReport& r) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(r);
            m_changed.notify_all();
        });
        return *m_sender;
    }
    ServerSender& sender() { return *m_sender; }
    // The causes reported since the last forget(), in order, without repeats.
    std::vector<ServerFault> faults() {
        std::lock_guard lock(m_mutex);
        std::vector<ServerFault> seen;
        for (const auto& r : m_reports) {
            if (r.fault != ServerFault::None && (seen.empty() || seen.back() != r.fault)) {
                seen.push_back(r.fault);
            }
        }
        return seen;
    }
    // Drops the reports so far: the next wait looks only at those after what the test does next.
    void forget() {
        std::lock_guard lock(m_mutex);
        m_reports.clear();
    }
    void stop() { m_sender.reset(); }

    // Waits for a report that satisfies done; the deadline only keeps a hang from hanging the test.
    SenderReport waitFor(const std::function<bool(const SenderReport&)>& done,
                         std::chrono::seconds deadline = 20s) {
        std::unique_lock lock(m_mutex);
        std::size_t seen = 0;
        SenderReport found;
        const bool ok = m_changed.wait_for(lock, deadline, [&] {
            for (; seen < m_reports.size(); ++seen) {
                if (done(m_reports[seen])) {
                    found = m_reports[seen];
                    return true;
                }
            }
            return false;
        });
        EXPECT_TRUE(ok) << "no such report; the last: fault " << static_cast<int>(lastFault()) << " ("
                        << (m_reports.empty() ? "" : m_reports.back().reason) << ") waiting "
                        << (m_reports.empty() ? 0 : m_reports.back().waiting);
        return found;
    }
    SenderReport waitUntilAllSent() {
        return waitFor([](const SenderReport& r) { return r.fault == ServerFault::None && r.waiting == 0; });
    }
    // As if the run had ended between the server's commit and the note of it: the next start
    // sends every line again.
    void forgetWhatWasSent() {
        for (const auto& e : fs::directory_iterator(m_root / "state")) {
            if (e.path().filename().string().rfind("sent-", 0) != 0) {
                continue;
            }
            std::vector<std::string> lines;
            {
                std::ifstream in(e.path());
                for (std::string line; std::getline(in, line);) {
                    lines.push_back(line);
                }
            }
            ASSERT_EQ(lines.size(), 5u);
            lines[2] = "0";
            lines[3] = "cbf29ce484222325";
            std::ofstream out(e.path(), std::ios::trunc);
            for (const auto& line : lines) {
                out << line << '\n';
            }
        }
    }
    std::string machineId() const {
        std::ifstream in(m_root / "state/machine-id");
        std::string id;
        in >> id;
        return id;
    }

private:
    ServerFault lastFault() const { return m_reports.empty() ? ServerFault::None : m_reports.back().fault; }

    fs::path m_root;
    fs::path m_record = "work/IN-OUT.txt";
    std::unique_ptr<ServerSender> m_sender;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SenderReport> m_reports;
};

std::string Lines(int first, int count, const char* kind = "IN") {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "2026/%02d/%02d 09:%02d:00 %s\r\n", 1 + i / 28 % 12, 1 + i % 28,
                      i % 60, kind);
        text += line;
    }
    return text;
}

class ServerSenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->admin("CREATE DATABASE empty");
        server->createLogin("alice", "alice-pw", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
        // carol may connect, as a login outside the groups may not, but has no right to add.
        server->createLogin("carol", "carol-pw", "");
        server->admin("GRANT CONNECT ON DATABASE clockwren TO carol");
        // libpq's own ways: the password file, the user and TLS from the environment.
        const fs::path pgpass = server->folder() / "pgpass";
        std::ofstream(pgpass) << "127.0.0.1:*:*:alice:alice-pw\n127.0.0.1:*:*:bob:bob-wrong\n"
                              << "127.0.0.1:*:*:carol:carol-pw\n";
        fs::permissions(pgpass, fs::perms::owner_read | fs::perms::owner_write);
        ::setenv("PGPASSFILE", pgpass.c_str(), 1);
        ::setenv("PGSSLMODE", "verify-full", 1);
        ::setenv("PGSSLROOTCERT", server->certificate().c_str(), 1);
        ::setenv("TZ", "Asia/Tokyo", 1);
        ::tzset();
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        server->start();
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
        ::setenv("PGUSER", "alice", 1);
        ::unsetenv("PGDATABASE");
    }
    void TearDown() override { server->resume(); }

    // The rows of a machine, in the order of their times.
    static Rows rowsOf(const std::string& machine) {
        return server->admin(
            "SELECT to_char(stamped_at, 'YYYY/MM/DD HH24:MI:SS'), kind, utc_offset, member "
            "FROM clockwren.stamps WHERE machine_id = '" +
                machine + "' ORDER BY stamped_at, kind",
            "clockwren");
    }
    static std::size_t countOf(const std::string& machine) { return rowsOf(machine).size(); }

    static std::unique_ptr<PgServer> server;
};
std::unique_ptr<PgServer> ServerSenderTest::server;

TEST_F(ServerSenderTest, TheWholeRecordGoesUpOnceAndEachNewStampFollows) {
    Machine m;
    m.append(
        "2026/12/24 09:00:00 IN\r\nhand-written note\r\n2026/12/24 18:30:15 OUT\r\n2026/02/30 09:00:00 "
        "IN\r\n");
    m.start(server->port());
    m.waitUntilAllSent();
    EXPECT_EQ(rowsOf(m.machineId()), (Rows{{"2026/12/24 09:00:00", "IN", "540", "alice"},
                                           {"2026/12/24 18:30:15", "OUT", "540", "alice"}}));

    // The next start sends nothing again; a stamp while running is sent when told.
    m.start(server->port());
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 2u);
    m.forget();
    m.append("2026/12/25 08:59:59 IN\r\n");
    m.sender().stamped();
    m.waitFor([](const SenderReport& r) { return r.waiting == 0 && r.remote; });
    ASSERT_EQ(countOf(m.machineId()), 3u);
    EXPECT_EQ(rowsOf(m.machineId())[2],
              (std::vector<std::string>{"2026/12/25 08:59:59", "IN", "540", "alice"}));

    // Everything sent again is stored once.
    m.stop();
    m.forgetWhatWasSent();
    m.start(server->port());
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 3u);
    EXPECT_EQ(m.faults(), std::vector<ServerFault>{});
}

// The server away at the start, stopped at once between stamps, its connection cut: the lines
// wait and are all there once each when it is back.
TEST_F(ServerSenderTest, StampsWaitWhileTheServerIsAwayAndArriveOnce) {
    Machine m;
    m.append(Lines(0, 5));
    server->stopImmediate();
    m.start(server->port());
    const SenderReport away =
        m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable; });
    EXPECT_EQ(away.waiting, 5u);
    EXPECT_FALSE(away.reached);
    server->start();
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 5u);

    m.forget();
    server->stopImmediate();
    m.append(Lines(5, 2, "OUT"));
    m.sender().stamped();
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 2; });
    m.forget();
    server->start();
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 7u);

    // A stamp told while a round waits on the server (a lock the administrator holds) is sent
    // by the round after it; the round under way goes on.
    const auto waitingOnLock = [] {
        return server->admin(
                   "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'clockwren' "
                   "AND wait_event_type = 'Lock'") == Rows{{"1"}};
    };
    m.forget();
    {
        PGconn* held = PQconnectdb(server->adminConninfo("clockwren").c_str());
        PQclear(PQexec(held, "BEGIN; LOCK TABLE clockwren.stamps IN EXCLUSIVE MODE"));
        m.append(Lines(20, 1));
        m.sender().stamped();
        for (int i = 0; i < 500 && !waitingOnLock(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(waitingOnLock());
        m.append(Lines(21, 1, "OUT"));
        m.sender().stamped();
        PQclear(PQexec(held, "COMMIT"));
        PQfinish(held);
    }
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 9u);

    // Its connection killed while its stamp waits on a lock the administrator holds.
    m.forget();
    PGconn* lock = PQconnectdb(server->adminConninfo("clockwren").c_str());
    PQclear(PQexec(lock, "BEGIN; LOCK TABLE clockwren.stamps IN EXCLUSIVE MODE"));
    m.append(Lines(7, 1));
    m.sender().stamped();
    for (int i = 0; i < 500 && !waitingOnLock(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(waitingOnLock());
    server->admin(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'clockwren'");
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 1; });
    PQclear(PQexec(lock, "COMMIT"));
    PQfinish(lock);
    // By rows, not reports: the round after the two stamps above may report only now.
    for (int i = 0; i < 1000 && countOf(m.machineId()) < 10; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(countOf(m.machineId()), 10u);
}

// A server that takes connections and never answers (every process stopped): the sender gives up
// each try at its deadline, the end of a run does not wait for it, and all arrives once it answers.
TEST_F(ServerSenderTest, AServerThatNeverAnswersHoldsNothingUp) {
    Machine m;
    m.append(Lines(0, 2));
    m.start(server->port(), 1s);
    m.waitUntilAllSent();

    server->pause();
    m.append(Lines(2, 1, "OUT"));
    m.sender().stamped();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.sender().finish(2s));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2500ms);
    m.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3000ms);

    // Started against the stopped server, it says so within its deadline; the end tries once
    // more, within its own deadline.
    m.start(server->port(), 1s);
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 1; },
              5s);
    const auto end = std::chrono::steady_clock::now();
    EXPECT_FALSE(m.sender().finish(2s));
    m.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - end, 2500ms);

    server->resume();
    m.start(server->port(), 1s);
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 3u);
}

// Each cause the server gives is told as its own; the lines keep waiting.
TEST_F(ServerSenderTest, RefusalsNameTheirCauseAndKeepTheLinesWaiting) {
    struct Case {
        const char* name;
        const char* user;
        const char* database;
        ServerFault fault;
    };
    // In English, and with libpq and the server speaking Japanese, as on a Japanese desktop.
    for (const char* language : {"C", "ja_JP.UTF-8"}) {
        SCOPED_TRACE(language);
        if (std::setlocale(LC_MESSAGES, language) == nullptr) {
            ADD_FAILURE() << "no locale " << language;
            continue;
        }
        server->admin(std::string("ALTER SYSTEM SET lc_messages = '") + language + "'");
        server->admin("SELECT pg_reload_conf()");
        for (const Case& c : {Case{"wrong password", "bob", nullptr, ServerFault::LoginRefused},
                              Case{"no such role", "dave", nullptr, ServerFault::LoginRefused},
                              Case{"no table", "alice", "empty", ServerFault::MissingTable},
                              Case{"no database", "alice", "nowhere", ServerFault::MissingTable},
                              Case{"no right to add", "carol", nullptr, ServerFault::StampRefused}}) {
            SCOPED_TRACE(c.name);
            ::setenv("PGUSER", c.user, 1);
            if (c.database != nullptr) {
                ::setenv("PGDATABASE", c.database, 1);
            } else {
                ::unsetenv("PGDATABASE");
            }
            Machine m;
            m.append(Lines(0, 3));
            m.start(server->port());
            const SenderReport r =
                m.waitFor([](const SenderReport& x) { return x.fault != ServerFault::None; });
            EXPECT_EQ(r.fault, c.fault) << r.reason;
            EXPECT_EQ(r.waiting, 3u);
            EXPECT_FALSE(r.reason.empty());
            EXPECT_EQ(r.reason.find("LOCATION:"), std::string::npos) << r.reason;
            m.stop();
            EXPECT_EQ(countOf(m.machineId()), 0u);
        }
    }
    std::setlocale(LC_MESSAGES, "C");
    server->admin("ALTER SYSTEM SET lc_messages = 'C'");
    server->admin("SELECT pg_reload_conf()");
    // Given the right, the waiting lines go up.
    ::setenv("PGUSER", "carol", 1);
    server->admin("GRANT clockwren_member TO carol");
    Machine m;
    m.append(Lines(0, 3));
    m.start(server->port());
    m.waitUntilAllSent();
    EXPECT_EQ(countOf(m.machineId()), 3u);
}

// Whatever happens to the record file by hand, and with the program's state lost, a stamp is one
// row: resent, the lines the server has add nothing, a corrected line is a stamp of its own, and
// a line removed stays on the server as what was stamped. The machine keeps its id throughout, and
// its own stamps never come back to it from the server.
TEST_F(ServerSenderTest, AStampIsOneRowWhateverHappensToTheFile) {
    const std::string day =
        "2026/03/02 08:00:00 IN\r\n2026/03/02 12:00:00 OUT\r\n2026/03/02 13:00:00 IN\r\n"
        "2026/03/02 17:30:00 OUT\r\n";
    struct Case {
        const char* name;
        std::function<void(Machine&)> change;
        std::vector<std::string> added;  // stamps the server gains besides the four
    };
    const auto replace = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    const Case cases[] = {
        {"a wrong IN corrected by hand",
         [&](Machine& m) { m.rewrite(replace(m.content(), "08:00:00 IN", "09:30:00 IN")); },
         {"2026/03/02 09:30:00 IN"}},
        {"a line removed by hand",
         [&](Machine& m) { m.rewrite(replace(m.content(), "2026/03/02 12:00:00 OUT\r\n", "")); },
         {}},
        {"a line added in the middle",
         [&](Machine& m) {
             m.rewrite(
                 replace(m.content(), "2026/03/02 13:00", "2026/03/02 12:30:00 IN\r\n2026/03/02 13:00"));
         },
         {"2026/03/02 12:30:00 IN"}},
        {"the file replaced by a copy",
         [](Machine& m) {
             const std::string copy = m.record().string() + ".copy";
             fs::copy_file(m.record(), copy);
             fs::rename(copy, m.record());
         },
         {}},
        {"the file cut short", [](Machine& m) { fs::resize_file(m.record(), 49); }, {}},
        {"the state folder lost", [](Machine& m) { m.loseState(); }, {}},
        {"the file moved to another folder", [](Machine& m) { m.moveRecord("documents/IN-OUT.txt"); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
        Machine m;
        m.append(day);
        m.start(server->port());
        m.waitUntilAllSent();
        m.stop();
        const std::string id = m.machineId();
        c.change(m);
        m.append("2026/03/03 08:45:00 IN\r\n");
        m.start(server->port());
        const SenderReport sent = m.waitFor(
            [](const SenderReport& r) { return r.fault == ServerFault::None && r.waiting == 0 && r.remote; });
        std::vector<std::string> expected{"2026/03/02 08:00:00 IN", "2026/03/02 12:00:00 OUT",
                                          "2026/03/02 13:00:00 IN", "2026/03/02 17:30:00 OUT",
                                          "2026/03/03 08:45:00 IN"};
        expected.insert(expected.end(), c.added.begin(), c.added.end());
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> stored;
        for (const auto& row :
             server->admin("SELECT to_char(stamped_at, 'YYYY/MM/DD HH24:MI:SS') || ' ' || kind, "
                           "machine_id FROM clockwren.stamps ORDER BY 1",
                           "clockwren")) {
            stored.push_back(row[0]);
            EXPECT_EQ(row[1], id) << row[0];
        }
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(m.machineId(), id);
        std::string beside;
        std::ifstream(MachineIdBeside(m.record())) >> beside;
        EXPECT_EQ(beside, id);
        EXPECT_TRUE(sent.remote->empty()) << sent.remote->front().date << " " << sent.remote->front().time;
    }
}

// Two machines of one user: each gets the other's stamps back, not its own and not another user's.
TEST_F(ServerSenderTest, EachMachineGetsTheUsersStampsFromElsewhere) {
    Machine desk, laptop, bobs;
    desk.append("2026/11/02 09:00:00 IN\r\n2026/11/02 17:00:00 OUT\r\n");
    laptop.append("2026/11/03 08:00:00 IN\r\n");
    ::setenv("PGUSER", "bob", 1);
    ::setenv("PGPASSWORD", "bob-pw", 1);
    bobs.append("2026/11/02 07:00:00 IN\r\n");
    bobs.start(server->port());
    bobs.waitUntilAllSent();
    bobs.stop();
    ::unsetenv("PGPASSWORD");
    ::setenv("PGUSER", "alice", 1);
    desk.start(server->port());
    desk.waitUntilAllSent();
    laptop.start(server->port());
    const SenderReport got = laptop.waitFor([](const SenderReport& x) { return x.remote != nullptr; });
    ASSERT_TRUE(got.remote);
    std::vector<std::string> seen;
    for (const RemoteStamp& s : *got.remote) {
        seen.push_back(s.date + " " + s.time + (s.out ? " OUT" : " IN"));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"2026/11/02 09:00:00 IN", "2026/11/02 17:00:00 OUT"}));
}

// The end of a run sends its OUT also when the round before failed: the server was stopped and is
// back, and the sender would not have tried again for a minute.
TEST_F(ServerSenderTest, TheEndSendsTheOutAfterAFailedRound) {
    Machine m;
    m.append(Lines(0, 1));
    m.start(server->port(), 5s, "127.0.0.1", 60s);
    m.waitUntilAllSent();
    server->stopImmediate();
    m.append(Lines(1, 1, "OUT"));
    m.sender().stamped();
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 1; });
    server->start();
    m.append(Lines(2, 1, "OUT"));
    m.sender().stamped();
    EXPECT_TRUE(m.sender().finish(2s));
    m.stop();
    EXPECT_EQ(countOf(m.machineId()), 3u);
}

// Over a link with 500 ms round trips: the connection made at the start is kept, so the OUT at the
// end costs one round trip, well within the end's 2 s (a new login alone takes several).
TEST_F(ServerSenderTest, TheKeptConnectionSendsTheOutInOneRoundTripOverASlowLink) {
    DelayProxy link(server->port(), 250ms);
    Machine m;
    m.append(Lines(0, 1));
    m.start(link.port(), 10s);
    m.waitUntilAllSent();
    m.append(Lines(1, 1, "OUT"));
    m.sender().stamped();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(m.sender().finish(2s));
    const auto took = std::chrono::steady_clock::now() - before;
    m.stop();
    EXPECT_EQ(countOf(m.machineId()), 2u);
    EXPECT_LT(took, 1500ms);
}

// A stamp's offset is the zone's when the program first read its line: lines written while offline
// in UTC and sent later under Asia/Tokyo keep UTC's; a line written by hand gets the offset its own
// time has (winter and summer in New York, and the later of the hour that comes twice there).
TEST_F(ServerSenderTest, AStampKeepsTheZoneItWasWrittenIn) {
    const auto zone = [](const char* name) {
        ::setenv("TZ", name, 1);
        ::tzset();
    };
    zone("UTC");
    server->stopImmediate();
    Machine m;
    m.append("2026/07/01 09:00:00 IN\r\n");
    m.start(server->port());
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 1; });
    m.append("2026/07/01 18:00:00 OUT\r\n");
    m.sender().stamped();
    m.waitFor([](const SenderReport& r) { return r.fault == ServerFault::Unreachable && r.waiting == 2; });
    m.stop();

    zone("Asia/Tokyo");
    m.append("2026/07/02 09:00:00 IN\r\n");
    server->start();
    m.start(server->port());
    m.waitUntilAllSent();
    m.stop();
    zone("America/New_York");
    m.append("2026/01/15 09:00:00 IN\r\n2026/07/15 09:00:00 IN\r\n2026/11/01 01:30:00 OUT\r\n");
    m.start(server->port());
    m.waitUntilAllSent();
    m.stop();
    zone("Asia/Tokyo");
    EXPECT_EQ(rowsOf(m.machineId()), (Rows{{"2026/01/15 09:00:00", "IN", "-300", "alice"},
                                           {"2026/07/01 09:00:00", "IN", "0", "alice"},
                                           {"2026/07/01 18:00:00", "OUT", "0", "alice"},
                                           {"2026/07/02 09:00:00", "IN", "540", "alice"},
                                           {"2026/07/15 09:00:00", "IN", "-240", "alice"},
                                           {"2026/11/01 01:30:00", "OUT", "-300", "alice"}}));
}

// The server host may be libpq's list of hosts: one that refuses is passed over. When the server
// that had the lines goes and the next in the list takes over (as a promoted standby would, here
// another server that has none of them), every line goes to it, once.
TEST_F(ServerSenderTest, AListOfHostsTakesTheNextWhenOneGoes) {
    {
        Machine m;
        m.append(Lines(0, 2));
        m.start(server->port(), 5s, "127.0.0.2,127.0.0.1");
        m.waitUntilAllSent();
        EXPECT_EQ(countOf(m.machineId()), 2u);
    }
    {
        // A name, looked up (in /etc/hosts), whose addresses are tried in turn.
        ::setenv("PGPASSWORD", "alice-pw", 1);
        Machine m;
        m.append(Lines(0, 1));
        m.start(server->port(), 5s, "localhost");
        m.waitUntilAllSent();
        EXPECT_EQ(countOf(m.machineId()), 1u);
        ::unsetenv("PGPASSWORD");
    }
    PgServer second;
    second.createClockwrenDatabase("clockwren");
    second.createLogin("alice", "alice-pw", "clockwren_member");
    // The second server on the first one's port, at another address of its own.
    DelayProxy standby(second.port(), 0ms, "127.0.0.2", server->port());
    // The second server's certificate is its own, not made for that address.
    ::setenv("PGSSLMODE", "require", 1);
    ::unsetenv("PGSSLROOTCERT");
    ::setenv("PGPASSWORD", "alice-pw", 1);
    Machine m;
    m.append(Lines(0, 3));
    m.start(server->port(), 5s, "127.0.0.1,127.0.0.2");
    m.waitUntilAllSent();
    server->stopImmediate();
    m.forget();
    m.append(Lines(3, 2, "OUT"));
    m.sender().stamped();
    m.waitUntilAllSent();
    m.stop();
    ::unsetenv("PGPASSWORD");
    ::setenv("PGSSLMODE", "verify-full", 1);
    ::setenv("PGSSLROOTCERT", server->certificate().c_str(), 1);
    server->start();
    EXPECT_EQ(countOf(m.machineId()), 3u);
    EXPECT_EQ(second.admin("SELECT count(*), count(DISTINCT (stamped_at, kind)) FROM clockwren.stamps",
                           "clockwren"),
              (Rows{{"5", "5"}}));
}

// A row is marked with the time its transaction began but seen only once it commits: a row of
// another machine committed after a later one, which the last round already saw, still comes.
TEST_F(ServerSenderTest, RowsCommittedOutOfOrderAreNotMissed) {
    const std::string insert =
        "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) VALUES ('alice', ";
    PGconn* slow = PQconnectdb(server->adminConninfo("clockwren").c_str());
    PQclear(PQexec(slow, ("BEGIN; " + insert + "'desk', '2026-05-01 08:00:00', 540, 'IN')").c_str()));
    std::this_thread::sleep_for(20ms);  // so the two transactions begin at different times
    server->admin(insert + "'phone', '2026-05-01 08:30:00', 540, 'IN')", "clockwren");
    Machine laptop;
    laptop.append(Lines(0, 1));
    laptop.start(server->port());
    const SenderReport first = laptop.waitFor([](const SenderReport& r) { return r.remote != nullptr; });
    ASSERT_EQ(first.remote->size(), 1u);
    EXPECT_EQ(first.remote->front().time, "08:30:00");
    PQclear(PQexec(slow, "COMMIT"));
    PQfinish(slow);
    laptop.forget();
    laptop.append(Lines(1, 1, "OUT"));
    laptop.sender().stamped();
    const SenderReport second =
        laptop.waitFor([](const SenderReport& r) { return r.remote && r.waiting == 0; });
    std::vector<std::string> times;
    for (const RemoteStamp& s : *second.remote) {
        times.push_back(s.time);
    }
    std::sort(times.begin(), times.end());
    EXPECT_EQ(times, (std::vector<std::string>{"08:00:00", "08:30:00"}));
}

}  // namespace
}  // namespace clockwren::testing
