// SPDX-License-Identifier: MIT
#include <unistd.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/process_identity.h"

namespace clockwren {

namespace {

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after the boot; nothing
// when there is no such process.
std::optional<unsigned long long> startTicks(long long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // After the name come the state (field 3) and the others up to the start time (22).
    for (int n = 3; n < 22 && (fields >> field); ++n) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    return ticks;
}

}  // namespace

std::string CurrentBoot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    std::getline(in, id);
    return id;
}

RunIdentity CurrentRun() {
    const long long pid = ::getpid();
    return RunIdentity{CurrentBoot(), pid, startTicks(pid).value_or(0)};
}

bool IsRunning(const RunIdentity& run) {
    if (run.boot != CurrentBoot() || run.pid <= 0) {
        return false;
    }
    const auto started = startTicks(run.pid);
    return started && *started == run.started;
}

}  // namespace clockwren
