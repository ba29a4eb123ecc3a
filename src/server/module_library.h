// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

namespace clockwren {

// The function `name` of the library in file (an absolute path: the system's search for a bare
// name is never used), loaded for the rest of the process; null, with the loader's reason, when
// the library or the function cannot be had. One implementation per system.
void* LibraryFunction(const std::filesystem::path& file, const char* name, std::string& reason);

}  // namespace clockwren
