// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace clockwren {

// Why stamps wait: each cause is told to the user once, in its own words.
enum class ServerFault {
    None,
    Unreachable,   // no answer: no server there, the network or the server away, too slow
    LoginRefused,  // the server turned the login away (user, password, TLS, pg_hba.conf)
    MissingTable,  // the database or its table of stamps is not there
    StampRefused,  // the server refused to store a stamp
    Unavailable,   // this build of the program cannot record to a server (no libpq for Windows)
};

// The message box text for a cause, with the server's or libpq's own reason under it.
std::string ServerFaultMessage(ServerFault fault, const std::string& reason);

// The status bar's text while stamps wait, or empty when nothing waits and the server is reached.
std::string ServerStatusText(ServerFault fault, std::size_t waiting);

}  // namespace clockwren
