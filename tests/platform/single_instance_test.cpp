// SPDX-License-Identifier: MIT
// One running copy per desktop session, between two claims in this process: the session's lock
// is taken per open file, so the second claim meets the first as another copy would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace clockwren {
namespace {

using Start = SessionInstance::Start;

// Claims meet only when they name the same record file, so tests that want two copies to find each
// other pass this one path.
const QString kRecord = QStringLiteral("/home/someone/IN-OUT.txt");

class SessionInstanceTest : public ::testing::Test {
protected:
    // Each test gets fresh folders and a display number of its own, which keeps its claims apart
    // from a copy running on the real desktop. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid() && temporary.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        qputenv("TMPDIR", temporary.path().toLocal8Bit());
        qputenv("DISPLAY", ":77");
    }
    // Instances local to a test body are gone by now, so they ended with the variables still in
    // place.
    void TearDown() override {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
        qunsetenv("DISPLAY");
    }

    // The user's own folder for the session's files, in the temporary folder.
    QString ownFolder() const { return temporary.filePath(QStringLiteral("clockwren-%1").arg(::geteuid())); }
    // The session's files in folder, by name.
    static std::vector<std::string> filesIn(const QString& folder) {
        std::vector<std::string> names;
        // QDir::System adds sockets and FIFOs, which QDir::Files alone leaves out on Unix. A
        // folder that does not exist gives an empty list.
        for (const QString& name : QDir(folder).entryList({"clockwren-x11-*"}, QDir::Files | QDir::System)) {
            names.push_back(name.toStdString());
        }
        return names;
    }

    // A later start, on a thread of its own, while this thread's event loop lets the first answer.
    Start laterStart(int pumpMs, const std::function<void()>& meanwhile = {}) {
        // No caller expects Alone, so a claim that never gave its result fails the test.
        Start start = Start::Alone;
        // The instance is a temporary: even when it comes out First, it lets the session go before
        // the thread ends.
        std::unique_ptr<QThread> later(
            QThread::create([&start] { start = SessionInstance().claim("xcb", kRecord); }));
        later->start();
        // With 300 the later start has time to meet the running copy before meanwhile() changes
        // things; with 0 the waiting is left to qWaitFor below.
        QTest::qWait(pumpMs);
        if (meanwhile) {
            meanwhile();
        }
        // Keeps the event loop turning while it waits. A bare wait() would block the thread that
        // has to answer the later start.
        EXPECT_TRUE(QTest::qWaitFor([&] { return later->isFinished(); }, 15000));
        // Joins the thread, so reading start afterwards is no data race.
        later->wait();
        return start;
    }

    // Two separate folders, so a test can tell which of them the session's files went to.
    QTemporaryDir runtime;
    QTemporaryDir temporary;
};

TEST_F(SessionInstanceTest, ALaterStartHasTheRunningWindowShown) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    int shown = 0;
    // The first function shows the window; the second says whether the running copy can still do
    // so.
    first.showWith([&] { ++shown; }, [] { return true; });
    EXPECT_EQ(laterStart(0), Start::Shown);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(laterStart(0), Start::Shown);
    EXPECT_EQ(shown, 2);
}

// The later start gets its answer before there is a window. The request is kept, and showWith()
// itself carries it out: shown is 1 with no turn of the event loop in between.
TEST_F(SessionInstanceTest, AStartBeforeTheWindowIsThereHasItShownOnceItIs) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    EXPECT_EQ(laterStart(0), Start::Shown);
    int shown = 0;
    first.showWith([&] { ++shown; }, [] { return true; });
    EXPECT_EQ(shown, 1);
}

TEST_F(SessionInstanceTest, AStartWhileTheRunEndsRunsOnceTheEndingCopyHasGone) {
    auto first = std::make_unique<SessionInstance>();
    ASSERT_EQ(first->claim("xcb", kRecord), Start::First);
    int shown = 0;
    first->showWith([&] { ++shown; }, [] { return false; });
    // The running copy answers that it is ending, so the later start waits instead of giving up.
    // Once reset() has removed that copy, the waiting claim becomes First.
    EXPECT_EQ(laterStart(300, [&] { first.reset(); }), Start::First);
    EXPECT_EQ(shown, 0);
}

// The files lie in the user's own folder under TMPDIR, which stays the same here, so a start finds
// them whatever XDG_RUNTIME_DIR says.
TEST_F(SessionInstanceTest, AStartWithoutTheRuntimeFolderOrWithAnotherFindsTheRunningCopy) {
    SessionInstance first;
    ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
    first.showWith([] {}, [] { return true; });
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(laterStart(0), Start::Shown);
    QTemporaryDir another;
    qputenv("XDG_RUNTIME_DIR", another.path().toLocal8Bit());
    EXPECT_EQ(laterStart(0), Start::Shown);
}

TEST_F(SessionInstanceTest, TheFilesGoWithTheCopyAndTheNextStartIsFirst) {
    auto first = std::make_unique<SessionInstance>();
    ASSERT_EQ(first->claim("xcb", kRecord), Start::First);
    EXPECT_EQ(filesIn(ownFolder()).size(), 2U);
    struct stat folder {};
    // lstat() does not follow links, so a link to a folder would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(QFile::encodeName(ownFolder()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 07777, 0700U);
    first.reset();
    EXPECT_EQ(filesIn(ownFolder()), std::vector<std::string>{});
    SessionInstance next;
    EXPECT_EQ(next.claim("xcb", kRecord), Start::First);
}

// A folder of that name that is not the user's alone is never used: the session's runtime folder
// takes its place, and without one the start runs alone.
struct FolderCase {
    const char* name;
    std::function<bool(const QString& folder, const QString& elsewhere)> make;  // false: cannot here
};

const FolderCase kFolders[] = {
    {"OpenToOthers",
     [](const QString& folder, const QString&) {
         // mkdir() is subject to the umask: with 077 the 0755 would become 0700, a folder that is
         // the user's alone. chmod() sets the mode regardless.
         return ::mkdir(QFile::encodeName(folder).constData(), 0755) == 0 &&
                ::chmod(QFile::encodeName(folder).constData(), 0755) == 0;
     }},
    {"ALinkToAFolderOfTheUsersOwn",
     [](const QString& folder, const QString& elsewhere) { return QFile::link(elsewhere, folder); }},
    {"AnotherUsers",
     [](const QString& folder, const QString&) {
         // Giving a folder to another user takes root; for anyone else this returns false and the
         // test is skipped.
         return ::geteuid() == 0 && ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 &&
                ::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0;
     }},
    {"AFile",
     [](const QString& folder, const QString&) {
         QFile file(folder);
         return file.open(QIODevice::WriteOnly);
     }},
};

void PrintTo(const FolderCase& c, std::ostream* out) {
    *out << c.name;
}

// SessionInstanceTest already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SessionFolders : public SessionInstanceTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SessionFolders, NotTheUsersAloneIsNeverUsed) {
    QTemporaryDir elsewhere;
    if (!GetParam().make(ownFolder(), elsewhere.path())) {
        GTEST_SKIP() << "cannot make that folder here (another user's needs root)";
    }
    {
        // The block ends this claim before the next one, which must come out Alone for want of a
        // folder and not because of a running copy.
        SessionInstance first;
        ASSERT_EQ(first.claim("xcb", kRecord), Start::First);
        EXPECT_EQ(filesIn(runtime.path()).size(), 2U);
        EXPECT_EQ(filesIn(ownFolder()), std::vector<std::string>{});
        // In the link case this is the link's target, so a file here would mean the link was
        // followed.
        EXPECT_EQ(filesIn(elsewhere.path()), std::vector<std::string>{});
    }
    qunsetenv("XDG_RUNTIME_DIR");
    SessionInstance bare;
    EXPECT_EQ(bare.claim("xcb", kRecord), Start::Alone);
    EXPECT_EQ(filesIn(elsewhere.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Folders, SessionFolders, ::testing::ValuesIn(kFolders),
                         [](const ::testing::TestParamInfo<FolderCase>& param) {
                             return std::string(param.param.name);
                         });

// The first claim is still held when the second is made, so First can only mean a separate
// session.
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

// Offscreen has no session key even with DISPLAY set, so neither claim looks for the other.
TEST_F(SessionInstanceTest, OffscreenCopiesShareNoSession) {
    SessionInstance first;
    EXPECT_EQ(first.claim("offscreen", kRecord), Start::Alone);
    SessionInstance second;
    EXPECT_EQ(second.claim("offscreen", kRecord), Start::Alone);
}

struct KeyCase {
    const char* name;
    const char* platform;
    const char* display;  // DISPLAY or WAYLAND_DISPLAY; null: unset
    const char* key;
};

// The screen number is dropped, so :0.1 and :0 are one session, while the host stays:
// localhost:10.0 gives x11-localhost:10. An unset WAYLAND_DISPLAY counts as wayland-0; an unset
// DISPLAY gives no key.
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
    // Compared as a string_view, since == on two char pointers compares addresses.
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
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace clockwren
