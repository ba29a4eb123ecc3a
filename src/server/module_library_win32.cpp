// SPDX-License-Identifier: MIT
#include <windows.h>

#include "server/module_library.h"

namespace clockwren {

namespace {

// Loads a module by its path and finds a function in it, putting the system's error into words
// when either step fails. lastError has to run straight after the failing call, because another
// system call may replace the thread's error code.
std::string lastError(const std::filesystem::path& file) {
    const DWORD code = ::GetLastError();
    char* text = nullptr;
    // The system allocates the message and stores its address in text, so it is copied and then
    // released with LocalFree.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = file.string() + ": ";
    reason += length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r')) {
        reason.pop_back();
    }
    return reason;
}

}  // namespace

void* LibraryFunction(const std::filesystem::path& file, const char* name, std::string& reason) {
    // The libraries the module needs in turn (libpq's) are looked for beside it first.
    HMODULE library = ::LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) {
        reason = lastError(file);
        return nullptr;
    }
    void* function = reinterpret_cast<void*>(::GetProcAddress(library, name));
    if (function == nullptr) {
        reason = lastError(file);
    }
    return function;
}

}  // namespace clockwren
