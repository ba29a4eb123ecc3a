// SPDX-License-Identifier: MIT
#include "server/server_sender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_set>

#include "server/journal.h"
#include "server/journal_state.h"
#include "server/pg_link.h"
#include "server/wake_signal.h"

namespace clockwren {

using Clock = std::chrono::steady_clock;

struct ServerSender::Shared {
    SenderConfig config;
    Listener listener;
    WakeSignal wakeSignal;   // a stamp, out of the wait between rounds
    WakeSignal stopSignal;   // the end, out of any wait, the server's too
    WakeSignal hurrySignal;  // the end has come, so no more waiting for host names
    std::mutex mutex;
    std::condition_variable changed;
    bool stamped = false;
    bool stop = false;
    bool finishing = false;
    // Rounds begun and ended: finish() waits for one begun after the last stamp was told, so a
    // round already under way (reading the file before the last stamp) does not count.
    std::uint64_t roundsBegun = 0;
    std::uint64_t roundsEnded = 0;
    std::uint64_t roundWanted = 0;  // the round that sends the last stamp told of
    bool allSent = false;
    bool ended = false;

    void wake() { wakeSignal.raise(); }
    void stopNow() {
        stop = true;
        stopSignal.raise();
    }
    void drainWake() { wakeSignal.clear(); }
};

namespace {

// The stamps of the user's other machines; this machine's own come from its record file, as it
// reads now, so a line corrected or removed by hand is gone from the calendar although the server
// keeps what was stamped. After the first round only what arrived since: a row is marked with the
// server's clock when its transaction began and is seen once it commits, so each round looks back
// from the server's time at the last fetch by far longer than the server lets a statement run.
// The row without a kind carries that time. The member is named again, in the column's own
// collation, for the indexes: the policy's comparison with session_user (a name, collated "C")
// can use none.
constexpr const char* kFetchAll =
    "SELECT machine_id, to_char(stamped_at, 'YYYY/MM/DD'), to_char(stamped_at, 'HH24:MI:SS'), kind "
    "FROM clockwren.stamps "
    "WHERE member = CAST(session_user AS text) COLLATE \"default\" AND machine_id <> $1 "
    "UNION ALL SELECT CAST(extract(epoch FROM now()) AS text), NULL, NULL, NULL";
constexpr const char* kFetchSince =
    "SELECT machine_id, to_char(stamped_at, 'YYYY/MM/DD'), to_char(stamped_at, 'HH24:MI:SS'), kind "
    "FROM clockwren.stamps "
    "WHERE member = CAST(session_user AS text) COLLATE \"default\" AND machine_id <> $1 "
    "AND received_at >= to_timestamp($2) - interval '5 minutes' "
    "UNION ALL SELECT CAST(extract(epoch FROM now()) AS text), NULL, NULL, NULL";

// Only the columns the program fills: the member and the time received are the server's. One
// statement for a whole batch, whatever its size, so the server parses and plans it once.
constexpr const char* kInsert =
    "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) "
    "SELECT $1, s.at, s.minutes, s.kind FROM unnest($2::timestamp[], $3::integer[], $4::text[]) AS s(at, "
    "minutes, kind) "
    "ON CONFLICT DO NOTHING";

// Batches read and sent at once in one round trip; a larger backlog takes more.
constexpr std::size_t kBatchesAtOnce = 32;

// A refusal of the values themselves (class 22: data, 23: a rule of the table).
bool IsBadValue(const LinkOutcome& out) {
    return out.fault == ServerFault::StampRefused &&
           (out.sqlstate.rfind("22", 0) == 0 || out.sqlstate.rfind("23", 0) == 0);
}

Statement InsertOf(const std::string& machine, const std::vector<JournalStamp>& stamps) {
    std::string at = "{", minutes = "{", kinds = "{";
    at.reserve(stamps.size() * 23);
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        const char* comma = i == 0 ? "" : ",";
        at += comma;
        at += '"';
        at += stamps[i].at;
        at += '"';
        minutes += comma;
        minutes += std::to_string(stamps[i].utcOffsetMinutes);
        kinds += comma;
        kinds += stamps[i].out ? "OUT" : "IN";
    }
    return {kInsert, {machine, at + "}", minutes + "}", kinds + "}"}};
}

// What the user's other machines have on the server, as gathered over the rounds of this run.
class RemoteCopy {
public:
    Statement fetch(const std::string& machine) const {
        if (m_since.empty()) {
            return {kFetchAll, {machine}};
        }
        return {kFetchSince, {machine, m_since}};
    }
    void take(std::vector<std::vector<std::string>>& rows) {
        bool added = false;
        for (auto& row : rows) {
            if (row[3].empty()) {
                m_since = row[0];  // the server's time of this fetch
                continue;
            }
            if (!m_keys.insert(row[0] + ' ' + row[1] + ' ' + row[2] + ' ' + row[3]).second) {
                continue;  // looked at again within the margin
            }
            m_stamps.push_back({std::move(row[1]), std::move(row[2]), row[3] == "OUT"});
            added = true;
        }
        if (added || !m_shared) {
            m_shared = std::make_shared<const std::vector<RemoteStamp>>(m_stamps);
        }
    }
    // Another server: all again, as its clock may not be the last one's.
    void restart() { m_since.clear(); }
    std::shared_ptr<const std::vector<RemoteStamp>> stamps() const { return m_shared; }

private:
    std::vector<RemoteStamp> m_stamps;
    std::unordered_set<std::string> m_keys;
    std::shared_ptr<const std::vector<RemoteStamp>> m_shared;
    std::string m_since;
};

// What one round did.
struct RoundOutcome {
    LinkOutcome out;
    LinkOutcome refused;  // a stamp the server refused: the last of them, to tell
    bool fetched = false;
};

class Sender {
public:
    Sender(const SenderConfig& config, const WakeSignal& stop, const WakeSignal& hurry)
        : m_config(config), m_link(&stop, &hurry), m_offsets(config.stateFolder / "offsets") {}

    // Sends what the file holds beyond what the server has, and (unless the run ends) fetches
    // what is new from elsewhere.
    RoundOutcome round(bool finishing) {
        RoundOutcome result;
        JournalState state = JournalState::Open(m_config.stateFolder, m_config.recordFile);
        // Each new line's offset is taken now, before any wait on the network.
        noteOffsets(state);
        const bool wasOpen = m_link.connected();
        const bool idle = Clock::now() - m_lastAnswer > std::chrono::seconds(10);
        result.out = send(state, finishing, result);
        const bool broken =
            !result.out.ok() && !result.out.stopped && !result.out.timedOut && !m_link.connected();
        if (wasOpen && broken && (finishing || (idle && result.out.sqlstate.empty()))) {
            // The connection kept from before had gone without a word (the server's machine
            // restarted, the network changed), or the end has come: once more on a new one.
            result = {};
            result.out = send(state, finishing, result);
        }
        if (result.out.ok()) {
            m_lastAnswer = Clock::now();
        }
        return result;
    }

    std::size_t waiting() {
        const JournalState state = JournalState::Open(m_config.stateFolder, m_config.recordFile);
        return ReadJournal(m_config.recordFile, state.sentEnd(), state.sentHash()).stamps.size();
    }
    void noteOffsets() { noteOffsets(JournalState::Open(m_config.stateFolder, m_config.recordFile)); }
    void allSent() { m_offsets.forget(); }
    std::shared_ptr<const std::vector<RemoteStamp>> remote() const { return m_remote.stamps(); }
    PgLink& link() { return m_link; }

private:
    void noteOffsets(const JournalState& state) {
        JournalPart part = ReadJournal(m_config.recordFile, state.sentEnd(), state.sentHash());
        m_offsets.assign(part.stamps);
    }

    Deadline statementDeadline() const { return Clock::now() + m_config.statementDeadline; }

    LinkOutcome connect(JournalState& state) {
        if (!m_link.connected()) {
            const LinkTarget target{m_config.host, m_config.port, m_config.user, m_config.statementDeadline};
            if (LinkOutcome out = m_link.connect(target, Clock::now() + m_config.connectDeadline);
                !out.ok()) {
                return out;
            }
        }
        const std::string server = m_link.server();
        if (server != state.server()) {
            // Another server than the one the lines went to (a standby that took over may lack the
            // last of them): all lines again, and all of the other machines' stamps.
            state.sendingTo(server);
            m_remote.restart();
        }
        return {};
    }

    LinkOutcome send(JournalState& state, bool finishing, RoundOutcome& result) {
        if (LinkOutcome out = connect(state); !out.ok()) {
            return out;
        }
        for (;;) {
            std::vector<JournalPart> batches;
            JournalPart tail;  // lines after the last stamp that are no stamps
            std::uint64_t from = state.sentEnd();
            std::uint64_t hash = state.sentHash();
            bool more = false;
            while (batches.size() < kBatchesAtOnce) {
                JournalPart part = ReadJournal(m_config.recordFile, from, hash, m_config.batchRows);
                // No record file yet: nothing to send, but the other machines' stamps to fetch.
                if (!part.read || part.stamps.empty()) {
                    tail = std::move(part);
                    break;
                }
                from = part.end;
                hash = part.hash;
                m_offsets.assign(part.stamps);
                batches.push_back(std::move(part));
                more = batches.size() == kBatchesAtOnce;
            }
            std::vector<Statement> statements;
            for (const JournalPart& batch : batches) {
                statements.push_back(InsertOf(state.machineId(), batch.stamps));
            }
            const bool fetch = !more && !finishing;
            if (fetch) {
                statements.push_back(m_remote.fetch(state.machineId()));
            }
            std::vector<StatementResult> results;
            if (!statements.empty()) {
                if (LinkOutcome out = m_link.pipeline(statements, statementDeadline(), results); !out.ok()) {
                    return out;
                }
            }
            for (std::size_t i = 0; i < batches.size(); ++i) {
                LinkOutcome out = results[i].outcome;
                if (IsBadValue(out)) {
                    // The server takes no such value: the lines it refuses are found one by one and
                    // left in the file only; the others go on. Any other refusal (no right to add,
                    // say) keeps every line waiting.
                    out = oneByOne(state, batches[i].stamps, result);
                }
                if (!out.ok()) {
                    return out;
                }
                state.markSent(batches[i].end, batches[i].hash);
            }
            if (tail.read && tail.end != state.sentEnd() && !more) {
                state.markSent(tail.end, tail.hash);
            }
            if (fetch) {
                if (!results.back().outcome.ok()) {
                    return results.back().outcome;
                }
                m_remote.take(results.back().rows);
                result.fetched = true;
            }
            if (!more) {
                return {};
            }
        }
    }

    LinkOutcome oneByOne(const JournalState& state, const std::vector<JournalStamp>& stamps,
                         RoundOutcome& result) {
        for (const JournalStamp& one : stamps) {
            const Statement single = InsertOf(state.machineId(), {one});
            LinkOutcome out = m_link.exec(single.sql, single.params, statementDeadline());
            if (IsBadValue(out)) {
                result.refused = out;
            } else if (!out.ok()) {
                return out;
            }
        }
        return {};
    }

    const SenderConfig& m_config;
    PgLink m_link;
    StampOffsets m_offsets;
    RemoteCopy m_remote;
    Clock::time_point m_lastAnswer = Clock::now();
};

}  // namespace

ServerSender::ServerSender(SenderConfig config, Listener listener) : m_shared(std::make_shared<Shared>()) {
    m_shared->config = std::move(config);
    m_shared->listener = std::move(listener);
    m_thread = std::thread(&ServerSender::work, m_shared);
}

ServerSender::~ServerSender() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopNow();
    }
    m_thread.join();
}

void ServerSender::stamped() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->stamped = true;
    m_shared->roundWanted = m_shared->roundsBegun + 1;
    m_shared->wake();
}

bool ServerSender::finish(std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_shared->mutex);
    m_shared->finishing = true;
    m_shared->hurrySignal.raise();
    if (m_shared->roundWanted <= m_shared->roundsEnded && !m_shared->allSent) {
        // The last round failed and no stamp came since: one more try now, the server may be back.
        m_shared->stamped = true;
        m_shared->roundWanted = m_shared->roundsBegun + 1;
        m_shared->wake();
    }
    const bool done = m_shared->changed.wait_for(lock, deadline, [this] {
        return (m_shared->roundsEnded >= m_shared->roundWanted && m_shared->roundsEnded > 0) ||
               m_shared->ended;
    });
    const bool sent = done && m_shared->allSent;
    m_shared->stopNow();
    return sent;
}

void ServerSender::work(std::shared_ptr<Shared> shared) {
    const SenderConfig& config = shared->config;
    Sender sender(config, shared->stopSignal, shared->hurrySignal);
    std::minstd_rand random(std::random_device{}());
    auto retry = config.firstRetry;
    for (;;) {
        bool finishing = false;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stop) {
                break;
            }
            shared->stamped = false;
            finishing = shared->finishing;
            ++shared->roundsBegun;
        }
        shared->drainWake();

        const RoundOutcome round = sender.round(finishing);
        LinkOutcome out = round.out;
        if (out.stopped) {
            break;
        }
        if (out.ok() && !round.refused.ok()) {
            out = round.refused;
        }
        SenderReport report;
        report.fault = out.fault;
        report.reason = out.reason;
        report.reached = out.fault != ServerFault::Unreachable;
        report.waiting = sender.waiting();
        if (round.fetched) {
            report.remote = sender.remote();
        }
        if (report.waiting == 0) {
            sender.allSent();
        }
        if (shared->listener) {
            shared->listener(report);
        }
        std::chrono::milliseconds pause = std::chrono::hours(24);
        if (!out.ok() && out.fault != ServerFault::StampRefused) {
            // Somewhere between half and the whole wait: machines that lost the server together
            // (a morning rush, a restart) do not all come back in the same instant.
            std::uniform_int_distribution<std::int64_t> share(retry.count() / 2, retry.count());
            pause = std::chrono::milliseconds(share(random));
            retry = std::min(retry * 2, config.lastRetry);
        } else {
            retry = config.firstRetry;
            if (out.fault == ServerFault::StampRefused) {
                pause = config.lastRetry;
            }
        }
        {
            std::unique_lock lock(shared->mutex);
            shared->allSent = report.waiting == 0;
            ++shared->roundsEnded;
            shared->changed.notify_all();
            // Until the next try, a new stamp, the end, or the kept connection going away.
            const auto until = Clock::now() + pause;
            while (!shared->stamped && !shared->stop && Clock::now() < until) {
                lock.unlock();
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                const Woken woken =
                    WaitFor({&shared->wakeSignal, &shared->stopSignal}, sender.link().socket(), false, left);
                const bool gone = woken.socketReady && !sender.link().stillOpen();
                lock.lock();
                if (gone) {
                    break;  // connect again now, so the next stamp costs one round trip again
                }
                if (!shared->stamped && !shared->stop) {
                    lock.unlock();
                    shared->drainWake();
                    lock.lock();
                }
            }
        }
    }
    // The run ends: the offsets of the lines still waiting are kept for the next start.
    sender.noteOffsets();
    sender.link().close();
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}

}  // namespace clockwren
