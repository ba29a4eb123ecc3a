// SPDX-License-Identifier: MIT
#include "server/server_module_load.h"

#include <QCoreApplication>
#include <QDir>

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

const ServerModule& ProgramServerModule() {
    static const ServerModule module = [] {
#ifdef CLOCKWREN_SERVER_MODULE_PATH
        // The folder of the program's own file, as the system names it.
        const QString programFolder = QCoreApplication::applicationDirPath();
        if (programFolder.isEmpty()) {
            ServerModule none;
            none.reason = "the program's own folder is not known";
            return none;
        }
        return LoadServerModule(
            QDir::cleanPath(programFolder + "/" CLOCKWREN_SERVER_MODULE_PATH).toStdU16String());
#else
        ServerModule none;
        none.reason = "libpq (PostgreSQL client library) is not part of this build";
        return none;
#endif
    }();
    return module;
}

}  // namespace clockwren
