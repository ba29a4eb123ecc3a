// SPDX-License-Identifier: MIT
#pragma once

// The server module (clockwren-server.so; clockwren-server.dll on Windows) holds the code that
// speaks to the server through libpq. The program loads it only when the method is サーバー, so
// a run that records locally never maps libpq and the libraries it pulls in. The module is built
// with the program, so C++ types cross between them; its one exported function hands out a table
// of entries, and each version of the table keeps the entries of the versions before it.
#include <chrono>
#include <cstdint>
#include <memory>

#include "server/month_days.h"
#include "server/server_sender.h"

namespace clockwren {

// A sender made by the module: the run's ServerSender behind it.
class ModuleSender {
public:
    virtual ~ModuleSender() = default;
    virtual void stamped() = 0;
    virtual bool finish(std::chrono::milliseconds deadline) = 0;
};

struct ServerModuleEntries {
    // How many entries follow: the version of the table.
    std::uint32_t version = 0;
    // Version 1: the run's sender, started at once; listener runs on the sender's thread.
    std::unique_ptr<ModuleSender> (*openSender)(const SenderConfig& config,
                                                ServerSender::Listener listener) = nullptr;
    // Version 2: a month's days as the server has them, read where it is called.
    MonthDays (*readMonthDays)(const MonthDaysRequest& request) = nullptr;
    // A later version adds its entries here, after these.
};

// The version the program asks for at the least: the run's sender. A caller of a later entry
// checks the table's version first.
inline constexpr std::uint32_t kServerModuleVersion = 1;

// The exported function's name and type: the module's table when it has at least version
// `version`, null otherwise.
inline constexpr const char* kServerModuleEntryName = "clockwren_server_module";
using ServerModuleEntry = const ServerModuleEntries* (*)(std::uint32_t version);

}  // namespace clockwren
