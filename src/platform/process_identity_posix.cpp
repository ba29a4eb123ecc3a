// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process_identity.h"

namespace clockwren {

namespace {

// The first line of a small file of the kernel's, read with the system's own calls: the streams
// of the C++ library would set up its whole locale machinery at the start for these few bytes.
std::string firstLine(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.find('\n') != std::string::npos) {
            break;
        }
    }
    ::close(fd);
    return text.substr(0, text.find('\n'));
}

// Field 22 of /proc/PID/stat: when the process started, in clock ticks after the boot; nothing
// when there is no such process.
std::optional<unsigned long long> startTicks(long long pid) {
    const std::string stat = firstLine("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    // After the name come the state (field 3) and the others up to the start time (22), each
    // after one space.
    std::string_view rest = std::string_view(stat).substr(close + 1);
    for (int n = 3; n <= 22; ++n) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (n == 22) {
            unsigned long long ticks = 0;
            const auto [at, error] = std::from_chars(rest.data(), rest.data() + end, ticks);
            if (error != std::errc() || at != rest.data() + end) {
                return std::nullopt;
            }
            return ticks;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

}  // namespace

std::string CurrentBoot() {
    return firstLine("/proc/sys/kernel/random/boot_id");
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
