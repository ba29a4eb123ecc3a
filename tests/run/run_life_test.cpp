// SPDX-License-Identifier: MIT
// The run's life without widgets: every sequence of up to five events, generated, against a model
// of a few lines that says which stamps each event must give. The real Run, its doors (RunEnds),
// real files and real signals; the user's close is answered as the window's questions would be.
// Each sequence is then checked for the run's rules: exactly one OUT after each IN on record,
// never an OUT without its IN, the mark gone after the last OUT, the settings saved once at the end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sleep_watcher.h"
#include "platform/termination.h"
#include "record/stamp.h"
#include "run/run.h"
#include "run/run_ends.h"
#include "run/run_mark_keeper.h"
#include "run/start_record.h"
#include "support/memory_settings_store.h"
#include "support/pass_through_file_ops.h"

namespace clockwren {
namespace {

namespace fs = std::filesystem;

enum class Event {
    Start,
    Sleep,
    Wake,
    SaveRequest,
    CancelledLogOff,
    Die,
    Term,
    DisplayLoss,
    CloseAccepted,
    CloseRefused,
    FailedWrite,
};

constexpr std::array kEvents{Event::Start,        Event::Sleep,           Event::Wake,
                             Event::SaveRequest,  Event::CancelledLogOff, Event::Die,
                             Event::Term,         Event::DisplayLoss,     Event::CloseAccepted,
                             Event::CloseRefused, Event::FailedWrite};

const char* nameOf(Event e) {
    switch (e) {
        case Event::Start:
            return "Start";
        case Event::Sleep:
            return "Sleep";
        case Event::Wake:
            return "Wake";
        case Event::SaveRequest:
            return "SaveRequest";
        case Event::CancelledLogOff:
            return "CancelledLogOff";
        case Event::Die:
            return "Die";
        case Event::Term:
            return "Term";
        case Event::DisplayLoss:
            return "DisplayLoss";
        case Event::CloseAccepted:
            return "CloseAccepted";
        case Event::CloseRefused:
            return "CloseRefused";
        case Event::FailedWrite:
            return "FailedWrite";
    }
    return "?";
}

std::string describe(const std::vector<Event>& events) {
    std::string text;
    for (Event e : events) {
        text += text.empty() ? "" : ", ";
        text += nameOf(e);
    }
    return "[" + text + "]";
}

// One stamp as the model and the file see it; minute -1: any moment (the start's IN is stamped on
// the worker thread whenever it gets to it).
struct Stamp {
    std::string kind;
    int minute;
    bool operator==(const Stamp& o) const {
        return kind == o.kind && (minute < 0 || o.minute < 0 || minute == o.minute);
    }
};

// Which stamps each event must give, and how often the settings are saved.
struct Model {
    enum class State { Starting, Running, Asleep, Ended } state = State::Starting;
    bool inOpen = false;       // an IN on record without its OUT
    bool sleepOutDue = false;  // the sleep's OUT failed: written at the wake, with the sleep's minute
    int sleptAt = 0;
    bool failNext = false;
    bool endsOnSave = false;  // Windows: the log-off's save request ends the run
    std::vector<Stamp> stamps;
    int saves = 0;

    bool write(const char* kind, int minute) {
        if (std::exchange(failNext, false)) {
            return false;
        }
        stamps.push_back({kind, minute});
        return true;
    }
    void start() {
        if (state == State::Starting) {
            inOpen = write("IN", -1);
            state = State::Running;
        }
    }
    void depart(int minute) {
        if (state == State::Ended) {
            return;
        }
        start();
        // A failed OUT at the user's close: asked, the user ends all the same; the mark stays.
        if (inOpen && write("OUT", minute)) {
            inOpen = false;
        }
        ++saves;
        state = State::Ended;
    }
    void apply(Event e, int minute) {
        switch (e) {
            case Event::Start:
                start();
                break;
            case Event::Sleep:
                if (state == State::Running) {
                    state = State::Asleep;
                    if (inOpen && write("OUT", minute)) {
                        inOpen = false;
                    } else if (inOpen) {
                        sleepOutDue = true;
                        sleptAt = minute;
                    }
                    ++saves;
                }
                break;
            case Event::Wake:
                if (state == State::Asleep) {
                    state = State::Running;
                    if (inOpen && sleepOutDue && write("OUT", sleptAt)) {
                        inOpen = false;
                    }
                    sleepOutDue = false;
                    if (!inOpen) {
                        inOpen = write("IN", minute);
                    }
                }
                break;
            case Event::SaveRequest:
            case Event::CancelledLogOff:
                // A checkpoint, or the save of a log-off that is then cancelled: the same request
                // to the program, which no die follows here.
                if (endsOnSave) {
                    depart(minute);
                } else if (state != State::Ended) {
                    ++saves;
                }
                break;
            case Event::Die:
            case Event::Term:
            case Event::DisplayLoss:
            case Event::CloseAccepted:
                depart(minute);
                break;
            case Event::CloseRefused:
                // With an IN open, the close's OUT fails (a full disk) and the user keeps the
                // program running; otherwise the user answers No to the close question.
                if ((state == State::Running || state == State::Asleep) && inOpen) {
                    failNext = false;
                }
                break;
            case Event::FailedWrite:
                failNext = true;
                break;
        }
    }
};

// A clock the test moves a minute at each event; read from the start's worker thread as well.
class MinuteClock : public Clock {
public:
    LocalTime now() const override { return {2026, 12, 22, 8 + m_minute / 60, m_minute % 60, 0}; }
    void set(int minute) { m_minute = minute; }

private:
    std::atomic<int> m_minute{0};
};

// The system's calls, with the next write to the record file made to fail once armed (a full
// disk: nothing goes in). The run mark's writes are never failed.
class RecordFaults : public clockwren::testing::PassThroughFileOps {
public:
    void failNextAppend() { m_armed = true; }

    int open(const fs::path& file, Access access, Handle& handle) override {
        const int code = m_real.open(file, access, handle);
        if (code == 0 && access == Access::Append && file.extension() != ".mark") {
            m_appending.insert(handle);
        }
        return code;
    }
    int close(Handle handle) override {
        m_appending.erase(handle);
        return m_real.close(handle);
    }
    int write(Handle handle, const char* data, std::size_t size, std::size_t& written) override {
        if (m_appending.count(handle) != 0 && m_armed.exchange(false)) {
            written = 0;
            return ENOSPC;
        }
        return m_real.write(handle, data, size, written);
    }

private:
    std::atomic<bool> m_armed{false};
    std::set<Handle> m_appending;  // touched by one thread at a time: the worker's work is joined
};

class CountingStore : public MemorySettingsStore {
public:
    Outcome sync() override {
        ++syncs;
        return MemorySettingsStore::sync();
    }
    int syncs = 0;
};

class TestSleepWatcher : public SleepWatcher {
public:
    TestSleepWatcher() : SleepWatcher(nullptr) {}
    void sleep() { systemSleeps(); }
    void wake() { systemWakes(); }
};

// A folder on a memory file system where there is one: the sequences sync thousands of times.
QString scratchRoot() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

std::vector<Stamp> stampsIn(const QByteArray& bytes) {
    std::vector<Stamp> stamps;
    for (const QByteArray& line : bytes.split('\n')) {
        const QByteArray text = line.trimmed();
        if (text.isEmpty()) {
            continue;
        }
        const int hour = text.mid(11, 2).toInt();
        const int minute = text.mid(14, 2).toInt();
        stamps.push_back({text.endsWith(" OUT") ? "OUT" : "IN", (hour - 8) * 60 + minute});
    }
    return stamps;
}

std::string kindsOf(const std::vector<Stamp>& stamps) {
    std::string text;
    for (const Stamp& s : stamps) {
        text += s.kind + "@" + std::to_string(s.minute) + " ";
    }
    return text;
}

// One run through the events, then to its end as a signal would bring it; what it left.
class RunUnderTest {
public:
    explicit RunUnderTest(SaveRequest meaning)
        : m_meaning(meaning),
          m_root(scratchRoot() + QStringLiteral("/clockwren-run-life-XXXXXX")),
          m_record(fs::path(m_root.path().toStdString()) / "IN-OUT.txt"),
          m_marks(fs::path(m_root.path().toStdString()) / "marks"),
          m_start(m_record, m_clock, m_ops, m_marks),
          m_run(RunSetup{&m_clock, &m_store, &m_options, m_record, &m_ops, m_marks}, m_start),
          m_ends(m_run, meaning) {
        // The stamps wait for the run to take its start (arrive, or an end before it), so that a
        // failed write set up before the start is the IN's, as the model has it.
        QObject::connect(&m_run, &Run::stateChanged, &m_run, [this](RunState state) {
            if (state == RunState::Ending) {
                m_syncsAtEnding = m_store.syncs;
            } else if (state == RunState::Ended) {
                m_syncsInEnding = m_store.syncs - m_syncsAtEnding;
                m_syncsAtEnd = m_store.syncs;
            } else {
                // A user's close taken back: its Ending did not end anything.
                m_syncsAtEnding = -1;
            }
        });
    }

    bool valid() const { return m_root.isValid(); }

    void apply(Event e, int minute) {
        m_clock.set(minute);
        switch (e) {
            case Event::Start:
                // As the program does: the sleep is followed from the arrival on.
                m_run.arrive();
                if (!m_run.ended() && !m_watcher) {
                    m_watcher = std::make_unique<TestSleepWatcher>();
                    m_ends.followSleep(m_watcher.get());
                }
                break;
            case Event::Sleep:
                if (m_watcher) {
                    m_watcher->sleep();
                }
                break;
            case Event::Wake:
                if (m_watcher) {
                    m_watcher->wake();
                }
                break;
            case Event::SaveRequest:
                // Qt's commitDataRequest.
                m_ends.saveRequested();
                break;
            case Event::CancelledLogOff: {
                // The log-off's save (Qt's commitDataRequest), then its cancel, of which Qt tells
                // the program nothing: unless the save itself ends the run (Windows), the run goes
                // on as it was before the log-off, its IN open and its mark kept.
                const Snapshot before = snapshot();
                m_ends.saveRequested();
                if (m_meaning == SaveRequest::SavesOnly) {
                    rule(snapshot() == before, "a cancelled log-off leaves the run as it was");
                }
                break;
            }
            case Event::Die:
                m_ends.sessionDies();
                break;
            case Event::Term: {
                // Caught through the self-pipe like any other: the spy's listener hears it in the
                // same round as the run's doors.
                TerminationSignals heard;
                QSignalSpy spy(&heard, &TerminationSignals::terminationRequested);
                std::raise(SIGTERM);
                EXPECT_TRUE(spy.wait(5000));
                break;
            }
            case Event::DisplayLoss:
                m_ends.displayLost();
                break;
            case Event::CloseAccepted:
                // Yes to the close question, and Yes to ending all the same after a failed OUT.
                if (!m_run.depart(EndReason::UserClose)) {
                    m_run.depart(EndReason::UserCloseUnrecorded);
                }
                break;
            case Event::CloseRefused: {
                // No to the close question leaves the run alone. With an IN open, the user's Yes
                // meets a full disk: the OUT is not written, and No to ending all the same takes
                // the close back, the run going on as it was.
                const Snapshot before = snapshot();
                if (m_run.inOpen() &&
                    (before.state == RunState::Running || before.state == RunState::Asleep)) {
                    m_ops.failNextAppend();
                    rule(!m_run.depart(EndReason::UserClose), "a close whose OUT fails asks before it ends");
                }
                rule(snapshot() == before, "a refused close leaves the run as it was");
                break;
            }
            case Event::FailedWrite:
                m_ops.failNextAppend();
                break;
        }
        // What the event left for the event loop (the reload after a wake, a message to show).
        QCoreApplication::processEvents();
    }

    // The run ends as the program's would at the latest: the session or a signal.
    void finish(int minute) {
        m_clock.set(minute);
        m_run.depart(EndReason::Signal);
        QCoreApplication::processEvents();
    }

    std::vector<Stamp> stamps() const {
        QFile f(QString::fromStdString(m_record.string()));
        return f.open(QIODevice::ReadOnly) ? stampsIn(f.readAll()) : std::vector<Stamp>{};
    }
    bool markLeft() const {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(m_marks, error)) {
            if (entry.path().extension() == ".mark") {
                return true;
            }
        }
        return false;
    }
    // The first rule an event broke, with the event's name; empty while none was.
    const std::string& broken() const { return m_broken; }
    int syncs() const { return m_store.syncs; }
    int syncsInEnding() const { return m_syncsInEnding; }
    int syncsAtEnd() const { return m_syncsAtEnd; }
    bool ended() const { return m_run.ended(); }

private:
    // What the run is doing, as far as an event that must leave it alone could change it (the
    // settings saved are the model's count).
    struct Snapshot {
        RunState state;
        bool inOpen;
        bool refreshing;
        bool markLeft;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot() const {
        return {m_run.state(), m_run.inOpen(), m_run.markKeeper().refreshing(), markLeft()};
    }
    void rule(bool holds, const std::string& text) {
        if (!holds && m_broken.empty()) {
            m_broken = text;
        }
    }

    SaveRequest m_meaning;
    std::string m_broken;
    QTemporaryDir m_root;
    fs::path m_record;
    fs::path m_marks;
    MinuteClock m_clock;
    RecordFaults m_ops;
    CountingStore m_store;
    OptionSet m_options;
    StartRecordAside m_start;
    Run m_run;
    RunEnds m_ends;
    std::unique_ptr<TestSleepWatcher> m_watcher;
    int m_syncsAtEnding = -1;
    int m_syncsInEnding = -1;
    int m_syncsAtEnd = -1;
};

// Every sequence of 1 to longest events that begins with first, but for what follows the run's
// end: a sequence that ended before its last event is not made longer, as nothing after the end
// may change anything and one event after it shows that.
std::vector<std::vector<Event>> sequencesFrom(Event first, std::size_t longest, bool endsOnSave) {
    const auto endedBeforeLast = [endsOnSave](const std::vector<Event>& events) {
        Model model;
        model.endsOnSave = endsOnSave;
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            model.apply(events[i], static_cast<int>(i) + 1);
        }
        return model.state == Model::State::Ended;
    };
    std::vector<std::vector<Event>> all{{first}};
    for (std::size_t at = 0; at < all.size(); ++at) {
        if (all[at].size() == longest || endedBeforeLast(all[at])) {
            continue;
        }
        for (Event next : kEvents) {
            std::vector<Event> longer = all[at];
            longer.push_back(next);
            all.push_back(std::move(longer));
        }
    }
    return all;
}

constexpr std::size_t kLongest = 5;

struct LifeCase {
    Event first;
    SaveRequest meaning;
};

std::string caseName(const LifeCase& c) {
    return std::string(nameOf(c.first)) +
           (c.meaning == SaveRequest::EndsTheRun ? "_SaveEndsTheRun" : "_SaveSavesOnly");
}

void PrintTo(const LifeCase& c, std::ostream* os) {
    *os << caseName(c);
}

class RunLife : public ::testing::TestWithParam<LifeCase> {};

TEST_P(RunLife, EverySequenceGivesTheModelsStampsAndKeepsTheRunsRules) {
    // Holds the signal handlers for the whole table: each run's doors then only listen, instead of
    // installing and removing them again for every sequence.
    TerminationSignals installed;
    int failures = 0;
    const bool endsOnSave = GetParam().meaning == SaveRequest::EndsTheRun;
    for (const std::vector<Event>& events : sequencesFrom(GetParam().first, kLongest, endsOnSave)) {
        Model model;
        model.endsOnSave = endsOnSave;
        RunUnderTest real(GetParam().meaning);
        ASSERT_TRUE(real.valid());
        int minute = 1;
        for (Event e : events) {
            model.apply(e, minute);
            real.apply(e, minute);
            ++minute;
        }
        model.depart(minute);
        real.finish(minute);

        const std::vector<Stamp> stamps = real.stamps();
        const std::string seen = describe(events) + " gave " + kindsOf(stamps);
        bool good = true;
        const auto check = [&](bool holds, const std::string& rule) {
            if (!holds && good) {
                ADD_FAILURE() << rule << ": " << seen << "; the model gives " << kindsOf(model.stamps);
                good = false;
            }
        };
        check(real.broken().empty(), real.broken());
        check(real.ended(), "the run has ended");
        check(stamps == model.stamps, "the stamps are the model's");
        // Never an OUT without its IN, and never an IN while one is open: IN, OUT, IN, OUT ...
        bool alternates = true;
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            alternates = alternates && stamps[i].kind == (i % 2 == 0 ? "IN" : "OUT");
        }
        check(alternates, "every OUT follows its IN, and every IN's OUT comes before the next IN");
        // Exactly one OUT after each IN: the last IN without one leaves the mark from which the
        // next start records it; the last OUT leaves no mark.
        const bool lastInOpen = !stamps.empty() && stamps.back().kind == "IN";
        check(real.markLeft() == lastInOpen,
              lastInOpen ? "an IN without its OUT leaves its mark" : "the mark is gone after the last OUT");
        check(real.syncsInEnding() == 1, "the settings are saved once at the end");
        check(real.syncs() == real.syncsAtEnd(), "nothing is saved after the end");
        check(real.syncs() == model.saves, "the settings are saved as often as the model says");
        if (!good && ++failures >= 5) {
            return;
        }
    }
}

std::vector<LifeCase> lifeCases() {
    std::vector<LifeCase> cases;
    for (SaveRequest meaning : {SaveRequest::SavesOnly, SaveRequest::EndsTheRun}) {
        for (Event first : kEvents) {
            cases.push_back({first, meaning});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Sequences, RunLife, ::testing::ValuesIn(lifeCases()),
                         [](const auto& p) { return caseName(p.param); });

}  // namespace
}  // namespace clockwren
