#pragma once

#include <QMainWindow>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "calendar/calendar_view.h"
#include "common/result.h"
#include "platform/session_end.h"
#include "record/day_table.h"
#include "record/record_file.h"
#include "run/start_record.h"
#include "ui/common/layout.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QSessionManager;

namespace clockwren {

class Clock;
class SettingsStore;
struct OptionSet;
class ClickableLabel;
class ClockStatusBar;
class RunMarkKeeper;
class TerminationSignals;
class SleepWatcher;

// What the main window works with. Left empty, the real ones: the system clock, the user's
// settings file and the run's option set. The record file is recordFile, or "IN-OUT.txt" in
// recordFolder when none is given.
struct MainDependencies {
    const Clock* clock = nullptr;
    SettingsStore* store = nullptr;
    OptionSet* options = nullptr;
    std::filesystem::path recordFolder;
    FileOps* recordFileOps = nullptr;  // the system's own when none is given
    // The start's record work, already under way on a worker thread; done by the window itself
    // when there is none.
    StartRecordAside* startRecord = nullptr;
    // Left empty, the machine's own: logind on the system bus, the power broadcasts on Windows.
    SleepWatcher* sleep = nullptr;
    // What a save request of the session manager means here (Windows: the end of the run).
    SaveRequest saveRequest = kSaveRequest;
    std::filesystem::path recordFile = {};
};

// The main window: calendar, menus, status bar, and the run's start and end.
class frmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit frmMain(MainDependencies deps = {}, QWidget* parent = nullptr);
    ~frmMain() override;

    // Calendar routines.
    void FuncRefresh();
    void FuncCalendar();
    // Appends one stamp of the kind "IN" or "OUT"; an IN stamp also seeds today's row.
    AppendOutcome FuncAddFile(std::string_view in_out);
    // The IN stamp; once it is on disk the run's mark is written and kept current.
    void FuncTimeIn();
    // The OUT stamp; once it is on disk the run's mark is removed.
    AppendOutcome FuncTimeOut();
    void FuncGetReport();

    // Handlers of the calendar, the status bar and the menus.
    void Command1_Click(int index);
    void Label1_Click(int index);
    void Label2_Click(int index);
    void VScroll1_Change(int index);
    void sbStatusBar_PanelClick(int panel);
    void mnuToday_Click();
    void mnuEditCopy_Click();
    void mnuViewStatusBar_Click();
    void mnuToolsOptions_Click();
    void mnuFileExit_Click();
    void mnuHelpAbout_Click();

    // The displayed year and month: the spins' values.
    int displayedYear() const { return m_view->displayedYear(); }
    int displayedMonth() const { return m_view->displayedMonth(); }
    std::int16_t selYear() const { return m_view->selYear(); }
    std::int16_t selMonth() const { return m_view->selMonth(); }
    std::int16_t selDay() const { return m_view->selDay(); }
    const CalendarView& calendarView() const { return *m_view; }
    const DayTable& dayTable() const { return m_dayTable; }
    // True once the run has ended: OUT stamp written and settings saved.
    bool runEnded() const { return m_closed; }

    // Ends the run without asking, as at the end of the session or on a termination signal:
    // open dialogs are dismissed, the OUT stamp is written and everything is saved.
    void closeSilently();

    // Layout in pixels at 15 twips a pixel.
    static constexpr int kClientWidth = Px(2790);
    static constexpr int kCalendarHeight = Px(2550);
    static constexpr int kBarHeight = Px(270);

    std::array<QPushButton*, 4> Command1{};
    std::array<ClickableLabel*, 2> Label1{};
    std::array<QLineEdit*, 2> Text1{};
    std::array<QScrollBar*, 2> VScroll1{};
    std::array<ClickableLabel*, 42> Label2{};
    std::array<ClickableLabel*, 7> Label4{};
    ClickableLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    ClockStatusBar* sbStatusBar = nullptr;

    QMenu* mnuFile = nullptr;
    QAction* mnuEditCopy = nullptr;
    QAction* mnuBar1 = nullptr;
    QAction* mnuViewStatusBar = nullptr;
    QAction* mnuToolsOptions = nullptr;
    QAction* mnuBar2 = nullptr;
    QAction* mnuFileExit = nullptr;
    QAction* mnuBar3 = nullptr;
    QAction* mnuHelpAbout = nullptr;
    QAction* mnuToday = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildCalendar(QWidget* area);
    void buildMenus();
    void startUp();
    // Writes what the calendar view holds into the calendar's controls.
    void showCalendar();
    void setSpinValue(int field, int value);
    // The calendar's keys on a day cell: arrows, PageUp, PageDown, Home. False for other keys.
    bool dayKey(const QKeyEvent& key);
    int spinValue(int field) const;
    void applyWindowHeight();
    void placeWindow(float leftTwips, float topTwips);
    // Writes the OUT stamp and saves; false when the user chose to keep running.
    bool endRun(bool silent);
    void saveSettings(bool silent);
    void dismissDialogs();
    void onTermination();
    // A save request of the session manager (commitDataRequest, saveStateRequest).
    void onCommitData(QSessionManager& manager);
    // The OUT stamp once for the run, for the ends that come without a close.
    void stampOut();
    // The run ends by exit() from the window system (the display or the session manager gone):
    // the OUT stamp and the settings, touching nothing on screen.
    void endRunAtExit();
    void finishRun();
    // What the start's record work gave, as messages: the IN stamp, the recovered departures, the load.
    // markWritten: how the mark that went with the IN was written, where the start's work wrote it.
    void showTimeIn(const AppendOutcome& written, std::optional<Outcome> markWritten = std::nullopt);
    void showRecovery(const Recovery& recovery);
    void showLoad(const Outcome& loaded);
    // A message box; in a silent close, where nobody may be there to answer, a line on stderr.
    void tellUser(const QString& text, bool silent);
    // Sleep is a departure and the wake an arrival (frm_main_sleep.cpp).
    void followSleep();
    void onSleep();
    void onWake();

    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<SettingsStore> m_ownStore;
    const Clock* m_clock = nullptr;
    std::filesystem::path m_recordFile;
    FileOps* m_recordFileOps = nullptr;
    StartRecordAside* m_startRecord = nullptr;
    SettingsStore* m_store = nullptr;
    OptionSet* m_options = nullptr;
    TerminationSignals* m_termination = nullptr;
    RunMarkKeeper* m_runMark = nullptr;
    std::unique_ptr<SessionEnd> m_sessionEnd;
    SleepWatcher* m_sleep = nullptr;

    DayTable m_dayTable;
    // The selection (SelYear, SelMonth, SelDay), the displayed month and the typed values.
    std::unique_ptr<CalendarView> m_view;
    bool m_showing = false;  // the controls are being written from the view: no change handling

    bool m_silent = false;      // the close under way must not ask (session end, signal)
    bool m_asking = false;      // the close question is on screen
    bool m_closing = false;     // the OUT stamp is being written: a second request adds nothing
    bool m_outWritten = false;  // the run's OUT stamp is on disk
    bool m_closed = false;      // the run has ended
};

}  // namespace clockwren
