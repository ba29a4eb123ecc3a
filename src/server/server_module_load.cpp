// SPDX-License-Identifier: MIT
#include "server/server_module_load.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace clockwren {

ServerModule LoadServerModule(const QString& file) {
    ServerModule module;
    if (!QFileInfo(file).isAbsolute()) {
        module.reason = "the server module's place is not known: " + file.toStdString();
        return module;
    }
    // Never unloaded: QLibrary's own end leaves the library in place.
    QLibrary library(file);
    if (!library.load()) {
        module.reason = library.errorString().toStdString();
        return module;
    }
    const auto entry = reinterpret_cast<ServerModuleEntry>(library.resolve(kServerModuleEntryName));
    if (entry == nullptr) {
        module.reason = library.errorString().toStdString();
        return module;
    }
    module.entries = entry(kServerModuleVersion);
    if (module.entries == nullptr || module.entries->openSender == nullptr) {
        module.entries = nullptr;
        module.reason = file.toStdString() + " is of another version of the program";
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
        return LoadServerModule(QDir::cleanPath(programFolder + "/" CLOCKWREN_SERVER_MODULE_PATH));
#else
        ServerModule none;
        none.reason = "libpq (PostgreSQL client library) is not part of this build";
        return none;
#endif
    }();
    return module;
}

}  // namespace clockwren
