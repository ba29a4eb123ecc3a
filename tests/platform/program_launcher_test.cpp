// SPDX-License-Identifier: MIT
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

// A program in folder, under a name that would run a second command (in the working folder)
// through a shell, that leaves the file marker when it runs. Windows starts only programs with such
// a suffix, so there it is a copy of a small helper that leaves "<its own path>.started".
QString addMarkingProgram(const QString& folder, QString& marker) {
#ifdef _WIN32
    const QString program = QDir(folder).filePath("sys info & mkdir clockwren-injected & rem .exe");
    EXPECT_TRUE(QFile::copy(QStringLiteral(CLOCKWREN_START_MARKER), program));
    marker = program + ".started";
#else
    const QString program = QDir(folder).filePath("sys info;touch clockwren-injected");
    marker = QDir(folder).filePath("started");
    QFile f(program);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toLocal8Bit());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    return program;
}

TEST(SystemLauncher, StartsTheFileNamedEvenWithSpacesAndShellCharacters) {
    QTemporaryDir dir;
    QString marker;
    const QString program = addMarkingProgram(dir.path(), marker);
    const QString injected = QDir::current().filePath("clockwren-injected");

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
        const Outcome s = SystemLauncher()->start(program);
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
