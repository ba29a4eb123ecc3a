#include "ui/main/frm_main.h"

namespace clockwren {

frmMain::frmMain(MainDependencies, QWidget* parent) : QMainWindow(parent) { setObjectName(QStringLiteral("frmMain")); }

frmMain::~frmMain() = default;

}  // namespace clockwren
