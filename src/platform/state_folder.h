// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>

namespace clockwren {

// The user's folder for what the program keeps between runs that is neither a record nor a
// setting (the marks of the runs): $XDG_STATE_HOME/Clockwren, by default ~/.local/state/Clockwren;
// %LOCALAPPDATA%\Clockwren on Windows.
std::filesystem::path StateFolder();

}  // namespace clockwren
