// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace clockwren {

// The window system's own way out. Qt's X11 plugin and Xlib end the process with exit(1) when the
// connection to the display breaks, and so does libICE when the session manager's connection
// breaks: the end of a log-on without a session manager, seen from inside the program. Once armed,
// any exit() first runs the run's end (the OUT stamp and the settings, without touching the
// display) and then leaves the process with status 0, before the toolkit's own clean-up.
//
// A normal end goes the same way: main returns 0, the run has already ended, status 0.
class ExitGuard {
public:
    // Installs the guard; the first call registers it with std::atexit, later calls do nothing.
    static void Arm();
    // What ends the run at such an exit; an empty function once the run's owner has gone.
    static void SetEndRun(std::function<void()> endRun);
    // What else such an exit must not leave behind (a running copy's own files), done after the
    // run's end; the number given back takes it off again, once its owner has done it itself.
    static int AddCleanUp(std::function<void()> cleanUp);
    static void RemoveCleanUp(int id);
    // Leaves the process at once with status, after the clean-ups: for an end whose work is all
    // done. Nothing else runs, neither the toolkit's clean-up nor the destructors on the way out.
    [[noreturn]] static void EndNow(int status);
};

}  // namespace clockwren
