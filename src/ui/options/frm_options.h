#pragma once

#include <QDialog>

namespace clockwren {

struct OptionSet;
class SettingsStore;

// The Options dialog: shows the option set; Apply and OK copy it back and save it at once.
class frmOptions : public QDialog {
    Q_OBJECT
public:
    frmOptions(QWidget* owner, OptionSet& options, SettingsStore& store);
    ~frmOptions() override;
};

}  // namespace clockwren
