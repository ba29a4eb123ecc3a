// SPDX-License-Identifier: MIT
#pragma once

namespace clockwren {

// Winsock works only once started in the process: the sender's own sockets and host look-ups may
// come before libpq has started it. Every call after the first does nothing.
void StartWinsock();

}  // namespace clockwren
