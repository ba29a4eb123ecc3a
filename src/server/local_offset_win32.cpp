// SPDX-License-Identifier: MIT
#include "server/local_offset.h"

namespace clockwren {

// Windows' struct tm has no offset of its own: it is the local time read as UTC, less the moment.
long LocalOffsetAt(std::time_t when, std::tm& local) {
    std::tm shown{};
    if (::localtime_s(&shown, &when) != 0) {
        return 0;
    }
    local = shown;
    std::tm asUtc = shown;
    const std::time_t read = ::_mkgmtime(&asUtc);
    return read == static_cast<std::time_t>(-1) ? 0 : static_cast<long>(read - when);
}

}  // namespace clockwren
