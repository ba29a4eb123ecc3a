// SPDX-License-Identifier: MIT
// The Windows build's libpq under Wine against a real PostgreSQL 15 on loopback (started on the
// Linux side by wine_pg_host): SCRAM with channel binding, TLS 1.3 checked with verify-full
// against %APPDATA%\postgresql\root.crt, the password from %APPDATA%\postgresql\pgpass.conf, as a
// member's machine would have them. A certificate the server does not hold, or a wrong password,
// is refused.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "support/case_name.h"

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set: this test runs under wine_pg_host";
        return {};
    }
    return value;
}

// A file of the Linux side as Wine shows it, on drive Z:.
std::filesystem::path OnDriveZ(const std::string& unixPath) {
    return std::filesystem::path("Z:" + unixPath).make_preferred();
}

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    ASSERT_TRUE(out.flush()) << p;
}

// Where libpq looks for root.crt and pgpass.conf on Windows: the user's roaming application data.
std::filesystem::path LibpqFolder() {
    wchar_t path[MAX_PATH];
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path))) {
        ADD_FAILURE() << "no application data folder";
        return {};
    }
    return std::filesystem::path(path) / L"postgresql";
}

enum class Root { Server, Other, None };

struct Case {
    const char* name;
    Root root;
    bool rightPassword;
    const char* lineEnd;
    // Empty when the connection must succeed; else a piece of libpq's message.
    const char* refusal;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class LibpqUnderWine : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        m_folder = LibpqFolder();
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::filesystem::path m_folder;
};

TEST_P(LibpqUnderWine, ConnectsOnlyWithTheServersCertificateAndPassword) {
    const Case& c = GetParam();
    const std::string port = Env("CLOCKWREN_PG_PORT");
    const std::string user = Env("CLOCKWREN_PG_USER");
    const std::string database = Env("CLOCKWREN_PG_DATABASE");
    const std::string password = c.rightPassword ? Env("CLOCKWREN_PG_PASSWORD") : "not-the-password";
    if (c.root != Root::None) {
        const char* cert = c.root == Root::Server ? "CLOCKWREN_PG_CERT_FILE" : "CLOCKWREN_PG_OTHER_CERT_FILE";
        const std::string pem = ReadFile(OnDriveZ(Env(cert)));
        ASSERT_FALSE(pem.empty()) << cert;
        WriteFile(m_folder / "root.crt", pem);
    }
    // host:port:database:user:password, as an administrator hands it to a member.
    WriteFile(m_folder / "pgpass.conf", "# Clockwren" + std::string(c.lineEnd) + "127.0.0.1:" + port + ":" +
                                            database + ":" + user + ":" + password + c.lineEnd);

    // No password and no certificate here: libpq finds both in the files above.
    const std::string info = "host=127.0.0.1 port=" + port + " dbname=" + database + " user=" + user +
                             " sslmode=verify-full channel_binding=require connect_timeout=20";
    PGconn* conn = PQconnectdb(info.c_str());
    const std::string message = PQerrorMessage(conn);
    if (*c.refusal != '\0') {
        EXPECT_NE(PQstatus(conn), CONNECTION_OK);
        EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
        PQfinish(conn);
        return;
    }
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << message;
    EXPECT_TRUE(PQconnectionUsedPassword(conn));
    EXPECT_EQ(PQsslInUse(conn), 1);
    const char* protocol = PQsslAttribute(conn, "protocol");
    EXPECT_STREQ(protocol != nullptr ? protocol : "", "TLSv1.3");
    // The server's own view of the session.
    PGresult* r = PQexec(
        conn, "SELECT session_user, s.ssl, s.version FROM pg_stat_ssl s WHERE s.pid = pg_backend_pid()");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    ASSERT_EQ(PQntuples(r), 1);
    EXPECT_EQ(std::string(PQgetvalue(r, 0, 0)), user);
    EXPECT_STREQ(PQgetvalue(r, 0, 1), "t");
    EXPECT_STREQ(PQgetvalue(r, 0, 2), "TLSv1.3");
    PQclear(r);
    PQfinish(conn);
}

INSTANTIATE_TEST_SUITE_P(Connections, LibpqUnderWine,
                         ::testing::Values(Case{"RootCertAndPgpassWithLf", Root::Server, true, "\n", ""},
                                           Case{"PgpassWithCrlf", Root::Server, true, "\r\n", ""},
                                           Case{"CertificateTheServerDoesNotHold", Root::Other, true, "\n",
                                                "certificate verify failed"},
                                           Case{"NoRootCert", Root::None, true, "\n",
                                                "root certificate file"},
                                           Case{"WrongPasswordInPgpass", Root::Server, false, "\n",
                                                "password authentication failed"}),
                         clockwren::testing::kCaseName);

}  // namespace
