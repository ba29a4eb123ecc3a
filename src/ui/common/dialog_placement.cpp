// SPDX-License-Identifier: MIT
#include "ui/common/dialog_placement.h"

#include <QWidget>

namespace clockwren {

void CentreOverOwner(QWidget* dialog) {
    QWidget* owner = dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) {
        return;
    }
    // The dialog gets the frame its owner has: the same window manager draws both.
    const QRect client = owner->geometry();
    const QRect outerOwner = owner->frameGeometry();
    const QMargins frame(client.left() - outerOwner.left(), client.top() - outerOwner.top(),
                         outerOwner.right() - client.right(), outerOwner.bottom() - client.bottom());
    QRect outer(QPoint(0, 0), dialog->size().grownBy(frame));
    outer.moveCenter(outerOwner.center());
    // The client area's place, which every platform reads the same way.
    dialog->setGeometry(QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), dialog->size()));
}

}  // namespace clockwren
