// SPDX-License-Identifier: MIT
#include "app/program.h"

#include <QClipboard>
#include <QGuiApplication>

#include "platform/log.h"
#include "platform/state_folder.h"
#include "platform/system_clock.h"
#include "record/stamp.h"
#include "run/run.h"
#include "run/run_ends.h"
#include "run/session_requests.h"
#include "run/start_record.h"
#include "server/server_link.h"
#include "settings/option_set.h"
#include "settings/settings_store.h"
#include "ui/main/frm_main.h"

namespace clockwren {

Program::Program(ProgramSetup setup)
    : m_sleep(setup.sleep),
      m_serverState(setup.serverState.empty() ? StateFolder() / "server" : setup.serverState) {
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
    const std::filesystem::path recordFile =
        setup.recordFile.empty() ? setup.recordFolder / kRecordFileName : setup.recordFile;
    if (setup.startRecord == nullptr) {
        m_ownStart =
            std::make_unique<StartRecordAside>(recordFile, *setup.clock, ops, setup.markFolder, setup.stamps);
        m_ownStart->stamp();
        setup.startRecord = m_ownStart.get();
    }
    m_run = std::make_unique<Run>(
        RunSetup{setup.clock, setup.store, setup.options, recordFile, &ops, setup.markFolder, setup.stamps},
        *setup.startRecord);
    m_ends = std::make_unique<RunEnds>(*m_run, setup.saveRequest);
    m_session = std::make_unique<SessionRequests>(*m_ends);
    m_window = std::make_unique<frmMain>(*m_run);
}

Program::~Program() = default;

bool Program::mayEndAtOnce() const {
#ifdef _WIN32
    return false;
#else
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return m_run->endedBy() == EndReason::Signal && !m_server && clipboard != nullptr &&
           !clipboard->ownsClipboard();
#endif
}

void Program::start() {
    m_run->arrive();
    m_ends->followSleep(m_sleep);
    // The method is taken at the start: a change in the Options dialog holds from the next.
    if (m_run->options().OptOperation == 1) {
        startServer();
    }
}

void Program::startServer() {
    SenderConfig config;
    config.host = m_run->options().OptServerHost.toStdString();
    config.port = static_cast<int>(m_run->options().OptServerPort);
    config.recordFile = m_run->recordFile();
    config.stateFolder = m_serverState;
    m_server = std::make_unique<ServerLink>(config);
    ServerLink* server = m_server.get();
    frmMain* window = m_window.get();
    QObject::connect(m_run.get(), &Run::stamped, server, [server] { server->stamped(); });
    // The OUT is on disk before this: the send gets a short while, what is left waits for the next start.
    QObject::connect(m_run.get(), &Run::departed, server, [server] { server->finish(); });
    QObject::connect(server, &ServerLink::remoteStamps, m_run.get(),
                     [run = m_run.get()](std::shared_ptr<const std::vector<RemoteStamp>> stamps) {
                         run->addToDayTable([&stamps](DayTable& table) {
                             for (const RemoteStamp& s : *stamps) {
                                 table.addStamp(s.date, s.time, s.out);
                             }
                         });
                     });
    QObject::connect(server, &ServerLink::reported, window,
                     [window, server] { window->showServerStatus(server->statusText()); });
    // Told beside the window, never in its way: the run, the sending and the window go on.
    QObject::connect(server, &ServerLink::tellUser, window, [window, run = m_run.get()](const QString& text) {
        // The notice puts its text on stderr itself; after the run, stderr is all there is.
        if (run->ended()) {
            LogLine(text.toStdString());
        } else {
            window->showNotice(text);
        }
    });
}

}  // namespace clockwren
