// SPDX-License-Identifier: MIT
#include "server/server_sender.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "server/journal.h"
#include "server/journal_state.h"
#include "server/pg_link.h"

namespace clockwren {

using Clock = std::chrono::steady_clock;

struct ServerSender::Shared {
    SenderConfig config;
    Listener listener;
    int wakeFd = -1;  // an eventfd: a stamp, out of the wait between rounds
    int stopFd = -1;  // an eventfd: the end, out of any wait, the server's too
    std::mutex mutex;
    std::condition_variable changed;
    bool stamped = false;
    bool stop = false;
    // Rounds begun and ended: finish() waits for one begun after it asked, so a round already
    // under way (reading the file before the last stamp) does not count.
    std::uint64_t roundsBegun = 0;
    std::uint64_t roundsEnded = 0;
    std::uint64_t roundWanted = 0;  // the round that sends the last stamp told of
    bool allSent = false;
    bool online = false;  // the server answered this round's connection, or the last round's
    bool ended = false;

    ~Shared() {
        for (int fd : {wakeFd, stopFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    void wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    }
    void stopNow() {
        stop = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(stopFd, &one, sizeof one);
    }
    void drainWake() {
        std::uint64_t count = 0;
        [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
    }
};

namespace {

// This machine's own stamps come from its record file, as it reads now: a line corrected or
// removed by hand is gone from the calendar although the server keeps what was stamped.
constexpr const char* kFetch =
    "SELECT to_char(stamped_at, 'YYYY/MM/DD'), to_char(stamped_at, 'HH24:MI:SS'), kind "
    "FROM clockwren.stamps WHERE machine_id <> $1";

// Only the columns the program fills: the member and the time received are the server's.
std::string InsertStatement(std::size_t rows) {
    std::string sql = "INSERT INTO clockwren.stamps (machine_id, stamped_at, utc_offset, kind) VALUES ";
    int n = 2;
    for (std::size_t i = 0; i < rows; ++i) {
        sql += i == 0 ? "(" : ", (";
        sql +=
            "$1, $" + std::to_string(n) + ", $" + std::to_string(n + 1) + ", $" + std::to_string(n + 2) + ")";
        n += 3;
    }
    return sql + " ON CONFLICT DO NOTHING";
}

// A refusal of the values themselves (class 22: data, 23: a rule of the table).
bool IsBadValue(const LinkOutcome& out) {
    return out.fault == ServerFault::StampRefused &&
           (out.sqlstate.rfind("22", 0) == 0 || out.sqlstate.rfind("23", 0) == 0);
}

// One connection's worth of sending, and what it reached.
class Round {
public:
    Round(const SenderConfig& config, PgLink& link) : m_config(config), m_link(link) {}

    // Sends the lines after what the state says is sent, in batches; each batch is kept as sent
    // once the server has it.
    LinkOutcome send(JournalState& state, std::size_t& waiting, bool& sentAny) {
        for (;;) {
            JournalPart part =
                ReadJournal(m_config.recordFile, state.sentEnd(), state.sentHash(), m_config.batchRows);
            if (!part.read) {
                waiting = 0;
                return {};
            }
            if (part.stamps.empty()) {
                if (part.end != state.sentEnd()) {
                    state.markSent(part.end, part.hash);  // lines that are no stamps
                }
                waiting = 0;
                return {};
            }
            LinkOutcome out = insert(state, part.stamps);
            if (IsBadValue(out)) {
                // The server takes no such value: the lines it refuses are found one by one and
                // left in the file only; the others go on. Any other refusal (no right to add,
                // say) keeps every line waiting.
                for (const JournalStamp& one : part.stamps) {
                    LinkOutcome single = part.stamps.size() == 1 ? out : insert(state, {one});
                    if (IsBadValue(single)) {
                        m_refused = single;
                    } else if (!single.ok()) {
                        return single;
                    }
                }
                out = {};
            }
            if (!out.ok()) {
                return out;
            }
            sentAny = true;
            state.markSent(part.end, part.hash);
        }
    }

    LinkOutcome fetch(const JournalState& state, std::vector<RemoteStamp>& remote) {
        std::vector<std::vector<std::string>> rows;
        LinkOutcome out = m_link.exec(kFetch, {state.machineId()}, statementDeadline(), &rows);
        for (auto& row : rows) {
            remote.push_back({std::move(row[0]), std::move(row[1]), row[2] == "OUT"});
        }
        return out;
    }

    // A stamp the server refused: the last of them, to tell.
    const LinkOutcome& refused() const { return m_refused; }

private:
    Deadline statementDeadline() const { return Clock::now() + m_config.statementDeadline; }

    LinkOutcome insert(const JournalState& state, const std::vector<JournalStamp>& stamps) {
        std::vector<std::string> params{state.machineId()};
        params.reserve(1 + stamps.size() * 3);
        for (const JournalStamp& s : stamps) {
            params.push_back(s.at);
            params.push_back(std::to_string(s.utcOffsetMinutes));
            params.push_back(s.out ? "OUT" : "IN");
        }
        return m_link.exec(InsertStatement(stamps.size()), params, statementDeadline());
    }

    const SenderConfig& m_config;
    PgLink& m_link;
    LinkOutcome m_refused;
};

std::size_t Waiting(const SenderConfig& config, const JournalState& state) {
    return ReadJournal(config.recordFile, state.sentEnd(), state.sentHash()).stamps.size();
}

}  // namespace

ServerSender::ServerSender(SenderConfig config, Listener listener) : m_shared(std::make_shared<Shared>()) {
    m_shared->config = std::move(config);
    m_shared->listener = std::move(listener);
    m_shared->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_shared->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread(&ServerSender::work, m_shared);
}

ServerSender::~ServerSender() {
    {
        std::unique_lock lock(m_shared->mutex);
        m_shared->stopNow();
        // Every wait of the thread ends at the wake; only a name look-up inside libpq might
        // not. Such a thread is left to end by itself, with the state it shares.
        const bool ended = m_shared->changed.wait_for(lock, std::chrono::milliseconds(500),
                                                      [this] { return m_shared->ended; });
        if (!ended) {
            m_thread.detach();
            return;
        }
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
    if (!m_shared->online) {
        // Away or still on its first try: the end of the run does not wait for the server.
        m_shared->stopNow();
        return false;
    }
    // The round that reads the last stamp, not one that began before it was written.
    const bool done = m_shared->changed.wait_for(
        lock, deadline, [this] { return m_shared->roundsEnded >= m_shared->roundWanted || m_shared->ended; });
    const bool sent = done && m_shared->allSent;
    m_shared->stopNow();
    return sent;
}

void ServerSender::work(std::shared_ptr<Shared> shared) {
    const SenderConfig& config = shared->config;
    PgLink link(shared->stopFd);
    std::minstd_rand random(std::random_device{}());
    auto retry = config.firstRetry;
    for (;;) {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->stop) {
                break;
            }
            shared->stamped = false;
            ++shared->roundsBegun;
        }
        shared->drainWake();

        // The state is looked at again each round: the record file may have been replaced.
        JournalState state = JournalState::Open(config.stateFolder, config.recordFile);
        SenderReport report;
        LinkOutcome out;
        bool sentAny = false;
        std::vector<RemoteStamp> remote;
        std::size_t waiting = 0;
        // A connection for each round only: a member stamps a few times a day, and a server of
        // many members should not keep a connection open for each all day.
        out = link.connect(config.host, config.port, Clock::now() + config.connectDeadline, config.user);
        if (out.ok()) {
            // The server answers: an end that comes now may wait a little for this round.
            std::lock_guard lock(shared->mutex);
            shared->online = true;
        }
        Round round(config, link);
        if (out.ok()) {
            out = round.send(state, waiting, sentAny);
        }
        if (out.ok()) {
            out = round.fetch(state, remote);
            if (out.ok()) {
                report.remote = std::make_shared<const std::vector<RemoteStamp>>(std::move(remote));
            }
        }
        link.close();
        if (out.stopped) {
            break;
        }
        if (out.ok() && !round.refused().ok()) {
            out = round.refused();
        }
        report.fault = out.fault;
        report.reason = out.reason;
        report.reached = out.fault != ServerFault::Unreachable;
        report.waiting = out.ok() ? waiting : Waiting(config, state);
        if (shared->listener) {
            shared->listener(report);
        }
        const bool allSent = report.waiting == 0;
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
            shared->allSent = allSent;
            shared->online = out.ok();
            ++shared->roundsEnded;
            shared->changed.notify_all();
            if (shared->stop) {
                break;
            }
            // Until the next try, a new stamp or the end; the wake ends the libpq waits too.
            const auto until = Clock::now() + pause;
            while (!shared->stamped && !shared->stop && Clock::now() < until) {
                lock.unlock();
                pollfd fds[2] = {{shared->wakeFd, POLLIN, 0}, {shared->stopFd, POLLIN, 0}};
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
                ::poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, left.count())));
                lock.lock();
                if (!shared->stamped && !shared->stop) {
                    lock.unlock();
                    shared->drainWake();
                    lock.lock();
                }
            }
        }
    }
    link.close();
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->changed.notify_all();
}

}  // namespace clockwren
