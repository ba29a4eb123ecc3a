// SPDX-License-Identifier: MIT
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "server/wake_signal.h"

namespace clockwren {

// If eventfd fails, the -1 is kept, and the destructor, raised() and WaitFor pass over it.
// Non-blocking, so neither raise() nor clear() can hang.
WakeSignal::WakeSignal() : m_native(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (m_native >= 0) {
        ::close(static_cast<int>(m_native));
    }
}

void WakeSignal::raise() {
    const std::uint64_t one = 1;
    // Each write adds to the counter: three raises make it 3, still one raised state. A write
    // refused because the counter is full leaves it raised.
    [[maybe_unused]] const auto n = ::write(static_cast<int>(m_native), &one, sizeof one);
}

bool WakeSignal::raised() const {
    pollfd p{static_cast<int>(m_native), POLLIN, 0};
    return m_native >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void WakeSignal::clear() {
    std::uint64_t count = 0;
    // One read takes the whole count and sets it to zero; at zero it fails at once.
    [[maybe_unused]] const auto n = ::read(static_cast<int>(m_native), &count, sizeof count);
}

Woken WaitFor(const std::vector<const WakeSignal*>& signals, std::intptr_t socket, bool forWrite,
              std::chrono::milliseconds timeout) {
    std::vector<pollfd> fds;
    // watched[i] matches fds[i], so the socket must be added last.
    std::vector<const WakeSignal*> watched;
    for (const WakeSignal* s : signals) {
        if (s != nullptr && s->native() >= 0) {
            fds.push_back({static_cast<int>(s->native()), POLLIN, 0});
            watched.push_back(s);
        }
    }
    if (socket >= 0) {
        fds.push_back(
            {static_cast<int>(socket), static_cast<short>(forWrite ? POLLIN | POLLOUT : POLLIN), 0});
    }
    // Fixed once, so a 500 ms wait interrupted after 200 goes on for 300.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A negative timeout would make poll wait without end.
        const int n =
            ::poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        Woken woken;
        if (n <= 0) {
            woken.timedOut = n == 0;
            return woken;
        }
        for (std::size_t i = 0; i < watched.size(); ++i) {
            if ((fds[i].revents & POLLIN) != 0) {
                woken.signal = watched[i];
                return woken;
            }
        }
        // Errors and hang-ups count too, as poll reports them unasked.
        woken.socketReady = socket >= 0 && fds.back().revents != 0;
        return woken;
    }
}

}  // namespace clockwren
