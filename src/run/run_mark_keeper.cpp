// SPDX-License-Identifier: MIT
#include "run/run_mark_keeper.h"

#include <QTimer>
#include <optional>
#include <system_error>
#include <utility>

#include "common/clock.h"
#include "platform/log.h"

namespace clockwren {

namespace {

void logRefreshFailure(const RunMark& mark, const Outcome& written) {
    // A mark that cannot be written now keeps its last moment; the next minute tries again.
    LogLine("実行中の印を更新できませんでした (" + mark.file().string() + "): " + written.reason());
}

}  // namespace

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

RunMarkKeeper::~RunMarkKeeper() {
    {
        const std::lock_guard queue(m_queueLock);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::unique_lock<std::mutex> RunMarkKeeper::holdMark() {
    std::unique_lock held(m_markLock);
    // Under the mark's lock, where the refresh's thread takes its work: what it takes later was
    // asked for after this change.
    const std::lock_guard queue(m_queueLock);
    m_pending.reset();
    return held;
}

Outcome RunMarkKeeper::start(const std::filesystem::path& recordFile) {
    const auto held = holdMark();
    const Outcome written = m_mark.write(recordFile, m_clock.now());
    if (written) {
        m_timer->start();
    }
    return written;
}

BeforeAppend RunMarkKeeper::arrival(const std::filesystem::path& recordFile, Outcome& marked) {
    return [this, recordFile, &marked](std::uint64_t at) {
        const auto held = holdMark();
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
        const auto held = holdMark();
        if (const Outcome written = m_mark.depart(at, outAt); !written) {
            LogLine("実行中の印を書き込めませんでした (" + m_mark.file().string() + "): " + written.reason());
        }
    };
}

void RunMarkKeeper::adopt(RunMark mark) {
    const auto held = holdMark();
    m_mark = std::move(mark);
    if (m_mark.written()) {
        m_timer->start();
    }
}

void RunMarkKeeper::stop() {
    m_timer->stop();
    const auto held = holdMark();
    if (m_mark.written()) {
        m_mark.remove();
    }
}

void RunMarkKeeper::abandon() {
    m_timer->stop();
    // A refresh under way ends first: the mark is left as it stands.
    const auto held = holdMark();
}

bool RunMarkKeeper::refreshing() const {
    return m_timer->isActive();
}

void RunMarkKeeper::refresh() {
    // Taken here: the clock belongs to this thread.
    const LocalTime now = m_clock.now();
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { refreshes(); });
        } catch (const std::system_error&) {
            // No thread to be had: this one refreshes, as it did before.
            const auto held = holdMark();
            if (const Outcome written = m_mark.refresh(now); !written) {
                logRefreshFailure(m_mark, written);
            }
            return;
        }
    }
    {
        const std::lock_guard queue(m_queueLock);
        m_pending = now;
    }
    m_wake.notify_one();
}

void RunMarkKeeper::refreshes() {
    for (;;) {
        {
            std::unique_lock queue(m_queueLock);
            m_wake.wait(queue, [this] { return m_quit || m_pending.has_value(); });
            if (m_quit) {
                return;
            }
        }
        const std::lock_guard held(m_markLock);
        std::optional<LocalTime> moment;
        {
            const std::lock_guard queue(m_queueLock);
            moment = std::exchange(m_pending, std::nullopt);
        }
        // Dropped meanwhile by a change of the mark (the OUT's rewrite, its removal).
        if (!moment) {
            continue;
        }
        if (const Outcome written = m_mark.refresh(*moment); !written) {
            logRefreshFailure(m_mark, written);
        }
    }
}

}  // namespace clockwren
