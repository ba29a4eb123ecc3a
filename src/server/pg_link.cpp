// SPDX-License-Identifier: MIT
#include "server/pg_link.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "server/host_names.h"
#include "server/wake_signal.h"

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

std::chrono::milliseconds Left(Deadline deadline) {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline - std::chrono::steady_clock::now()));
}

bool Signalled(const WakeSignal* signal) {
    return signal != nullptr && signal->raised();
}

// An empty host is libpq's default, a path or an abstract name a Unix socket: nothing to look up.
bool IsSocket(const std::string& host) {
    return host.empty() || host[0] == '/' || host[0] == '@';
}

std::vector<std::string> HostsOf(const std::string& list) {
    std::vector<std::string> hosts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        std::string host = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        host.erase(0, host.find_first_not_of(" \t"));
        host.erase(host.find_last_not_of(" \t") + 1);
        hosts.push_back(host);
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    return hosts;
}

// How telling a refusal is: a server that refused the login says more than one not reached.
int Weight(ServerFault fault) {
    return fault == ServerFault::Unreachable ? 0 : 1;
}

}  // namespace

// One look-up of a host name, on a thread of its own that owns it together with the link: a look-up
// that never ends holds only itself, and the link goes on without it.
struct NameLookup {
    std::mutex mutex;
    bool done = false;
    std::vector<std::string> addresses;
    std::string error;
    WakeSignal doneSignal;  // raised once done

    NameLookup() = default;
    NameLookup(const NameLookup&) = delete;
    NameLookup& operator=(const NameLookup&) = delete;
    bool finished() {
        std::lock_guard lock(mutex);
        return done;
    }
    void end(std::vector<std::string> found, std::string why) {
        std::lock_guard lock(mutex);
        addresses = std::move(found);
        error = std::move(why);
        done = true;
        doneSignal.raise();
    }

    static std::shared_ptr<NameLookup> start(const std::string& name) {
        auto lookup = std::make_shared<NameLookup>();
        try {
            std::thread([lookup, name] {
                std::vector<std::string> texts;
                std::string why;
                LookUpHost(name, texts, why);
                lookup->end(std::move(texts), std::move(why));
            }).detach();
        } catch (const std::system_error& e) {
            lookup->end({}, e.what());
        }
        return lookup;
    }
};

PgLink::PgLink(const WakeSignal* stop, const WakeSignal* hurry) : m_stop(stop), m_hurry(hurry) {}

PgLink::~PgLink() {
    close();
}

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

std::string PgLink::server() const {
    if (m_conn == nullptr) {
        return {};
    }
    const char* address = PQhostaddr(m_conn);
    const std::string at = address != nullptr && *address != '\0' ? address : PQhost(m_conn);
    return at + ":" + PQport(m_conn);
}

int PgLink::socket() const {
    return m_conn != nullptr ? PQsocket(m_conn) : -1;
}

bool PgLink::stillOpen() {
    if (m_conn == nullptr) {
        return false;
    }
    if (PQconsumeInput(m_conn) == 0 || PQstatus(m_conn) == CONNECTION_BAD) {
        close();
        return false;
    }
    return true;
}

LinkOutcome PgLink::wait(bool forWrite, Deadline deadline) {
    for (;;) {
        const auto left = Left(deadline);
        if (left.count() <= 0) {
            LinkOutcome late{ServerFault::Unreachable, "サーバーの応答がありません（時間切れ）", {}, false};
            late.timedOut = true;
            return late;
        }
        const Woken woken = WaitFor({m_stop}, PQsocket(m_conn), forWrite, left);
        if (woken.signal != nullptr) {
            LinkOutcome stopped;
            stopped.stopped = true;
            return stopped;
        }
        if (woken.socketReady) {
            return {};
        }
    }
}

LinkOutcome PgLink::lost(std::string reason) {
    reason = Trimmed(std::move(reason));
    close();
    // With the server's last word, when it said one (its SQLSTATE, with verbose errors).
    return LinkOutcome{ServerFault::Unreachable, reason, SqlstateIn(reason), false};
}

std::vector<PgLink::Address> PgLink::addresses(const std::string& hosts, Deadline deadline,
                                               LinkOutcome& failed) {
    const std::vector<std::string> names = HostsOf(hosts);
    std::vector<std::shared_ptr<NameLookup>> pending;
    for (const std::string& name : names) {
        if (IsSocket(name) || IsNumericAddress(name)) {
            continue;
        }
        auto& lookup = m_lookups[name];
        // A look-up still under way is waited for again, not started twice.
        if (!lookup || lookup->finished()) {
            lookup = NameLookup::start(name);
        }
        pending.push_back(lookup);
    }
    // Until every name is found or the deadline; at the end of the run not at all.
    while (!Signalled(m_hurry)) {
        std::vector<const WakeSignal*> signals{m_stop, m_hurry};
        for (const auto& lookup : pending) {
            if (!lookup->finished()) {
                signals.push_back(&lookup->doneSignal);
            }
        }
        const auto left = Left(deadline);
        if (signals.size() == 2 || left.count() <= 0) {
            break;
        }
        if (const Woken woken = WaitFor(signals, -1, false, left);
            woken.signal != nullptr && woken.signal == m_stop) {
            failed.stopped = true;
            return {};
        }
    }

    std::vector<Address> found;
    std::string unknown;
    for (const std::string& name : names) {
        if (IsSocket(name)) {
            found.push_back({name, {}});
            continue;
        }
        if (IsNumericAddress(name)) {
            found.push_back({name, name});
            continue;
        }
        const auto& lookup = m_lookups[name];
        std::vector<std::string> addresses;
        std::string error = "名前解決の応答がありません";
        {
            std::lock_guard lock(lookup->mutex);
            if (lookup->done && lookup->error.empty() && !lookup->addresses.empty()) {
                addresses = lookup->addresses;
                m_known[name] = addresses;
            } else if (lookup->done) {
                error = lookup->error;
            }
        }
        // A name server that is slow or away today: the address it gave last time.
        if (addresses.empty()) {
            if (const auto known = m_known.find(name); known != m_known.end()) {
                addresses = known->second;
            }
        }
        if (addresses.empty()) {
            unknown += (unknown.empty() ? "" : "\n") + name + ": " + error;
        }
        for (const std::string& address : addresses) {
            found.push_back({name, address});
        }
    }
    // The server reached last comes first: the others are tried when it cannot be.
    std::stable_partition(found.begin(), found.end(), [this](const Address& a) {
        return (a.hostaddr.empty() ? a.host : a.hostaddr) == m_lastServer;
    });
    if (found.empty()) {
        failed = {ServerFault::Unreachable, "サーバーのホスト名を引けません\n" + unknown, {}, false};
    }
    return found;
}

LinkOutcome PgLink::connectTo(const Address& address, const LinkTarget& target, Deadline deadline) {
    const std::string port = std::to_string(target.port);
    std::vector<const char*> keys{"host", "port", "application_name"};
    std::vector<const char*> values{address.host.c_str(), port.c_str(), "clockwren"};
    if (!address.hostaddr.empty()) {
        keys.push_back("hostaddr");
        values.push_back(address.hostaddr.c_str());
    }
    if (std::getenv("PGDATABASE") == nullptr && std::getenv("PGSERVICE") == nullptr) {
        keys.push_back("dbname");
        values.push_back("clockwren");
    }
    if (!target.user.empty()) {
        keys.push_back("user");
        values.push_back(target.user.c_str());
    }
    // Only a server that takes writes: a standby is passed over until it is promoted.
    if (std::getenv("PGTARGETSESSIONATTRS") == nullptr) {
        keys.push_back("target_session_attrs");
        values.push_back("read-write");
    }
    // The connection stays open all day: a server or a link that went away silently is noticed
    // within about a minute, and unacknowledged data gives up after the statement's time.
    const std::string userTimeout = std::to_string(target.statementTimeout.count());
    for (const auto& [key, value] : {std::pair<const char*, const char*>{"keepalives", "1"},
                                     {"keepalives_idle", "30"},
                                     {"keepalives_interval", "10"},
                                     {"keepalives_count", "3"},
                                     {"tcp_user_timeout", userTimeout.c_str()}}) {
        keys.push_back(key);
        values.push_back(value);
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
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    while (PQstatus(m_conn) != CONNECTION_BAD) {
        if (poll == PGRES_POLLING_OK) {
            PQsetnonblocking(m_conn, 1);
            m_fresh = true;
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
    std::string reason = Trimmed(PQerrorMessage(m_conn));
    // The server's source location is no news for the user either.
    for (auto at = reason.find("\nLOCATION:"); at != std::string::npos; at = reason.find("\nLOCATION:")) {
        const auto end = reason.find('\n', at + 1);
        reason.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    close();
    return {ConnectFaultOf(reason), reason, {}, false};
}

LinkOutcome PgLink::connect(const LinkTarget& target, Deadline deadline) {
    close();
    LinkOutcome failed;
    const std::vector<Address> list = addresses(target.hosts, deadline, failed);
    if (list.empty()) {
        return failed;
    }
    m_statementTimeout = target.statementTimeout;
    LinkOutcome best;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Each address its share of the time left, so one that never answers leaves time for the next.
        const auto share = (deadline - std::chrono::steady_clock::now()) / static_cast<int>(list.size() - i);
        LinkOutcome out = connectTo(list[i], target, std::chrono::steady_clock::now() + share);
        if (out.ok()) {
            m_lastServer = list[i].hostaddr.empty() ? list[i].host : list[i].hostaddr;
            return out;
        }
        if (out.stopped) {
            return out;
        }
        if (best.ok() || Weight(out.fault) > Weight(best.fault)) {
            best = out;
        }
    }
    return best;
}

LinkOutcome PgLink::pipeline(const std::vector<Statement>& given, Deadline deadline,
                             std::vector<StatementResult>& results) {
    results.assign(given.size(), {});
    if (m_conn == nullptr) {
        return {ServerFault::Unreachable, "接続がありません", {}, false};
    }
    // A new connection first sets the server's own limit on each statement.
    std::vector<Statement> setup;
    if (m_fresh) {
        setup.push_back({"SET statement_timeout = " + std::to_string(m_statementTimeout.count()), {}});
    }
    const std::size_t skip = setup.size();
    const std::size_t total = skip + given.size();
    if (PQenterPipelineMode(m_conn) == 0) {
        return lost(PQerrorMessage(m_conn));
    }
    for (std::size_t i = 0; i < total; ++i) {
        const Statement& st = i < skip ? setup[i] : given[i - skip];
        std::vector<const char*> values;
        values.reserve(st.params.size());
        for (const auto& p : st.params) {
            values.push_back(p.c_str());
        }
        if (PQsendQueryParams(m_conn, st.sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                              nullptr, nullptr, 0) == 0 ||
            PQpipelineSync(m_conn) == 0) {
            return lost(PQerrorMessage(m_conn));
        }
    }
    // Each statement's results, then the null that ends them, then its sync.
    std::size_t current = 0;
    bool ended = false;
    while (current < total) {
        const int flushed = PQflush(m_conn);
        if (flushed < 0) {
            return lost(PQerrorMessage(m_conn));
        }
        while (current < total && PQisBusy(m_conn) == 0) {
            PGresult* r = PQgetResult(m_conn);
            if (r == nullptr) {
                if (ended) {
                    break;  // nothing more until the sync comes
                }
                ended = true;
                continue;
            }
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                ++current;
                ended = false;
            } else if (!ended && current >= skip) {
                StatementResult& result = results[current - skip];
                if (st == PGRES_TUPLES_OK) {
                    for (int i = 0; i < PQntuples(r); ++i) {
                        std::vector<std::string> row;
                        for (int j = 0; j < PQnfields(r); ++j) {
                            row.emplace_back(PQgetvalue(r, i, j));
                        }
                        result.rows.push_back(std::move(row));
                    }
                } else if (st != PGRES_COMMAND_OK && result.outcome.ok()) {
                    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                    result.outcome.sqlstate = state != nullptr ? state : "";
                    // The server's own words only: no statement text or source location for the user.
                    const char* primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
                    result.outcome.reason = Trimmed(primary != nullptr ? primary : PQresultErrorMessage(r));
                    result.outcome.fault = StatementFaultOf(result.outcome.sqlstate);
                    if (result.outcome.fault == ServerFault::None) {
                        result.outcome.fault = ServerFault::Unreachable;
                    }
                }
            }
            PQclear(r);
        }
        if (PQstatus(m_conn) == CONNECTION_BAD) {
            // The server's word before it went (its backend ended by the administrator, say).
            std::string said;
            for (const StatementResult& r : results) {
                said = r.outcome.sqlstate.empty() ? said : r.outcome.sqlstate;
            }
            LinkOutcome out = lost(PQerrorMessage(m_conn));
            out.sqlstate = said.empty() ? out.sqlstate : said;
            return out;
        }
        if (current == total) {
            break;
        }
        if (LinkOutcome w = wait(flushed == 1, deadline); !w.ok()) {
            close();
            return w;
        }
        if (PQconsumeInput(m_conn) == 0) {
            return lost(PQerrorMessage(m_conn));
        }
    }
    PQexitPipelineMode(m_conn);
    m_fresh = false;
    return {};
}

LinkOutcome PgLink::exec(const std::string& sql, const std::vector<std::string>& params, Deadline deadline,
                         std::vector<std::vector<std::string>>* rows) {
    std::vector<StatementResult> results;
    LinkOutcome out = pipeline({{sql, params}}, deadline, results);
    if (!out.ok()) {
        return out;
    }
    if (rows != nullptr) {
        *rows = std::move(results[0].rows);
    }
    return results[0].outcome;
}

}  // namespace clockwren
