// SPDX-License-Identifier: MIT
// The windows as a window manager sees them: the real program under a private Xvfb with openbox,
// its dialogs opened by their shortcuts, their hints read back from the X properties.
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/case_name.h"
#include "x_server.h"

namespace clockwren::test {
namespace {

// _MOTIF_WM_HINTS bits.
constexpr unsigned long kFunctionMinimize = 0x08;
constexpr unsigned long kFunctionMaximize = 0x10;
constexpr unsigned long kFunctionClose = 0x20;
constexpr unsigned long kDecorationMinimize = 0x20;
constexpr unsigned long kDecorationMaximize = 0x40;

// Where the main window is put, in pixels: the middle of the test's screen.
constexpr int kMainLeft = 400;
constexpr int kMainTop = 300;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
};

class WindowHintsTest : public ProgramRun {
protected:
    std::string run(std::vector<const char*> argv) const {
        argv.push_back(nullptr);
        return RunOnDisplay(x.display(), argv.data());
    }

    std::string property(const std::string& window, const char* name) const {
        return run({"xprop", "-id", window.c_str(), name});
    }

    // The program's top-level window with this exact title, once it is there: of the windows so
    // named, the one with a class (the program's group leader has none).
    std::string windowNamed(const std::string& title) const {
        const std::string pattern = "^" + title + "$";
        std::string found;
        waitUntil([&] {
            std::istringstream ids(run({"xdotool", "search", "--name", pattern.c_str()}));
            for (std::string id; ids >> id;) {
                if (property(id, "WM_CLASS").find("\"Clockwren\"") != std::string::npos) {
                    found = id;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

    Geometry geometry(const std::string& window) const {
        const std::string info = run({"xwininfo", "-id", window.c_str()});
        Geometry g;
        std::smatch m;
        const auto field = [&](const char* label) {
            return std::regex_search(info, m, std::regex(std::string(label) + R"(:\s+(-?\d+))"))
                       ? std::stoi(m[1])
                       : -1;
        };
        g.x = field("Absolute upper-left X");
        g.y = field("Absolute upper-left Y");
        g.width = field("Width");
        g.height = field("Height");
        return g;
    }

    // Brings the main window up from its minimized start, with the keyboard focus on it, and
    // waits until it stands where its stored position puts it (openbox animates the restore).
    void raiseMain() {
        ASSERT_TRUE(
            waitUntil([&] { return property(main, "WM_STATE").find("Iconic") != std::string::npos; }));
        run({"xdotool", "windowactivate", "--sync", main.c_str()});
        run({"xdotool", "windowfocus", "--sync", main.c_str()});
        ASSERT_TRUE(waitUntil([&] {
            const Geometry g = geometry(main);
            return property(main, "WM_STATE").find("Normal") != std::string::npos &&
                   std::abs(g.x - kMainLeft) <= 4 && std::abs(g.y - kMainTop) <= 40;
        })) << property(main, "WM_STATE");
    }

    void startProgram() {
        ASSERT_TRUE(x.ok()) << x.error();
        // Placed in the middle of the screen, so a dialog centred over it fits on the screen.
        QDir().mkpath(path("config/Clockwren"));
        {
            QSettings settings(settingsPath(), QSettings::IniFormat);
            settings.beginGroup("Settings");
            settings.setValue("MainLeft", QString::number(kMainLeft * 15));
            settings.setValue("MainTop", QString::number(kMainTop * 15));
        }
        process = &start({QString::fromStdString(x.display()), {}, {}});
        waitUntilRunning(*process, "");
        main = windowNamed("Clockwren");
        ASSERT_FALSE(main.empty()) << output();
    }

    void TearDown() override {
        if (process != nullptr && process->state() == QProcess::Running) {
            sendSignal(*process, SIGTERM);
            expectCleanExit(*process);
        }
        ProgramRun::TearDown();
    }

    XServer x;
    QProcess* process = nullptr;
    std::string main;
};

std::vector<unsigned long> motifHints(const std::string& xprop) {
    std::vector<unsigned long> values;
    const auto at = xprop.find('=');
    if (at == std::string::npos) {
        return values;
    }
    std::istringstream in(xprop.substr(at + 1));
    std::string word;
    while (std::getline(in, word, ',')) {
        values.push_back(std::stoul(word, nullptr, 16));
    }
    return values;
}

struct DialogCase {
    const char* name;
    const char* keys;
    const char* title;
};

class DialogHintsTest : public WindowHintsTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogHintsTest, CloseButtonOnlyFixedTransientAndCentredOverTheMainWindow) {
    startProgram();
    raiseMain();
    run({"xdotool", "key", GetParam().keys});
    const std::string dialog = windowNamed(GetParam().title);
    ASSERT_FALSE(dialog.empty()) << output();
    // openbox has managed it once it has set its allowed actions.
    ASSERT_TRUE(waitUntil([&] {
        return property(dialog, "_NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_CLOSE") != std::string::npos;
    }));

    EXPECT_NE(property(dialog, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
    EXPECT_NE(property(dialog, "_NET_WM_STATE").find("_NET_WM_STATE_MODAL"), std::string::npos);

    // Transient for the main window: no task-bar entry of its own, iconified and raised with it.
    std::smatch m;
    const std::string transient = property(dialog, "WM_TRANSIENT_FOR");
    ASSERT_TRUE(std::regex_search(transient, m, std::regex(R"(window id # (0x[0-9a-f]+))"))) << transient;
    EXPECT_EQ(std::stoul(m[1], nullptr, 16), std::stoul(main, nullptr, 10));

    // Asks for a close box only.
    const std::vector<unsigned long> motif = motifHints(property(dialog, "_MOTIF_WM_HINTS"));
    ASSERT_GE(motif.size(), 3U);
    EXPECT_TRUE(motif[1] & kFunctionClose);
    EXPECT_FALSE(motif[1] & (kFunctionMinimize | kFunctionMaximize));
    EXPECT_FALSE(motif[2] & (kDecorationMinimize | kDecorationMaximize));

    // Fixed size, and the window manager offers neither resizing nor maximizing.
    const std::string sizes = property(dialog, "WM_NORMAL_HINTS");
    std::smatch low;
    std::smatch high;
    ASSERT_TRUE(std::regex_search(sizes, low, std::regex(R"(minimum size: (\d+) by (\d+))"))) << sizes;
    ASSERT_TRUE(std::regex_search(sizes, high, std::regex(R"(maximum size: (\d+) by (\d+))"))) << sizes;
    EXPECT_EQ(low[1], high[1]);
    EXPECT_EQ(low[2], high[2]);
    const std::string actions = property(dialog, "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
        EXPECT_EQ(actions.find(action), std::string::npos) << action << " in " << actions;
    }

    const Geometry over = geometry(main);
    const Geometry shown = geometry(dialog);
    EXPECT_LE(std::abs(shown.centreX() - over.centreX()), 2)
        << shown.x << "," << shown.y << " over " << over.x << "," << over.y << " " << over.width << "x"
        << over.height;
    EXPECT_LE(std::abs(shown.centreY() - over.centreY()), 2) << shown.x << "," << shown.y;
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogHintsTest,
                         ::testing::Values(DialogCase{"Options", "ctrl+o", "ｵﾌﾟｼｮﾝ"},
                                           DialogCase{"About", "F1", "ﾊﾞｰｼﾞｮﾝ情報 Clockwren"}),
                         clockwren::testing::kCaseName);

TEST_F(WindowHintsTest, MainWindowCannotBeMaximizedAndOffersItsIconInEverySize) {
    startProgram();
    raiseMain();
    const std::string actions = property(main, "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    for (const char* action :
         {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
        EXPECT_EQ(actions.find(action), std::string::npos) << action << " in " << actions;
    }
    // xprop shows only the first 64 KB of a property unless told otherwise.
    const std::string icon = run({"xprop", "-len", "4000000", "-id", main.c_str(), "_NET_WM_ICON"});
    std::vector<int> sizes;
    const std::regex header(R"(Icon \((\d+) x \d+\))");
    for (auto it = std::sregex_iterator(icon.begin(), icon.end(), header); it != std::sregex_iterator();
         ++it) {
        sizes.push_back(std::stoi((*it)[1]));
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 64, 128, 256}));
}

}  // namespace
}  // namespace clockwren::test
