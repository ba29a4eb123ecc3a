// SPDX-License-Identifier: MIT
#include <dlfcn.h>

#include "server/module_library.h"

namespace clockwren {

void* LibraryFunction(const std::filesystem::path& file, const char* name, std::string& reason) {
    // Every symbol resolved now: a library that does not fit fails here, not in the middle of a run.
    void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = ::dlerror();
        reason = error != nullptr ? error : file.string() + ": cannot be loaded";
        return nullptr;
    }
    ::dlerror();
    void* function = ::dlsym(library, name);
    if (function == nullptr) {
        const char* error = ::dlerror();
        reason = error != nullptr ? error : file.string() + ": no " + name;
    }
    return function;
}

}  // namespace clockwren
