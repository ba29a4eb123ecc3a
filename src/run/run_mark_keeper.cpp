// SPDX-License-Identifier: MIT
#include "run/run_mark_keeper.h"

#include <QTimer>

#include "common/clock.h"
#include "platform/log.h"

namespace clockwren {

// Ties a RunMark to a repeating timer. The mark is written by start(), by the callback from
// arrival(), or beforehand and handed in through adopt(); the timer then has refresh() rewrite it
// with the clock's current time. start(), keep() and adopt() arm the timer only once the mark is
// written; stop() and abandon() disarm it, and of the two only stop() removes the mark. The clock
// is held by reference and must outlive the keeper, as the keeper must outlive the callbacks.
RunMarkKeeper::RunMarkKeeper(const Clock& clock, RunMark mark, QObject* parent, int refreshMs)
    : QObject(parent), m_clock(clock), m_mark(std::move(mark)), m_timer(new QTimer(this)) {
    m_timer->setInterval(refreshMs);
    connect(m_timer, &QTimer::timeout, this, &RunMarkKeeper::refresh);
}

Outcome RunMarkKeeper::start(const std::filesystem::path& recordFile) {
    const Outcome written = m_mark.write(recordFile, m_clock.now());
    if (written) {
        m_timer->start();
    }
    return written;
}

BeforeAppend RunMarkKeeper::arrival(const std::filesystem::path& recordFile, Outcome& marked) {
    // marked is captured by reference, so the caller's variable must still exist when the callback
    // runs; recordFile is copied.
    return [this, recordFile, &marked](std::uint64_t at) {
        marked = m_mark.write(recordFile, m_clock.now(), at);
    };
}

void RunMarkKeeper::keep() {
    if (m_mark.written()) {
        m_timer->start();
    }
}

BeforeAppend RunMarkKeeper::departure(const LocalTime& at) {
    return [this, at](std::uint64_t outAt) {
        if (const Outcome written = m_mark.depart(at, outAt); !written) {
            LogLine("実行中の印を書き込めませんでした (" + m_mark.file().string() + "): " + written.reason());
        }
    };
}

void RunMarkKeeper::adopt(RunMark mark) {
    m_mark = std::move(mark);
    if (m_mark.written()) {
        m_timer->start();
    }
}

void RunMarkKeeper::stop() {
    m_timer->stop();
    if (m_mark.written()) {
        m_mark.remove();
    }
}

void RunMarkKeeper::abandon() {
    m_timer->stop();
}

bool RunMarkKeeper::refreshing() const {
    return m_timer->isActive();
}

void RunMarkKeeper::refresh() {
    // A mark that cannot be written now keeps its last moment; the next minute tries again.
    const Outcome written = m_mark.refresh(m_clock.now());
    if (!written) {
        LogLine("実行中の印を更新できませんでした (" + m_mark.file().string() + "): " + written.reason());
    }
}

}  // namespace clockwren
