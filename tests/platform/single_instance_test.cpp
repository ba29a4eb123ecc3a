// SPDX-License-Identifier: MIT
// One running copy per desktop session, between two claims in this process: the session's lock
// is taken per open file, so the second claim meets the first as another copy would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>

#include "platform/single_instance.h"

namespace clockwren {
namespace {

using Start = SessionInstance::Start;

// Only handed to claim as part of what identifies a copy; the tests do not create the file.
const QString kRecord = QStringLiteral("/home/someone/IN-OUT.txt");

// Gives each test a runtime folder of its own, so its claims cannot meet those of a real running
// copy or of another test. The environment belongs to the whole process, so the thread of a later
// start sees the same values.
class SessionInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("DISPLAY", ":77");
    }
    void TearDown() override {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("DISPLAY");
    }

    // A later start, on a thread of its own, while this thread's event loop lets the first answer.
    Start laterStart(int pumpMs, const std::function<void()>& meanwhile = {}) {
        // No caller expects Alone, so a thread that never stored its result would fail the test.
        Start start = Start::Alone;
        // The instance is a temporary that is gone once its result is stored, so a later start
        // leaves no claim behind for the next one.
        std::unique_ptr<QThread> later(
            QThread::create([&start] { start = SessionInstance().claim("xcb", kRecord); }));
        later->start();
        // Runs this thread's event loop for pumpMs before meanwhile is called. With 300 the later
        // start has time to meet the first copy before that copy is destroyed.
        QTest::qWait(pumpMs);
        if (meanwhile) {
            meanwhile();
        }
        // Waiting this way keeps handling events, which the first copy needs in order to answer; a
        // plain wait() here would block it. The wait() below then makes sure that the thread has
        // ended before start is read.
        EXPECT_TRUE(QTest::qWaitFor([&] { return later->isFinished(); }, 15000));
        later->wait();
        return start;
    }

    QTemporaryDir runtime;
};

TEST_F(SessionInstanceTest, ALaterStartHasTheRunningWindowShown) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    int shown = 0;
    first.showWith([&] { ++shown; }, [] { return true; });
    EXPECT_EQ(laterStart(0), Start::Shown);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(laterStart(0), Start::Shown);
    EXPECT_EQ(shown, 2);
}

// The later start is told Shown although no window exists yet, so the request has to be
// remembered. showWith then calls the callback itself: shown is 1 right after it, with no event
// loop run in between.
TEST_F(SessionInstanceTest, AStartBeforeTheWindowIsThereHasItShownOnceItIs) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    EXPECT_EQ(laterStart(0), Start::Shown);
    int shown = 0;
    first.showWith([&] { ++shown; }, [] { return true; });
    EXPECT_EQ(shown, 1);
}

// The second callback returns false, so the first copy does not show its window for the later
// start. That start keeps waiting, and once first is destroyed after about 300 ms it becomes First
// itself instead of being turned away.
TEST_F(SessionInstanceTest, AStartWhileTheRunEndsRunsOnceTheEndingCopyHasGone) {
    auto first = std::make_unique<SessionInstance>();
    ASSERT_EQ(first->claim("xcb", kRecord), Start::First);
    int shown = 0;
    first->showWith([&] { ++shown; }, [] { return false; });
    EXPECT_EQ(laterStart(300, [&] { first.reset(); }), Start::First);
    EXPECT_EQ(shown, 0);
}

// The first claim is still held when DISPLAY changes, so both being First shows that the display
// is part of what the claim is for.
TEST_F(SessionInstanceTest, AnotherDisplayIsAnotherSession) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    qputenv("DISPLAY", ":78");
    SessionInstance other;
    EXPECT_EQ(other.claim("xcb", kRecord), Start::First);
}

TEST_F(SessionInstanceTest, AnotherRecordFileIsAnotherProgram) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    SessionInstance own;
    EXPECT_EQ(own.claim("xcb", "/home/someone/src/clockwren/build-run/home/IN-OUT.txt"), Start::First);
}

// Both instances are alive together and use the same record path, yet neither is First or Shown:
// offscreen there is no session to claim.
TEST_F(SessionInstanceTest, OffscreenCopiesShareNoSession) {
    SessionInstance first;
    EXPECT_EQ(first.claim("offscreen", kRecord), Start::Alone);
    SessionInstance second;
    EXPECT_EQ(second.claim("offscreen", kRecord), Start::Alone);
}

// One environment and the key expected from it; an empty key means that there is no session to
// share.
struct KeyCase {
    const char* name;
    const char* platform;
    const char* display;  // DISPLAY or WAYLAND_DISPLAY; null: unset
    const char* key;
};

// The screen number is cut off an X11 display, so ":0.1" and ":0" both give "x11-:0", and
// "localhost:10.0" gives "x11-localhost:10". An unset display gives no key on X11 but falls back
// to "wayland-0" on Wayland. The Offscreen row sets DISPLAY to show that it is ignored there.
const KeyCase kKeys[] = {
    {"X11", "xcb", ":0", "x11-:0"},
    {"X11ScreenIsTheSameDisplay", "xcb", ":0.1", "x11-:0"},
    {"X11Forwarded", "xcb", "localhost:10.0", "x11-localhost:10"},
    {"X11WithoutDisplay", "xcb", nullptr, ""},
    {"Wayland", "wayland", "wayland-1", "wayland-wayland-1"},
    {"WaylandDefault", "wayland", nullptr, "wayland-wayland-0"},
    {"Offscreen", "offscreen", ":0", ""},
};

class SessionKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SessionKeys, NameTheSessionByItsDisplay) {
    const KeyCase& c = GetParam();
    // Only the variable that belongs to the row's platform is changed; the other keeps the value
    // it has in the test's environment.
    const char* variable = std::string_view(c.platform) == "wayland" ? "WAYLAND_DISPLAY" : "DISPLAY";
    const QByteArray saved = qgetenv(variable);
    if (c.display != nullptr) {
        qputenv(variable, c.display);
    } else {
        qunsetenv(variable);
    }
    EXPECT_EQ(SessionInstance::SessionKey(c.platform), QString::fromUtf8(c.key));
    qputenv(variable, saved);
}

INSTANTIATE_TEST_SUITE_P(Platforms, SessionKeys, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& param) {
                             // GoogleTest needs these names to be unique and made of letters,
                             // digits and underscores, which a new row has to respect.
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace clockwren
