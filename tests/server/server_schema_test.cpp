// SPDX-License-Identifier: MIT
// The server side as an administrator sets it up from the shipped SQL file, tested from two
// members' login roles and the reader's on a real PostgreSQL server: who may read and add what,
// that nothing stored can be changed, and that a resent line is stored once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pg_server.h"

namespace clockwren::testing {
namespace {

class ServerSchema : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->createLogin("alice", "alice's secret", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
        server->createLogin("boss", "boss-pw", "clockwren_reader");
    }
    static void TearDownTestSuite() { server.reset(); }

    // Both members count their days in Tokyo, where their machines stamp (+540).
    void SetUp() override {
        server->admin("TRUNCATE clockwren.stamps, clockwren.members", "clockwren");
        server->admin("INSERT INTO clockwren.members VALUES ('alice', 'Asia/Tokyo'), ('bob', 'Asia/Tokyo')",
                      "clockwren");
    }

    static SqlOutcome as(const std::string& who, const std::string& sql) {
        const std::string password = who == "alice" ? "alice's secret" : who + "-pw";
        return RunSql(server->conninfo(who, password), sql);
    }
    static std::string count() {
        return server->admin("SELECT count(*) FROM clockwren.stamps", "clockwren").at(0).at(0);
    }

    static std::unique_ptr<PgServer> server;
};
std::unique_ptr<PgServer> ServerSchema::server;

std::string Insert(const std::string& machine, const std::string& at, const std::string& kind,
                   const std::string& memberColumn = "", int utcOffset = 540) {
    return "INSERT INTO clockwren.stamps (" + std::string(memberColumn.empty() ? "" : "member, ") +
           "machine_id, stamped_at, utc_offset, kind) VALUES (" +
           (memberColumn.empty() ? "" : "'" + memberColumn + "', ") + "'" + machine + "', '" + at + "', " +
           std::to_string(utcOffset) + ", '" + kind + "') ON CONFLICT DO NOTHING";
}

TEST_F(ServerSchema, EachMemberAddsAndReadsOnlyTheirOwnStamps) {
    ASSERT_TRUE(as("alice", Insert("m1", "2026-12-24 09:00:00", "IN")).ok());
    ASSERT_TRUE(as("bob", Insert("m2", "2026-12-24 08:30:00", "IN")).ok());

    const SqlOutcome alice = as("alice", "SELECT member, machine_id FROM clockwren.stamps");
    ASSERT_TRUE(alice.ok()) << alice.message;
    EXPECT_EQ(alice.rows, (Rows{{"alice", "m1"}}));
    const SqlOutcome bob = as("bob", "SELECT member, machine_id FROM clockwren.stamps");
    EXPECT_EQ(bob.rows, (Rows{{"bob", "m2"}}));

    // Naming another member is refused by the policy, also for a resend that would be a no-op.
    const SqlOutcome forged = as("bob", Insert("m2", "2026-12-24 18:00:00", "OUT", "alice"));
    EXPECT_EQ(forged.sqlstate, "42501") << forged.message;
    EXPECT_EQ(count(), "2");
}

// Nothing stored can be changed or taken away, by its own member or anyone but the owner.
TEST_F(ServerSchema, StoredStampsCannotBeChangedOrRemoved) {
    ASSERT_TRUE(as("alice", Insert("m1", "2026-12-24 09:00:00", "IN")).ok());
    const char* changes[] = {
        "UPDATE clockwren.stamps SET stamped_at = '2026-12-24 07:00:00'",
        "DELETE FROM clockwren.stamps",
        "TRUNCATE clockwren.stamps",
        "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
        "VALUES ('m1', '2026-12-24 09:00:00', 0, 'IN') "
        "ON CONFLICT (member, machine_id, stamped_at, kind) DO UPDATE SET utc_offset = excluded.utc_offset",
    };
    for (const char* sql : changes) {
        for (const char* who : {"alice", "bob", "boss"}) {
            const SqlOutcome out = as(who, sql);
            EXPECT_EQ(out.sqlstate, "42501") << who << ": " << sql << ": " << out.message;
        }
    }
    EXPECT_EQ(server->admin("SELECT stamped_at FROM clockwren.stamps", "clockwren"),
              (Rows{{"2026-12-24 09:00:00"}}));
}

// A stamp names itself by member, machine, time and kind: sent again it adds nothing, while the
// same time of another machine or member, or of the other kind, is another stamp.
TEST_F(ServerSchema, AResentLineIsStoredOnce) {
    ASSERT_TRUE(as("alice", Insert("m1", "2026-12-24 09:00:00", "IN")).ok());
    const SqlOutcome again = as("alice", Insert("m1", "2026-12-24 09:00:00", "IN"));
    ASSERT_TRUE(again.ok()) << again.message;
    EXPECT_EQ(count(), "1");
    ASSERT_TRUE(as("alice", Insert("m2", "2026-12-24 09:00:00", "IN")).ok());
    ASSERT_TRUE(as("alice", Insert("m1", "2026-12-24 09:00:00", "OUT")).ok());
    ASSERT_TRUE(as("bob", Insert("m1", "2026-12-24 09:00:00", "IN")).ok());
    EXPECT_EQ(count(), "4");
}

TEST_F(ServerSchema, TheReaderReadsEveryMembersDaysAndNothingElse) {
    for (const auto& [who, machine, at, kind] :
         std::initializer_list<std::tuple<const char*, const char*, const char*, const char*>>{
             {"alice", "desk", "2026-12-24 09:10:00", "IN"},
             {"alice", "desk", "2026-12-24 12:00:00", "OUT"},
             {"alice", "laptop", "2026-12-24 08:05:00", "IN"},
             {"alice", "laptop", "2026-12-24 19:30:00", "OUT"},
             {"alice", "laptop", "2026-12-25 10:00:00", "IN"},
             {"bob", "pc", "2026-12-24 07:00:00", "OUT"},
         }) {
        ASSERT_TRUE(as(who, Insert(machine, at, kind)).ok());
    }
    const SqlOutcome days =
        as("boss", "SELECT member, day, first_in, last_out FROM clockwren.days ORDER BY member, day");
    ASSERT_TRUE(days.ok()) << days.message;
    EXPECT_EQ(days.rows, (Rows{{"alice", "2026-12-24", "08:05:00", "19:30:00"},
                               {"alice", "2026-12-25", "10:00:00", "NULL"},
                               {"bob", "2026-12-24", "NULL", "07:00:00"}}));

    EXPECT_EQ(as("boss", "SELECT * FROM clockwren.stamps").sqlstate, "42501");
    EXPECT_EQ(as("boss", Insert("m9", "2026-12-24 09:00:00", "IN")).sqlstate, "42501");
    EXPECT_EQ(as("alice", "SELECT * FROM clockwren.days").sqlstate, "42501");
}

// A line's moment is its time as written less its offset; the view gives it in its member's zone,
// or in the server's TimeZone (UTC here) for a member without one.
TEST_F(ServerSchema, TheDayViewCountsEachMembersDaysInTheirZone) {
    struct Row {
        const char* member;
        const char* machine;
        const char* at;
        int utcOffset;
        const char* kind;
    };
    const Row rows[] = {
        // One moment stamped on a machine in Tokyo and one on UTC: one arrival, on the 24th.
        {"alice", "tokyo", "2026-12-24 08:30:00", 540, "IN"},
        {"alice", "london", "2026-12-23 23:30:00", 0, "IN"},
        {"alice", "london", "2026-12-24 09:15:00", 0, "OUT"},
        // bob, whose zone is changed below: a winter and a summer day in New York (-5, then -4).
        {"bob", "tokyo", "2026-12-24 08:30:00", 540, "IN"},
        {"bob", "tokyo", "2026-07-01 12:00:00", 540, "OUT"},
    };
    for (const Row& r : rows) {
        const SqlOutcome out = as(r.member, Insert(r.machine, r.at, r.kind, "", r.utcOffset));
        ASSERT_TRUE(out.ok()) << out.message;
    }
    const auto days = [] {
        const SqlOutcome out =
            as("boss", "SELECT member, day, first_in, last_out FROM clockwren.days ORDER BY member, day");
        EXPECT_TRUE(out.ok()) << out.message;
        return out.rows;
    };
    EXPECT_EQ(days(), (Rows{{"alice", "2026-12-24", "08:30:00", "18:15:00"},
                            {"bob", "2026-07-01", "NULL", "12:00:00"},
                            {"bob", "2026-12-24", "08:30:00", "NULL"}}));

    server->admin("DELETE FROM clockwren.members WHERE member = 'bob'", "clockwren");
    EXPECT_EQ(days(), (Rows{{"alice", "2026-12-24", "08:30:00", "18:15:00"},
                            {"bob", "2026-07-01", "NULL", "03:00:00"},
                            {"bob", "2026-12-23", "23:30:00", "NULL"}}));

    server->admin("INSERT INTO clockwren.members VALUES ('bob', 'America/New_York')", "clockwren");
    EXPECT_EQ(days(), (Rows{{"alice", "2026-12-24", "08:30:00", "18:15:00"},
                            {"bob", "2026-06-30", "NULL", "23:00:00"},
                            {"bob", "2026-12-23", "18:30:00", "NULL"}}));

    // A zone the server does not know is refused when it is set, not when the view is read.
    std::string error;
    server->admin("INSERT INTO clockwren.members VALUES ('carol', 'Asia/Atlantis')", "clockwren", &error);
    EXPECT_NE(error.find("Asia/Atlantis"), std::string::npos) << error;
}

TEST_F(ServerSchema, MalformedStampsAreRefused) {
    const std::string cases[] = {
        Insert("m1", "2026-12-24 09:00:00", "in"),
        "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
        "VALUES ('m1', '2026-12-24 09:00:00', 2000, 'IN')",
        Insert("", "2026-12-24 09:00:00", "IN"),
        Insert("m1", "2026-02-30 09:00:00", "IN"),
    };
    for (const auto& sql : cases) {
        EXPECT_FALSE(as("alice", sql).ok()) << sql;
    }
    EXPECT_EQ(count(), "0");
}

// Over TCP the server takes TLS with a SCRAM password only: libpq's default (sslmode=prefer)
// gets TLS, a client that refuses TLS or brings a wrong password is turned away.
TEST_F(ServerSchema, ConnectionsUseTlsAndScram) {
    const std::string base =
        "host=127.0.0.1 port=" + std::to_string(server->port()) + " dbname=clockwren user=alice";
    const SqlOutcome prefer = RunSql(base + " password='alice\\'s secret'",
                                     "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    ASSERT_TRUE(prefer.ok()) << prefer.message;
    EXPECT_EQ(prefer.rows, (Rows{{"t"}}));
    EXPECT_FALSE(RunSql(base + " password='alice\\'s secret' sslmode=disable", "SELECT 1").ok());
    const SqlOutcome wrong = RunSql(base + " password=wrong", "SELECT 1");
    EXPECT_NE(wrong.message.find("password authentication failed"), std::string::npos) << wrong.message;
    EXPECT_EQ(server->admin("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = 'alice'"),
              (Rows{{"SCRAM-SHA-256$"}}));
}

}  // namespace
}  // namespace clockwren::testing
