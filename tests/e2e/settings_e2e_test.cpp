// SPDX-License-Identifier: MIT
// The settings file of the real program: Apply puts the options on disk at once, so a kill right
// after it keeps them; and the program's runs remove nothing of the user's beside the file or in
// the runtime and temporary folders, links there included.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "options_by_keyboard.h"
#include "program_run.h"
#include "x_server.h"

namespace clockwren::test {
namespace {

class SettingsFile : public ProgramRun {
protected:
    std::string settings() const { return readAll(settingsPath()); }

    const std::function<bool(const std::function<bool()>&)> m_waitFor =
        [](const std::function<bool()>& done) { return waitUntil(done); };
};

// A first start: no settings folder yet. Apply makes it and the file at once; a kill then (a crash,
// the system's OOM killer) leaves them, and the next start takes the applied format and keeps it.
TEST_F(SettingsFile, ApplyIsOnDiskAtOnceAndTheNextStartAfterAKillHasIt) {
    XServer x;
    ASSERT_TRUE(x.ok()) << x.error();
    ASSERT_FALSE(QDir(path("config/Clockwren")).exists());
    StartOptions onX;
    onX.display = QString::fromStdString(x.display());
    QProcess& first = start(onX);
    waitUntilRunning(first, "");
    const std::string main = MainWindowOn(x.display(), m_waitFor);
    ASSERT_FALSE(main.empty()) << output();
    ASSERT_TRUE(ChooseTheNextDateFormat(x.display(), main, m_waitFor)) << output();
    EXPECT_FALSE(QFile::exists(settingsPath())) << "written before Apply";
    PressApply(x.display());
    ASSERT_TRUE(waitUntil([&] { return settings().find("\nOptFormatDate=1\n") != std::string::npos; }))
        << "not on disk after Apply: [" << settings() << "]\noutput: " << output();
    expectSettings({{"OptFormatDate", "1"}, {"OptFormatDay", "4"}, {"OptServerPort", "50000"}});

    sendSignal(first, SIGKILL);
    ASSERT_TRUE(first.waitForFinished(kDeadlineMs));
    const std::string before = record();
    QProcess& next = start();
    waitUntilRunning(next, before);
    sendSignal(next, SIGTERM);
    expectCleanExit(next);
    // What the next run loaded is what its end wrote back.
    expectSettings({{"OptFormatDate", "1"}, {"Status", "True"}});
}

// A user's own file named like the settings file, the leftovers of an earlier version, and links
// planted in the runtime folder and the temporary folder, whatever they point to, survive any
// number of runs, with or without a runtime folder.
TEST_F(SettingsFile, TheUsersFilesAndLinksInSharedFoldersSurviveRuns) {
    QTemporaryDir target;
    QTemporaryDir temporary;
    ASSERT_TRUE(target.isValid() && temporary.isValid());
    writeAll(target.filePath("precious.txt"), "mine\n");
    ASSERT_TRUE(QDir().mkpath(path("config/Clockwren")));
    const QStringList beside{"Clockwren.ini.backup", "Clockwren.ini.lock", "Clockwren.ini.AbC123"};
    for (const QString& name : beside) {
        writeAll(path("config/Clockwren/" + name), "[Settings]\nStatus=False\n");
    }
    // Named as the working copies of an earlier version were, by a run that is gone.
    const QString planted = QStringLiteral("clockwren-settings-1-2-AbCdEf");
    ASSERT_TRUE(QFile::link(target.path(), path("runtime/" + planted)));
    ASSERT_TRUE(QFile::link(target.path(), temporary.filePath(planted)));
    // Without a runtime folder an earlier version used /dev/shm, which every user shares.
    const QString shared = QStringLiteral("/dev/shm/clockwren-settings-1-%1-AbCdEf").arg(::getpid());
    const bool sharedPlanted =
        QFileInfo(QStringLiteral("/dev/shm")).isWritable() && QFile::link(target.path(), shared);

    m_environment.emplace_back("TMPDIR", temporary.path());
    for (int run = 0; run < 3; ++run) {
        if (run == 2) {
            m_environment.emplace_back("XDG_RUNTIME_DIR", QString());
        }
        const std::string before = record();
        QProcess& p = start();
        waitUntilRunning(p, before);
        sendSignal(p, SIGTERM);
        expectCleanExit(p);
    }
    if (sharedPlanted) {
        EXPECT_TRUE(QFileInfo(shared).isSymLink());
        QFile::remove(shared);
    }

    EXPECT_EQ(readAll(target.filePath("precious.txt")), "mine\n");
    EXPECT_TRUE(QFileInfo(path("runtime/" + planted)).isSymLink());
    EXPECT_TRUE(QFileInfo(temporary.filePath(planted)).isSymLink());
    for (const QString& name : beside) {
        EXPECT_EQ(readAll(path("config/Clockwren/" + name)), "[Settings]\nStatus=False\n")
            << name.toStdString();
    }
    QStringList expected = beside;
    expected << QStringLiteral("Clockwren.ini");
    expected.sort();
    EXPECT_EQ(QDir(path("config/Clockwren"))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)
                  .join(' ')
                  .toStdString(),
              expected.join(' ').toStdString());
}

}  // namespace
}  // namespace clockwren::test
