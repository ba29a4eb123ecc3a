// SPDX-License-Identifier: MIT
#include "server/server_module_load.h"

#include <QCoreApplication>
#include <QDir>
#include <functional>
#include <future>
#include <system_error>

#include "server/module_library.h"

namespace clockwren {

ServerModule LoadServerModule(const std::filesystem::path& file) {
    ServerModule module;
    if (!file.is_absolute()) {
        module.reason = "the server module's place is not known: " + file.string();
        return module;
    }
    void* entry = LibraryFunction(file, kServerModuleEntryName, module.reason);
    if (entry == nullptr) {
        return module;
    }
    module.entries = reinterpret_cast<ServerModuleEntry>(entry)(kServerModuleVersion);
    if (module.entries == nullptr || module.entries->openSender == nullptr) {
        module.entries = nullptr;
        module.reason = file.string() + " is of another version of the program";
    }
    return module;
}

namespace {

// The load of the program's module, made on the thread that calls it: the place is found first,
// on the window's thread, where the application object tells where the program lies.
std::function<ServerModule()> programModuleLoad() {
#ifdef CLOCKWREN_SERVER_MODULE_PATH
    // The folder of the program's own file, as the system names it.
    const QString programFolder = QCoreApplication::applicationDirPath();
    if (programFolder.isEmpty()) {
        return [] {
            ServerModule none;
            none.reason = "the program's own folder is not known";
            return none;
        };
    }
    const std::filesystem::path file =
        QDir::cleanPath(programFolder + "/" CLOCKWREN_SERVER_MODULE_PATH).toStdU16String();
    return [file] { return LoadServerModule(file); };
#else
    return [] {
        ServerModule none;
        none.reason = "libpq (PostgreSQL client library) is not part of this build";
        return none;
    };
#endif
}

// Set and taken on the window's thread only.
std::future<ServerModule> g_aside;

}  // namespace

void LoadProgramServerModuleAside() {
    if (g_aside.valid()) {
        return;
    }
    try {
        g_aside = std::async(std::launch::async, programModuleLoad());
    } catch (const std::system_error&) {
        // No thread to be had: the module is loaded where it is asked for.
    }
}

const ServerModule& ProgramServerModule() {
    static const ServerModule module = g_aside.valid() ? g_aside.get() : programModuleLoad()();
    return module;
}

}  // namespace clockwren
