// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/result.h"
#include "platform/process_identity.h"
#include "record/file_ops.h"

namespace clockwren {

// Where the marks live: $XDG_STATE_HOME/Clockwren, by default ~/.local/state/Clockwren.
std::filesystem::path RunMarkFolder();

// A run's mark on disk: the record file it stamps and the latest moment it was seen alive. A run
// that ends without its OUT stamp (a kill, a crash, a power loss) leaves its mark behind, and the
// next start records the departure from it (RecoverDepartures).
//
//     RunMark mark;
//     mark.write(recordFile, clock.now(), inAt);  // under the IN stamp's lock, before its line
//     mark.refresh(clock.now());                  // every minute
//     mark.depart(clock.now(), outAt);            // under the OUT stamp's lock, before its line
//     mark.remove();                              // once the OUT stamp is on disk
//
// A run that records an OUT and later an IN again (a suspend and the wake) removes its mark with
// the OUT and writes it anew with the IN. Each write goes to disk (fsync) and replaces the mark
// in one rename (ReplaceFileDurably), so a mark is never half written; only the departure is a
// line added at its end, which a power cut may leave unfinished and which is then read as never
// written.
class RunMark {
public:
    explicit RunMark(std::filesystem::path folder = RunMarkFolder(), RunIdentity run = CurrentRun(),
                     FileOps& ops = SystemFileOps());

    // Written before the IN stamp, with inAt where its line goes (AppendStamp's BeforeAppend): a
    // mark whose IN never reached the disk then gives no departure.
    Outcome write(const std::filesystem::path& recordFile, const LocalTime& alive,
                  std::optional<std::uint64_t> inAt = std::nullopt);
    // Writes the mark again with a new moment; does nothing while no mark is written. Changes
    // nothing of this object, so it may run on another thread while this one only reads it.
    Outcome refresh(const LocalTime& alive) const;
    // Adds the OUT stamp's moment and where its line goes, on disk before the line is written: a
    // start that finds the mark after a cut between the OUT and the removal sees the OUT is there.
    Outcome depart(const LocalTime& at, std::uint64_t outAt);
    // Removes the mark; nothing to do when there is none.
    Outcome remove();

    bool written() const { return m_written; }
    const std::filesystem::path& file() const { return m_file; }
    const RunIdentity& run() const { return m_run; }

private:
    Outcome writeFile(const std::filesystem::path& recordFile, const LocalTime& alive,
                      std::optional<std::uint64_t> inAt) const;

    std::filesystem::path m_folder;
    RunIdentity m_run;
    FileOps* m_ops;
    std::filesystem::path m_file;
    std::filesystem::path m_record;
    std::optional<std::uint64_t> m_in;
    bool m_written = false;
};

struct RecoveredDeparture {
    std::filesystem::path recordFile;
    LocalTime time;
};

struct RecoveryFailure {
    std::filesystem::path recordFile;
    std::string reason;  // the system's reason; the mark stays for the next start
};

struct Recovery {
    std::vector<RecoveredDeparture> recorded;  // in the order of their times
    std::vector<RecoveryFailure> failed;
    std::vector<std::filesystem::path> setAside;  // unreadable marks, renamed to *.bad
};

// Records the departure of every run that is gone but left its mark: another boot, or a process
// id that no longer runs it. Appends "yyyy/mm/dd hh:mm:ss OUT" with the mark's last moment to the
// record file the mark names and removes the mark. Marks of runs still going are left alone; two
// starts at the same moment never record the same mark twice (each claims a mark by renaming it).
Recovery RecoverDepartures(const std::filesystem::path& folder = RunMarkFolder(),
                           const RunIdentity& self = CurrentRun(), FileOps& ops = SystemFileOps());

// The message of a start that recorded departures, in UTF-8.
std::string RecoveredDepartureText(const std::vector<RecoveredDeparture>& recorded);

}  // namespace clockwren
