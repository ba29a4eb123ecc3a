// SPDX-License-Identifier: MIT
// The program as a real process recording to a real PostgreSQL server of the test's own, set up
// as the README says and reached through libpq's own ways (~/.pgpass, ~/.postgresql/root.crt,
// PGUSER, PGSSLMODE), through the server's faults: the record file always holds every stamp, no
// end of a run waits past its deadline, and once the server is back it holds every line of each
// machine's record file exactly once.
#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "delay_proxy.h"
#include "pg_server.h"
#include "program_run.h"
#include "x_server.h"

namespace clockwren::test {
namespace {

using clockwren::testing::PgServer;
using clockwren::testing::Rows;

constexpr const char* kUnreachable = "サーバーに接続できません。";
constexpr const char* kLoginRefused = "サーバーへのログインが拒否されました。";
constexpr const char* kMissingTable = "サーバーに打刻を記録する表がありません。";
// The end of a run gives the send at most 2 s; the rest is the program's own way out.
constexpr qint64 kEndDeadlineMs = 3500;

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

std::size_t LinesOf(const std::string& record) {
    return Occurrences(record, "\r\n");
}

// The rows a machine's record file makes on the server: one per stamp, so two IN lines of the
// same second (runs started and ended in quick succession) are one.
std::size_t StampsOf(const std::string& record) {
    std::set<std::string> stamps;
    std::istringstream lines(record);
    for (std::string line; std::getline(lines, line);) {
        stamps.insert(line);
    }
    return stamps.size();
}

class ServerRun : public ProgramRun {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->admin("CREATE DATABASE empty");
        server->createLogin("alice", "alice-pw", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ProgramRun::SetUp();
        server->start();
        server->resume();
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
        sandbox("home", "config");
        m_environment = {{"PGUSER", "alice"}, {"PGSSLMODE", "verify-full"}};
    }

    // A user's machine: the method サーバー chosen in its settings, the password in ~/.pgpass
    // and the server's certificate where libpq looks for it.
    void sandbox(const QString& home, const QString& config, int port = 0) {
        QDir(path(home)).mkpath(".postgresql");
        QDir(path(config)).mkpath("Clockwren");
        QFile::remove(path(home + "/.postgresql/root.crt"));
        QFile::copy(QString::fromStdString(server->certificate().string()),
                    path(home + "/.postgresql/root.crt"));
        const std::string pgpass = path(home + "/.pgpass").toStdString();
        std::ofstream(pgpass) << "127.0.0.1:*:*:alice:alice-pw\n127.0.0.1:*:*:bob:wrong\n";
        std::filesystem::permissions(
            pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::ofstream(path(config + "/Clockwren/Clockwren.ini").toStdString())
            << "[Settings]\nOptOperation=1\nOptServerHost=127.0.0.1\nOptServerPort="
            << (port != 0 ? port : server->port()) << "\n";
    }

    std::string machineId(const QString& state = "state") const {
        return readAll(path(state + "/Clockwren/server/machine-id")).substr(0, 32);
    }
    // The rows of a machine.
    std::size_t rows(const std::string& machine) const {
        const Rows r = server->admin(
            "SELECT count(*) FROM clockwren.stamps WHERE machine_id = '" + machine + "'", "clockwren");
        return std::stoul(r[0][0]);
    }
    ::testing::AssertionResult waitForRows(std::size_t n, const QString& state = "state") {
        if (waitUntil([&] { return !machineId(state).empty() && rows(machineId(state)) == n; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "rows " << (machineId(state).empty() ? 0 : rows(machineId(state))) << " of " << n
               << "; the program said:\n"
               << output();
    }

    // A run to its end by SIGTERM: the time from the signal to the exit, which must be within
    // the deadline whatever the server does.
    qint64 endRun(QProcess& p) {
        QElapsedTimer t;
        t.start();
        sendSignal(p, SIGTERM);
        EXPECT_TRUE(p.waitForFinished(kDeadlineMs));
        const qint64 ms = t.elapsed();
        EXPECT_LT(ms, kEndDeadlineMs);
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        return ms;
    }
    QProcess& startRun(const StartOptions& options = {}) {
        const std::string before = record();
        QProcess& p = start(options);
        waitUntilRunning(p, before);
        return p;
    }
    // The end of a run that records locally, in a home of its own, from SIGTERM to the exit: what
    // the end of a run with a server is measured against on this machine, now.
    qint64 localEndMs() {
        const auto kept = m_environment;
        QDir(path("local/config")).mkpath("Clockwren");
        QDir(path("local")).mkpath("home");
        QDir(path("local")).mkpath("state");
        std::ofstream(path("local/config/Clockwren/Clockwren.ini").toStdString())
            << "[Settings]\nOptOperation=0\n";
        m_environment.emplace_back("HOME", path("local/home"));
        m_environment.emplace_back("XDG_CONFIG_HOME", path("local/config"));
        m_environment.emplace_back("XDG_STATE_HOME", path("local/state"));
        QProcess& p = start();
        EXPECT_TRUE(waitUntil([&] { return !readAll(path("local/home/IN-OUT.txt")).empty(); }));
        EXPECT_TRUE(waitUntil([&] { return catchesTerminationSignals(p.processId()); }));
        const qint64 ms = endRun(p);
        m_environment = kept;
        return ms;
    }
    // An end that gives the server its 2 s and no more: the local end and a margin for a busy
    // machine on top, which an end waiting out a connection's or a look-up's own time exceeds.
    static qint64 serverEndLimitMs(qint64 local) { return 2000 + std::max<qint64>(500, 5 * local); }

    static std::unique_ptr<PgServer> server;
};
std::unique_ptr<PgServer> ServerRun::server;

// The stamps go through the server module, loaded with libpq by the method サーバー alone.
TEST_F(ServerRun, EveryStampReachesTheServerOnce) {
    QProcess& run = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    const std::set<std::string> mapped = mappedFiles(run.processId());
    for (const char* library : {"/clockwren-server.so", "/libpq.so"}) {
        EXPECT_TRUE(std::any_of(mapped.begin(), mapped.end(),
                                [&](const std::string& f) { return f.find(library) != std::string::npos; }))
            << library << " is not mapped";
    }
    endRun(run);
    EXPECT_EQ(LinesOf(record()), 2u);
    EXPECT_TRUE(waitForRows(StampsOf(record())));
    EXPECT_EQ(Occurrences(output(), "サーバー"), 0u) << output();
}

// A copy of the program without its server module (copied elsewhere, installed without it): the
// run records to its file alone and says so once, in the server's words for it.
TEST_F(ServerRun, WithoutItsModuleTheRunRecordsLocallyAndSaysSo) {
    ASSERT_TRUE(QDir(path("bin")).mkpath("."));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CLOCKWREN_BINARY), path("bin/clockwren")));
    StartOptions options;
    options.program = path("bin/clockwren");
    QProcess& run = start(options);
    waitUntilRunning(run, "");
    const std::string unavailable = "この版のプログラムはサーバーへの記録に対応していません。";
    ASSERT_TRUE(waitUntil([&] { return output().find(unavailable) != std::string::npos; })) << output();
    EXPECT_NE(output().find("clockwren-server.so"), std::string::npos) << output();
    for (const std::string& file : mappedFiles(run.processId())) {
        EXPECT_EQ(file.find("libpq.so"), std::string::npos) << file;
    }
    endRun(run);
    EXPECT_EQ(LinesOf(record()), 2u);
    EXPECT_EQ(Occurrences(output(), unavailable), 1u) << output();
    EXPECT_EQ(server->admin("SELECT count(*) FROM clockwren.stamps", "clockwren"), (Rows{{"0"}}));
}

// Down at the start (and so at its IN stamp), down at the log-off, back for the next start: the
// lines wait in the record file, one message per run says so, and they all arrive once.
TEST_F(ServerRun, AServerStoppedAtOnceLosesNothing) {
    server->stopImmediate();
    QProcess& first = startRun();
    ASSERT_TRUE(waitUntil([&] { return output().find(kUnreachable) != std::string::npos; }));
    endRun(first);
    EXPECT_EQ(Occurrences(output(), kUnreachable), 1u);
    EXPECT_EQ(LinesOf(record()), 2u);

    server->start();
    QProcess& second = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    server->stopImmediate();
    endRun(second);
    EXPECT_EQ(LinesOf(record()), 4u);

    server->start();
    QProcess& third = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(third);
    EXPECT_TRUE(waitForRows(StampsOf(record())));
    EXPECT_EQ(LinesOf(record()), 6u);
}

// A server whose processes are all stopped takes connections and never answers: the start goes
// on as without a server, the end gives the OUT its 2 s and no more, timed against a run that
// records locally, and what waited arrives once the server answers again.
TEST_F(ServerRun, AServerThatNeverAnswersHoldsNoRunUp) {
    const qint64 limit = serverEndLimitMs(localEndMs());
    QProcess& first = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    server->pause();
    // Its kept connection, sending the OUT, gets no answer.
    EXPECT_LE(endRun(first), limit);

    // Its first round waits for the stopped server to answer the login.
    QProcess& second = startRun();
    EXPECT_LE(endRun(second), limit);
    EXPECT_EQ(LinesOf(record()), 4u);

    server->resume();
    QProcess& third = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(third);
    EXPECT_TRUE(waitForRows(StampsOf(record())));
}

// The server, 100 ms of round trip away, stopped and started again just before the end: the round
// after the stop failed, and the end still logs in again and sends its OUT, which is on the server
// when the program has exited.
TEST_F(ServerRun, TheOutReachesTheServerAfterAnOutageJustBeforeTheEnd) {
    clockwren::testing::DelayProxy link(server->port(), std::chrono::milliseconds(50));
    sandbox("home", "config", link.port());
    QProcess& run = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    server->stopImmediate();
    ASSERT_TRUE(waitUntil([&] { return output().find(kUnreachable) != std::string::npos; })) << output();
    server->start();
    endRun(run);
    EXPECT_EQ(rows(machineId()), StampsOf(record()));
}

// Over a link with 500 ms round trips (a login with TLS and SCRAM takes some 3 s over it): the
// connection made at the start is kept, so the OUT, sent once the link has been idle a while, is
// on the server when the program has exited.
TEST_F(ServerRun, TheOutReachesTheServerOverASlowLink) {
    clockwren::testing::DelayProxy link(server->port(), std::chrono::milliseconds(250));
    sandbox("home", "config", link.port());
    QProcess& run = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    ASSERT_TRUE(waitUntil([&] { return link.idleFor() > std::chrono::milliseconds(1500); }));
    endRun(run);
    EXPECT_EQ(rows(machineId()), StampsOf(record()));
}

// Offline under UTC, then online under Asia/Tokyo: the first run's IN and OUT keep UTC's offset,
// the second run's have Tokyo's.
TEST_F(ServerRun, AStampKeepsTheZoneItWasWrittenIn) {
    server->stopImmediate();
    m_environment.emplace_back("TZ", "UTC");
    QProcess& offline = startRun();
    ASSERT_TRUE(waitUntil([&] { return output().find(kUnreachable) != std::string::npos; })) << output();
    endRun(offline);
    server->start();
    m_environment.back().second = "Asia/Tokyo";
    QProcess& online = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(online);
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    const std::string times = record();
    EXPECT_EQ(
        server->admin("SELECT utc_offset, count(*) FROM clockwren.stamps GROUP BY 1 ORDER BY 1", "clockwren"),
        (Rows{{"0", "2"}, {"540", "2"}}))
        << times;
}

// A host name whose name server takes the question and never answers (the test's own, on
// loopback, made the program's through a mount namespace of its own): the run records and ends as
// a local one does, without waiting for the look-up, which is left to the end of the process.
TEST_F(ServerRun, ANameServerThatNeverAnswersAddsNothingToTheEnd) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: a mount namespace of the program's own and a name server on port 53";
    }
    const std::string address = "127.53." + std::to_string(::getpid() % 250) + ".1";
    const int dns = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(53);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    ASSERT_EQ(::bind(dns, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << std::strerror(errno);
    const std::string resolv = path("resolv.conf").toStdString();
    std::ofstream(resolv) << "nameserver " << address << "\noptions timeout:30 attempts:3\n";
    std::ofstream(path("config/Clockwren/Clockwren.ini").toStdString())
        << "[Settings]\nOptOperation=1\nOptServerHost=db.clockwren.test\nOptServerPort=" << server->port()
        << "\n";
    const qint64 local = localEndMs();
    StartOptions options;
    options.inChild = [resolv] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(resolv.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
            ::_exit(125);
        }
    };
    for (int run = 0; run < 2; ++run) {
        QProcess& p = startRun(options);
        // The program's question has come: its look-up is under way, and stays so.
        pollfd asked{dns, POLLIN, 0};
        ASSERT_EQ(::poll(&asked, 1, kDeadlineMs), 1) << output();
        char question[512];
        while (::recv(dns, question, sizeof question, MSG_DONTWAIT) > 0) {
        }
        const qint64 end = endRun(p);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_LE(end, std::max<qint64>(5 * local, local + 250)) << "a local end takes " << local << " ms";
    }
    ::close(dns);
    EXPECT_EQ(LinesOf(record()), 4u);
}

// A server that answers only after a while: the run is not held up, and its stamp arrives then.
TEST_F(ServerRun, ASlowServerDelaysOnlyTheSend) {
    server->pause();
    QProcess& run = startRun();
    // The server's slowness itself: three seconds without an answer.
    QThread::msleep(3000);
    server->resume();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(run);
    EXPECT_TRUE(waitForRows(StampsOf(record())));
}

// The connection killed while the IN waits on a lock the administrator holds: sent again later.
TEST_F(ServerRun, AConnectionKilledMidwayIsTriedAgain) {
    PGconn* lock = PQconnectdb(server->adminConninfo("clockwren").c_str());
    PQclear(PQexec(lock, "BEGIN; LOCK TABLE clockwren.stamps IN EXCLUSIVE MODE"));
    QProcess& run = startRun();
    ASSERT_TRUE(waitUntil([&] {
        return server->admin(
                   "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'clockwren' "
                   "AND wait_event_type = 'Lock'") == Rows{{"1"}};
    }));
    server->admin(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'clockwren'");
    PQclear(PQexec(lock, "COMMIT"));
    PQfinish(lock);
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(run);
    EXPECT_TRUE(waitForRows(StampsOf(record())));
    EXPECT_EQ(Occurrences(output(), kUnreachable), 1u);
}

// A refused login and a missing table are each told once, in their own words; the file keeps all.
TEST_F(ServerRun, RefusalsAreToldOnceInTheirOwnWords) {
    struct Case {
        const char* user;
        const char* database;
        const char* message;
    };
    for (const Case& c : {Case{"bob", nullptr, kLoginRefused}, Case{"alice", "empty", kMissingTable}}) {
        SCOPED_TRACE(c.message);
        m_environment = {{"PGUSER", c.user}, {"PGSSLMODE", "verify-full"}};
        if (c.database != nullptr) {
            m_environment.emplace_back("PGDATABASE", c.database);
        }
        QFile::remove(path("output.txt"));
        const std::size_t before = LinesOf(record());
        QProcess& run = startRun();
        ASSERT_TRUE(waitUntil([&] { return output().find(c.message) != std::string::npos; })) << output();
        endRun(run);
        EXPECT_EQ(Occurrences(output(), c.message), 1u) << output();
        EXPECT_EQ(LinesOf(record()), before + 2);
    }
    EXPECT_EQ(server->admin("SELECT count(*) FROM clockwren.stamps", "clockwren"), (Rows{{"0"}}));
}

// Two machines of one user, one server: each one's lines stored once under its own machine id,
// the same member, and each machine fetches the other's.
TEST_F(ServerRun, TwoMachinesOfOneUserMeetOnTheServer) {
    writeAll(recordPath(), "2026/11/02 08:00:00 IN\r\n2026/11/02 17:00:00 OUT\r\n");
    QProcess& desk = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(desk);
    ASSERT_TRUE(waitForRows(StampsOf(record())));

    sandbox("laptop/home", "laptop/config");
    QDir(path("laptop")).mkpath("state");
    m_environment.emplace_back("HOME", path("laptop/home"));
    m_environment.emplace_back("XDG_CONFIG_HOME", path("laptop/config"));
    m_environment.emplace_back("XDG_STATE_HOME", path("laptop/state"));
    writeAll(path("laptop/home/IN-OUT.txt"), "2026/11/03 09:30:00 IN\r\n");
    const std::string before = readAll(path("laptop/home/IN-OUT.txt"));
    QProcess& laptop = start();
    ASSERT_TRUE(waitUntil([&] { return readAll(path("laptop/home/IN-OUT.txt")).size() > before.size(); }));
    ASSERT_TRUE(waitForRows(StampsOf(readAll(path("laptop/home/IN-OUT.txt"))), "laptop/state"));
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(laptop.processId()); }));
    endRun(laptop);
    ASSERT_TRUE(waitForRows(StampsOf(readAll(path("laptop/home/IN-OUT.txt"))), "laptop/state"));
    EXPECT_NE(machineId(), machineId("laptop/state"));
    EXPECT_EQ(server->admin("SELECT count(DISTINCT member), count(DISTINCT machine_id), count(*) "
                            "FROM clockwren.stamps",
                            "clockwren"),
              (Rows{{"1", "2", "7"}}));
    EXPECT_EQ(rows(machineId()), StampsOf(record()));
    EXPECT_EQ(rows(machineId("laptop/state")), StampsOf(readAll(path("laptop/home/IN-OUT.txt"))));
}

// Two machines of one user, as the user sees them: the laptop, started with the method サーバー
// on a display, copies a month that holds the desk's day next to its own, read from the
// clipboard as another program pastes it. Then the desk's IN is corrected by hand: the desk's
// next month copy shows the corrected time beside the laptop's day (so after the server's
// stamps came), while the server keeps what was stamped.
TEST_F(ServerRun, EachMachineShowsTheOthersDaysAndItsOwnAsItsFileReads) {
    const QDate today = QDate::currentDate();
    std::vector<QDate> days;
    for (int d = 1; days.size() < 2; ++d) {
        if (d != today.day()) {
            days.emplace_back(today.year(), today.month(), d);
        }
    }
    const auto line = [](const QDate& day, const char* time, const char* kind) {
        return day.toString(QStringLiteral("yyyy/MM/dd")).toStdString() + " " + time + " " + kind + "\r\n";
    };
    writeAll(recordPath(), line(days[0], "08:01:00", "IN") + line(days[0], "17:02:00", "OUT"));
    QProcess& desk = startRun();
    ASSERT_TRUE(waitForRows(StampsOf(record())));
    endRun(desk);
    ASSERT_TRUE(waitForRows(StampsOf(record())));

    const auto deskEnvironment = m_environment;
    sandbox("laptop/home", "laptop/config");
    QDir(path("laptop")).mkpath("state");
    m_environment.emplace_back("HOME", path("laptop/home"));
    m_environment.emplace_back("XDG_CONFIG_HOME", path("laptop/config"));
    m_environment.emplace_back("XDG_STATE_HOME", path("laptop/state"));
    writeAll(path("laptop/home/IN-OUT.txt"),
             line(days[1], "09:33:00", "IN") + line(days[1], "18:44:00", "OUT"));
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    StartOptions options;
    options.display = QString::fromStdString(x.display());
    QProcess& laptop = start(options);
    ASSERT_TRUE(waitUntil([&] { return LinesOf(readAll(path("laptop/home/IN-OUT.txt"))) == 3; }));
    ASSERT_TRUE(waitForRows(3, "laptop/state"));
    ASSERT_NE(machineId(), machineId("laptop/state"));

    const auto onDisplay = [&](std::vector<const char*> argv) {
        argv.push_back(nullptr);
        return RunOnDisplay(x.display(), argv.data());
    };
    const auto row = [](const QDate& day, const char* in, const char* out) {
        return day.toString(QStringLiteral("yyyy/MM/dd")).toStdString() + "\t" + in + "\t" + out;
    };
    // The month copy of the program's window on the display, until it holds the row wanted.
    const auto copyUntil = [&](const QProcess& run, const std::string& wanted) {
        std::string window;
        EXPECT_TRUE(waitUntil([&] {
            std::istringstream ids(
                onDisplay({"xdotool", "search", "--pid", std::to_string(run.processId()).c_str(), "--name",
                           "^Clockwren$"}));
            for (std::string id; ids >> id;) {
                if (onDisplay({"xprop", "-id", id.c_str(), "WM_CLASS"}).find("\"Clockwren\"") !=
                    std::string::npos) {
                    window = id;
                    return true;
                }
            }
            return false;
        })) << output();
        onDisplay({"xdotool", "windowactivate", "--sync", window.c_str()});
        onDisplay({"xdotool", "windowfocus", "--sync", window.c_str()});
        std::string month;
        EXPECT_TRUE(waitUntil([&] {
            onDisplay({"xdotool", "key", "--window", window.c_str(), "ctrl+c"});
            month = onDisplay({"xclip", "-o", "-selection", "clipboard"});
            return month.find(wanted) != std::string::npos;
        })) << "the month:\n"
            << month << "\n"
            << output();
        return month;
    };
    // Until the day table built from the server's stamps is there: the desk's day with its first
    // IN and last OUT, the laptop's own beside it.
    std::string month = copyUntil(laptop, row(days[0], "08:01", "17:02"));
    EXPECT_NE(month.find(row(days[1], "09:33", "18:44")), std::string::npos) << month;
    EXPECT_EQ(readAll(path("laptop/home/IN-OUT.txt")).find("08:01"), std::string::npos);
    endRun(laptop);

    m_environment = deskEnvironment;
    std::string corrected = record();
    corrected.replace(corrected.find("08:01:00 IN"), 11, "09:15:00 IN");
    writeAll(recordPath(), corrected);
    QProcess& again = start(options);
    month = copyUntil(again, row(days[1], "09:33", "18:44"));
    EXPECT_NE(month.find(row(days[0], "09:15", "17:02")), std::string::npos) << month;
    endRun(again);
    const std::string day = days[0].toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    EXPECT_EQ(
        server->admin("SELECT to_char(stamped_at, 'HH24:MI') FROM clockwren.stamps WHERE kind = 'IN' AND "
                      "stamped_at::date = '" +
                          day + "' AND machine_id = '" + machineId() + "' ORDER BY 1",
                      "clockwren"),
        (Rows{{"08:01"}, {"09:15"}}));
}

// After a crash, with the server away: the start records the departure and its own arrival,
// puts its window up and tells both in notices beside it; nothing waits for an answer, so the
// window copies the month at Ctrl+C and the stamps go to the server once it is back.
TEST_F(ServerRun, AfterACrashWithTheServerAwayNothingWaitsForAnAnswer) {
    // The crashed run had the server: the next start's is the first time it is away.
    QProcess& crashed = startRun();
    ASSERT_TRUE(waitUntil([&] { return !QDir(markFolder()).entryList({"*.mark"}, QDir::Files).isEmpty(); }));
    ASSERT_TRUE(waitForRows(1));
    sendSignal(crashed, SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(kDeadlineMs));
    // A stamp is its time and kind: the next start's IN in a later second than the crashed one's,
    // so the server keeps both.
    const QDateTime crashedIn = QDateTime::fromString(QString::fromStdString(record().substr(0, 19)),
                                                      QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    ASSERT_TRUE(crashedIn.isValid()) << record();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentDateTime().addMSecs(-1000) >= crashedIn; }));
    server->stopImmediate();

    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    StartOptions options;
    options.display = QString::fromStdString(x.display());
    QProcess& next = start(options);
    ASSERT_TRUE(waitUntil([&] { return LinesOf(record()) == 3; })) << record() << output();
    const auto onDisplay = [&](std::vector<const char*> argv) {
        argv.push_back(nullptr);
        return RunOnDisplay(x.display(), argv.data());
    };
    // The program's windows by their kind: the main window, and the notices as dialogs.
    std::string window;
    std::size_t notices = 0;
    ASSERT_TRUE(waitUntil([&] {
        window.clear();
        notices = 0;
        std::istringstream ids(onDisplay({"xdotool", "search", "--name", "^Clockwren$"}));
        for (std::string id; ids >> id;) {
            if (onDisplay({"xprop", "-id", id.c_str(), "WM_CLASS"}).find("\"Clockwren\"") ==
                    std::string::npos ||
                onDisplay({"xprop", "-id", id.c_str(), "WM_STATE"}).find("window state") ==
                    std::string::npos) {
                continue;
            }
            if (onDisplay({"xprop", "-id", id.c_str(), "_NET_WM_WINDOW_TYPE"}).find("_DIALOG") !=
                std::string::npos) {
                ++notices;
            } else {
                window = id;
            }
        }
        // The recovered departure's and the server's.
        return !window.empty() && notices == 2;
    })) << "window "
        << window << ", notices " << notices << "\n"
        << output();
    EXPECT_EQ(Occurrences(output(), kUnreachable), 1u) << output();

    onDisplay({"xdotool", "windowactivate", "--sync", window.c_str()});
    onDisplay({"xdotool", "windowfocus", "--sync", window.c_str()});
    const std::string today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")).toStdString();
    std::string month;
    EXPECT_TRUE(waitUntil([&] {
        onDisplay({"xdotool", "key", "--window", window.c_str(), "ctrl+c"});
        month = onDisplay({"xclip", "-o", "-selection", "clipboard"});
        return month.find(today + "\t") != std::string::npos;
    })) << "the month copied:\n"
        << month << "\n"
        << output();

    server->start();
    EXPECT_TRUE(waitForRows(3));
    endRun(next);
    EXPECT_TRUE(waitForRows(4));
    EXPECT_EQ(LinesOf(record()), 4u);
}

// 記録しない: a run stamps nothing, and nothing goes to any server.
TEST_F(ServerRun, DoNotRecordStampsNothing) {
    writeAll(recordPath(), "2026/11/02 08:00:00 IN\r\n");
    std::ofstream(settingsPath().toStdString())
        << "[Settings]\nOptOperation=2\nOptServerPort=" << server->port() << "\n";
    QProcess& run = start();
    ASSERT_TRUE(waitUntil([&] { return catchesTerminationSignals(run.processId()); }));
    endRun(run);
    EXPECT_EQ(record(), "2026/11/02 08:00:00 IN\r\n");
    EXPECT_EQ(server->admin("SELECT count(*) FROM clockwren.stamps", "clockwren"), (Rows{{"0"}}));
}

}  // namespace
}  // namespace clockwren::test
