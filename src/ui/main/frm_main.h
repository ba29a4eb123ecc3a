#pragma once

#include <QMainWindow>

namespace clockwren {

// The main window: calendar, menus, status bar, and the run's start and end.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;
};

}  // namespace clockwren
