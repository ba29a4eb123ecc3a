// SPDX-License-Identifier: MIT
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/process_identity.h"

namespace clockwren {

namespace {

// Tells runs apart on Windows by process id and creation time: CurrentRun notes both, and
// IsRunning opens the process with that id and compares its creation time.
unsigned long long creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        return 0;
    }
    return (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

}  // namespace

// Windows gives every boot new process creation times, so the process alone tells a run.
std::string CurrentBoot() {
    return "windows";
}

RunIdentity CurrentRun() {
    return RunIdentity{CurrentBoot(), static_cast<long long>(GetCurrentProcessId()),
                       creationTime(GetCurrentProcess())};
}

bool IsRunning(const RunIdentity& run) {
    if (run.boot != CurrentBoot()) {
        return false;
    }
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(run.pid));
    if (h == nullptr) {
        // A refusal shows that a process holds the id, so it counts as running.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    DWORD code = 0;
    // A process object can outlast its process while handles to it are open, so opening it proves
    // nothing yet.
    const bool alive = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE && creationTime(h) == run.started;
    CloseHandle(h);
    return alive;
}

}  // namespace clockwren
