// SPDX-License-Identifier: MIT
// Runs a command beside a PostgreSQL 15 server of its own on loopback, with TLS and SCRAM
// passwords (tests/support/pg_server.h), for Windows tests under Wine, which cannot start one:
// the command finds the server through the CLOCKWREN_PG_* variables below, and its exit status is
// this program's. The server is stopped when the command ends.
//
//   wine_pg_host COMMAND [ARGUMENT...]
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pg_server.h"

namespace {

constexpr const char* kMember = "wine_member";
constexpr const char* kPassword = "wine-member-password";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wine_pg_host COMMAND [ARGUMENT...]\n");
        return 2;
    }
    clockwren::testing::PgServer server;
    server.createClockwrenDatabase("clockwren");
    server.createLogin(kMember, kPassword, "clockwren_member");

    // A certificate of the same name that the server does not hold: a client that trusts only it
    // must refuse the server.
    const std::string other = (server.folder() / "other.crt").string();
    const std::string req =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        (server.folder() / "other.key").string() + " -out " + other + " >/dev/null 2>&1";
    if (std::system(req.c_str()) != 0) {
        std::fprintf(stderr, "wine_pg_host: openssl could not make a second certificate\n");
        return 2;
    }

    ::setenv("CLOCKWREN_PG_PORT", std::to_string(server.port()).c_str(), 1);
    ::setenv("CLOCKWREN_PG_DATABASE", "clockwren", 1);
    ::setenv("CLOCKWREN_PG_USER", kMember, 1);
    ::setenv("CLOCKWREN_PG_PASSWORD", kPassword, 1);
    ::setenv("CLOCKWREN_PG_CERT_FILE", server.certificate().c_str(), 1);
    ::setenv("CLOCKWREN_PG_OTHER_CERT_FILE", other.c_str(), 1);
    // The superuser's way in, through the server's socket: for a script that checks the rows.
    ::setenv("CLOCKWREN_PG_ADMIN", server.adminConninfo("clockwren").c_str(), 1);
    // Only what the test puts in place may reach libpq.
    for (const char* name : {"PGPASSFILE", "PGPASSWORD", "PGSSLROOTCERT", "PGSSLMODE", "PGHOST", "PGPORT",
                             "PGUSER", "PGDATABASE", "PGSERVICE", "PGSERVICEFILE"}) {
        ::unsetenv(name);
    }

    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("wine_pg_host: fork");
        return 2;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::perror("wine_pg_host: exec");
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    std::fprintf(stderr, "wine_pg_host: %s ended by signal %d\n", argv[1], WTERMSIG(status));
    return 128 + WTERMSIG(status);
}
