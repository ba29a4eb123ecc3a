// SPDX-License-Identifier: MIT
// A month's days read from a real server as `clockwren --month --server` reads them: a member's
// own over all their machines, any member's for a reader, and each refusal told apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "pg_server.h"
#include "record/day_table.h"
#include "server/month_days.h"

namespace clockwren::testing {
namespace {

using Day = MonthDays::Day;

class MonthDaysFromServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->createLogin("alice", "alice-pw", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
        server->createLogin("boss", "boss-pw", "clockwren_reader");
        server->createLogin("stranger", "stranger-pw", "");
        // Alice's desk in Tokyo and her laptop in London; bob's one day.
        server->admin("INSERT INTO clockwren.members VALUES ('alice', 'Asia/Tokyo'), ('bob', 'Asia/Tokyo')",
                      "clockwren");
        server->admin(
            "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) "
            "VALUES ('alice', 'desk', '2027-01-04 08:57:13', 540, 'IN'),"
            "       ('alice', 'desk', '2027-01-04 18:02:40', 540, 'OUT'),"
            "       ('alice', 'laptop', '2027-01-04 11:30:00', 0, 'OUT'),"
            "       ('alice', 'desk', '2027-02-01 09:00:00', 540, 'IN'),"
            "       ('bob', 'pc', '2027-01-05 10:00:00', 540, 'IN')",
            "clockwren");
    }
    static void TearDownTestSuite() { server.reset(); }

    // The login's password as libpq takes it, and the server's certificate checked.
    static MonthDays read(const std::string& login, const std::string& member, int month = 1) {
        ::setenv("PGUSER", login.c_str(), 1);
        ::setenv("PGPASSWORD", (login + "-pw").c_str(), 1);
        ::setenv("PGSSLMODE", "verify-full", 1);
        ::setenv("PGSSLROOTCERT", server->certificate().c_str(), 1);
        return ReadMonthDays({"127.0.0.1", server->port(), 2027, month, member});
    }

    static std::unique_ptr<PgServer> server;
};
std::unique_ptr<PgServer> MonthDaysFromServer::server;

}  // namespace
}  // namespace clockwren::testing

namespace clockwren {
void PrintTo(const MonthDays::Day& d, std::ostream* os) {
    *os << d.date << ' ' << d.in << ' ' << d.out;
}
}  // namespace clockwren

namespace clockwren::testing {
namespace {

TEST_F(MonthDaysFromServer, AMemberReadsTheirOwnDaysOverEveryMachineInTheirZone) {
    // London's 11:30 is 20:30 in Tokyo: the day's last OUT.
    const std::vector<Day> january{{"2027/01/04", "08:57:13", "20:30:00"}};
    for (const char* member : {"", "alice"}) {
        const MonthDays days = read("alice", member);
        ASSERT_EQ(days.fault, MonthDaysFault::None) << days.reason;
        EXPECT_EQ(days.days, january) << member;
    }
    EXPECT_EQ(read("alice", "", 2).days, (std::vector<Day>{{"2027/02/01", "09:00:00", ""}}));

    DayTable table;
    FileMonthDays(read("alice", ""), table);
    ASSERT_TRUE(table.find("2027/01/04"));
    EXPECT_EQ(table.DayIn(*table.find("2027/01/04")), "08:57:13");
    EXPECT_EQ(table.DayOut(*table.find("2027/01/04")), "20:30:00");
}

TEST_F(MonthDaysFromServer, AReaderReadsAnyMembersDays) {
    const MonthDays bob = read("boss", "bob");
    ASSERT_EQ(bob.fault, MonthDaysFault::None) << bob.reason;
    EXPECT_EQ(bob.days, (std::vector<Day>{{"2027/01/05", "10:00:00", ""}}));
    EXPECT_EQ(read("boss", "alice").days.size(), 1u);
}

TEST_F(MonthDaysFromServer, EachRefusalIsToldApart) {
    struct Case {
        const char* login;
        const char* member;
        MonthDaysFault fault;
    };
    for (const Case& c : {Case{"alice", "bob", MonthDaysFault::Refused},  // another member's days
                          Case{"boss", "nobody", MonthDaysFault::UnknownMember},
                          Case{"boss", "boss", MonthDaysFault::Refused},     // a reader has no days
                          Case{"stranger", "", MonthDaysFault::Refused}}) {  // no CONNECT on the database
        const MonthDays days = read(c.login, c.member);
        EXPECT_EQ(days.fault, c.fault) << c.login << " asking for " << c.member << ": " << days.reason;
        EXPECT_TRUE(days.days.empty());
    }
    ::setenv("PGPASSWORD", "wrong", 1);
    EXPECT_EQ(ReadMonthDays({"127.0.0.1", server->port(), 2027, 1, ""}).fault, MonthDaysFault::Refused);
    EXPECT_EQ(ReadMonthDays({"127.0.0.1", 1, 2027, 1, ""}).fault, MonthDaysFault::Unreadable);
}

}  // namespace
}  // namespace clockwren::testing
