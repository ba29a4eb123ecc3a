// SPDX-License-Identifier: MIT
#include "platform/registry.h"

namespace clockwren {

// No registry here: the portable layer answers the About dialog's one question.
std::unique_ptr<Registry> SystemRegistry() {
    return std::make_unique<PortableRegistry>();
}

}  // namespace clockwren
