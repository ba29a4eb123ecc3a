// SPDX-License-Identifier: MIT
#include "platform/display_platform.h"

namespace clockwren {

// A Windows desktop always has its display.
std::string MissingDisplayReason(int, char*[], bool) {
    return {};
}

}  // namespace clockwren
