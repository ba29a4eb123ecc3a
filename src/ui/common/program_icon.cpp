// SPDX-License-Identifier: MIT
#include "ui/common/program_icon.h"

namespace clockwren {

// Every size there is, so title bars, panels and the task switcher each take their own instead
// of scaling one. Made once: the windows share it, and each size is decoded only the first time
// it is asked for.
QIcon ProgramIcon() {
    static const QIcon icon = [] {
        QIcon sizes;
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            sizes.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/clockwren.png").arg(size),
                          QSize(size, size));
        }
        return sizes;
    }();
    return icon;
}

}  // namespace clockwren
