// SPDX-License-Identifier: MIT
// The end of the session on Windows as the system delivers it: WM_QUERYENDSESSION, then
// WM_ENDSESSION, sent from another thread to every top-level window of the process. The answer to
// WM_ENDSESSION (after which the process may be ended) must wait for the run's departure.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/termination.h"

namespace clockwren {
namespace {

bool pumpUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

// Lets anything queued arrive, so a second emission or an early answer would be seen.
void settle() {
    QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The process's own top-level windows, as the session's end finds them.
std::vector<HWND> ownTopLevelWindows() {
    std::vector<HWND> found;
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId()) {
                reinterpret_cast<std::vector<HWND>*>(into)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The window that hears the session's end, made on a thread of its own.
HWND sessionWindow() {
    HWND window = nullptr;
    pumpUntil([&] {
        for (HWND w : ownTopLevelWindows()) {
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (std::wstring_view(name) == L"ClockwrenSessionEnd") {
                window = w;
            }
        }
        return window != nullptr;
    });
    return window;
}

// As the system does it: both messages to the window, each answered before the next is sent.
class EndOfSession {
public:
    EndOfSession(HWND window, bool goesAhead) {
        m_thread = std::thread([this, window, goesAhead] {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                                &result);
            m_query = result;
            m_sent = true;
            SendMessageTimeoutW(window, WM_ENDSESSION, goesAhead ? TRUE : FALSE, ENDSESSION_LOGOFF,
                                SMTO_NORMAL, 30000, &result);
            m_answered = true;
        });
    }
    ~EndOfSession() { m_thread.join(); }

    bool sent() const { return m_sent; }
    bool answered() const { return m_answered; }
    DWORD_PTR queryAnswer() const { return m_query; }

private:
    std::atomic<bool> m_sent{false};
    std::atomic<bool> m_answered{false};
    std::atomic<DWORD_PTR> m_query{0};
    std::thread m_thread;
};

struct Received {
    std::vector<int> numbers;
    bool onGuiThread = true;
};

void record(TerminationSignals& source, Received& into) {
    QObject::connect(&source, &TerminationSignals::terminationRequested, &source, [&into](int n) {
        into.numbers.push_back(n);
        into.onGuiThread = into.onGuiThread && QThread::currentThread() == qApp->thread();
    });
}

TEST(EndOfSession, IsAnsweredOnlyOnceTheRunHasDepartedAndItsDoorsAreGone) {
    auto source = std::make_unique<TerminationSignals>();
    Received received;
    record(*source, received);
    const HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);

    EndOfSession end(window, true);
    ASSERT_TRUE(pumpUntil([&] { return !received.numbers.empty(); }));
    EXPECT_EQ(end.queryAnswer(), static_cast<DWORD_PTR>(TRUE));
    settle();
    EXPECT_EQ(received.numbers, std::vector<int>{SIGTERM});
    EXPECT_TRUE(received.onGuiThread);
    // The run is still writing its departure: Windows must not end the process yet.
    EXPECT_FALSE(end.answered());

    // Departed, but what follows the departure (the OUT sent to a server) is still under way.
    TerminationSignals::IgnoreFromNow();
    settle();
    EXPECT_FALSE(end.answered());
    source.reset();
    EXPECT_TRUE(pumpUntil([&] { return end.answered(); }));
}

TEST(EndOfSession, ThatCameBeforeAnyObjectIsHeardByTheFirst) {
    TerminationSignals::HoldUntilCaught();
    const HWND window = sessionWindow();
    ASSERT_NE(window, nullptr);

    EndOfSession end(window, true);
    ASSERT_TRUE(pumpUntil([&] { return end.sent(); }));
    settle();
    EXPECT_FALSE(end.answered());

    auto source = std::make_unique<TerminationSignals>();
    Received received;
    record(*source, received);
    ASSERT_TRUE(pumpUntil([&] { return !received.numbers.empty(); }));
    settle();
    EXPECT_EQ(received.numbers, std::vector<int>{SIGTERM});
    EXPECT_FALSE(end.answered());
    TerminationSignals::IgnoreFromNow();
    source.reset();
    EXPECT_TRUE(pumpUntil([&] { return end.answered(); }));
}

// A log-off that another program cancelled, and one after the run has ended: answered at once,
// nothing to do.
TEST(EndOfSession, CancelledOrAfterTheDepartureIsAnsweredAtOnceWithNothingEmitted) {
    for (const bool departedFirst : {false, true}) {
        SCOPED_TRACE(departedFirst ? "after the departure" : "cancelled");
        TerminationSignals source;
        Received received;
        record(source, received);
        const HWND window = sessionWindow();
        ASSERT_NE(window, nullptr);
        if (departedFirst) {
            TerminationSignals::IgnoreFromNow();
        }
        {
            EndOfSession end(window, departedFirst);
            EXPECT_TRUE(pumpUntil([&] { return end.answered(); }));
        }
        settle();
        EXPECT_TRUE(received.numbers.empty());
    }
}

}  // namespace
}  // namespace clockwren
