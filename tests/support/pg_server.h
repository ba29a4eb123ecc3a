// SPDX-License-Identifier: MIT
#pragma once

// A PostgreSQL 15 server of the test's own: a cluster made by initdb in a temporary folder, run
// by an unprivileged user (nobody, when the tests run as root), on a free loopback port, with
// TLS from a certificate made for it and SCRAM passwords. Stopped by its process id and removed
// with its folder at the end.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace clockwren::testing {

using Rows = std::vector<std::vector<std::string>>;

class PgServer {
public:
    // Makes the cluster and starts the server on 127.0.0.1; failures end the test program with a
    // reason.
    PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;
    ~PgServer();

    // A streaming standby of primary (pg_basebackup -R), in a folder of its own, with the same
    // certificate, on the same port of another loopback address (127.0.0.2), so one port and a
    // list of two hosts reach either. Hot: it takes connections and reads while it follows.
    static std::unique_ptr<PgServer> StandbyOf(PgServer& primary);
    // The primary waits for the standby to have each commit before it reports it (synchronous
    // replication), so a commit the primary reported survives the primary's end.
    void waitForSynchronousStandby();
    // Makes a standby the primary (pg_ctl promote) and returns once it takes writes.
    void promote();
    // What the server has logged so far (a standby logs each connection).
    std::string log() const;

    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    pid_t pid() const { return m_pid; }
    const std::filesystem::path& folder() const { return m_root; }
    // The server's certificate, for clients that check it (sslrootcert).
    std::filesystem::path certificate() const { return m_root / "server.crt"; }

    // A superuser's statements, through the server's socket: the rows of the last result, or
    // the server's message in error (empty when they ran).
    Rows admin(const std::string& sql, const std::string& database = "postgres",
               std::string* error = nullptr);
    // The superuser's libpq connection string, through the server's socket.
    std::string adminConninfo(const std::string& database = "postgres") const;
    // Creates database with the program's tables (the SQL file shipped with the program).
    void createClockwrenDatabase(const std::string& database);
    // A member's (or reader's) login role with a SCRAM password.
    void createLogin(const std::string& role, const std::string& password, const std::string& group);

    // A libpq connection string to the server over TCP with TLS that checks the certificate.
    std::string conninfo(const std::string& user, const std::string& password,
                         const std::string& database = "clockwren") const;

    // The faults: an immediate stop (pg_ctl stop -m immediate), a start again on the same port,
    // every server process stopped or resumed (SIGSTOP, SIGCONT).
    void stopImmediate();
    void start();
    void pause();
    void resume();
    bool running() const { return m_pid > 0; }

private:
    struct Standby {};
    PgServer(Standby, PgServer& primary);
    void makeRoot();
    void own(const std::filesystem::path& p) const;
    void runAsServerUser(const std::vector<std::string>& argv, const std::filesystem::path& log);
    pid_t spawnAsServerUser(const std::vector<std::string>& argv, const std::filesystem::path& log);
    bool waitReady();
    void stopFast();
    std::vector<pid_t> serverProcesses() const;

    std::filesystem::path m_root;
    std::string m_address = "127.0.0.1";
    int m_port = 0;
    pid_t m_pid = -1;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_dropPrivileges = false;
};

// A SCRAM-SHA-256 verifier for password with the given number of iterations, as the server stores
// it. Fewer than the server's 4,096 make a login cheap for a client that simulates many machines
// in one process; each real machine pays its own.
std::string ScramVerifier(const std::string& password, int iterations);

// Where the program's server-side SQL file lies in the source tree.
std::filesystem::path ClockwrenSqlFile();

// A libpq connection for one test: the rows of a statement (the lines of a COPY ... TO STDOUT as
// rows of one field), or its SQLSTATE and message, with the notices the server sent on the way.
struct SqlOutcome {
    Rows rows;
    std::string sqlstate;  // empty when the statement ran; "connect" when the login failed, and
                           // "copy-in" when the server took a COPY ... FROM STDIN
    std::string message;
    std::vector<std::string> notices;
    bool ok() const { return sqlstate.empty() && message.empty(); }
};
SqlOutcome RunSql(const std::string& conninfo, const std::string& sql);

}  // namespace clockwren::testing
