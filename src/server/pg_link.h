// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <map>
#include <memory>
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
    bool stopped = false;   // the sender was told to stop while it waited
    bool timedOut = false;  // no answer by the deadline (rather than an answer or a broken connection)
    bool ok() const { return fault == ServerFault::None && !stopped; }
};

// Where to connect: a host or libpq's list of hosts ("db1,db2"), tried in turn until one takes
// writes (a standby that was promoted, say), on one port.
struct LinkTarget {
    std::string hosts;
    int port = 5432;
    std::string user;  // empty: libpq's own choice
    // Also the server's own limit on each statement, so no stamp is stored long after it was sent.
    std::chrono::milliseconds statementTimeout{std::chrono::seconds(20)};
};

// One statement of a pipeline, with text parameters.
struct Statement {
    std::string sql;
    std::vector<std::string> params;
};

// What one statement of a pipeline gave: its rows' text values, or the server's refusal.
struct StatementResult {
    LinkOutcome outcome;
    std::vector<std::vector<std::string>> rows;
};

struct NameLookup;
class WakeSignal;

// A connection to the server through libpq, used without blocking: every wait is a poll() on the
// connection's socket and on stop, a file descriptor that ends the wait at once, and ends at its
// deadline. Host names are looked up on threads of their own that nobody waits for beyond the
// deadline, and never once hurry is signalled (the end of the run): a name server that does not
// answer holds nobody up. The connection stays open between calls, with TCP keepalives, so a
// stamp costs one round trip.
class PgLink {
public:
    // Without stop or hurry (nullptr), nothing but the deadline ends a wait.
    PgLink(const WakeSignal* stop, const WakeSignal* hurry);
    PgLink(const PgLink&) = delete;
    PgLink& operator=(const PgLink&) = delete;
    ~PgLink();

    // Database, user, password and TLS in libpq's own ways (PGDATABASE, PGUSER, PGSSLMODE..., the
    // service file, ~/.pgpass). The database is "clockwren" unless PGDATABASE or PGSERVICE names one.
    LinkOutcome connect(const LinkTarget& target, Deadline deadline);
    bool connected() const { return m_conn != nullptr; }
    void close();
    // The server this connection reached, by address and port; empty without a connection.
    std::string server() const;
    // The connection's socket for a wait between calls, or -1.
    int socket() const;
    // Takes in what the server sent between calls (its notice that it shuts down, say): false
    // when the connection has gone, which then is closed.
    bool stillOpen();

    // The statements sent at once, each its own transaction, in one round trip; each one's result
    // in order. A connection that breaks or a deadline that passes fails the whole call.
    LinkOutcome pipeline(const std::vector<Statement>& statements, Deadline deadline,
                         std::vector<StatementResult>& results);
    // One statement; rows holds the result's text values.
    LinkOutcome exec(const std::string& sql, const std::vector<std::string>& params, Deadline deadline,
                     std::vector<std::vector<std::string>>* rows = nullptr);

private:
    struct Address {
        std::string host;  // as given: for TLS and the password file
        std::string hostaddr;
    };
    // The addresses to try in turn, from the names looked up by now; empty with reason when none.
    std::vector<Address> addresses(const std::string& hosts, Deadline deadline, LinkOutcome& failed);
    LinkOutcome connectTo(const Address& address, const LinkTarget& target, Deadline deadline);
    // Waits until the socket can be read (or written) or stop is signalled or the deadline passes.
    LinkOutcome wait(bool forWrite, Deadline deadline);
    LinkOutcome lost(std::string reason);

    const WakeSignal* m_stop;
    const WakeSignal* m_hurry;
    pg_conn* m_conn = nullptr;
    std::map<std::string, std::shared_ptr<NameLookup>> m_lookups;  // by name, the latest
    std::map<std::string, std::vector<std::string>> m_known;       // by name, the last found
    std::string m_lastServer;                                      // tried first next time
    std::chrono::milliseconds m_statementTimeout{0};
    bool m_fresh = false;  // connected, and its first statements not yet sent
};

// What a failed connection's libpq message means for the user.
ServerFault ConnectFaultOf(const std::string& message);
// What a failed statement's SQLSTATE means; None for those worth retrying at once.
ServerFault StatementFaultOf(const std::string& sqlstate);

}  // namespace clockwren
