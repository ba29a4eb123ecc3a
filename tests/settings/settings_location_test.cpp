// SPDX-License-Identifier: MIT
// Where the default store lands. QSettings fixes its paths at first use, so this binary points
// XDG_CONFIG_HOME at a fresh folder before anything touches QSettings. Windows takes the user's
// roaming application-data folder from the shell, not from the environment: there the user scope
// is pointed at the fresh folder instead, so a run never touches the real user's settings.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "settings/option_set.h"
#include "settings/settings_store.h"

namespace clockwren {
namespace {

QTemporaryDir* g_configHome = nullptr;

TEST(DefaultSettingsStore, LivesInTheUsersConfigFolderUnderSectionSettings) {
    ASSERT_NE(g_configHome, nullptr);
    const QString expected = QDir(g_configHome->path()).filePath(QStringLiteral("Clockwren/Clockwren.ini"));
    {
        IniSettingsStore store;
        EXPECT_EQ(store.fileName(), expected);
        OptionSet options;
        FuncGetOpt(store, options);
        FuncPutOpt(store, options);
        WriteWindowState(store, 1440.5F, 300.0F, false);
        ASSERT_TRUE(store.sync());
    }
    QFile f(expected);
    // Text mode: the file has the system's own line ends.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("[Settings]\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nOptFormatDay=4\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMainLeft=1440.5\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nStatus=False\n")) << text.constData();

    IniSettingsStore again;
    EXPECT_EQ(ReadWindowState(again).left, 1440.5F);
    EXPECT_FALSE(ReadWindowState(again).status);
}

}  // namespace
}  // namespace clockwren

int main(int argc, char** argv) {
    QTemporaryDir configHome;
#ifdef _WIN32
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
#else
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
#endif
    clockwren::g_configHome = &configHome;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
