// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <vector>

#include "server/server_fault.h"
#include "server/server_module_load.h"
#include "server/server_sender.h"

namespace clockwren {

// The recording to a server as the window sees it: the sender's reports brought over to the
// window's thread, each cause of trouble told once per run, the status bar's text, and the
// user's stamps from elsewhere for the day table. A server away is told once until it is reached
// again, also over many runs (a laptop away from the office at every login): the state folder
// keeps that it was told. The window never waits on the network: only finish() waits, for at
// most its deadline. The sender comes from the server module; without one the link says once
// that it cannot record to a server, and the stamps stay in the file.
class ServerLink : public QObject {
    Q_OBJECT
public:
    explicit ServerLink(SenderConfig config, QObject* parent = nullptr);
    ServerLink(SenderConfig config, const ServerModule& module, QObject* parent = nullptr);
    ~ServerLink() override;

    // A stamp was appended to the record file.
    void stamped();
    // The run ends: what waits is sent for at most deadline.
    bool finish(std::chrono::milliseconds deadline = std::chrono::seconds(2));

    // For the status bar: the server not reached and how many stamps wait, or empty.
    QString statusText() const;
    const SenderReport& lastReport() const { return m_last; }

signals:
    // The status text may have changed.
    void reported();
    // The user's stamps from the server, from everywhere but this record file.
    void remoteStamps(std::shared_ptr<const std::vector<RemoteStamp>> stamps);
    // A message for a cause not told before in this run.
    void tellUser(const QString& message);

private:
    void take(const SenderReport& report);

    std::unique_ptr<ModuleSender> m_sender;
    SenderReport m_last;
    std::set<ServerFault> m_told;
    // Kept while the server has been told away and not reached since.
    std::filesystem::path m_awayTold;
    bool m_awayNoted = false;
};

}  // namespace clockwren
