// SPDX-License-Identifier: MIT
// The program as a real process on a private system bus with a login manager stand-in: a sleep is
// a departure written before the machine may go, a wake an arrival with a new lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <initializer_list>
#include <regex>
#include <string>
#include <vector>

#include "logind_stand_in.h"
#include "program_run.h"
#include "support/case_name.h"

namespace {

using clockwren::test::kDeadlineMs;
using clockwren::test::LogindStandIn;
using clockwren::test::PrivateBus;
using clockwren::test::readAll;
const std::regex kInLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} IN)");
const std::regex kOutLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} OUT)");
const QString kNotFollowed = QStringLiteral("スリープと復帰は記録しません");

// The record's lines without their CR LF; a last line without one is kept as it is.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
}

// "IN", "OUT" or the line itself, for a short picture of the record in a failure.
std::vector<std::string> kindsOf(const std::string& text) {
    std::vector<std::string> kinds;
    for (const std::string& line : linesOf(text)) {
        kinds.push_back(std::regex_match(line, kInLine)    ? "IN"
                        : std::regex_match(line, kOutLine) ? "OUT"
                                                           : line);
    }
    return kinds;
}

using Kinds = std::vector<std::string>;

class SleepRun : public clockwren::test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        m_logind.setWatchedFile(recordPath());
        // Watched for the program's messages on stderr, which go to this file.
        QFile(path("output.txt")).open(QIODevice::WriteOnly);
        m_outputWatch.addPath(path("output.txt"));
    }

    Kinds record() const { return kindsOf(ProgramRun::record()); }
    QString programOutput() const { return QString::fromLocal8Bit(output().c_str()); }

    void startBusAndLogind() {
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
        ASSERT_TRUE(m_logind.attach(m_bus.address()));
    }

    void startProgram(const QString& systemBus) {
        m_environment = {{QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus}};
        m_program = &start();
    }

    // Runs the event loop until done() holds, looking again whenever the stand-in or the program
    // reports something, or one of the notifiers fires. The deadline only turns a hang into a failure.
    bool waitFor(const std::function<bool()>& done, std::initializer_list<QSocketNotifier*> notifiers = {}) {
        QEventLoop loop;
        const auto check = [&] {
            if (done()) {
                loop.quit();
            }
        };
        QObject::connect(&m_logind, &LogindStandIn::inhibited, &loop, check);
        QObject::connect(&m_logind, &LogindStandIn::released, &loop, check);
        QObject::connect(&m_logind, &LogindStandIn::refusedLock, &loop, check);
        QObject::connect(&m_outputWatch, &QFileSystemWatcher::fileChanged, &loop, check);
        QObject::connect(m_program, &QProcess::finished, &loop, check);
        for (QSocketNotifier* notifier : notifiers) {
            QObject::connect(notifier, &QSocketNotifier::activated, &loop, check);
        }
        QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
        if (!done()) {
            loop.exec();
        }
        return done();
    }

    std::size_t lockCount() const { return m_logind.locks().size(); }
    // The run's marks: there while its departure is not on record.
    QStringList marks() const { return QDir(markFolder()).entryList(QDir::Files | QDir::Hidden); }

    // Started with a lock: the arrival is on disk and the program handles its signals, as the
    // lock is asked for at the end of the start-up.
    void startWithLock() {
        startBusAndLogind();
        startProgram(m_bus.address());
        ASSERT_TRUE(waitFor([&] { return lockCount() >= 1; })) << "no lock; stderr: " << output();
    }

    void sleepAndWake(std::size_t cycle) {
        m_logind.prepareForSleep(true);
        ASSERT_TRUE(waitFor([&] { return !m_logind.locks()[cycle].held; })) << "the lock is never let go";
        m_logind.prepareForSleep(false);
        ASSERT_TRUE(waitFor([&] { return lockCount() > cycle + 1; })) << "no new lock after the wake";
    }

    void terminate() {
        sendSignal(*m_program, SIGTERM);
        expectCleanExit(*m_program);
    }

    PrivateBus m_bus;
    LogindStandIn m_logind;
    QFileSystemWatcher m_outputWatch;
    QProcess* m_program = nullptr;
};

TEST_F(SleepRun, StartTakesOneDelayLockForSleepAfterTheArrival) {
    startWithLock();
    ASSERT_TRUE(m_logind.roundTrip());
    ASSERT_EQ(lockCount(), 1U);
    const LogindStandIn::Lock& lock = m_logind.locks()[0];
    EXPECT_EQ(lock.what, "sleep");
    EXPECT_EQ(lock.who, "Clockwren");
    EXPECT_EQ(lock.why, QStringLiteral("退勤時刻を記録します"));
    EXPECT_EQ(lock.mode, "delay");
    EXPECT_TRUE(lock.held);
    EXPECT_EQ(record(), Kinds{"IN"});
    EXPECT_FALSE(programOutput().contains(kNotFollowed)) << output();
}

TEST_F(SleepRun, SleepWritesTheDepartureBeforeLettingGoAndTheWakeAnArrivalWithANewLock) {
    startWithLock();
    ASSERT_EQ(marks().size(), 1) << "no mark for the run";
    m_logind.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return !m_logind.locks()[0].held; })) << "the lock is never let go";
    EXPECT_EQ(kindsOf(m_logind.locks()[0].fileAtRelease), (Kinds{"IN", "OUT"}))
        << "the departure was not on disk when the lock went";
    EXPECT_EQ(m_program->state(), QProcess::Running);
    EXPECT_EQ(lockCount(), 1U) << "a lock taken while going to sleep";
    EXPECT_EQ(marks(), QStringList()) << "the departure is on record: no mark to recover from";

    m_logind.prepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return lockCount() >= 2; })) << "no new lock after the wake";
    ASSERT_TRUE(m_logind.roundTrip());
    EXPECT_EQ(lockCount(), 2U);
    EXPECT_EQ(record(), (Kinds{"IN", "OUT", "IN"}));
    EXPECT_EQ(m_logind.held(), 1);
    EXPECT_EQ(marks().size(), 1) << "no mark for the run after the wake";

    terminate();
    EXPECT_EQ(record(), (Kinds{"IN", "OUT", "IN", "OUT"}));
    EXPECT_TRUE(waitFor([&] { return m_logind.held() == 0; }));
}

TEST_F(SleepRun, EachOfSeveralSleepsIsOneDepartureAndOneArrival) {
    startWithLock();
    for (std::size_t cycle = 0; cycle < 3; ++cycle) {
        sleepAndWake(cycle);
    }
    EXPECT_EQ(m_logind.held(), 1);
    terminate();
    EXPECT_EQ(record(), (Kinds{"IN", "OUT", "IN", "OUT", "IN", "OUT", "IN", "OUT"}));
}

// The order itself, without a race against the program: the test holds the record file's lock,
// so the departure's append stops in it right after opening the file. The machine must still be
// held then; once the file is let go, the OUT line is written and only then the lock released.
TEST_F(SleepRun, TheMachineIsHeldWhileTheDepartureIsBeingWritten) {
    startWithLock();
    const QByteArray file = QFile::encodeName(recordPath());
    const int recordFd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(recordFd, 0);
    ASSERT_EQ(::flock(recordFd, LOCK_EX), 0);

    const int watchFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watchFd, 0);
    ASSERT_GE(::inotify_add_watch(watchFd, file.constData(), IN_OPEN), 0);
    bool opened = false;
    QSocketNotifier watch(watchFd, QSocketNotifier::Read);
    QObject::connect(&watch, &QSocketNotifier::activated, [&] { opened = true; });

    m_logind.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return opened || !m_logind.locks()[0].held; }, {&watch}));
    EXPECT_TRUE(opened);
    EXPECT_TRUE(m_logind.locks()[0].held) << "the lock went before the departure was written";
    EXPECT_EQ(record(), Kinds{"IN"});

    ASSERT_EQ(::flock(recordFd, LOCK_UN), 0);
    ASSERT_TRUE(waitFor([&] { return !m_logind.locks()[0].held; })) << "the lock is never let go";
    EXPECT_EQ(kindsOf(m_logind.locks()[0].fileAtRelease), (Kinds{"IN", "OUT"}));
    ::close(watchFd);
    ::close(recordFd);
}

// A run killed after its sleep: the departure at the sleep is on record and its mark gone, so a
// run that never woke (the battery ran out) needs no recovery; one killed after the wake has its
// mark again and the next start records its departure, at a time after the wake.
struct Killed {
    const char* name;
    bool woke;
    Kinds after;  // the record once the next start has stamped its arrival
};

void PrintTo(const Killed& c, std::ostream* os) {
    *os << c.name;
}

class KilledAfterSleep : public SleepRun, public ::testing::WithParamInterface<Killed> {};

TEST_P(KilledAfterSleep, TheNextStartRecoversOnlyWhatIsMissing) {
    const Killed& c = GetParam();
    startWithLock();
    m_logind.prepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return !m_logind.locks()[0].held; })) << "the lock is never let go";
    if (c.woke) {
        m_logind.prepareForSleep(false);
        ASSERT_TRUE(waitFor([&] { return lockCount() == 2; })) << "no new lock after the wake";
    }
    sendSignal(*m_program, SIGKILL);
    ASSERT_TRUE(m_program->waitForFinished(kDeadlineMs));
    const std::vector<std::string> before = linesOf(ProgramRun::record());

    m_outputWatch.addPath(recordPath());
    startProgram(QStringLiteral("unix:path=") + path("runtime/no-bus"));
    ASSERT_TRUE(waitFor([&] { return record().size() >= c.after.size(); })) << output();
    EXPECT_EQ(record(), c.after);
    if (c.woke) {
        // "yyyy/mm/dd hh:mm:ss": text order is time order.
        const std::vector<std::string> lines = linesOf(ProgramRun::record());
        EXPECT_GE(lines[3].substr(0, 19), before[2].substr(0, 19)) << "recovered before the wake";
    }
    terminate();
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAfterSleep,
                         ::testing::Values(Killed{"NeverWoke", false, {"IN", "OUT", "IN"}},
                                           Killed{"AfterTheWake", true, {"IN", "OUT", "IN", "OUT", "IN"}}),
                         clockwren::testing::kCaseName);

// Where sleep is not followed the run is as it always was: one arrival, one departure at the end,
// and one line on stderr that says why.
struct Unfollowed {
    const char* name;
    bool bus;
    bool logind;
    bool refusing;
};

void PrintTo(const Unfollowed& c, std::ostream* os) {
    *os << c.name;
}

class UnfollowedSleep : public SleepRun, public ::testing::WithParamInterface<Unfollowed> {};

TEST_P(UnfollowedSleep, RunsAsBeforeAndSaysWhyOnce) {
    const Unfollowed& c = GetParam();
    if (c.bus) {
        ASSERT_TRUE(m_bus.start()) << m_bus.error().toStdString();
    }
    if (c.logind) {
        m_logind.setRefusing(c.refusing);
        ASSERT_TRUE(m_logind.attach(m_bus.address()));
    }
    startProgram(c.bus ? m_bus.address() : QStringLiteral("unix:path=") + path("runtime/no-bus"));
    ASSERT_TRUE(waitFor([&] { return programOutput().contains(kNotFollowed); })) << output();
    EXPECT_EQ(record(), Kinds{"IN"});
    EXPECT_EQ(m_program->state(), QProcess::Running);
    terminate();
    EXPECT_EQ(record(), (Kinds{"IN", "OUT"}));
    EXPECT_EQ(programOutput().count(kNotFollowed), 1) << output();
    EXPECT_EQ(m_logind.refused(), c.refusing ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnfollowedSleep,
                         ::testing::Values(Unfollowed{"NoSystemBus", false, false, false},
                                           Unfollowed{"NoLoginManager", true, false, false},
                                           Unfollowed{"LockRefused", true, true, true}),
                         [](const ::testing::TestParamInfo<Unfollowed>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
