// SPDX-License-Identifier: MIT
#include "platform/termination.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <vector>

#include "platform/log.h"

namespace clockwren {

namespace {

// The position of a signal here is also its position in Installed::previous.
constexpr std::array<int, 3> kSignals{SIGTERM, SIGHUP, SIGINT};

// The write end of the self-pipe as the handler sees it; -1 while nothing is installed.
volatile std::sig_atomic_t g_writeFd = -1;

// Runs in signal context: only write() the number and leave errno as it was.
void onTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        // One byte holds the signal number; dispatch() widens it back to int.
        const auto byte = static_cast<unsigned char>(signalNumber);
        // The pipe is non-blocking: when it is full, enough wake-ups are waiting already.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// A write to a connection the other side has closed (the session manager that quit after its
// "die", a display that went, a server) then fails with EPIPE, which each caller survives, instead
// of ending the process. A handler rather than SIG_IGN: a program started from here gets the
// default back at its exec.
void onBrokenPipe(int) {}

void surviveBrokenPipes() {
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

// One state for the whole process, shared by all TerminationSignals objects. A non-null notifier
// means that pipe and handlers are in place. The signal handler reads none of this, only
// g_writeFd.
struct Installed {
    int readFd = -1;
    int writeFd = -1;
    QSocketNotifier* notifier = nullptr;
    std::array<struct sigaction, kSignals.size()> previous{};
    std::vector<TerminationSignals*> listeners;
    // True while dispatch() emits; uninstall() then may not delete the notifier on the spot.
    bool dispatching = false;
    // Set by IgnoreFromNow(), cleared by install(): makes uninstall() leave the signals ignored
    // instead of restoring previous.
    bool ignoreAfter = false;
};

// Whether SIGHUP was ignored when the process started, looked at once, before any handler of ours.
bool hangupIgnoredAtStart() {
    static const bool ignored = [] {
        struct sigaction current {};
        return ::sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }();
    return ignored;
}

Installed& installed() {
    static Installed state;
    return state;
}

// The same set serves to block in HoldUntilCaught() and to unblock in install(), so nothing stays
// held by mistake.
const sigset_t& heldSignals() {
    static const sigset_t set = [] {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : kSignals) {
            sigaddset(&held, signalNumber);
        }
        return held;
    }();
    return set;
}

#ifndef __linux__
bool setNonBlockingCloseOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0 &&
           ::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0;
}
#endif

bool openPipe(int fds[2]) {
#ifdef __linux__
    // Both flags are set as the pipe is made, so a program started by another thread at that
    // moment cannot inherit it.
    return ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0;
#else
    if (::pipe(fds) != 0) {
        return false;
    }
    if (setNonBlockingCloseOnExec(fds[0]) && setNonBlockingCloseOnExec(fds[1])) {
        return true;
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
#endif
}

// Drains the pipe and tells every live object about each signal, in the order received.
void dispatch() {
    Installed& s = installed();
    std::vector<int> received;
    std::array<unsigned char, 64> buffer{};
    // Reads until the non-blocking pipe is empty, before any slot runs, since a slot may lead to
    // the pipe being closed. SIGTERM then SIGINT arrive as bytes 15 and 2: every object hears 15
    // first, then those still alive hear 2.
    for (;;) {
        const ssize_t n = ::read(s.readFd, buffer.data(), buffer.size());
        if (n > 0) {
            received.insert(received.end(), buffer.begin(), buffer.begin() + n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    // A slot may destroy any of the objects, the notifier's owner included.
    std::vector<QPointer<TerminationSignals>> targets(s.listeners.begin(), s.listeners.end());
    s.dispatching = true;
    for (const int signalNumber : received) {
        for (const auto& target : targets) {
            if (target) {
                emit target->terminationRequested(signalNumber);
            }
        }
    }
    s.dispatching = false;
}

bool install() {
    surviveBrokenPipes();
    Installed& s = installed();
    int fds[2] = {-1, -1};
    if (!openPipe(fds)) {
        LogLine("終了の知らせを受けるパイプを作れません: " + std::generic_category().message(errno));
        return false;
    }
    s.readFd = fds[0];
    s.writeFd = fds[1];
    s.notifier = new QSocketNotifier(s.readFd, QSocketNotifier::Read);
    QObject::connect(s.notifier, &QSocketNotifier::activated, s.notifier, [] { dispatch(); });
    g_writeFd = s.writeFd;

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    const bool keepHangupIgnored = hangupIgnoredAtStart();
    s.ignoreAfter = false;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        if (kSignals[i] == SIGHUP && keepHangupIgnored) {
            ::sigaction(kSignals[i], nullptr, &s.previous[i]);
            continue;
        }
        ::sigaction(kSignals[i], &action, &s.previous[i]);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &heldSignals(), nullptr);
    return true;
}

void uninstall() {
    Installed& s = installed();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // The handlers go first, then g_writeFd, then the pipe: a signal caught in between must not
    // write to a closed descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], s.ignoreAfter ? &ignore : &s.previous[i], nullptr);
    }
    g_writeFd = -1;
    if (s.dispatching) {
        // Destroyed from a slot of the notifier's own dispatch: let that return first.
        s.notifier->setEnabled(false);
        s.notifier->deleteLater();
    } else {
        delete s.notifier;
    }
    s.notifier = nullptr;
    ::close(s.readFd);
    ::close(s.writeFd);
    s.readFd = -1;
    s.writeFd = -1;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    Installed& s = installed();
    // When the pipe cannot be made, this object stays unlisted and never emits; the next one
    // created tries again.
    if (s.notifier == nullptr && !install()) {
        return;
    }
    s.listeners.push_back(this);
}

void TerminationSignals::IgnoreFromNow() {
    Installed& s = installed();
    // With handlers in place only the flag changes, and uninstall() acts on it; otherwise the
    // signals are ignored right here.
    s.ignoreAfter = true;
    if (s.notifier == nullptr) {
        for (const int signalNumber : kSignals) {
            ::signal(signalNumber, SIG_IGN);
        }
    }
}

void TerminationSignals::HoldUntilCaught() {
    hangupIgnoredAtStart();
    surviveBrokenPipes();
    ::pthread_sigmask(SIG_BLOCK, &heldSignals(), nullptr);
}

TerminationSignals::~TerminationSignals() {
    Installed& s = installed();
    const auto it = std::find(s.listeners.begin(), s.listeners.end(), this);
    // An object whose install() failed was never listed and has nothing to undo.
    if (it == s.listeners.end()) {
        return;
    }
    // Harmless during dispatch(), which walks its own copy of the list.
    s.listeners.erase(it);
    if (s.listeners.empty()) {
        uninstall();
    }
}

}  // namespace clockwren
