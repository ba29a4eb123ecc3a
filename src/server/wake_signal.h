// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace clockwren {

// A flag one thread raises and another waits for, alone or together with a connection's socket:
// an eventfd on Linux, a loopback datagram socket on Windows (where only sockets can be waited
// for beside a socket). Raising it twice before it is cleared is raising it once.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // From any thread; never blocks.
    void raise();
    // Whether it is raised, without waiting.
    bool raised() const;
    // Lowers it again.
    void clear();

    // What WaitFor waits on.
    std::intptr_t native() const { return m_native; }

private:
    std::intptr_t m_native;
};

struct Woken {
    const WakeSignal* signal = nullptr;  // the first raised of those waited for
    bool socketReady = false;
    bool timedOut = false;
};

// Waits up to timeout until one of signals is raised or, for a socket of 0 or more, until it can
// be read (or, with forWrite, also written). A raised signal is told before a ready socket.
// Null signals are passed over; an interruption by a signal of the system waits on.
Woken WaitFor(const std::vector<const WakeSignal*>& signals, std::intptr_t socket, bool forWrite,
              std::chrono::milliseconds timeout);

}  // namespace clockwren
