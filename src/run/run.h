// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/clock.h"
#include "common/result.h"
#include "record/day_table.h"
#include "record/file_ops.h"
#include "record/record_file.h"
#include "run/run_mark.h"
#include "settings/option_set.h"

namespace clockwren {

class RunMarkKeeper;
class SettingsStore;
class StartRecordAside;

// Where a run is in its life. It only ever moves forward, but for the sleep: Running and Asleep
// take turns until the run departs.
enum class RunState {
    Starting,  // built; the start's record work not yet taken
    Running,   // its IN is on record (or failed and was told)
    Asleep,    // the machine sleeps: the departure of the stretch before it is on record
    Ending,    // depart() is writing the OUT and saving
    Ended,     // nothing more is written
};

// Why a run ends. Only the user's close tells of a failure and may be taken back; every other end
// goes ahead whatever fails, its failures on stderr, as nobody may be there to answer.
enum class EndReason {
    UserClose,            // the close question answered Yes
    UserCloseUnrecorded,  // the OUT could not be written and the user ends all the same: the mark stays
    SessionEnd,           // the session manager's die, a close while it saves, Windows' log-off
    Signal,               // SIGTERM, SIGHUP, SIGINT
    DisplayLost,          // the window system's exit(): the display has gone
};

// What a run works with.
struct RunSetup {
    const Clock* clock = nullptr;
    SettingsStore* store = nullptr;
    OptionSet* options = nullptr;
    std::filesystem::path recordFile;
    FileOps* recordFileOps = nullptr;  // the system's own when none is given
    std::filesystem::path markFolder = RunMarkFolder();
    // False when the method is 記録しない: no IN and no OUT, at the start or at a wake.
    bool stamps = true;
};

// One run of the program, from its arrival to its departure: the IN stamp at the start and the OUT
// at the end, exactly once each per stretch (a sleep ends a stretch, the wake starts the next), the
// run's mark kept while an IN has no OUT, the day table, the option set and the settings saved at
// the end. Every end of the run, whatever brings it, is one call of depart().
//
// It never opens a window: what the user must be told comes out as message(), and a change of the
// day table as dayTableChanged(); while nobody may be there to answer (a silent end, a sleep under
// way), messages go to stderr or wait for the event loop.
class Run : public QObject {
    Q_OBJECT
public:
    // startRecord: the start's record work, already under way on its worker thread; arrive()
    // takes it.
    Run(RunSetup setup, StartRecordAside& startRecord, QObject* parent = nullptr);
    ~Run() override;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Starting → Running: loads the option set, takes the start's record work (the recovered
    // departures, the IN stamp and the run's mark, the load of the day table) and tells what went
    // wrong, in that order, as notices: the start waits for no answer.
    void arrive();
    // Running → Asleep, just before the machine sleeps: the OUT stamp, the mark removed, the
    // settings saved. Whatever must be told waits until the event loop runs again.
    void sleep();
    // Asleep → Running: an OUT the sleep could not write, with the sleep's time, then the IN
    // stamp and the mark anew, and the day table loaded again once the event loop runs.
    void wake();
    // Running or Asleep (or Starting: its record work is taken first) → Ending → Ended: the OUT
    // stamp if the stretch's IN has none yet, the settings saved once. False only for the user's
    // close whose OUT could not be written: the run goes on Running and the window asks; a silent
    // end arriving meanwhile ends the run. Nothing to do once Ended.
    bool depart(EndReason reason);
    // A save request of the session manager that is not the end of the run: the settings only.
    void saveSettings();

    RunState state() const { return m_state; }
    bool ended() const { return m_state == RunState::Ended; }
    // What ended the run, once it has.
    std::optional<EndReason> endedBy() const { return m_endedBy; }
    // True while the stretch's IN is on record and its OUT is not.
    bool inOpen() const { return m_inOpen; }

    const Clock& clock() const { return *m_clock; }
    SettingsStore& store() const { return *m_store; }
    OptionSet& options() const { return *m_options; }
    const std::filesystem::path& recordFile() const { return m_recordFile; }
    const DayTable& dayTable() const { return m_table; }
    const RunMarkKeeper& markKeeper() const { return *m_mark; }
    // Today's earliest IN ("hh:mm:ss") as the day table has it; empty when there is none.
    std::string todaysFirstIn() const;

    // Files stamps that are not in the record file (the user's from other machines, from the
    // server) into the day table, and tells that it changed.
    void addToDayTable(const std::function<void(DayTable&)>& add);

signals:
    // A text the user must be told (a message box with OK, the program's title as caption).
    void message(const QString& text);
    // A text the user is to see but nothing waits for: what the start has to tell (a recovered
    // departure, a stamp or a load that failed), shown while the run goes on.
    void notice(const QString& text);
    void dayTableChanged();
    // A stamp line (without its line end) is in the record file: this run's IN or OUT, or a
    // departure recovered for this record file.
    void stamped(const QString& line);
    void stateChanged(clockwren::RunState state);
    // depart() has begun for reason: open dialogs go, unless it is the user's own close. Emitted
    // again when a silent end comes while an end is under way.
    void ending(clockwren::EndReason reason);
    // The run has ended: the window closes (unless the display has gone).
    void departed(clockwren::EndReason reason);
    // The settings are being saved (a sleep, the session manager's request, the end): whoever
    // keeps keys of their own there (the window its place and bars) writes them now, before the
    // option set is written and the store synced.
    void savingSettings();

private:
    void setState(RunState state);
    // The start's record work, taken; its messages told unless told is false.
    void takeStart(bool tell);
    // The stretch's OUT at moment, the mark removed with it; false when the line is not in the file.
    bool stampDeparture(const LocalTime& moment);
    // The stretch's IN now, seeding today's row; the mark written with it.
    void stampArrival();
    // The day table loaded again from the record file, once the event loop runs.
    void reloadDayTable();
    void writeSettings();
    // As m_telling says.
    void tell(const std::string& text);

    // How what must be told is told just now.
    enum class Telling {
        Now,       // message(), at once
        Notice,    // notice(), at once: the start
        Later,     // message() once the event loop runs again (a sleep under way)
        OnStderr,  // a line on stderr: nobody may be there to answer
    };

    const Clock* m_clock;
    SettingsStore* m_store;
    OptionSet* m_options;
    std::filesystem::path m_recordFile;
    FileOps* m_ops;
    StartRecordAside* m_startRecord;
    bool m_stamps = true;  // false with 記録しない
    RunMarkKeeper* m_mark = nullptr;
    DayTable m_table;

    RunState m_state = RunState::Starting;
    bool m_inOpen = false;
    bool m_silentEnd = false;  // the end under way waits for nobody
    Telling m_telling = Telling::Now;
    std::optional<LocalTime> m_sleptAt;  // when the machine went to sleep with the OUT unwritten
    std::optional<EndReason> m_endedBy;
};

}  // namespace clockwren
