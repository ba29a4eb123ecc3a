// SPDX-License-Identifier: MIT
#include "platform/exit_guard.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>

namespace clockwren {

namespace {

bool g_armed = false;

std::function<void()>& endRun() {
    // Never destroyed: it may still be asked for while the process is ending.
    static auto* function = new std::function<void()>();
    return *function;
}

std::map<int, std::function<void()>>& cleanUps() {
    static auto* functions = new std::map<int, std::function<void()>>();
    return *functions;
}

void runCleanUps() {
    for (auto& [id, cleanUp] : std::exchange(cleanUps(), {})) {
        cleanUp();
    }
    std::fflush(nullptr);
}

void onExit() {
    // Taken out first, so an exit() from inside the run's end cannot come back here.
    const std::function<void()> end = std::exchange(endRun(), nullptr);
    if (end) {
        end();
    }
    runCleanUps();
    // The toolkit's own clean-up would talk to the display that has gone; there is nothing left
    // for it to save.
    std::_Exit(0);
}

}  // namespace

void ExitGuard::Arm() {
    if (!g_armed) {
        g_armed = std::atexit(onExit) == 0;
    }
}

void ExitGuard::SetEndRun(std::function<void()> end) {
    endRun() = std::move(end);
}

int ExitGuard::AddCleanUp(std::function<void()> cleanUp) {
    static int lastId = 0;
    cleanUps().emplace(++lastId, std::move(cleanUp));
    return lastId;
}

void ExitGuard::RemoveCleanUp(int id) {
    cleanUps().erase(id);
}

void ExitGuard::EndNow(int status) {
    runCleanUps();
    std::_Exit(status);
}

}  // namespace clockwren
