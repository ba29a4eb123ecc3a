// SPDX-License-Identifier: MIT
#include "platform/sleep_watcher.h"

#include "platform/log.h"

namespace clockwren {

// Starts out awake; only the two methods below change m_asleep.
SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent) {}

SleepWatcher::~SleepWatcher() = default;

bool SleepWatcher::systemSleeps() {
    if (m_asleep) {
        return false;
    }
    // Set before the signal goes out: a slot that asks asleep() already gets true, and a repeat
    // arriving meanwhile returns false.
    m_asleep = true;
    emit aboutToSleep();
    return true;
}

bool SleepWatcher::systemWakes() {
    if (!m_asleep) {
        return false;
    }
    m_asleep = false;
    emit resumed();
    return true;
}

void SleepWatcher::notFollowed(const QString& reason) {
    LogLine("スリープと復帰は記録しません: " + reason.toStdString());
}

}  // namespace clockwren
