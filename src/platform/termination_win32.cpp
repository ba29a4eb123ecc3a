// SPDX-License-Identifier: MIT
#include "platform/termination.h"

namespace clockwren {

// A GUI program on Windows gets no console control events; the end of the session comes as a
// close of the main window with the session-end reason instead.
TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::IgnoreFromNow() {}

void TerminationSignals::HoldUntilCaught() {}

}  // namespace clockwren
