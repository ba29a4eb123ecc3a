/*
 * Assembles one run of the program from a setup whose gaps it fills with defaults. The constructor
 * settles the clock, store, options and record path first, since the start record and the run are
 * built from them; the ends and the window then take the run. start() comes afterwards and makes
 * the run arrive.
 */
#include "ui/main/program.h"

#include "platform/system_clock.h"
#include "record/stamp.h"
#include "run/run.h"
#include "run/run_ends.h"
#include "run/session_requests.h"
#include "run/start_record.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/main/frm_main.h"

namespace clockwren {

Program::Program(ProgramSetup setup) : m_sleep(setup.sleep) {
    if (setup.clock == nullptr) {
        m_ownClock = std::make_unique<SystemClock>();
        setup.clock = m_ownClock.get();
    }
    if (setup.store == nullptr) {
        m_ownStore = std::make_unique<IniSettingsStore>();
        setup.store = m_ownStore.get();
    }
    if (setup.options == nullptr) {
        setup.options = &ProgramOptionSet();
    }
    FileOps& ops = setup.recordFileOps != nullptr ? *setup.recordFileOps : SystemFileOps();
    // A recordFile that is set wins; recordFolder counts only when it is empty.
    const std::filesystem::path recordFile =
        setup.recordFile.empty() ? setup.recordFolder / kRecordFileName : setup.recordFile;
    // A start record passed in is used as it comes; only one made here is stamped here, before the
    // run receives it.
    if (setup.startRecord == nullptr) {
        m_ownStart = std::make_unique<StartRecordAside>(recordFile, *setup.clock, ops, setup.markFolder);
        m_ownStart->stamp();
        setup.startRecord = m_ownStart.get();
    }
    m_run = std::make_unique<Run>(
        RunSetup{setup.clock, setup.store, setup.options, recordFile, &ops, setup.markFolder},
        *setup.startRecord);
    m_ends = std::make_unique<RunEnds>(*m_run, setup.saveRequest);
    m_session = std::make_unique<SessionRequests>(*m_ends);
    m_window = std::make_unique<frmMain>(*m_run);
}

Program::~Program() = default;

bool Program::start() {
    m_run->arrive();
    // A run already ended by arrive() returns false and never follows sleep.
    if (m_run->ended()) {
        return false;
    }
    m_ends->followSleep(m_sleep);
    return true;
}

}  // namespace clockwren
