// SPDX-License-Identifier: MIT
#pragma once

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

}  // namespace clockwren
