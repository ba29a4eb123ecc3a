#include "ui/common/program_icon.h"

namespace clockwren {

// Every size there is, so title bars, panels and the task switcher each take their own instead
// of scaling one.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/clockwren.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace clockwren
