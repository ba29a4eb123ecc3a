#include "ui/common/program_icon.h"

namespace clockwren {

QIcon ProgramIcon() {
    return QIcon(QStringLiteral(":/icons/clockwren.png"));
}

}  // namespace clockwren
