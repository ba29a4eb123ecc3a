// SPDX-License-Identifier: MIT
#include "platform/termination.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace clockwren {
namespace {

// Runs the event loop until done() holds or a generous deadline passes.
bool pumpUntil(const std::function<bool()>& done) {
    // Ten seconds, in milliseconds. A signal that does not arrive then fails the caller's ASSERT
    // instead of hanging the test.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // Asked once more after the loop, so a condition met in the last pass before the deadline
    // still counts. done() must therefore bear being called again.
    return done();
}

// Lets anything still queued arrive, so a second emission would be seen.
void settle() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
}

// onGuiThread starts true, so it tells something only once numbers has an entry.
struct Received {
    std::vector<int> numbers;
    bool onGuiThread = true;
};

// The slot keeps a reference to into, which must therefore be alive whenever events are processed.
// The source is also the context object, so the connection ends with it.
void record(TerminationSignals& source, Received& into) {
    QObject::connect(&source, &TerminationSignals::terminationRequested, &source, [&into](int n) {
        into.numbers.push_back(n);
        // Once false the flag stays false, so a later emission on the right thread cannot hide an
        // earlier one on the wrong thread.
        into.onGuiThread = into.onGuiThread && QThread::currentThread() == qApp->thread();
    });
}

class EachTerminationSignal : public ::testing::TestWithParam<int> {};

TEST_P(EachTerminationSignal, GivesOneEmissionWithItsNumberFromTheEventLoop) {
    TerminationSignals signalsSource;
    Received received;
    record(signalsSource, received);

    // raise() returns only after the handler has run, so the check below sees whatever the handler
    // itself did.
    ASSERT_EQ(std::raise(GetParam()), 0);
    // The handler only wakes the loop; the emission must not happen inside it.
    EXPECT_TRUE(received.numbers.empty());

    ASSERT_TRUE(pumpUntil([&] { return !received.numbers.empty(); }));
    // pumpUntil() stops at the first number, so a doubled emission would show only after this.
    settle();
    EXPECT_EQ(received.numbers, std::vector<int>{GetParam()});
    EXPECT_TRUE(received.onGuiThread);
}

INSTANTIATE_TEST_SUITE_P(Signals, EachTerminationSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             switch (param.param) {
                                 case SIGTERM:
                                     return std::string("SIGTERM");
                                 case SIGHUP:
                                     return std::string("SIGHUP");
                                 // Stands for SIGINT only while the list above has these three
                                 // values. A fourth signal needs a case of its own, or two tests
                                 // would get the same name.
                                 default:
                                     return std::string("SIGINT");
                             }
                         });

TEST(TerminationSignals, ABurstGivesOneEmissionPerSignalInOrder) {
    TerminationSignals signalsSource;
    Received received;
    record(signalsSource, received);

    // SIGTERM is in here twice, so a repeated signal must be kept and not merged with the first.
    // No events are processed between the raises, so the four wait together.
    const std::vector<int> sent{SIGTERM, SIGHUP, SIGINT, SIGTERM};
    for (const int s : sent) {
        ASSERT_EQ(std::raise(s), 0);
    }
    // With >= a surplus emission ends the wait too, and the comparison below then fails on it.
    ASSERT_TRUE(pumpUntil([&] { return received.numbers.size() >= sent.size(); }));
    settle();
    EXPECT_EQ(received.numbers, sent);
}

TEST(TerminationSignals, HandlersStayWhileAnyObjectLivesAndTheOldOnesComeBackAfter) {
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        // Ignoring is set as the old state because it differs from the default, so the check at
        // the end can tell a true restore from a plain reset.
        std::signal(s, SIG_IGN);
    }
    {
        // Held by pointer so that it can go before second, against the usual reverse order of
        // destruction.
        auto first = std::make_unique<TerminationSignals>();
        TerminationSignals second;
        Received receivedByFirst;
        Received receivedBySecond;
        record(*first, receivedByFirst);
        record(second, receivedBySecond);

        ASSERT_EQ(std::raise(SIGINT), 0);
        // Both must have heard SIGINT before first is destroyed, or its number could be lost with
        // it.
        ASSERT_TRUE(
            pumpUntil([&] { return !receivedByFirst.numbers.empty() && !receivedBySecond.numbers.empty(); }));

        // The object that installed the handlers goes; the other one still hears the signals.
        first.reset();
        ASSERT_EQ(std::raise(SIGTERM), 0);
        ASSERT_TRUE(pumpUntil([&] { return receivedBySecond.numbers.size() >= 2; }));
        settle();
        EXPECT_EQ(receivedBySecond.numbers, (std::vector<int>{SIGINT, SIGTERM}));
        EXPECT_EQ(receivedByFirst.numbers, std::vector<int>{SIGINT});
    }
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction current {};
        // A null new action only reads the present one. Both objects are gone by now, as the block
        // has ended.
        ASSERT_EQ(sigaction(s, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << "signal " << s;
        std::signal(s, SIG_DFL);
    }
}

TEST(TerminationSignals, AfterTheRunsEndTheyStayIgnoredUntilANewObjectCatchesThem) {
    {
        // Destroyed at the end of the block, after IgnoreFromNow(), so its destructor must not
        // bring the earlier handlers back.
        TerminationSignals run;
        TerminationSignals::IgnoreFromNow();
    }
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        struct sigaction current {};
        ASSERT_EQ(sigaction(s, nullptr, &current), 0);
        EXPECT_EQ(current.sa_handler, SIG_IGN) << "signal " << s;
    }
    ASSERT_EQ(std::raise(SIGTERM), 0);  // would end this test process if it were not ignored

    TerminationSignals next;
    Received received;
    record(next, received);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(pumpUntil([&] { return !received.numbers.empty(); }));
    settle();
    // Exactly one entry: the SIGTERM raised while signals were ignored must not turn up later in
    // the new object.
    EXPECT_EQ(received.numbers, std::vector<int>{SIGTERM});
    for (const int s : {SIGTERM, SIGHUP, SIGINT}) {
        std::signal(s, SIG_DFL);
    }
}

TEST(TerminationSignals, ASlotMayDestroyTheObjectAndANewOneWorksAgain) {
    // A raw pointer, because the slot deletes the object during its own emission. The emitting
    // code must not touch the object once the slot returns.
    auto* doomed = new TerminationSignals;
    bool destroyed = false;
    QObject::connect(doomed, &TerminationSignals::terminationRequested, doomed, [&](int) {
        delete doomed;
        destroyed = true;
    });
    // Two signals at once: the second must not reach the deleted object.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(pumpUntil([&] { return destroyed; }));
    settle();

    TerminationSignals fresh;
    Received received;
    record(fresh, received);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_TRUE(pumpUntil([&] { return !received.numbers.empty(); }));
    settle();
    // One SIGINT only: the one raised along with the SIGTERM above must not be handed on to the
    // new object.
    EXPECT_EQ(received.numbers, std::vector<int>{SIGINT});
}

// The session manager that quits right after its "die", or a display gone: what the end still
// writes there fails, and the process goes on to its end. A program started from here still gets
// the default SIGPIPE, as a pipeline of its own needs.
TEST(TerminationSignals, AWriteToAClosedConnectionFailsInsteadOfEndingTheProcess) {
    { TerminationSignals run; }
    int fds[2] = {-1, -1};
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    errno = 0;
    EXPECT_EQ(::write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(fds[1]);

    // popen() execs as it is, without the reset QProcess does of its own.
    FILE* child = ::popen("grep '^SigIgn' /proc/self/status", "r");
    ASSERT_NE(child, nullptr);
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, child) != nullptr;
    ::pclose(child);
    ASSERT_TRUE(read);
    bool ok = false;
    const qulonglong ignored = QByteArray(line).mid(7).trimmed().toULongLong(&ok, 16);
    ASSERT_TRUE(ok) << line;
    EXPECT_EQ((ignored >> (SIGPIPE - 1)) & 1U, 0U) << "a started program ignores SIGPIPE";
}

}  // namespace
}  // namespace clockwren
