// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <memory>

#include "platform/session_end.h"
#include "record/file_ops.h"
#include "run/run_mark.h"

namespace clockwren {

class Clock;
class SettingsStore;
class SleepWatcher;
class StartRecordAside;
struct OptionSet;
class Run;
class RunEnds;
class SessionRequests;
class frmMain;
class ServerLink;

// What the program runs with. Left empty, the real ones: the system clock, the user's settings
// file, the run's option set, the system's file operations and sleep watcher.
struct ProgramSetup {
    const Clock* clock = nullptr;
    SettingsStore* store = nullptr;
    OptionSet* options = nullptr;
    // The record file; "IN-OUT.txt" in recordFolder when none is given.
    std::filesystem::path recordFile;
    std::filesystem::path recordFolder;
    FileOps* recordFileOps = nullptr;
    std::filesystem::path markFolder = RunMarkFolder();
    // The start's record work, under way since the program's first lines; started here when none
    // is given, and let stamp at once.
    StartRecordAside* startRecord = nullptr;
    SleepWatcher* sleep = nullptr;
    SaveRequest saveRequest = kSaveRequest;
    // False when the stored method is 記録しない: the run writes no stamp.
    bool stamps = true;
    // Where the server's sender keeps what it sent; the state folder's when empty.
    std::filesystem::path serverState;
};

// The program's parts in the order its start needs them: the run, the doors by which its ends
// come in, the main window handed the run. ProgramMain() and the window tests start it the same way.
class Program {
public:
    explicit Program(ProgramSetup setup);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The run arrives (what it tells shown beside the window, waiting for no answer), then
    // follows the machine's sleep and, with the method サーバー, sends to the server.
    void start();

    Run& run() const { return *m_run; }
    RunEnds& ends() const { return *m_ends; }
    // The recording to the server, with the method サーバー; null otherwise.
    ServerLink* server() const { return m_server.get(); }
    frmMain& window() const { return *m_window; }

    // True once a termination signal (the system's shut-down, a kill) has ended the run: its work
    // is on disk (the OUT, the settings, the mark), and what the toolkit would still take down the
    // system takes down with the process at once, as for a program that dies of the signal. Not
    // with the method サーバー (its sending ends in its own time), nor while the month copied from
    // the program is on the clipboard (the toolkit hands it to the desktop's clipboard keeper), nor
    // on Windows (the toolkit's libraries would be let go with their objects still there).
    bool mayEndAtOnce() const;

private:
    void startServer();

    std::unique_ptr<Clock> m_ownClock;
    std::unique_ptr<SettingsStore> m_ownStore;
    std::unique_ptr<StartRecordAside> m_ownStart;
    SleepWatcher* m_sleep = nullptr;
    std::unique_ptr<Run> m_run;
    std::unique_ptr<RunEnds> m_ends;
    std::unique_ptr<SessionRequests> m_session;
    std::unique_ptr<frmMain> m_window;
    std::filesystem::path m_serverState;
    std::unique_ptr<ServerLink> m_server;
};

}  // namespace clockwren
