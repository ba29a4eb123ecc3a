#include "platform/session_end.h"

namespace clockwren {

void SessionEnd::onSaveRequest() const {
    if (m_meaning == SaveRequest::EndsTheRun) {
        // The record first: the process may be gone before anything after this returns.
        m_steps.stampOut();
        m_steps.saveSettings();
        m_steps.closeSilently();
        return;
    }
    m_steps.saveSettings();
}

void SessionEnd::onSessionEnd() const {
    m_steps.closeSilently();
}

}  // namespace clockwren
