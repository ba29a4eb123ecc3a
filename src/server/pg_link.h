// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "server/server_fault.h"

struct pg_conn;
struct pg_result;

namespace clockwren {

using Deadline = std::chrono::steady_clock::time_point;

// How one call to the server ended.
struct LinkOutcome {
    ServerFault fault = ServerFault::None;
    std::string reason;
    std::string sqlstate;
    bool stopped = false;  // the sender was told to stop while it waited
    bool ok() const { return fault == ServerFault::None && !stopped; }
};

// A connection to the server through libpq, used without blocking: every wait is a poll() on
// the connection's socket and on stop, a file descriptor that ends the wait at once, and ends
// at its deadline. So a server that never answers holds nobody up beyond a deadline.
class PgLink {
public:
    explicit PgLink(int stopFd) : m_stopFd(stopFd) {}
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;
    ~PgLink() { close(); }

    // Host and port as given; database, user, password and TLS in libpq's own ways (PGDATABASE,
    // PGUSER, PGSSLMODE..., the service file, ~/.pgpass). The database is "clockwren" unless
    // PGDATABASE or PGSERVICE names one.
    LinkOutcome connect(const std::string& host, int port, Deadline deadline, const std::string& user = {});
    bool connected() const { return m_conn != nullptr; }
    void close();

    // Runs one statement with text parameters; rows holds the result's text values.
    LinkOutcome exec(const std::string& sql, const std::vector<std::string>& params, Deadline deadline,
                     std::vector<std::vector<std::string>>* rows = nullptr);

private:
    // Waits until the socket can be read (or written) or wake is signalled or the deadline passes.
    LinkOutcome wait(bool forWrite, Deadline deadline);

    int m_stopFd;
    pg_conn* m_conn = nullptr;
};

// What a failed connection's libpq message means for the user.
ServerFault ConnectFaultOf(const std::string& message);
// What a failed statement's SQLSTATE means; None for those worth retrying at once.
ServerFault StatementFaultOf(const std::string& sqlstate);

}  // namespace clockwren
