// SPDX-License-Identifier: MIT
#include "server/pg_link.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cstdlib>

namespace clockwren {

namespace {

// Drives a libpq connection in nonblocking steps under a deadline and sorts failures into
// ServerFault values. connect() and exec() turn to wait() when libpq needs the socket, and wait()
// also ends when m_stopFd becomes readable. ConnectFaultOf and StatementFaultOf sort by SQLSTATE,
// the first falling back on the words of the message. A wait that fails or a lost connection
// closes the link, so exec() then reports that there is none until connect() succeeds again.
std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) {
        s.pop_back();
    }
    return s;
}

bool Holds(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

}  // namespace

std::string SqlstateIn(const std::string& m) {
    // With verbose errors the server's refusal reads "...:  28P01: ...", in any language.
    for (std::size_t at = m.find(":  "); at != std::string::npos; at = m.find(":  ", at + 1)) {
        const std::string code = m.substr(at + 3, 6);
        // The first character outside the set must be the colon at index 5: "28P01:" passes and
        // gives "28P01". Near the end of the message substr returns fewer than six characters,
        // which the size test turns away.
        if (code.size() == 6 && code[5] == ':' &&
            code.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") == 5) {
            return code.substr(0, 5);
        }
    }
    return {};
}

ServerFault ConnectFaultOf(const std::string& m) {
    // A code decides alone, and the words below count only without one: 53300 gives Unreachable,
    // 28P01 falls through to LoginRefused.
    if (const std::string state = SqlstateIn(m); !state.empty()) {
        if (state == "3D000") {
            return ServerFault::MissingTable;
        }
        // Too many clients, starting up, shutting down, in recovery: the server cannot take
        // the member yet, which counts as not reached.
        if (state.rfind("53", 0) == 0 || state.rfind("57", 0) == 0 || state.rfind("08", 0) == 0) {
            return ServerFault::Unreachable;
        }
        return ServerFault::LoginRefused;
    }
    // What libpq says itself, when its messages are not translated.
    if (Holds(m, "starting up") || Holds(m, "shutting down") || Holds(m, "too many") ||
        Holds(m, "connection slots") || Holds(m, "accepting connections") || Holds(m, "recovery mode") ||
        Holds(m, "timeout expired")) {
        return ServerFault::Unreachable;
    }
    // Both parts are needed: a missing role "does not exist" either, but belongs to the login
    // words below.
    if (Holds(m, "database \"") && Holds(m, "does not exist")) {
        return ServerFault::MissingTable;
    }
    if (Holds(m, "password") || Holds(m, "authentication") || Holds(m, "fe_sendauth") || Holds(m, "pg_hba") ||
        Holds(m, "SSL") || Holds(m, "certificate") || Holds(m, "SCRAM") || Holds(m, "role \"")) {
        return ServerFault::LoginRefused;
    }
    return ServerFault::Unreachable;
}

ServerFault StatementFaultOf(const std::string& state) {
    if (state == "42P01" || state == "3F000" || state == "42703" || state == "3D000") {
        return ServerFault::MissingTable;
    }
    // The connection went (a terminated backend, a server shutting down) or the server asks for
    // the same again (a conflict between transactions).
    if (state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0 || state == "40001" || state == "40P01" ||
        state.rfind("53", 0) == 0 || state.empty()) {
        return ServerFault::Unreachable;
    }
    return ServerFault::StampRefused;
}

void PgLink::close() {
    if (m_conn != nullptr) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

LinkOutcome PgLink::wait(bool forWrite, Deadline deadline) {
    for (;;) {
        // Worked out anew in each round, so signals do not stretch the deadline. Less than a
        // millisecond rounds down to 0 and counts as expired, which also keeps a negative timeout,
        // an endless wait, from poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return {ServerFault::Unreachable, "サーバーの応答がありません（時間切れ）", {}, false};
        }
        // The socket is asked for on every call, since libpq may change it while connecting.
        pollfd fds[2] = {{PQsocket(m_conn), static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                         {m_stopFd, POLLIN, 0}};
        const int n = ::poll(fds, m_stopFd >= 0 ? 2 : 1, static_cast<int>(left.count()));
        if (n < 0) {
            continue;  // a signal
        }
        // Looked at before the socket, so a stop wins when both are ready.
        if (m_stopFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            LinkOutcome stopped;
            stopped.stopped = true;
            return stopped;
        }
        // An error or hang-up on the socket counts as ready too; the libpq call that follows finds
        // out what happened. At n == 0 the loop goes round and the deadline test answers.
        if (n > 0) {
            return {};
        }
    }
}

LinkOutcome PgLink::connect(const std::string& host, int port, Deadline deadline, const std::string& user) {
    close();
    // values holds bare pointers, so the text needs a variable that lives until the connection is
    // started.
    const std::string portText = std::to_string(port);
    std::vector<const char*> keys{"host", "port", "application_name"};
    std::vector<const char*> values{host.c_str(), portText.c_str(), "clockwren"};
    // A dbname given here would override the one from the environment or the service file, so the
    // default is added only when neither variable is set.
    if (std::getenv("PGDATABASE") == nullptr && std::getenv("PGSERVICE") == nullptr) {
        keys.push_back("dbname");
        values.push_back("clockwren");
    }
    if (!user.empty()) {
        keys.push_back("user");
        values.push_back(user.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectStartParams(keys.data(), values.data(), 0);
    if (m_conn == nullptr) {
        return {ServerFault::Unreachable, "libpq: out of memory", {}, false};
    }
    // The server's notices (a shutdown coming, say) are no news for the user.
    PQsetNoticeProcessor(
        m_conn, [](void*, const char*) {}, nullptr);
    // A refusal then carries its SQLSTATE, whatever language the server and libpq speak.
    PQsetErrorVerbosity(m_conn, PQERRORS_VERBOSE);
    // libpq wants the first wait to be for writing, before PQconnectPoll has been called at all.
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    while (PQstatus(m_conn) != CONNECTION_BAD) {
        if (poll == PGRES_POLLING_OK) {
            // From here on, sending may leave part of a query queued instead of blocking; exec()
            // flushes it.
            PQsetnonblocking(m_conn, 1);
            return {};
        }
        if (poll == PGRES_POLLING_FAILED) {
            break;
        }
        LinkOutcome waited = wait(poll == PGRES_POLLING_WRITING, deadline);
        if (!waited.ok()) {
            close();
            return waited;
        }
        poll = PQconnectPoll(m_conn);
    }
    // Copied now, because the message belongs to the connection and close() frees it.
    std::string reason = Trimmed(PQerrorMessage(m_conn));
    // The server's source location is no news for the user either.
    for (auto at = reason.find("\nLOCATION:"); at != std::string::npos; at = reason.find("\nLOCATION:")) {
        const auto end = reason.find('\n', at + 1);
        // Cuts from the newline before LOCATION up to the next newline, so the lines around it
        // stay whole.
        reason.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    close();
    return {ConnectFaultOf(reason), reason, {}, false};
}

LinkOutcome PgLink::exec(const std::string& sql, const std::vector<std::string>& params, Deadline deadline,
                         std::vector<std::vector<std::string>>* rows) {
    if (m_conn == nullptr) {
        return {ServerFault::Unreachable, "接続がありません", {}, false};
    }
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const auto& p : params) {
        values.push_back(p.c_str());
    }
    // The reason is taken by value: callers pass PQerrorMessage's text, which is gone after
    // close().
    const auto lost = [this](std::string reason) {
        reason = Trimmed(std::move(reason));
        close();
        return LinkOutcome{ServerFault::Unreachable, reason, {}, false};
    };
    if (PQsendQueryParams(m_conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                          nullptr, nullptr, 0) == 0) {
        return lost(PQerrorMessage(m_conn));
    }
    for (;;) {
        // PQflush gives 1 while part of the query is still unsent, 0 when all of it has gone and
        // -1 on failure.
        const int flushed = PQflush(m_conn);
        if (flushed < 0) {
            return lost(PQerrorMessage(m_conn));
        }
        if (flushed == 0) {
            break;
        }
        if (LinkOutcome w = wait(true, deadline); !w.ok()) {
            close();
            return w;
        }
        if (PQconsumeInput(m_conn) == 0) {
            return lost(PQerrorMessage(m_conn));
        }
    }
    LinkOutcome outcome;
    bool any = false;
    // Results are read until PQgetResult returns null, even after an error, since libpq takes no
    // new query before that. The outcome.ok() test below keeps the first error.
    for (;;) {
        // PQgetResult would block while libpq is busy, past the deadline and deaf to a stop.
        while (PQisBusy(m_conn) != 0) {
            if (LinkOutcome w = wait(false, deadline); !w.ok()) {
                close();
                return w;
            }
            if (PQconsumeInput(m_conn) == 0) {
                return lost(PQerrorMessage(m_conn));
            }
        }
        PGresult* r = PQgetResult(m_conn);
        if (r == nullptr) {
            break;
        }
        any = true;
        const ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_TUPLES_OK && rows != nullptr) {
            for (int i = 0; i < PQntuples(r); ++i) {
                std::vector<std::string> row;
                for (int j = 0; j < PQnfields(r); ++j) {
                    // An SQL NULL arrives as an empty string. Rows are added to what the caller's
                    // vector already holds.
                    row.emplace_back(PQgetvalue(r, i, j));
                }
                rows->push_back(std::move(row));
            }
        } else if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK && outcome.ok()) {
            const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
            outcome.sqlstate = state != nullptr ? state : "";
            // The server's own words only: no statement text or source location for the user.
            const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
            outcome.reason = Trimmed(primary != nullptr ? primary : PQresultErrorMessage(r));
            outcome.fault = StatementFaultOf(outcome.sqlstate);
            if (outcome.fault == ServerFault::None) {
                outcome.fault = ServerFault::Unreachable;
            }
        }
        PQclear(r);
    }
    if (!any || PQstatus(m_conn) == CONNECTION_BAD) {
        // An error already taken from a result says more than the lost connection does, so it is
        // kept and the link is merely closed.
        if (outcome.ok()) {
            return lost(PQerrorMessage(m_conn));
        }
        close();
    }
    return outcome;
}

}  // namespace clockwren
