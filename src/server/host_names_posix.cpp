// SPDX-License-Identifier: MIT
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>

#include "server/host_names.h"

namespace clockwren {

// Tells literal IPv4 and IPv6 addresses from names by parsing them, and turns a name into distinct
// numeric address texts through the system's resolver.
bool IsNumericAddress(const std::string& host) {
    unsigned char bytes[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.c_str(), bytes) == 1 || ::inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

bool LookUpHost(const std::string& name, std::vector<std::string>& addresses, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing an address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    for (const addrinfo* a = rc == 0 ? found : nullptr; a != nullptr; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) == 0 &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            // The search covers what the caller's list already held, so new addresses are added
            // without repeating those.
            addresses.emplace_back(text);
        }
    }
    if (found != nullptr) {
        ::freeaddrinfo(found);
    }
    if (rc != 0) {
        error = ::gai_strerror(rc);
    }
    return rc == 0;
}

}  // namespace clockwren
