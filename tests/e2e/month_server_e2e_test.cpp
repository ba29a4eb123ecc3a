// SPDX-License-Identifier: MIT
// clockwren --month --server as a member and an employer type it: the real program, a real server
// with TLS and passwords from ~/.pgpass, the days over every machine of the member, and each
// refusal with its own exit status and a line on standard error.
#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "pg_server.h"
#include "support/case_name.h"

namespace clockwren::testing {
namespace {

// Runs the built program through a shell against a real PostgreSQL server and compares its exit
// status, standard output and standard error with what a member or an employer should get. The
// server, its three logins and a few stamps are set up once for a suite, while each test has its
// own temporary home whose password file, root certificate and settings lead the program there.
// run() leaves its results in m_status, m_out and m_err, so a test calls it before its
// expectations.
constexpr int kWaitMs = 60000;

class MonthFromServer : public ::testing::Test {
protected:
    // GoogleTest calls this once for each suite built on the fixture, so MonthFromServer and
    // MonthFromServerCases each work on a server of their own, dropped in TearDownTestSuite.
    static void SetUpTestSuite() {
        server = std::make_unique<PgServer>();
        server->createClockwrenDatabase("clockwren");
        server->createLogin("alice", "alice-pw", "clockwren_member");
        server->createLogin("bob", "bob-pw", "clockwren_member");
        server->createLogin("boss", "boss-pw", "clockwren_reader");
        // boss has a login but no row here: a reader may ask for members without being one.
        server->admin("INSERT INTO clockwren.members VALUES ('alice', 'Asia/Tokyo'), ('bob', 'Asia/Tokyo')",
                      "clockwren");
        // Alice's desk in Tokyo and her laptop set to UTC: one day, its last OUT the laptop's.
        server->admin(
            "INSERT INTO clockwren.stamps (member, machine_id, stamped_at, utc_offset, kind) VALUES "
            "('alice', 'desk', '2027-01-04 08:57:13', 540, 'IN'),"
            "('alice', 'desk', '2027-01-04 18:02:40', 540, 'OUT'),"
            "('alice', 'laptop', '2027-01-04 10:30:00', 0, 'OUT'),"
            "('bob', 'pc', '2027-01-05 10:00:00', 540, 'IN')",
            "clockwren");
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath("home/.postgresql") && root.mkpath("config/Clockwren") &&
                    root.mkpath("work"));
        // libpq checks the server's certificate against this file; under the verify-full mode set
        // in run() there is no connection without it.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(server->certificate().string()),
                                path("home/.postgresql/root.crt")));
        // bob's entry differs from the password he was created with, which is what the
        // WrongPassword case needs. The port is a wildcard, so the entries hold for whatever port
        // the server listens on.
        const std::string pgpass = path("home/.pgpass").toStdString();
        std::ofstream(pgpass) << "127.0.0.1:*:*:alice:alice-pw\n127.0.0.1:*:*:bob:wrong\n"
                                 "127.0.0.1:*:*:boss:boss-pw\n";
        // libpq ignores a password file that the group or others may read. The stream above is a
        // temporary, closed at the end of its statement, so the file is complete by now.
        std::filesystem::permissions(
            pgpass, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // The method does not matter to --month --server: the host and port do.
        std::ofstream(path("config/Clockwren/Clockwren.ini").toStdString())
            << "[Settings]\nOptServerHost=127.0.0.1\nOptServerPort=" << server->port()
            << "\nOptFormatDay=0\nOptDelimiter=1\n";
    }

    QString path(const QString& relative) const { return m_root.filePath(relative); }

    // The program run by a shell, as typed, for login.
    void run(const std::string& login, const QString& command) {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        // The tester's own environment must not decide the result: PGPASSWORD, for one, would win
        // over the password file and hide bob's wrong entry.
        for (const char* name :
             {"DISPLAY", "WAYLAND_DISPLAY", "PGPASSWORD", "PGHOST", "PGPORT", "PGDATABASE"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert("HOME", path("home"));
        env.insert("XDG_CONFIG_HOME", path("config"));
        // Only a default: a command that begins with its own PGUSER= assignment, as the README's
        // does, replaces it.
        env.insert("PGUSER", QString::fromStdString(login));
        env.insert("PGSSLMODE", "verify-full");
        // The build's folder comes first, so that a plain "clockwren" in the command is the
        // program under test and not an installed one.
        env.insert("PATH",
                   QFileInfo(QStringLiteral(CLOCKWREN_BINARY)).absolutePath() + ":" + env.value("PATH"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path("work"));
        p.start("/bin/sh", {"-c", command});
        // A failed assertion here returns from run() alone, and the test goes on. In a test's
        // first run m_status is then still -1, which no expectation accepts.
        ASSERT_TRUE(p.waitForFinished(kWaitMs));
        m_status = p.exitCode();
        m_out = p.readAllStandardOutput().toStdString();
        m_err = p.readAllStandardError().toStdString();
    }

    static std::unique_ptr<PgServer> server;
    QTemporaryDir m_root;
    int m_status = -1;
    std::string m_out, m_err;
};
std::unique_ptr<PgServer> MonthFromServer::server;

struct Case {
    const char* name;
    const char* login;
    const char* args;
    int status;
    const char* line;  // a line of standard output, or a part of standard error when nothing is printed
};

// GoogleTest finds this by its name and argument types, and shows the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class MonthFromServerCases : public MonthFromServer, public ::testing::WithParamInterface<Case> {};

TEST_P(MonthFromServerCases, PrintsTheDaysOrSaysWhyNot) {
    const Case& c = GetParam();
    run(c.login, QString::fromUtf8("clockwren --month 2027/01 --server ") + c.args);
    EXPECT_EQ(m_status, c.status) << m_err;
    if (c.status == 0) {
        // The line breaks on both sides make this a match of a whole line. The one in front also
        // means that the expected day cannot be the first line printed, which holds for the 4th
        // and 5th used here.
        EXPECT_NE(m_out.find(std::string("\n") + c.line + "\n"), std::string::npos) << m_out;
        // January's 31 days give 31 lines, days without stamps included, and no heading.
        EXPECT_EQ(std::count(m_out.begin(), m_out.end(), '\n'), 31) << m_out;
        EXPECT_EQ(m_err, "");
    } else {
        EXPECT_EQ(m_out, "");
        EXPECT_NE(m_err.find(c.line), std::string::npos) << m_err;
        EXPECT_EQ(std::count(m_err.begin(), m_err.end(), '\n'), 1) << m_err;
    }
}

// bob's only stamp is an IN, so his line ends in an empty departure after the comma. A refusal by
// password and one by permission share status 4 and their text; an unknown member has status 5 and
// is named.
INSTANTIATE_TEST_SUITE_P(Logins, MonthFromServerCases,
                         ::testing::Values(
                             // 10:30 UTC is 19:30 in Tokyo, after the desk's 18:02.
                             Case{"MemberOwnDays", "alice", "", 0, "2027/01/04,月,08:57,19:30"},
                             Case{"MemberNamesThemselves", "alice", "--member alice --format 2,4,1,0", 0,
                                  "01/04\t08:57:13\t19:30:00"},
                             Case{"ReaderAnyMember", "boss", "--member bob", 0, "2027/01/05,火,10:00,"},
                             Case{"MemberAsksForAnother", "alice", "--member bob", 4, "拒否されました"},
                             Case{"UnknownMember", "boss", "--member carol", 5, "carol"},
                             Case{"WrongPassword", "bob", "", 4, "拒否されました"}),
                         kCaseName);

TEST_F(MonthFromServer, AServerNotThereIsSaidWithStatusOne) {
    // Opening the stream truncates the file SetUp wrote, so only the port, where no server is
    // expected, keeps the program from its data.
    std::ofstream(path("config/Clockwren/Clockwren.ini").toStdString())
        << "[Settings]\nOptServerHost=127.0.0.1\nOptServerPort=1\n";
    run("alice", "clockwren --month 2027/01 --server");
    EXPECT_EQ(m_status, 1) << m_err;
    EXPECT_NE(m_err.find("読み込めませんでした"), std::string::npos) << m_err;
}

// The README's employer example, as it stands there.
TEST_F(MonthFromServer, TheReadmesEmployerExampleRunsAsItStands) {
    QFile readme(QStringLiteral(CLOCKWREN_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    QString example;
    // There is no break: if several lines match, the last one is run.
    for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
        if (line.startsWith("    PGUSER=boss clockwren --month ")) {
            example = line.trimmed();
        }
    }
    ASSERT_FALSE(example.isEmpty()) << "no employer's example in the README";
    // The login given here is no role on the server; the run succeeds only because the example
    // names boss itself.
    run("nobody-in-particular", example);
    ASSERT_EQ(m_status, 0) << m_err;
    QFile month(path("work/alice-2027-01.txt"));
    ASSERT_TRUE(month.open(QIODevice::ReadOnly)) << example.toStdString();
    EXPECT_TRUE(month.readAll().contains("2027/01/04,月,08:57,19:30\n"));
}

}  // namespace
}  // namespace clockwren::testing
