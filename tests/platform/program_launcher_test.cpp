#include "platform/program_launcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>

namespace clockwren {
namespace {

bool waitForFile(const QString& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (QFile::exists(path)) {
            return true;
        }
        QThread::msleep(20);
    }
    return QFile::exists(path);
}

TEST(SystemLauncher, StartsTheFileNamedEvenWithSpacesAndShellCharacters) {
    QTemporaryDir dir;
    const QString marker = QDir(dir.path()).filePath("started");
    // A program whose name would run a second command (in the working folder) through a shell.
    const QString injected = QDir::current().filePath("clockwren-injected");
    const QString program = QDir(dir.path()).filePath("sys info;touch clockwren-injected");
    QFile f(program);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toLocal8Bit());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(SystemLauncher()->start(program).ok());
    EXPECT_TRUE(waitForFile(marker));
    EXPECT_FALSE(QFile::exists(injected));
}

TEST(SystemLauncher, FailsForNothingToStart) {
    QTemporaryDir dir;
    const QString notExecutable = QDir(dir.path()).filePath("plain.txt");
    QFile f(notExecutable);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    for (const QString& program :
         {QString(), QDir(dir.path()).filePath("missing"), notExecutable, dir.path()}) {
        SCOPED_TRACE(program.toStdString());
        const Status s = SystemLauncher()->start(program);
        EXPECT_FALSE(s.ok());
        EXPECT_FALSE(s.reason().empty());
    }
}

TEST(SystemFileLookup, FindsOrdinaryFilesOnly) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath("MSINFO32.EXE");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.exe"));
    const auto files = SystemFileLookup();
    EXPECT_TRUE(files->isFile(file));
    EXPECT_FALSE(files->isFile(QDir(dir.path()).filePath("folder.exe")));
    EXPECT_FALSE(files->isFile(QDir(dir.path()).filePath("missing.exe")));
    EXPECT_FALSE(files->isFile(QString()));
}

}  // namespace
}  // namespace clockwren
