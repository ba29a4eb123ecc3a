// SPDX-License-Identifier: MIT
#include <cstdlib>

#include "platform/state_folder.h"

namespace clockwren {

std::filesystem::path StateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // An empty or relative XDG_STATE_HOME is passed over in favour of HOME; with HOME unset too,
    // the result is the relative .local/state/Clockwren.
    if (state != nullptr && std::filesystem::path(state).is_absolute()) {
        return std::filesystem::path(state) / "Clockwren";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".local" / "state" / "Clockwren";
}

}  // namespace clockwren
