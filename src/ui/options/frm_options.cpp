#include "ui/options/frm_options.h"

namespace clockwren {

frmOptions::frmOptions(QWidget* owner, OptionSet&, SettingsStore&) : QDialog(owner) {
    setObjectName(QStringLiteral("frmOptions"));
}

frmOptions::~frmOptions() = default;

}  // namespace clockwren
