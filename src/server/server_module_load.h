// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

#include "server/server_module.h"

namespace clockwren {

// The server module as the program found it: its entries, or why there are none.
struct ServerModule {
    const ServerModuleEntries* entries = nullptr;
    std::string reason;
};

// The module in the program's own library folder, found from where the program itself lies
// (never from the working folder or a search path), loaded at the first call and kept until the
// process ends, since the sender's thread may still run its code at the exit.
const ServerModule& ProgramServerModule();

// Begins that load on a thread of its own, once the application object exists, so a run with the
// method サーバー maps libpq and its libraries beside the window's build; ProgramServerModule()
// then waits for it. Without it the load is made where the module is first asked for.
void LoadProgramServerModuleAside();

// The module in file (an absolute path), loaded and kept in the same way.
ServerModule LoadServerModule(const std::filesystem::path& file);

}  // namespace clockwren
