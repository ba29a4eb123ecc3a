// SPDX-License-Identifier: MIT
#include "run/run.h"

#include <QTimer>
#include <utility>

#include "platform/log.h"
#include "record/stamp.h"
#include "run/run_mark_keeper.h"
#include "run/start_record.h"
#include "settings/settings_store.h"

namespace clockwren {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

const std::string kMarkNotWritten = "実行中の印を書き込めませんでした。\n";
const std::string kSettingsNotSaved = "設定を保存できませんでした。\n";

}  // namespace

Run::Run(RunSetup setup, StartRecordAside& startRecord, QObject* parent)
    : QObject(parent),
      m_clock(setup.clock),
      m_store(setup.store),
      m_options(setup.options),
      m_recordFile(std::move(setup.recordFile)),
      m_ops(setup.recordFileOps != nullptr ? setup.recordFileOps : &SystemFileOps()),
      m_startRecord(&startRecord),
      m_stamps(setup.stamps),
      m_mark(new RunMarkKeeper(*m_clock, RunMark(setup.markFolder, CurrentRun(), *m_ops), this)) {}

Run::~Run() = default;

void Run::setState(RunState state) {
    if (m_state != state) {
        m_state = state;
        emit stateChanged(state);
    }
}

std::string Run::todaysFirstIn() const {
    const auto row = m_table.find(DateOf(m_clock->now()));
    return row ? std::string(m_table.DayIn(*row)) : std::string();
}

void Run::arrive() {
    if (m_state != RunState::Starting) {
        return;
    }
    FuncGetOpt(*m_store, *m_options);
    const Telling before = std::exchange(m_telling, Telling::Notice);
    takeStart(true);
    m_telling = before;
}

void Run::takeStart(bool tellUser) {
    StartRecord work = m_startRecord->take();
    m_startRecord = nullptr;
    m_table = std::move(work.table);
    if (work.mark) {
        m_mark->adopt(std::move(*work.mark));
    }
    for (const RecoveredDeparture& d : work.recovery.recorded) {
        if (d.recordFile == std::filesystem::absolute(m_recordFile)) {
            emit stamped(qs(StampLine(d.time, "OUT")));
        }
    }
    m_inOpen = work.stamps && work.in.lineInFile();
    if (m_inOpen) {
        emit stamped(qs(StampLine(work.inTime, "IN")));
    }
    setState(RunState::Running);
    emit dayTableChanged();
    if (!tellUser) {
        return;
    }
    if (work.stamps && !work.in) {
        tell(AppendFailureMessage(work.in));
    } else if (!work.marked) {
        LogLine(kMarkNotWritten + work.marked.reason());
    }
    if (!work.recovery.recorded.empty()) {
        tell(RecoveredDepartureText(work.recovery.recorded));
    }
    for (const RecoveryFailure& failure : work.recovery.failed) {
        const std::string text = AppendFailureMessage(AppendOutcome::notWritten(failure.reason));
        // The same failure as the IN's own (the same file, the same reason) is told once.
        if (work.in || failure.recordFile != std::filesystem::absolute(m_recordFile) ||
            text != AppendFailureMessage(work.in)) {
            tell(text);
        }
    }
    if (!work.loaded) {
        tell(LoadFailureMessage(work.loaded));
    }
}

bool Run::stampDeparture(const LocalTime& moment) {
    // The mark names the OUT's place before the line goes in: a power cut between the OUT and the
    // mark's removal then gives no second departure.
    const AppendOutcome written =
        AppendStamp(m_recordFile, StampKind::Out, moment, *m_ops, m_mark->departure(moment));
    // A line in the file but perhaps not yet on disk is not recorded a second time at the next start.
    if (written.lineInFile()) {
        m_inOpen = false;
        m_mark->stop();
        emit stamped(qs(StampLine(moment, "OUT")));
    }
    if (!written) {
        tell(AppendFailureMessage(written));
    }
    return written.lineInFile();
}

void Run::stampArrival() {
    const LocalTime now = m_clock->now();
    // The mark goes onto the disk before the IN's line, with that line's place: every IN that
    // reaches the disk has its mark, and a mark whose IN never did gives no departure.
    Outcome marked;
    const AppendOutcome written = StampIn(m_recordFile, now, *m_ops, m_table,
                                          m_mark->arrival(std::filesystem::absolute(m_recordFile), marked));
    if (!written.lineInFile()) {
        m_mark->stop();
        tell(AppendFailureMessage(written));
        return;
    }
    m_mark->keep();
    m_inOpen = true;
    emit stamped(qs(StampLine(now, "IN")));
    if (!written) {
        tell(AppendFailureMessage(written));
    }
    if (!marked) {
        LogLine(kMarkNotWritten + marked.reason());
    }
}

void Run::sleep() {
    if (m_state != RunState::Running) {
        return;
    }
    // A box on screen now would hold the machine awake: what must be told waits for the event loop.
    const Telling before = std::exchange(m_telling, Telling::Later);
    setState(RunState::Asleep);
    const LocalTime now = m_clock->now();
    if (m_inOpen && !stampDeparture(now)) {
        m_sleptAt = now;
    }
    writeSettings();
    m_telling = before;
}

void Run::wake() {
    if (m_state != RunState::Asleep) {
        return;
    }
    const Telling before = std::exchange(m_telling, Telling::Later);
    setState(RunState::Running);
    // The departure the sleep could not write goes first, with its own time; without it on
    // record, the stretch goes on and no second IN is written.
    if (m_inOpen && m_sleptAt) {
        stampDeparture(*m_sleptAt);
    }
    m_sleptAt.reset();
    if (!m_inOpen && m_stamps) {
        stampArrival();
    } else if (!m_stamps) {
        m_table.seed(DateOf(m_clock->now()), std::string());
    }
    m_telling = before;
    // The day may have changed while the machine slept: the table is loaded again as at the
    // start, once the watcher has had its turn.
    reloadDayTable();
}

void Run::addToDayTable(const std::function<void(DayTable&)>& add) {
    if (ended()) {
        return;
    }
    add(m_table);
    emit dayTableChanged();
}

void Run::reloadDayTable() {
    QTimer::singleShot(0, this, [this] {
        if (ended()) {
            return;
        }
        const Outcome loaded = LoadRecordFile(m_recordFile, m_table, *m_ops);
        emit dayTableChanged();
        if (!loaded) {
            tell(LoadFailureMessage(loaded));
        }
    });
}

bool Run::depart(EndReason reason) {
    const bool userClose = reason == EndReason::UserClose || reason == EndReason::UserCloseUnrecorded;
    if (m_state == RunState::Ended) {
        return true;
    }
    if (m_state == RunState::Ending) {
        // A silent end while the user's close is telling something: the end goes on without
        // waiting for anyone, and what is on screen goes.
        if (!userClose && !m_silentEnd) {
            m_silentEnd = true;
            m_telling = Telling::OnStderr;
            emit ending(reason);
        }
        return true;
    }
    if (m_state == RunState::Starting) {
        takeStart(false);
    }
    const RunState before = m_state;
    m_silentEnd = !userClose;
    m_telling = userClose ? Telling::Now : Telling::OnStderr;
    setState(RunState::Ending);
    emit ending(reason);
    if (m_inOpen && reason != EndReason::UserCloseUnrecorded && !stampDeparture(m_clock->now()) &&
        !m_silentEnd) {
        // The user's close, with the OUT not on record: the window asks whether to end all the same.
        m_telling = Telling::Now;
        setState(before);
        return false;
    }
    writeSettings();
    // Without its OUT on disk the run leaves its mark: the next start records the departure.
    m_mark->abandon();
    m_telling = Telling::OnStderr;
    m_endedBy = reason;
    setState(RunState::Ended);
    emit departed(reason);
    return true;
}

void Run::saveSettings() {
    if (m_state == RunState::Ended || m_state == RunState::Ending) {
        return;
    }
    // Asked for by the session manager, with nobody to answer a box.
    const Telling before = std::exchange(m_telling, Telling::OnStderr);
    writeSettings();
    m_telling = before;
}

void Run::writeSettings() {
    emit savingSettings();
    FuncPutOpt(*m_store, *m_options);
    if (const Outcome saved = m_store->sync(); !saved) {
        tell(kSettingsNotSaved + saved.reason());
    }
}

void Run::tell(const std::string& text) {
    switch (m_telling) {
        case Telling::Now:
            emit message(qs(text));
            break;
        case Telling::Notice:
            emit notice(qs(text));
            break;
        case Telling::Later:
            QTimer::singleShot(0, this, [this, text] {
                if (!ended()) {
                    emit message(qs(text));
                }
            });
            break;
        case Telling::OnStderr:
            LogLine(text);
            break;
    }
}

}  // namespace clockwren
