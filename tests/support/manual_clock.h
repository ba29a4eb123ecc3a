#pragma once

#include "common/clock.h"

namespace clockwren {

// A clock that shows whatever it was last set to.
class ManualClock : public Clock {
public:
    ManualClock() = default;
    explicit ManualClock(LocalTime t) : m_time(t) {}
    LocalTime now() const override { return m_time; }
    void set(LocalTime t) { m_time = t; }

private:
    LocalTime m_time;
};

}  // namespace clockwren
