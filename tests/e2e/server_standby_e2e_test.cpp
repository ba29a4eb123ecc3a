// SPDX-License-Identifier: MIT
// The program as a real process recording to a primary PostgreSQL server with a streaming
// standby, the server host naming both (libpq's list of hosts, one port): the primary stopped at
// once in the middle of a backlog's upload and the standby promoted, the program carries on with
// the new primary, which ends up with every line of the record file once, and neither the start
// nor the end of the run waits for any of it.
#include <signal.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pg_server.h"
#include "program_run.h"

namespace clockwren::test {
namespace {

using clockwren::testing::PgServer;
using clockwren::testing::Rows;

// The end of a run gives the send at most 2 s; the rest is the program's own way out.
constexpr qint64 kEndDeadlineMs = 3500;
constexpr int kBacklog = 10000;

std::size_t LinesOf(const std::string& record) {
    std::size_t n = 0;
    for (auto at = record.find("\r\n"); at != std::string::npos; at = record.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

class ServerStandby : public ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        primary = std::make_unique<PgServer>();
        primary->createClockwrenDatabase("clockwren");
        primary->createLogin("alice", "alice-pw", "clockwren_member");
        // A statement adding stamps takes a millisecond a row on the primary before it commits,
        // so that its end finds an upload under way, whether the program sends a backlog in parts
        // or at once; the standby has the same (replicated) until it is dropped there.
        primary->admin(
            "CREATE FUNCTION public.slowly() RETURNS trigger LANGUAGE plpgsql AS "
            "$$BEGIN PERFORM pg_sleep((SELECT count(*) FROM added) / 1000.0); RETURN NULL; END$$; "
            "CREATE TRIGGER slowly AFTER INSERT ON clockwren.stamps REFERENCING NEW TABLE AS added "
            "FOR EACH STATEMENT EXECUTE FUNCTION public.slowly()",
            "clockwren");
        standby = PgServer::StandbyOf(*primary);
        primary->waitForSynchronousStandby();

        QDir(path("home")).mkpath(".postgresql");
        QDir(path("config")).mkpath("Clockwren");
        QFile::copy(QString::fromStdString(primary->certificate().string()),
                    path("home/.postgresql/root.crt"));
        const std::string pgpass = path("home/.pgpass").toStdString();
        std::ofstream(pgpass) << "*:*:*:alice:alice-pw\n";
        std::filesystem::permissions(
            pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::ofstream(settingsPath().toStdString())
            << "[Settings]\nOptOperation=1\nOptServerHost=\"" << primary->address() << ","
            << standby->address() << "\"\nOptServerPort=" << primary->port() << "\n";
        m_environment = {{"PGUSER", "alice"}, {"PGSSLMODE", "verify-full"}};
    }

    // The rows a server holds, and whether any line is there twice.
    static std::size_t rows(PgServer& server) {
        const Rows r = server.admin(
            "SELECT count(*), count(DISTINCT (member, machine_id, stamped_at, kind)) FROM clockwren.stamps",
            "clockwren");
        EXPECT_EQ(r[0][0], r[0][1]) << "a line stored twice";
        return std::stoul(r[0][0]);
    }

    std::unique_ptr<PgServer> primary;
    std::unique_ptr<PgServer> standby;
};

TEST_F(ServerStandby, TheStandbyTakesOverInTheMiddleOfABacklog) {
    std::string backlog;
    for (int i = 0; i < kBacklog / 2; ++i) {
        const std::string day =
            QDate(2000, 1, 1).addDays(i).toString(QStringLiteral("yyyy/MM/dd")).toStdString();
        backlog += day + " 08:00:00 IN\r\n" + day + " 17:00:00 OUT\r\n";
    }
    writeAll(recordPath(), backlog);

    QProcess& run = start();
    waitUntilRunning(run, backlog);
    ASSERT_EQ(LinesOf(record()), static_cast<std::size_t>(kBacklog) + 1);

    // Midway: a statement of the program's adding stamps on the primary, the backlog not all
    // there, and, when the program sends it in parts, some parts already committed.
    std::size_t before = 0;
    const auto midway = [&](bool partsCommitted) {
        return [&, partsCommitted] {
            before = rows(*primary);
            return before < kBacklog && (before > 0 || !partsCommitted) &&
                   primary->admin(
                       "SELECT count(*) FROM pg_stat_activity WHERE application_name = 'clockwren' "
                       "AND wait_event = 'PgSleep'") == Rows{{"1"}};
        };
    };
    if (!waitUntil(midway(true), 3000)) {
        ASSERT_TRUE(waitUntil(midway(false))) << output();
    }
    primary->stopImmediate();
    // The program tries again before the standby is made the primary, and finds it still a
    // standby, which reads but does not write: it must not take that for a refusal of its stamps.
    ASSERT_TRUE(waitUntil([&] {
        return standby->log().find("connection authorized: user=alice") != std::string::npos;
    })) << output();
    standby->promote();
    standby->admin("DROP TRIGGER slowly ON clockwren.stamps", "clockwren");
    RecordProperty("rows on the primary at its end", static_cast<int>(before));
    // What the primary committed the standby had too (synchronous replication).
    EXPECT_GE(rows(*standby), before);

    // The program's own retries, growing from two seconds, find the new primary.
    EXPECT_TRUE(waitUntil([&] { return rows(*standby) == LinesOf(record()); }, 60000))
        << rows(*standby) << " rows of " << LinesOf(record()) << " lines; the program said:\n"
        << output();

    QElapsedTimer t;
    t.start();
    sendSignal(run, SIGTERM);
    ASSERT_TRUE(run.waitForFinished(kDeadlineMs));
    EXPECT_LT(t.elapsed(), kEndDeadlineMs);
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(LinesOf(record()), static_cast<std::size_t>(kBacklog) + 2);
    EXPECT_TRUE(waitUntil([&] { return rows(*standby) == LinesOf(record()); }))
        << rows(*standby) << " rows of " << LinesOf(record()) << " lines";
}

}  // namespace
}  // namespace clockwren::test
