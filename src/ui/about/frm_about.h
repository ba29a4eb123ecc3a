#pragma once

#include <QDialog>

namespace clockwren {

// The About dialog: title, version, release history, and a button that starts the system
// information tool.
class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner);
    ~frmAbout() override;
};

}  // namespace clockwren
