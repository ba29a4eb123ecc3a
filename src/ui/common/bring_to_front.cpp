// SPDX-License-Identifier: MIT
#include "ui/common/bring_to_front.h"

#include <QWidget>

namespace clockwren {

// Clears only the minimized flag, so a maximized window stays maximized, then shows, raises and
// activates it.
void BringToFront(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

}  // namespace clockwren
