// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/server_fault.h"

namespace clockwren {

// A stamp of this user from another machine or another record file, as the day table takes it.
struct RemoteStamp {
    std::string date;  // "yyyy/mm/dd"
    std::string time;  // "hh:mm:ss"
    bool out = false;
};

// What the sender tells after each round with the server.
struct SenderReport {
    ServerFault fault = ServerFault::None;
    std::string reason;
    std::size_t waiting = 0;  // stamp lines of the record file not yet on the server
    bool reached = false;     // the last round reached the server
    // The server's stamps of this user from everywhere else, when this round fetched them.
    std::shared_ptr<const std::vector<RemoteStamp>> remote;
};

struct SenderConfig {
    // A host, or libpq's list of hosts ("db1,db2"): the first that takes writes is used.
    std::string host = "127.0.0.1";
    int port = 50000;
    // The login role; empty: libpq's own choice (PGUSER, the service file, the system user).
    std::string user;
    std::filesystem::path recordFile;
    std::filesystem::path stateFolder;
    // Waits between tries while the server cannot be reached, growing from the first to the last.
    std::chrono::milliseconds firstRetry{2000};
    std::chrono::milliseconds lastRetry{std::chrono::minutes(5)};
    // How long a connection and a statement may take before the server counts as not reached.
    std::chrono::milliseconds connectDeadline{std::chrono::seconds(10)};
    std::chrono::milliseconds statementDeadline{std::chrono::seconds(20)};
    // Stamps per statement; a backlog goes in several, all sent at once.
    std::size_t batchRows = 2000;
};

// Sends the record file's lines to the server on a thread of its own, never on the caller's:
// first every line not sent before (the whole file the first time), then each new stamp when
// told of it, again and again with a growing wait while the server is away. The record file is
// the journal: what is sent is read from it, and how far it went is kept in the state folder, so
// a line is sent again only when its sending may have failed, and the server stores it once.
// The connection stays open while the run lasts, so a stamp costs one round trip; each round
// fetches only the stamps from the user's other machines that arrived since the last.
class ServerSender {
public:
    using Listener = std::function<void(const SenderReport&)>;

    // listener runs on the sender's thread.
    ServerSender(SenderConfig config, Listener listener);
    ServerSender(const ServerSender&) = delete;
    ServerSender& operator=(const ServerSender&) = delete;
    // Stops the thread at once, whatever it waits for, and waits for it to end: no wait of the
    // thread is on anything but its own signals, the server's socket and its own look-ups.
    ~ServerSender();

    // A stamp was appended to the record file: send it now.
    void stamped();
    // The end of the run: sends what waits, for at most deadline, then stops; also when the last
    // round failed, but without waiting for a host name to be looked up. True when everything
    // was on the server by then.
    bool finish(std::chrono::milliseconds deadline);

private:
    struct Shared;
    static void work(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};

}  // namespace clockwren
