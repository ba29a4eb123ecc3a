// SPDX-License-Identifier: MIT
#include "run/start_record.h"

#include <system_error>
#include <utility>

namespace clockwren {

namespace {

// The file as it was before this start: its rows, and where its reading stopped.
struct EarlyRead {
    DayTable table;
    Outcome loaded;
    std::uint64_t end = 0;
};

StartRecord recordFrom(const std::filesystem::path& recordFile, const Clock& clock, FileOps& ops,
                       const std::filesystem::path& markFolder, EarlyRead* early, bool stamps) {
    StartRecord work;
    // Before this run's IN line, so a recovered departure stands where it belongs in the file.
    // Kept with 記録しない too: it ends an earlier run that did record its arrival.
    work.recovery = RecoverDepartures(markFolder, CurrentRun(), ops);
    work.inTime = clock.now();
    work.stamps = stamps;
    if (!stamps) {
        // 記録しない: no IN, so no mark either; today's row for the calendar all the same.
        work.table.seed(DateOf(work.inTime), std::string());
    } else {
        // The mark is on disk before the IN line is written, and says where that line goes: every
        // IN that reaches the disk has its mark, and a mark whose IN never did gives no departure.
        work.mark.emplace(markFolder, CurrentRun(), ops);
        const std::filesystem::path absoluteRecord = std::filesystem::absolute(recordFile);
        work.in = StampIn(recordFile, work.inTime, ops, work.table, [&](std::uint64_t at) {
            work.marked = work.mark->write(absoluteRecord, clock.now(), at);
        });
        if (!work.in.lineInFile()) {
            if (work.mark->written()) {
                work.mark->remove();
            }
            work.mark.reset();
            work.marked = {};
        }
    }
    if (early == nullptr || !early->loaded) {
        // Nothing read before (or it failed, a file not there yet among others): all of it now.
        work.loaded = LoadRecordFile(recordFile, work.table, ops);
        return work;
    }
    // Today's row first, then the rows read early, then what came after them: the recovered
    // departures, this IN, a stamp of another copy.
    work.table.merge(early->table);
    std::uint64_t end = 0;
    work.loaded = LoadRecordFileFrom(recordFile, work.table, ops, early->end, end, false);
    return work;
}

}  // namespace

AppendOutcome StampIn(const std::filesystem::path& recordFile, const LocalTime& now, FileOps& ops,
                      DayTable& table, const BeforeAppend& before) {
    const AppendOutcome written = AppendStamp(recordFile, StampKind::In, now, ops, before);
    // Today's row is there either way, so the calendar works; without a recorded IN it shows only
    // what the file itself holds for today.
    table.seed(DateOf(now), written.lineInFile() ? TimeOf(now) : std::string());
    return written;
}

StartRecord StartRecordInLine(const std::filesystem::path& recordFile, const Clock& clock, FileOps& ops,
                              const std::filesystem::path& markFolder) {
    return recordFrom(recordFile, clock, ops, markFolder, nullptr, true);
}

StartRecordAside::StartRecordAside(std::filesystem::path recordFile, const Clock& clock, FileOps& ops,
                                   std::filesystem::path markFolder, bool stamps) {
    auto work = [file = std::move(recordFile), &clock, &ops, marks = std::move(markFolder), stamps,
                 go = m_go.get_future()]() mutable {
        EarlyRead early;
        early.loaded = LoadRecordFileFrom(file, early.table, ops, 0, early.end, true);
        if (!go.get()) {
            return StartRecord{};  // the run ended before it could stamp
        }
        return recordFrom(file, clock, ops, marks, &early, stamps);
    };
    try {
        m_work = std::async(std::launch::async, std::move(work));
    } catch (const std::system_error&) {
        // No thread to be had: the same work where it is taken.
        m_work = std::async(std::launch::deferred, std::move(work));
    }
}

StartRecordAside::~StartRecordAside() {
    // A run that ends without having taken the work writes no stamp.
    if (!m_going) {
        m_going = true;
        m_go.set_value(false);
    }
}

void StartRecordAside::stamp() {
    if (!m_going) {
        m_going = true;
        m_go.set_value(true);
    }
}

StartRecord StartRecordAside::take() {
    stamp();
    return m_work.get();
}

}  // namespace clockwren
