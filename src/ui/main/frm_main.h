#pragma once

#include <QMainWindow>

namespace clockwren {

class Clock;
class SettingsStore;
struct OptionSet;

// What the main window works with. Left empty, the real ones: the system clock, the user's
// settings file and the run's option set. The record file is always "IN-OUT.txt" in the
// working directory.
struct MainDependencies {
    const Clock* clock = nullptr;
    SettingsStore* store = nullptr;
    OptionSet* options = nullptr;
};

// The main window: calendar, menus, status bar, and the run's start and end.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(MainDependencies deps = {}, QWidget* parent = nullptr);
    ~frmMain() override;
};

}  // namespace clockwren
