// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>

#include "common/clock.h"
#include "common/result.h"
#include "record/day_table.h"
#include "record/file_ops.h"
#include "record/record_file.h"
#include "run/run_mark.h"

namespace clockwren {

// What the record work of a start gave: the departures recovered for runs that ended without their
// OUT stamp, this run's IN stamp, and the day table, today's row first, loaded from the record file.
struct StartRecord {
    Recovery recovery;
    // False when the method is 記録しない: no IN was to be written, and none is.
    bool stamps = true;
    AppendOutcome in;
    LocalTime inTime;  // the moment of the IN stamp
    // This run's mark, written right after a good IN stamp (none without one), and how that went.
    std::optional<RunMark> mark;
    Outcome marked;
    Outcome loaded;
    DayTable table;
};

// Appends an IN stamp for now and seeds today's row of table with it: the table becomes that one
// row. before is called under the append's lock with where the line goes (the run's mark is written
// there, before the line).
AppendOutcome StampIn(const std::filesystem::path& recordFile, const LocalTime& now, FileOps& ops,
                      DayTable& table, const BeforeAppend& before = {});

// The record work of a start done where it is called, in its order: the recovered departures, the
// IN stamp with today's row and this run's mark, then the load of the record file. No message and no
// Qt object: the run tells what it reports. The program takes the same work from StartRecordAside;
// this is the plain form that one is held to.
StartRecord StartRecordInLine(const std::filesystem::path& recordFile, const Clock& clock, FileOps& ops,
                              const std::filesystem::path& markFolder = RunMarkFolder());

// The same work on a worker thread, started before the toolkit so that the two overlap. What the
// file holds already is read at once; the stamps wait until stamp() is called, once the program
// knows it can run (a display to show its window on), so a start that fails writes no arrival.
// The lines read early and those after them are joined in the file's order: the table is the one
// StartRecordInLine gives.
class StartRecordAside {
public:
    // stamps false: the method is 記録しない, and the run writes no IN (the file is only read).
    StartRecordAside(std::filesystem::path recordFile, const Clock& clock, FileOps& ops,
                     std::filesystem::path markFolder = RunMarkFolder(), bool stamps = true);
    StartRecordAside(const StartRecordAside&) = delete;
    StartRecordAside& operator=(const StartRecordAside&) = delete;
    ~StartRecordAside();

    // The stamps may be written now.
    void stamp();
    // Waits for the work and takes its result; calls stamp() first when nobody has.
    StartRecord take();

private:
    std::promise<bool> m_go;  // true: stamp; false: the run ended first
    bool m_going = false;
    std::future<StartRecord> m_work;
};

}  // namespace clockwren
