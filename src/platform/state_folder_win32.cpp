// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "platform/state_folder.h"

namespace clockwren {

std::filesystem::path StateFolder() {
    const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
    // Without LOCALAPPDATA the folder is relative, so it depends on the process's current
    // directory.
    return local != nullptr ? std::filesystem::path(local) / "Clockwren" : std::filesystem::path("Clockwren");
}

}  // namespace clockwren
