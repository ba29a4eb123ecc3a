// SPDX-License-Identifier: MIT
#pragma once

#include "common/clock.h"

namespace clockwren {

// The machine's local wall clock.
class SystemClock : public Clock {
public:
    LocalTime now() const override;
};

}  // namespace clockwren
