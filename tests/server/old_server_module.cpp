// SPDX-License-Identifier: MIT
// A server module of another version of the program: it has no table with the entries asked for.
#include <cstdint>

#include "server/server_module.h"

extern "C" __attribute__((visibility("default"))) const clockwren::ServerModuleEntries*
clockwren_server_module(std::uint32_t /*version*/) {
    return nullptr;
}
