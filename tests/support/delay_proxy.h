// SPDX-License-Identifier: MIT
#pragma once

// A slow link of the test's own on loopback: a TCP proxy that passes every byte on to a target,
// each way after a delay, so a round trip through it takes twice the delay more (also TCP's
// handshake, which the client's first bytes wait for). It listens on a
// free port of the given loopback address (or a port given), runs on a thread of its own and is
// stopped, with every connection through it, when it goes. cut() ends the connections through it
// as a lost link would, and refuses new ones from then on.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace clockwren::testing {

class DelayProxy {
public:
    DelayProxy(int targetPort, std::chrono::milliseconds oneWay, const std::string& address = "127.0.0.1",
               int port = 0);
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;
    ~DelayProxy();

    int port() const { return m_port; }
    // How long no byte has passed either way, nor waited to.
    std::chrono::milliseconds idleFor() const;
    // Every connection through it closed, none taken any more.
    void cut();

private:
    void run();

    int m_targetPort;
    std::chrono::milliseconds m_delay;
    int m_listen = -1;
    int m_port = 0;
    int m_stop = -1;  // an eventfd
    std::atomic<bool> m_cut{false};
    std::atomic<std::chrono::steady_clock::rep> m_lastByte{0};
    std::thread m_thread;
};

}  // namespace clockwren::testing
