// SPDX-License-Identifier: MIT
// Without a server module that loads (a build without libpq, the module's file missing or not a
// library, libpq missing beneath it, a module of another version), choosing the server says once
// that the program cannot record there, with the reason under it, instead of recording locally
// without a word.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <ostream>
#include <string>

#include "server/server_link.h"
#include "server/server_module_load.h"
#include "support/case_name.h"

namespace clockwren {
namespace {

struct UnavailableCase {
    const char* name;
    // The module's file, made in folder; empty when the program's own place is used.
    std::function<QString(const QDir& folder)> module;
    // A part of the reason told under the message.
    const char* reason;
};

void PrintTo(const UnavailableCase& c, std::ostream* os) {
    *os << c.name;
}

class ServerUnavailable : public ::testing::TestWithParam<UnavailableCase> {};

TEST_P(ServerUnavailable, TheServerMethodSaysItCannotRecordThere) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString workingFolder = QDir::currentPath();
    const ServerModule module = GetParam().module
                                    ? LoadServerModule(GetParam().module(QDir(folder.path())).toStdString())
                                    : ProgramServerModule();
    QDir::setCurrent(workingFolder);
    EXPECT_EQ(module.entries, nullptr);
    ServerLink link(SenderConfig{}, module);
    QStringList told;
    QObject::connect(&link, &ServerLink::tellUser, [&](const QString& m) { told << m; });
    QElapsedTimer t;
    t.start();
    while (told.isEmpty() && t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    link.stamped();
    EXPECT_FALSE(link.finish(std::chrono::milliseconds(100)));
    QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(
        told[0].startsWith(QStringLiteral("この版のプログラムはサーバーへの記録に対応していません。")))
        << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QString::fromUtf8(GetParam().reason))) << told[0].toStdString();
    EXPECT_EQ(link.statusText(), QStringLiteral("サーバーへの記録はこの版では使えません"));
}

const UnavailableCase kCases[] = {
#ifdef CLOCKWREN_SERVER_MODULE_FILE
    {"ModuleMissing", [](const QDir& d) { return d.filePath("clockwren-server.so"); }, "clockwren-server.so"},
    {"ModuleNotALibrary",
     [](const QDir& d) {
         QFile file(d.filePath("clockwren-server.so"));
         (void)file.open(QIODevice::WriteOnly);
         file.write("not a library\n");
         return file.fileName();
     },
     "clockwren-server.so"},
    {"ModuleOfAnotherVersion", [](const QDir&) { return QStringLiteral(OLD_SERVER_MODULE_FILE); },
     "another version"},
    // A module in the working folder is never taken, even a good one.
    {"ModuleNamedRelative",
     [](const QDir& d) {
         QFile::copy(QStringLiteral(CLOCKWREN_SERVER_MODULE_FILE), d.filePath("clockwren-server.so"));
         QDir::setCurrent(d.path());
         return QStringLiteral("./clockwren-server.so");
     },
     "clockwren-server.so"},
#else
    {"NoLibpqInThisBuild", nullptr, "libpq"},
#endif
};
INSTANTIATE_TEST_SUITE_P(Cases, ServerUnavailable, ::testing::ValuesIn(kCases), testing::kCaseName);

}  // namespace
}  // namespace clockwren
