#pragma once

#include <functional>
#include <utility>

namespace clockwren {

// What a save request of the session manager means for the run.
enum class SaveRequest {
    // X11 session management: a save may be a checkpoint while the session goes on, or the save
    // before a log-off that the user may still cancel. Nothing tells the two apart, so a save
    // only saves; the end of the session comes later as the manager's "die".
    SavesOnly,
    // Windows ends the process soon after the log-off's save request, maybe before any close
    // event: the departure is written inside the request's handler, before it returns.
    EndsTheRun,
};

#ifdef _WIN32
inline constexpr SaveRequest kSaveRequest = SaveRequest::EndsTheRun;
#else
inline constexpr SaveRequest kSaveRequest = SaveRequest::SavesOnly;
#endif

// The steps of the run's end that the session's requests call on, in the window.
struct SessionSteps {
    std::function<void()> stampOut;       // the OUT stamp, once
    std::function<void()> saveSettings;   // the eleven keys, without a question
    std::function<void()> closeSilently;  // dialogs dismissed, the window closed without asking
};

// The program's answers to the session manager. None of them asks a question, whatever
// interaction the manager offers: a log-off is never held up.
class SessionEnd {
public:
    SessionEnd(SaveRequest meaning, SessionSteps steps) : m_meaning(meaning), m_steps(std::move(steps)) {}

    // A save request (Qt's commitDataRequest or saveStateRequest).
    void onSaveRequest() const;
    // The session ends: the manager's "die" (Qt sends the application a Quit event).
    void onSessionEnd() const;

private:
    SaveRequest m_meaning;
    SessionSteps m_steps;
};

}  // namespace clockwren
