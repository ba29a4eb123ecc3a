// SPDX-License-Identifier: MIT
// A build without libpq (the Windows build): choosing the server says once that this build
// cannot record there, instead of recording locally without a word.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "server/server_link.h"

namespace clockwren {
namespace {

TEST(ServerUnavailable, TheServerMethodSaysItCannotRecordThere) {
    ServerLink link(SenderConfig{});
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
    EXPECT_EQ(link.statusText(), QStringLiteral("サーバーへの記録はこの版では使えません"));
}

}  // namespace
}  // namespace clockwren
