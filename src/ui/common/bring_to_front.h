// SPDX-License-Identifier: MIT
#pragma once

class QWidget;

namespace clockwren {

// Shows a window the user asked for from elsewhere (a second start): out of the task bar, on
// top, active.
void BringToFront(QWidget& window);

}  // namespace clockwren
