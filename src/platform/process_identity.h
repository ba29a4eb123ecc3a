// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace clockwren {

// Who a run is: the boot it belongs to, its process id, and the moment its process started as
// the system counts it, so that a process id given to a later process is not taken for the run.
struct RunIdentity {
    std::string boot;
    long long pid = 0;
    unsigned long long started = 0;
};

// The boot this process runs in.
std::string CurrentBoot();
// This process.
RunIdentity CurrentRun();
// True while that run's process is still there: the same boot, and its process id still held by
// the process that started at that moment.
bool IsRunning(const RunIdentity& run);

}  // namespace clockwren
