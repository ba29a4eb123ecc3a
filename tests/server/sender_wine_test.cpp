// SPDX-License-Identifier: MIT
// The sender of the Windows build under Wine against a real PostgreSQL 15 on loopback (started on
// the Linux side by wine_pg_host), signed in as a member's Windows machine is: the password in
// %APPDATA%\postgresql\pgpass.conf, TLS checked against %APPDATA%\postgresql\root.crt. Its waits
// (the wake-up of a stamp, the end, the server's socket) are Windows' own.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <shlobj.h>
#include <windows.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "server/server_sender.h"

namespace clockwren {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

fs::path AppData() {
    wchar_t path[MAX_PATH];
    return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, path)) ? fs::path(path)
                                                                                 : fs::path();
}

// The member's machine as an administrator sets it up, and a record folder of the test's own.
class SenderUnderWine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Env("CLOCKWREN_PG_PORT").empty()) << "this test runs under wine_pg_host";
        m_port = std::stoi(Env("CLOCKWREN_PG_PORT"));
        m_libpq = AppData() / L"postgresql";
        fs::create_directories(m_libpq);
        std::ofstream(m_libpq / "root.crt", std::ios::binary)
            << ReadFile(fs::path("Z:" + Env("CLOCKWREN_PG_CERT_FILE")).make_preferred());
        std::ofstream(m_libpq / "pgpass.conf", std::ios::binary)
            << "127.0.0.1:" << m_port << ":clockwren:" << Env("CLOCKWREN_PG_USER") << ":"
            << Env("CLOCKWREN_PG_PASSWORD") << "\r\n";
        _putenv_s("PGUSER", Env("CLOCKWREN_PG_USER").c_str());
        _putenv_s("PGSSLMODE", "verify-full");
        m_root = fs::temp_directory_path() / ("clockwren-sender-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(m_root);
        fs::create_directories(m_root);
    }
    void TearDown() override {
        m_sender.reset();
        fs::remove_all(m_root);
        fs::remove_all(m_libpq);
    }

    fs::path record() const { return m_root / "IN-OUT.txt"; }
    void append(const std::string& line) {
        std::ofstream(record(), std::ios::binary | std::ios::app) << line << "\r\n";
    }

    ServerSender& start(int port) {
        SenderConfig config;
        config.host = "127.0.0.1";
        config.port = port;
        config.recordFile = record();
        config.stateFolder = m_root / "state";
        config.firstRetry = 100ms;
        config.lastRetry = 400ms;
        config.connectDeadline = 10s;
        config.statementDeadline = 10s;
        m_sender = std::make_unique<ServerSender>(config, [this](const SenderReport& r) {
            std::lock_guard lock(m_mutex);
            m_reports.push_back(r);
            m_changed.notify_all();
        });
        return *m_sender;
    }
    bool waitFor(bool (*done)(const SenderReport&)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 60s, [&] {
            for (const SenderReport& r : m_reports) {
                if (done(r)) {
                    return true;
                }
            }
            return false;
        });
    }
    std::string lastReason() {
        std::lock_guard lock(m_mutex);
        return m_reports.empty() ? "no report" : m_reports.back().reason;
    }

    // The member's rows on the server as the member reads them: kind, time as written, offset.
    std::vector<std::vector<std::string>> rows() const {
        const std::string info = "host=127.0.0.1 port=" + std::to_string(m_port) +
                                 " dbname=clockwren sslmode=verify-full connect_timeout=20";
        PGconn* conn = PQconnectdb(info.c_str());
        std::vector<std::vector<std::string>> out;
        EXPECT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
        PGresult* r = PQexec(conn,
                             "SELECT kind, to_char(stamped_at, 'YYYY/MM/DD HH24:MI:SS'), utc_offset "
                             "FROM clockwren.stamps ORDER BY stamped_at, kind");
        for (int i = 0; i < PQntuples(r); ++i) {
            out.push_back({PQgetvalue(r, i, 0), PQgetvalue(r, i, 1), PQgetvalue(r, i, 2)});
        }
        PQclear(r);
        PQfinish(conn);
        return out;
    }

    int m_port = 0;
    fs::path m_libpq;
    fs::path m_root;
    std::unique_ptr<ServerSender> m_sender;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<SenderReport> m_reports;
};

// Windows' own offset of the local zone now, in minutes east.
int WindowsOffsetMinutes() {
    TIME_ZONE_INFORMATION zone;
    const DWORD kind = GetTimeZoneInformation(&zone);
    const LONG bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    return static_cast<int>(-bias);
}

std::string Now(int plusSeconds) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04u/%02u/%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, (t.wSecond + plusSeconds) % 60);
    return text;
}

TEST_F(SenderUnderWine, SendsTheFileThenEachStampAndTheEndWaitsForTheLast) {
    const std::string in = Now(0);
    append(in + " IN");
    ServerSender& sender = start(m_port);
    ASSERT_TRUE(waitFor([](const SenderReport& r) { return r.fault == ServerFault::None && r.waiting == 0; }))
        << lastReason();

    // The OUT as the end of a run writes it: told, then finished within the end's time.
    const std::string out = Now(1);
    append(out + " OUT");
    sender.stamped();
    EXPECT_TRUE(sender.finish(5s)) << lastReason();
    const std::string offset = std::to_string(WindowsOffsetMinutes());
    EXPECT_EQ(rows(), (std::vector<std::vector<std::string>>{{"IN", in, offset}, {"OUT", out, offset}}));
}

TEST_F(SenderUnderWine, AServerNotThereIsToldAndTheEndDoesNotWaitForIt) {
    const auto before = rows();
    append(Now(0) + " IN");
    // A port with nothing behind it: refused at once, tried again and again.
    ServerSender& sender = start(1);
    ASSERT_TRUE(waitFor([](const SenderReport& r) {
        return r.fault == ServerFault::Unreachable && r.waiting == 1;
    })) << lastReason();
    EXPECT_FALSE(sender.finish(300ms));
    m_sender.reset();
    EXPECT_EQ(rows(), before);
}

}  // namespace
}  // namespace clockwren
