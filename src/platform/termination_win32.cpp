// SPDX-License-Identifier: MIT
// The end of the session on Windows. A GUI program gets no console control events: the log-off and
// the shut-down come to every top-level window as WM_QUERYENDSESSION, then WM_ENDSESSION, and the
// process may be ended as soon as all its windows have answered WM_ENDSESSION. Those windows
// include some the toolkit makes at its start, long before the main window (and its session
// handling) exists; they answer at once. So a hidden top-level window on a thread of its own,
// there from the first line of main(), holds its answer to WM_ENDSESSION until the run has
// departed and its doors are gone (its OUT sent to a server too, on the way out): the log-off is
// handed to the run as SIGTERM would be on Linux, held until an object is there to take it.
#include <windows.h>

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"
#include "platform/termination.h"

namespace clockwren {

namespace {

// How long the answer to WM_ENDSESSION waits for the departure: a run that is stuck must not hold
// the log-off for good (Windows ends a process that does not answer in the end anyway).
constexpr DWORD kDepartureWaitMs = 15000;
constexpr wchar_t kWindowClass[] = L"ClockwrenSessionEnd";

struct SessionEnd {
    std::mutex lock;
    std::vector<TerminationSignals*> listeners;
    bool held = false;      // the session ended while no object was there to hear it
    bool ignoring = false;  // the run has departed
    HANDLE done = nullptr;  // set once the run has departed and no object is left
    bool watching = false;
};

// Lives as long as the process: the watcher thread may still answer while static objects go.
SessionEnd& state() {
    static SessionEnd* s = [] {
        auto* created = new SessionEnd;
        created->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        return created;
    }();
    return *s;
}

// Each object hears it once, on its own thread, from the event loop.
void tell(TerminationSignals* target) {
    QMetaObject::invokeMethod(
        target,
        [target = QPointer<TerminationSignals>(target)] {
            if (target) {
                emit target->terminationRequested(SIGTERM);
            }
        },
        Qt::QueuedConnection);
}

// On the watcher thread: WM_ENDSESSION of a log-off or shut-down that goes ahead.
void sessionEnds() {
    SessionEnd& s = state();
    {
        const std::lock_guard<std::mutex> guard(s.lock);
        if (s.ignoring) {
            return;
        }
        if (s.listeners.empty()) {
            s.held = true;
        }
        for (TerminationSignals* listener : s.listeners) {
            tell(listener);
        }
    }
    if (WaitForSingleObject(s.done, kDepartureWaitMs) != WAIT_OBJECT_0) {
        LogLine("ログオフの前に退勤を記録し終えられませんでした");
    }
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_QUERYENDSESSION:
            // Never a reason to keep the session: the run ends with it.
            return TRUE;
        case WM_ENDSESSION:
            if (wParam != FALSE) {
                sessionEnds();
            }
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void watch() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);
    // Top-level and never shown: a message-only window hears no end of the session.
    const HWND window =
        CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        LogLine("ログオフを知る窓を作れません (" + std::to_string(GetLastError()) + ")");
        return;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void startWatching() {
    SessionEnd& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    if (s.watching) {
        return;
    }
    s.watching = true;
    // Ends with the process, wherever its messages are then.
    std::thread(watch).detach();
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    startWatching();
    SessionEnd& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.ignoring = false;
    ResetEvent(s.done);
    s.listeners.push_back(this);
    if (std::exchange(s.held, false)) {
        tell(this);
    }
}

TerminationSignals::~TerminationSignals() {
    SessionEnd& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.listeners.erase(std::remove(s.listeners.begin(), s.listeners.end(), this), s.listeners.end());
    if (s.ignoring && s.listeners.empty()) {
        SetEvent(s.done);
    }
}

void TerminationSignals::IgnoreFromNow() {
    SessionEnd& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.ignoring = true;
    s.held = false;
    if (s.listeners.empty()) {
        SetEvent(s.done);
    }
}

void TerminationSignals::HoldUntilCaught() {
    startWatching();
    // A run begins: its end waits again for its own departure.
    SessionEnd& s = state();
    const std::lock_guard<std::mutex> guard(s.lock);
    s.ignoring = false;
    ResetEvent(s.done);
}

}  // namespace clockwren
