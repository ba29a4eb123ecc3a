// SPDX-License-Identifier: MIT
// Sleep on Windows: every top-level window is told of a suspend and of a resume through
// WM_POWERBROADCAST. The suspend waits (about two seconds) for the handler to return, so the
// departure is written before the machine goes.
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "platform/sleep_watcher.h"

namespace clockwren {

namespace {

class PowerBroadcastWatcher final : public SleepWatcher, public QAbstractNativeEventFilter {
public:
    explicit PowerBroadcastWatcher(QObject* parent) : SleepWatcher(parent) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~PowerBroadcastWatcher() override {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            app->removeNativeEventFilter(this);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "windows_generic_MSG") {
            return false;
        }
        const auto* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_POWERBROADCAST) {
            return false;
        }
        // Each window of the program hears the same broadcast; the watcher's own state lets only
        // the first one through. The resume after any wake-up is PBT_APMRESUMEAUTOMATIC; the
        // PBT_APMRESUMESUSPEND that follows a user's input adds nothing.
        if (msg->wParam == PBT_APMSUSPEND) {
            systemSleeps();
        } else if (msg->wParam == PBT_APMRESUMEAUTOMATIC) {
            systemWakes();
        }
        return false;
    }
};

}  // namespace

SleepWatcher* SleepWatcher::create(QObject* parent) {
    return new PowerBroadcastWatcher(parent);
}

}  // namespace clockwren
