// SPDX-License-Identifier: MIT
// A build without libpq (the Windows build): choosing the server says so once, and every
// stamp stays in the record file only.
#include "server/server_sender.h"

namespace clockwren {

struct ServerSender::Shared {};

ServerSender::ServerSender(SenderConfig, Listener listener) {
    SenderReport report;
    report.fault = ServerFault::Unavailable;
    report.reason = "libpq (PostgreSQL client library) is not part of this build";
    if (listener) {
        listener(report);
    }
}

ServerSender::~ServerSender() = default;

void ServerSender::stamped() {}

bool ServerSender::finish(std::chrono::milliseconds) {
    return false;
}

}  // namespace clockwren
