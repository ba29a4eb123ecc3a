// SPDX-License-Identifier: MIT
// Windows waits for a socket beside other sockets only (select), so a wake signal is a datagram
// socket on loopback that sends itself a byte.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>

#include "server/wake_signal.h"
#include "server/winsock_win32.h"

namespace clockwren {

namespace {

SOCKET SocketOf(std::intptr_t native) {
    return static_cast<SOCKET>(native);
}

SOCKET LoopbackToItself() {
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        return s;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof a;
    u_long nonBlocking = 1;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace

WakeSignal::WakeSignal() {
    StartWinsock();
    const SOCKET s = LoopbackToItself();
    m_native = s == INVALID_SOCKET ? -1 : static_cast<std::intptr_t>(s);
}

WakeSignal::~WakeSignal() {
    if (m_native >= 0) {
        ::closesocket(SocketOf(m_native));
    }
}

void WakeSignal::raise() {
    const char one = 1;
    // A full buffer holds a byte already: it is raised.
    ::send(SocketOf(m_native), &one, 1, 0);
}

bool WakeSignal::raised() const {
    return m_native >= 0 && !WaitFor({this}, -1, false, std::chrono::milliseconds(0)).timedOut;
}

void WakeSignal::clear() {
    char bytes[64];
    while (::recv(SocketOf(m_native), bytes, sizeof bytes, 0) > 0) {
    }
}

Woken WaitFor(const std::vector<const WakeSignal*>& signals, std::intptr_t socket, bool forWrite,
              std::chrono::milliseconds timeout) {
    fd_set reading;
    fd_set writing;
    fd_set failing;
    FD_ZERO(&reading);
    FD_ZERO(&writing);
    FD_ZERO(&failing);
    for (const WakeSignal* s : signals) {
        if (s != nullptr && s->native() >= 0) {
            FD_SET(SocketOf(s->native()), &reading);
        }
    }
    if (socket >= 0) {
        FD_SET(SocketOf(socket), &reading);
        // A connection that fails to open is told among the failing ones.
        FD_SET(SocketOf(socket), &failing);
        if (forWrite) {
            FD_SET(SocketOf(socket), &writing);
        }
    }
    Woken woken;
    if (reading.fd_count == 0) {
        ::Sleep(static_cast<DWORD>(std::max<std::int64_t>(0, timeout.count())));
        woken.timedOut = true;
        return woken;
    }
    const auto ms = std::max<std::int64_t>(0, timeout.count());
    timeval wait{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    const int n = ::select(0, &reading, &writing, &failing, &wait);
    if (n == 0) {
        woken.timedOut = true;
        return woken;
    }
    if (n < 0) {
        // A socket that select will not take (closed under it): its owner finds out what it is.
        woken.socketReady = socket >= 0;
        return woken;
    }
    for (const WakeSignal* s : signals) {
        if (s != nullptr && s->native() >= 0 && FD_ISSET(SocketOf(s->native()), &reading)) {
            woken.signal = s;
            return woken;
        }
    }
    woken.socketReady =
        socket >= 0 && (FD_ISSET(SocketOf(socket), &reading) || FD_ISSET(SocketOf(socket), &writing) ||
                        FD_ISSET(SocketOf(socket), &failing));
    return woken;
}

}  // namespace clockwren
