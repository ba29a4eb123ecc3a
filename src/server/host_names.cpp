// SPDX-License-Identifier: MIT
#include "server/host_names.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "server/winsock_win32.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <algorithm>

namespace clockwren {

namespace {

// Winsock works only once started; the POSIX calls need nothing.
void startSockets() {
#ifdef _WIN32
    StartWinsock();
#endif
}

// Windows' gai_strerror writes into one buffer for the whole process: not safe on several threads.
std::string lookUpError(int code) {
#ifdef _WIN32
    return "getaddrinfo: " + std::to_string(code);
#else
    return ::gai_strerror(code);
#endif
}

}  // namespace

bool IsNumericAddress(const std::string& host) {
    startSockets();
    // Sized for the larger result: an IPv6 address fills 16 bytes, an IPv4 one only the first 4.
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

bool LookUpHost(const std::string& name, std::vector<std::string>& addresses, std::string& error) {
    startSockets();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // With no socket type set, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    // After a failed lookup the loop starts at null, so addresses stays as the caller passed it.
    for (const addrinfo* a = rc == 0 ? found : nullptr; a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST];
        // NI_NUMERICHOST writes the address itself, with no reverse lookup. The search also covers
        // entries the caller already had, since addresses is never cleared.
        if (::getnameinfo(a->ai_addr, static_cast<socklen_t>(a->ai_addrlen), text, sizeof text, nullptr, 0,
                          NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    if (rc != 0) {
        error = lookUpError(rc);
    }
    return rc == 0;
}

}  // namespace clockwren
