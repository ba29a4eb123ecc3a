// SPDX-License-Identifier: MIT
#include "delay_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace clockwren::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The message takes its cause from errno, so this must run before another call can change it.
[[noreturn]] void Fail(const char* what) {
    std::perror(what);
    std::abort();
}

// One direction of one connection: what was read from `from`, waiting for its time to be written.
struct Lane {
    int from = -1;
    // The two lanes of a pair cross over the same two sockets: each socket is `from` in one lane
    // and `to` in the other.
    int to = -1;
    Clock::time_point open;  // nothing read before is sent before this plus the delay
    // Due times never go down along the queue, so the front entry is the next one to send.
    std::deque<std::pair<Clock::time_point, std::string>> due;
    bool closed = false;  // `from` ended: `to` is shut for writing once all due is written
};

struct Pair {
    Lane up;    // client to target
    Lane down;  // target to client
    bool done() const { return up.closed && down.closed && up.due.empty() && down.due.empty(); }
};

}  // namespace

DelayProxy::DelayProxy(int targetPort, std::chrono::milliseconds oneWay, const std::string& address, int port)
    : m_targetPort(targetPort), m_delay(oneWay) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    socklen_t len = sizeof a;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(m_listen, 64) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        Fail("delay proxy: listen");
    }
    // getsockname has put the bound address back into `a`, so a requested port of 0 reads here as
    // the port the system picked.
    m_port = ntohs(a.sin_port);
    m_stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The thread starts last because run() uses the listening socket and the eventfd from its
    // first round.
    m_thread = std::thread(&DelayProxy::run, this);
}

DelayProxy::~DelayProxy() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_listen);
    ::close(m_stop);
}

// m_lastByte holds a raw steady-clock count, 0 until the first byte, so before then the result is
// the clock's whole time since its epoch.
std::chrono::milliseconds DelayProxy::idleFor() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch() -
                                                                 Clock::duration(m_lastByte.load()));
}

void DelayProxy::cut() {
    // The flag is set before the wake-up, so the thread sees it when it handles the event. The
    // connections are closed by that thread, possibly after this call has returned.
    m_cut = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_stop, &one, sizeof one);
}

// The pairs belong to this thread alone and need no lock. Each round waits for input or the next
// due time, then handles the wake-up, a new client, the lanes' reads and due sends, and last the
// finished pairs.
void DelayProxy::run() {
    std::vector<std::unique_ptr<Pair>> pairs;
    const auto closeAll = [&pairs] {
        // Closing both `from` ends closes each socket once, and whatever is still queued is
        // dropped.
        for (auto& p : pairs) {
            ::close(p->up.from);
            ::close(p->down.from);
        }
        pairs.clear();
    };
    for (;;) {
        std::vector<pollfd> fds{{m_stop, POLLIN, 0}, {m_listen, POLLIN, 0}};
        auto next = Clock::time_point::max();
        for (auto& p : pairs) {
            for (Lane* lane : {&p->up, &p->down}) {
                // poll skips a descriptor of -1. An ended lane would otherwise wake every round,
                // yet its entry must stay so that positions match the lanes below.
                fds.push_back({lane->closed ? -1 : lane->from, POLLIN, 0});
                if (!lane->due.empty()) {
                    next = std::min(next, lane->due.front().first);
                }
            }
        }
        int timeout = -1;
        if (next != Clock::time_point::max()) {
            // The cast rounds down, so 1 ms is added: with 2.4 ms to go the wait is 3 ms, not 2,
            // which would wake too early. An overdue entry gives 0.
            timeout = static_cast<int>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1));
        }
        ::poll(fds.data(), fds.size(), timeout);
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto n = ::read(m_stop, &count, sizeof count);
            closeAll();
            if (!m_cut) {
                return;
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0 && m_cut) {
                ::close(client);
            } else if (client >= 0) {
                const int target = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(static_cast<std::uint16_t>(m_targetPort));
                a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                if (::connect(target, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                    ::close(target);
                    ::close(client);
                } else {
                    auto p = std::make_unique<Pair>();
                    // The client's first bytes, sent at once to the proxy here, would on a slow
                    // link wait for the round trip of TCP's handshake first.
                    p->up.open = Clock::now() + 2 * m_delay;
                    p->down.open = Clock::now();
                    p->up.from = client;
                    p->up.to = target;
                    p->down.from = target;
                    p->down.to = client;
                    pairs.push_back(std::move(p));
                }
            }
        }
        std::size_t at = 2;
        for (auto& p : pairs) {
            for (Lane* lane : {&p->up, &p->down}) {
                // A pair accepted in this round has no entry in fds yet, so it gets an empty one
                // and is first read next round.
                const pollfd& f = at < fds.size() ? fds[at] : pollfd{};
                ++at;
                if (!lane->closed && f.fd == lane->from && (f.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    char buffer[65536];
                    const ssize_t n = ::read(lane->from, buffer, sizeof buffer);
                    if (n > 0) {
                        m_lastByte = Clock::now().time_since_epoch().count();
                        // With a delay of 50 ms and a client accepted at 0, `open` is 100: bytes
                        // read at 1 ms are due at 150, bytes read at 120 ms at 170.
                        lane->due.emplace_back(std::max(Clock::now(), lane->open) + m_delay,
                                               std::string(buffer, static_cast<std::size_t>(n)));
                    } else {
                        // End of input or a read error stops reading only; what is queued still
                        // goes out at its time.
                        lane->closed = true;
                    }
                }
                while (!lane->due.empty() && lane->due.front().first <= Clock::now()) {
                    const std::string& bytes = lane->due.front().second;
                    // Loopback takes it whole in practice; a short write keeps the rest for later.
                    const ssize_t n = ::send(lane->to, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                    // MSG_NOSIGNAL turns a vanished receiver into an error here instead of a
                    // SIGPIPE that would end the test program.
                    if (n < 0) {
                        lane->due.clear();
                        lane->closed = true;
                        break;
                    }
                    // The rest stays at the front with its old due time, so it goes out before
                    // anything read later.
                    if (static_cast<std::size_t>(n) < bytes.size()) {
                        lane->due.front().second.erase(0, static_cast<std::size_t>(n));
                        break;
                    }
                    lane->due.pop_front();
                    m_lastByte = Clock::now().time_since_epoch().count();
                }
                // The end of input is passed on only after the last queued byte, and the other
                // direction can still carry data.
                if (lane->closed && lane->due.empty()) {
                    ::shutdown(lane->to, SHUT_WR);
                }
            }
        }
        for (auto it = pairs.begin(); it != pairs.end();) {
            // Both lanes share the two sockets, so these are closed only once neither lane needs
            // them.
            if ((*it)->done()) {
                ::close((*it)->up.from);
                ::close((*it)->down.from);
                it = pairs.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace clockwren::testing
