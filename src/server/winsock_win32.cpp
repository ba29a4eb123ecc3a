// SPDX-License-Identifier: MIT
#include "server/winsock_win32.h"

#include <winsock2.h>

namespace clockwren {

// Requests Winsock 2.2 inside a static initializer, so concurrent first calls start it once.
void StartWinsock() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}

}  // namespace clockwren
