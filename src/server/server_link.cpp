// SPDX-License-Identifier: MIT
#include "server/server_link.h"

#include <QMetaObject>
#include <QPointer>
#include <fstream>
#include <system_error>
#include <utility>

namespace clockwren {

namespace fs = std::filesystem;

// Brings each report from the sender's thread to this object's own by a queued call. There take()
// stores it, emits the signals and decides whether the user hears of the fault. Once constructed,
// only take() changes m_last, m_told and m_awayNoted. The away-told file carries one fact from run
// to run: an unreachable server was already told.
ServerLink::ServerLink(SenderConfig config, QObject* parent)
    : ServerLink(std::move(config), ProgramServerModule(), parent) {}

ServerLink::ServerLink(SenderConfig config, const ServerModule& module, QObject* parent)
    : QObject(parent), m_awayTold(config.stateFolder / "away-told") {
    std::error_code error;
    m_awayNoted = fs::exists(m_awayTold, error);
    if (m_awayNoted) {
        // Seeded as already told, so an Unreachable report in this run fails the insert in take()
        // and brings up no message.
        m_told.insert(ServerFault::Unreachable);
    }
    QPointer<ServerLink> self(this);
    if (module.entries == nullptr) {
        // Told after the caller's connections are made, as a sender's first report is.
        SenderReport report;
        report.fault = ServerFault::Unavailable;
        report.reason = module.reason;
        QMetaObject::invokeMethod(
            this,
            [self, report] {
                if (self) {
                    self->take(report);
                }
            },
            Qt::QueuedConnection);
        // m_sender stays null from here on: stamped() then does nothing and finish() returns
        // false.
        return;
    }
    m_sender = module.entries->openSender(config, [self](const SenderReport& report) {
        // On the sender's thread: the report goes over to the window's as a copy.
        if (!self) {
            return;
        }
        QMetaObject::invokeMethod(
            self.data(),
            [self, report] {
                if (self) {
                    self->take(report);
                }
            },
            Qt::QueuedConnection);
    });
}

ServerLink::~ServerLink() = default;

void ServerLink::stamped() {
    if (m_sender) {
        m_sender->stamped();
    }
}

bool ServerLink::finish(std::chrono::milliseconds deadline) {
    return m_sender ? m_sender->finish(deadline) : false;
}

QString ServerLink::statusText() const {
    return QString::fromStdString(ServerStatusText(m_last.fault, m_last.waiting));
}

void ServerLink::take(const SenderReport& report) {
    m_last = report;
    if (report.remote) {
        emit remoteStamps(report.remote);
    }
    emit reported();
    if (report.reached && m_awayNoted) {
        // Reached again: the next time it is away is told again, at a later start too.
        std::error_code ignored;
        fs::remove(m_awayTold, ignored);
        m_awayNoted = false;
    }
    // insert().second is true only for a fault new to the set: three LoginRefused reports in a row
    // give one message.
    if (report.fault != ServerFault::None && m_told.insert(report.fault).second) {
        if (report.fault == ServerFault::Unreachable) {
            std::error_code ignored;
            fs::create_directories(m_awayTold.parent_path(), ignored);
            // Only the file's existence is read back, so it stays empty. If it cannot be opened,
            // m_awayNoted is false and a later run tells the user again.
            m_awayNoted = std::ofstream(m_awayTold, std::ios::binary | std::ios::trunc).good();
        }
        emit tellUser(QString::fromStdString(ServerFaultMessage(report.fault, report.reason)));
    }
}

}  // namespace clockwren
