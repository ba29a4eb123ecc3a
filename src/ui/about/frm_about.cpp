#include "ui/about/frm_about.h"

namespace clockwren {

frmAbout::frmAbout(QWidget* owner) : QDialog(owner) { setObjectName(QStringLiteral("frmAbout")); }

frmAbout::~frmAbout() = default;

}  // namespace clockwren
