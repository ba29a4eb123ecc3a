// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include "common/clock.h"

namespace clockwren {

// A clock that shows whatever it was last set to. onRead, when set, runs at each reading: the way
// a test reaches a moment inside the program's work (between the IN stamp and the load, say).
class ManualClock : public Clock {
public:
    ManualClock() = default;
    explicit ManualClock(LocalTime t) : m_time(t) {}
    LocalTime now() const override {
        if (onRead) {
            onRead();
        }
        return m_time;
    }
    void set(LocalTime t) { m_time = t; }

    std::function<void()> onRead;

private:
    LocalTime m_time;
};

}  // namespace clockwren
