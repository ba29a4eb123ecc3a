// SPDX-License-Identifier: MIT
#include "platform/single_instance.h"

#include <QCryptographicHash>
#include <utility>

namespace clockwren {

void SessionInstance::showWith(std::function<void()> show, std::function<bool()> live) {
    m_show = std::move(show);
    m_live = std::move(live);
    // Makes up for a question that answer() accepted before there was a window; clearing the flag
    // first keeps it to one showing.
    if (m_pending && m_show) {
        m_pending = false;
        m_show();
    }
}

QString SessionInstance::InstanceKey(const QString& platform, const QString& scope) {
    const QString session = SessionKey(platform);
    if (session.isEmpty() || scope.isEmpty()) {
        return session;
    }
    // A hash turns a path of whatever length into 12 hex digits, which keeps the names built from
    // the key short.
    const QByteArray digest = QCryptographicHash::hash(scope.toUtf8(), QCryptographicHash::Sha1).toHex();
    return session + QLatin1Char('-') + QString::fromLatin1(digest.left(12));
}

bool SessionInstance::answer() {
    if (m_live && !m_live()) {
        // Ending: the asking start waits until this copy is gone, then runs itself.
        return false;
    }
    if (!m_show) {
        // Several early questions set the same flag, so showWith() shows the window once for all.
        m_pending = true;
        return true;
    }
    m_show();
    return true;
}

}  // namespace clockwren
