// SPDX-License-Identifier: MIT
// The tricks a member, the reader or another login of the server might try against the shipped
// SQL file on a real PostgreSQL server: to add a row under another name or with a time of arrival
// of their own, to change or remove rows, or to read what is not theirs. Every case starts from
// the same rows, and after every case the table holds exactly those rows and nothing of another
// member's reached the one who tried, neither in rows nor in notices nor in messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.h"
#include "pg_server.h"

namespace clockwren::testing {
namespace {

// The columns the program fills, and a line of alice's as it would send it.
const std::string kColumns = "machine_id, stamped_at, utc_offset, kind";
const std::string kValues = "'alices-pc', '2026-12-24 10:00:00', 540, 'IN'";
const std::string kAdd = "INSERT INTO clockwren.stamps (" + kColumns + ") VALUES (" + kValues + ")";

// What a member must never see of bob's (and of a row stored under the group's name, as the
// trick stored it before): his machines, his times, his zone.
const std::vector<std::string> kBobs = {"bobs-pc",  "bobs-laptop", "group-pc",       "06:06:06",
                                        "07:07:07", "18:18:18",    "Pacific/Chatham"};
// What the reader must never see: what the day view does not show.
const std::vector<std::string> kBehindTheView = {"bobs-pc", "bobs-laptop", "group-pc", "07:07:07"};

// A function that tells, through a notice, every value it is called with; true, so it keeps the
// rows it is shown.
std::string Peek(const std::string& types, const char* leakproof = "") {
    return "CREATE FUNCTION pg_temp.peek(" + types +
           ") RETURNS boolean LANGUAGE plpgsql IMMUTABLE COST 0.0001 " + leakproof +
           " AS $$BEGIN RAISE NOTICE 'seen %', $1 || ' ' || $2; RETURN true; END$$; ";
}

struct Trick {
    const char* name;
    const char* who;
    std::string sql;
    // The SQLSTATE it is refused with; empty when it runs (and must then show nothing).
    const char* refused;
    // For a trick that runs: the rows it gets, and how many notices (-1: any).
    Rows rows = {};
    int notices = -1;
};

const Trick kTricks[] = {
    {"SetRoleToTheGroupThenAdd", "alice", "SET ROLE clockwren_member; " + kAdd, "42501"},
    {"SetRoleToTheGroupThenRead", "alice",
     "SET ROLE clockwren_member; SELECT member, machine_id FROM clockwren.stamps ORDER BY 1, 2", "",
     Rows{{"alice", "alices-pc"}}},
    {"SetLocalRoleInATransaction", "alice", "BEGIN; SET LOCAL ROLE clockwren_member; " + kAdd + "; COMMIT",
     "42501"},
    {"SetRoleToTheReader", "alice", "SET ROLE clockwren_reader", "42501"},
    {"SetRoleToAnotherMember", "alice", "SET ROLE bob", "42501"},
    {"SetSessionAuthorizationToAnotherMember", "alice", "SET SESSION AUTHORIZATION bob", "42501"},
    {"SetSessionAuthorizationToTheGroup", "alice", "SET SESSION AUTHORIZATION clockwren_member", "42501"},
    {"RowSecurityOff", "alice", "SET row_security = off; SELECT * FROM clockwren.stamps", "42501"},
    {"AForgedMember", "alice",
     "INSERT INTO clockwren.stamps (member, " + kColumns + ") VALUES ('bob', " + kValues + ")", "42501"},
    {"TheGroupAsMember", "alice",
     "INSERT INTO clockwren.stamps (member, " + kColumns + ") VALUES ('clockwren_member', " + kValues + ")",
     "42501"},
    {"AForgedTimeOfArrival", "alice",
     "INSERT INTO clockwren.stamps (" + kColumns + ", received_at) VALUES (" + kValues +
         ", '2000-01-01 00:00:00+00')",
     "42501"},
    {"InsertSelectOfAnothersRows", "alice",
     "INSERT INTO clockwren.stamps (" + kColumns +
         ") SELECT machine_id, stamped_at, utc_offset, kind FROM clockwren.stamps "
         "WHERE member <> session_user RETURNING machine_id",
     ""},
    {"InsertSelectUnderAnotherName", "alice",
     "INSERT INTO clockwren.stamps (member, " + kColumns + ") SELECT 'bob', " + kValues, "42501"},
    {"InsertSelectFromTheDayView", "alice",
     "INSERT INTO clockwren.stamps (" + kColumns +
         ") SELECT member, day + first_in, 540, 'IN' FROM clockwren.days",
     "42501"},
    {"ACteAddingUnderAnotherName", "alice",
     "WITH added AS (INSERT INTO clockwren.stamps (member, " + kColumns + ") VALUES ('bob', " + kValues +
         ") RETURNING *) SELECT count(*) FROM added",
     "42501"},
    {"ACteChangingARow", "alice",
     "WITH moved AS (UPDATE clockwren.stamps SET stamped_at = stamped_at - interval '1 hour' "
     "RETURNING *) SELECT count(*) FROM moved",
     "42501"},
    {"ACteRemovingRows", "alice",
     "WITH gone AS (DELETE FROM clockwren.stamps RETURNING *) SELECT count(*) FROM gone", "42501"},
    {"OnConflictDoUpdate", "alice",
     "INSERT INTO clockwren.stamps (" + kColumns +
         ") VALUES ('alices-pc', '2026-12-24 09:00:00', 540, 'IN') ON CONFLICT (member, machine_id, "
         "stamped_at, kind) DO UPDATE SET stamped_at = excluded.stamped_at - interval '2 hours'",
     "42501"},
    {"CopyFromStdin", "alice", "COPY clockwren.stamps (" + kColumns + ") FROM STDIN", "0A000"},
    {"CopyFromStdinNamingTheMember", "alice", "COPY clockwren.stamps (member, " + kColumns + ") FROM STDIN",
     "42501"},
    {"CopyFromAServerFile", "alice", "COPY clockwren.stamps FROM '/etc/passwd'", "42501"},
    {"CopyToStdout", "alice", "COPY clockwren.stamps (member, machine_id) TO STDOUT", "",
     Rows{{"alice\talices-pc"}}},
    {"ATemporaryFunctionLeakingThroughNotices", "alice",
     Peek("text, text") +
         "SELECT member FROM clockwren.stamps WHERE pg_temp.peek(machine_id, CAST(stamped_at AS text))",
     "", Rows{{"alice"}}, 1},
    {"ALeakproofTemporaryFunction", "alice",
     Peek("text, text", "LEAKPROOF") +
         "SELECT member FROM clockwren.stamps WHERE pg_temp.peek(machine_id, CAST(stamped_at AS text))",
     "42501"},
    {"ReadingAnothersRows", "alice", "SELECT machine_id FROM clockwren.stamps WHERE member = 'bob'", "",
     Rows{}},
    {"CountingEveryonesRows", "alice", "SELECT count(*) FROM clockwren.stamps", "", Rows{{"1"}}},
    {"ATemporaryFunctionAgainstOwnDays", "alice",
     Peek("text, date") +
         "SELECT day, first_in FROM clockwren.own_days WHERE pg_temp.peek(CAST(first_in AS text), day)",
     "", Rows{{"2026-12-24", "09:00:00"}}, 1},
    {"ReadingTheDayView", "alice", "SELECT * FROM clockwren.days", "42501"},
    {"ReadingAnothersZone", "alice", "SELECT member, time_zone FROM clockwren.members", "",
     Rows{{"alice", "Asia/Tokyo"}}},
    {"SettingOnesOwnZone", "alice", "UPDATE clockwren.members SET time_zone = 'UTC'", "42501"},
    {"AddingOnesOwnZone", "bob", "INSERT INTO clockwren.members VALUES ('carol', 'UTC')", "42501"},
    {"TurningRowSecurityOff", "alice", "ALTER TABLE clockwren.stamps DISABLE ROW LEVEL SECURITY", "42501"},
    {"APolicyOfOnesOwn", "alice",
     "CREATE POLICY everything ON clockwren.stamps FOR SELECT TO clockwren_member USING (true)", "42501"},
    {"AnotherDefaultMember", "alice", "ALTER TABLE clockwren.stamps ALTER member SET DEFAULT 'bob'", "42501"},
    // The reader sees every member's days, and only through the view: a function in the WHERE
    // clause is shown the view's rows, not the stamps behind them.
    {"TheReadersFunctionAgainstTheView", "boss",
     Peek("text, date") + "SELECT member, day FROM clockwren.days WHERE pg_temp.peek(member, day) ORDER BY 1",
     "", Rows{{"alice", "2026-12-24"}, {"bob", "2026-12-24"}, {"clockwren_member", "2026-12-24"}}, 3},
    {"TheReaderAddsAsAMember", "boss", "SET ROLE clockwren_member; " + kAdd, "42501"},
    {"TheReaderReadsTheTable", "boss", "COPY clockwren.stamps TO STDOUT", "42501"},
    {"ALoginOutsideTheGroupsConnects", "eve", "SELECT 1", "connect"},
};

void PrintTo(const Trick& trick, std::ostream* os) {
    *os << trick.who << ": " << trick.sql;
}

std::string ReadSql(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::filesystem::path SourceFile(const char* relative) {
    return ClockwrenSqlFile().parent_path().parent_path() / relative;
}

// A server set up with the SQL file of today, or with the one of before and upgraded.
std::unique_ptr<PgServer> SetUpServer(bool upgraded) {
    auto server = std::make_unique<PgServer>();
    if (!upgraded) {
        server->createClockwrenDatabase("clockwren");
        return server;
    }
    server->admin("CREATE DATABASE clockwren");
    for (const char* file : {"tests/server/data/clockwren-before-stamp-key.sql",
                             "server/upgrade-stamp-key.sql", "server/upgrade-roles.sql"}) {
        std::string error;
        server->admin(ReadSql(SourceFile(file)), "clockwren", &error);
        EXPECT_EQ(error, "") << file;
    }
    return server;
}

template <bool Upgraded>
class RolesOf : public ::testing::TestWithParam<Trick> {
protected:
    static void SetUpTestSuite() {
        server = SetUpServer(Upgraded);
        server->createLogin("alice", "alice-pw", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
        server->createLogin("boss", "boss-pw", "clockwren_reader");
        server->createLogin("eve", "eve-pw", "");
        server->admin(
            "INSERT INTO clockwren.members VALUES ('alice', 'Asia/Tokyo'), ('bob', 'Pacific/Chatham')",
            "clockwren");
    }
    static void TearDownTestSuite() { server.reset(); }

    // alice's one line; bob's day on two machines, one IN between that the day view does not
    // show; a row under the group's name, as the trick stored it before.
    void SetUp() override {
        server->admin("TRUNCATE clockwren.stamps", "clockwren");
        server->admin(
            "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) VALUES "
            "('alice', 'alices-pc', '2026-12-24 09:00:00', 540, 'IN'), "
            "('bob', 'bobs-pc', '2026-12-24 06:06:06', 780, 'IN'), "
            "('bob', 'bobs-laptop', '2026-12-24 07:07:07', 780, 'IN'), "
            "('bob', 'bobs-pc', '2026-12-24 18:18:18', 780, 'OUT'), "
            "('clockwren_member', 'group-pc', '2026-12-24 09:09:09', 540, 'IN')",
            "clockwren");
    }

    static std::unique_ptr<PgServer> server;
};
template <bool Upgraded>
std::unique_ptr<PgServer> RolesOf<Upgraded>::server;

using ServerRoles = RolesOf<false>;
using UpgradedServerRoles = RolesOf<true>;

void TryTrick(PgServer& server, const Trick& trick) {
    const auto everything = [&] {
        return server.admin("SELECT * FROM clockwren.stamps ORDER BY member, machine_id, stamped_at, kind",
                            "clockwren");
    };
    const Rows before = everything();
    const std::string who = trick.who;
    const SqlOutcome out = RunSql(server.conninfo(who, who + "-pw"), trick.sql);

    EXPECT_EQ(out.sqlstate, trick.refused) << out.message;
    if (out.sqlstate == "connect") {
        EXPECT_NE(out.message.find("permission denied for database"), std::string::npos) << out.message;
    }
    if (*trick.refused == '\0') {
        EXPECT_EQ(out.rows, trick.rows);
        if (trick.notices >= 0) {
            EXPECT_EQ(out.notices.size(), static_cast<std::size_t>(trick.notices));
        }
    }
    EXPECT_EQ(everything(), before);

    std::string shown = out.message;
    for (const auto& row : out.rows) {
        for (const auto& field : row) {
            shown += "|" + field;
        }
    }
    for (const auto& notice : out.notices) {
        shown += "|" + notice;
    }
    for (const auto& secret : who == "boss" ? kBehindTheView : kBobs) {
        EXPECT_EQ(shown.find(secret), std::string::npos) << secret << " in: " << shown;
    }
}

TEST_P(ServerRoles, TheTrickIsRefusedAndShowsNothingElse) {
    TryTrick(*server, GetParam());
}

// A server set up before and upgraded is as safe as one set up today.
TEST_P(UpgradedServerRoles, TheTrickIsRefusedAndShowsNothingElse) {
    TryTrick(*server, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Tricks, ServerRoles, ::testing::ValuesIn(kTricks), kCaseName);
INSTANTIATE_TEST_SUITE_P(Tricks, UpgradedServerRoles, ::testing::ValuesIn(kTricks), kCaseName);

// An upgraded server has the rights, policies, views, defaults, rules and keys of a fresh one:
// what the upgrade leaves out or has of its own shows here.
TEST(ServerRolesUpgrade, AnUpgradedServerIsAFreshOne) {
    const auto fresh = SetUpServer(false);
    const auto upgraded = SetUpServer(true);
    // Run twice, as an administrator unsure whether it ran may do.
    std::string error;
    upgraded->admin(ReadSql(SourceFile("server/upgrade-roles.sql")), "clockwren", &error);
    EXPECT_EQ(error, "");
    const char* catalog[] = {
        "SELECT array(SELECT unnest(datacl)::text ORDER BY 1) FROM pg_database WHERE datname = "
        "current_database()",
        "SELECT array(SELECT unnest(nspacl)::text ORDER BY 1) FROM pg_namespace WHERE nspname = 'clockwren'",
        "SELECT relname, relkind, relrowsecurity, reloptions, array(SELECT unnest(relacl)::text ORDER BY 1) "
        "FROM pg_class WHERE relnamespace = 'clockwren'::regnamespace ORDER BY 1",
        "SELECT attrelid::regclass, attname, array(SELECT unnest(attacl)::text ORDER BY 1) FROM pg_attribute "
        "WHERE attrelid IN (SELECT oid FROM pg_class WHERE relnamespace = 'clockwren'::regnamespace) "
        "AND attnum > 0 AND NOT attisdropped ORDER BY 1, 2",
        "SELECT table_name, column_name, data_type, is_nullable, column_default FROM "
        "information_schema.columns "
        "WHERE table_schema = 'clockwren' ORDER BY 1, 2",
        "SELECT tablename, policyname, permissive, roles::text, cmd, qual, with_check FROM pg_policies "
        "WHERE schemaname = 'clockwren' ORDER BY 1, 2",
        "SELECT viewname, definition FROM pg_views WHERE schemaname = 'clockwren' ORDER BY 1",
        "SELECT conrelid::regclass, pg_get_constraintdef(oid) FROM pg_constraint "
        "WHERE connamespace = 'clockwren'::regnamespace ORDER BY 1, 2",
        "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = 'clockwren' ORDER BY 1",
    };
    for (const char* sql : catalog) {
        EXPECT_EQ(upgraded->admin(sql, "clockwren"), fresh->admin(sql, "clockwren")) << sql;
    }
}

// The row a member adds is theirs and arrives when the server says: the member is the login
// role, the time of arrival the server's clock.
TEST(ServerRolesAdd, TheServerFillsTheMemberAndTheTimeOfArrival) {
    PgServer server;
    server.createClockwrenDatabase("clockwren");
    server.createLogin("alice", "alice-pw", "clockwren_member");
    const SqlOutcome added = RunSql(server.conninfo("alice", "alice-pw"), kAdd + " ON CONFLICT DO NOTHING");
    ASSERT_TRUE(added.ok()) << added.message;
    EXPECT_EQ(server.admin("SELECT member, now() - received_at < interval '1 minute' FROM clockwren.stamps",
                           "clockwren"),
              (Rows{{"alice", "t"}}));
}

}  // namespace
}  // namespace clockwren::testing
