// SPDX-License-Identifier: MIT
#include <windows.h>

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <string>
#include <thread>

#include "platform/single_instance.h"

namespace clockwren {

namespace {

// As on Linux: in all, and for one answer of the running copy.
constexpr int kClaimMs = 10000;
constexpr int kAnswerMs = 3000;
constexpr int kRetryMs = 50;

// Kernel objects of the log-on session ("Local\"), named after the user: they go with the last
// handle, so a copy that was killed leaves nothing behind.
std::wstring kernelObjectName(const QString& key, const wchar_t* what) {
    std::wstring name = L"Local\\Clockwren-" + key.toStdWString() + L"-" + what;
    std::replace(name.begin() + 6, name.end(), L'\\', L'_');
    return name;
}

}  // namespace

struct SessionInstance::Native {
    HANDLE copy = nullptr;   // exists while the session's first copy lives
    HANDLE show = nullptr;   // set by a later start
    HANDLE shown = nullptr;  // set by the first copy once its window is up
    HANDLE stop = nullptr;
    std::thread waiter;

    ~Native() {
        if (waiter.joinable()) {
            SetEvent(stop);
            waiter.join();
        }
        for (HANDLE h : {copy, show, shown, stop}) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
    }
};

SessionInstance::SessionInstance(QObject* parent) : QObject(parent), m_native(std::make_unique<Native>()) {}

SessionInstance::~SessionInstance() = default;

QString SessionInstance::SessionKey(const QString& platform) {
    if (platform != QLatin1String("windows")) {
        return {};
    }
    wchar_t user[257] = {};
    DWORD size = 257;
    if (GetUserNameW(user, &size) == 0) {
        return {};
    }
    return QStringLiteral("windows-") + QString::fromWCharArray(user);
}

SessionInstance::Start SessionInstance::claim(const QString& platform, const QString& scope) {
    const QString key = InstanceKey(platform, scope);
    if (key.isEmpty()) {
        return Start::Alone;
    }
    Native& n = *m_native;
    const std::wstring copyName = kernelObjectName(key, L"copy");
    const std::wstring showName = kernelObjectName(key, L"show");
    const std::wstring shownName = kernelObjectName(key, L"shown");
    const QDeadlineTimer deadline(kClaimMs);
    for (;;) {
        n.copy = CreateMutexW(nullptr, FALSE, copyName.c_str());
        if (n.copy == nullptr) {
            return Start::Alone;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
        CloseHandle(n.copy);
        n.copy = nullptr;
        // The first copy of this session is there: it shows its window, or it is ending.
        HANDLE show = OpenEventW(EVENT_MODIFY_STATE, FALSE, showName.c_str());
        HANDLE shown = OpenEventW(SYNCHRONIZE, FALSE, shownName.c_str());
        bool answered = false;
        if (show != nullptr && shown != nullptr) {
            // The start the user clicked may hand the foreground to the window it asks for.
            AllowSetForegroundWindow(ASFW_ANY);
            SetEvent(show);
            const DWORD wait = static_cast<DWORD>(std::clamp<qint64>(deadline.remainingTime(), 0, kAnswerMs));
            answered = WaitForSingleObject(shown, wait) == WAIT_OBJECT_0;
        }
        for (HANDLE h : {show, shown}) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
        if (answered) {
            return Start::Shown;
        }
        if (deadline.hasExpired()) {
            return Start::Alone;
        }
        QThread::msleep(kRetryMs);
    }

    n.show = CreateEventW(nullptr, FALSE, FALSE, showName.c_str());
    n.shown = CreateEventW(nullptr, FALSE, FALSE, shownName.c_str());
    n.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (n.show == nullptr || n.shown == nullptr || n.stop == nullptr) {
        return Start::First;  // later starts run on their own, as before
    }
    n.waiter = std::thread([this, show = n.show, stop = n.stop, shown = n.shown] {
        const HANDLE waits[2] = {show, stop};
        while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    if (answer()) {
                        SetEvent(shown);
                    }
                },
                Qt::QueuedConnection);
        }
    });
    return Start::First;
}

}  // namespace clockwren
