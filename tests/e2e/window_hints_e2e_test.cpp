// SPDX-License-Identifier: MIT
// The windows as a window manager sees them: the real program under a private Xvfb with openbox,
// its dialogs opened by their shortcuts, their hints read back from the X properties, and its
// message boxes as the screen shows them.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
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
    explicit WindowHintsTest(WindowManager windowManager = WindowManager::Openbox) : x(windowManager) {}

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
    // waits until it stands where its stored position puts it (openbox animates the restore):
    // its frame there, the client area within the frame's border (xfwm4's is 5 pixels wide).
    void raiseMain() {
        ASSERT_TRUE(
            waitUntil([&] { return property(main, "WM_STATE").find("Iconic") != std::string::npos; }));
        run({"xdotool", "windowactivate", "--sync", main.c_str()});
        run({"xdotool", "windowfocus", "--sync", main.c_str()});
        ASSERT_TRUE(waitUntil([&] {
            const Geometry g = geometry(main);
            return property(main, "WM_STATE").find("Normal") != std::string::npos &&
                   std::abs(g.x - kMainLeft) <= 8 && std::abs(g.y - kMainTop) <= 40;
        })) << property(main, "WM_STATE")
            << " at " << geometry(main).x << "," << geometry(main).y;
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

// --- message boxes as the screen shows them --------------------------------------------------

// A message box over the window or dialog that opens it: the keys that open that dialog (none for
// the main window), what is done there first, the keys that bring the box, and those that answer it.
// With menuKeys, the dialog comes from the status icon's menu (in trayer's X11 tray) instead, those
// keys choosing its item, over the main window minimized as the program starts (xfwm4 now and
// then brings the window up with its dialog).
struct BoxCase {
    const char* name;
    const char* dialogKeys;
    const char* dialogTitle;
    std::vector<std::vector<const char*>> before;  // xdotool commands, in turn
    const char* boxKeys;
    const char* answer;
    std::vector<const char*> menuKeys;
};

// What the screen shows where the box stands, against what it showed there just before the box
// came: a box never drawn shows what was under it (xfwm4), or black (openbox).
struct BoxOnScreen {
    double changed = 0;
    double blackened = 1;  // black now, not before
    bool drawn() const { return changed > 0.02 && blackened < 0.3; }
};

BoxOnScreen onScreen(const ScreenImage& now, const ScreenImage& before, const Geometry& at) {
    BoxOnScreen seen;
    if (now.empty() || before.empty() || now.width != at.width || now.height != at.height) {
        return seen;
    }
    int changed = 0;
    int blackened = 0;
    for (int y = 0; y < at.height; ++y) {
        for (int x = 0; x < at.width; ++x) {
            const std::uint32_t pixel = now.at(x, y);
            const std::uint32_t was = before.at(at.x + x, at.y + y);
            changed += pixel != was ? 1 : 0;
            blackened += pixel == 0 && was != 0 ? 1 : 0;
        }
    }
    const double all = static_cast<double>(at.width) * at.height;
    seen.changed = changed / all;
    seen.blackened = blackened / all;
    return seen;
}

// Each box under each window manager: openbox, and xfwm4 with and without its compositor.
struct BoxOnDesktop {
    std::string name;
    BoxCase box;
    WindowManager windowManager;
};

void PrintTo(const BoxOnDesktop& row, std::ostream* out) {
    *out << row.name;
}

class MessageBoxOnScreenTest : public WindowHintsTest, public ::testing::WithParamInterface<BoxOnDesktop> {
protected:
    MessageBoxOnScreenTest() : WindowHintsTest(GetParam().windowManager) {}

    void TearDown() override {
        WindowHintsTest::TearDown();
        if (m_trayer.state() != QProcess::NotRunning) {
            m_trayer.kill();
            m_trayer.waitForFinished(kDeadlineMs);
        }
    }

    // Debian's trayer along the top edge, before the program starts; its panel window's id.
    std::string startTrayer() { return StartTrayer(m_trayer, x.display()); }

    // Opens the status icon's menu with the right button, once the icon is docked in the panel,
    // and chooses an item by the keys.
    void chooseFromStatusIconMenu(const std::string& panel, const std::vector<const char*>& keys) {
        std::string icon;
        ASSERT_TRUE(waitUntil([&] {
            const std::string tree = run({"xwininfo", "-tree", "-id", panel.c_str()});
            std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--class", "^Clockwren$"}));
            for (std::string id; ids >> id;) {
                std::ostringstream hex;
                hex << "0x" << std::hex << std::stoul(id) << " \"Clockwren\"";
                if (tree.find(hex.str()) != std::string::npos) {
                    icon = id;
                    return true;
                }
            }
            return false;
        })) << "the icon does not dock in trayer";
        const Geometry at = geometry(icon);
        const std::string cx = std::to_string(at.centreX());
        const std::string cy = std::to_string(at.centreY());
        run({"xdotool", "mousemove", cx.c_str(), cy.c_str(), "click", "3"});
        // The menu: a window of the program's own, taller than the icon.
        ASSERT_TRUE(waitUntil([&] {
            std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--class", "^Clockwren$"}));
            for (std::string id; ids >> id;) {
                if (id != icon && id != main && geometry(id).height > 60) {
                    return true;
                }
            }
            return false;
        })) << "no menu";
        std::vector<const char*> command = {"xdotool", "key"};
        command.insert(command.end(), keys.begin(), keys.end());
        run(command);
    }

    void SetUp() override {
        WindowHintsTest::SetUp();
        // No system information tool on the path: the About dialog's button gives its message.
        ASSERT_TRUE(QDir().mkpath(path("no-tools")));
        m_environment.emplace_back("PATH", path("no-tools"));
    }

    // The program's box transient for the owner, shown by the window manager; "" while there is none.
    std::string boxShown(const std::string& owner) const {
        std::istringstream ids(run({"xdotool", "search", "--onlyvisible", "--name", "^Clockwren$"}));
        for (std::string id; ids >> id;) {
            const std::string transient = property(id, "WM_TRANSIENT_FOR");
            const auto hex = transient.find("0x");
            if (hex != std::string::npos &&
                std::stoul(transient.substr(hex), nullptr, 16) == std::stoul(owner) &&
                property(id, "WM_STATE").find("Normal") != std::string::npos) {
                return id;
            }
        }
        return {};
    }

    QProcess m_trayer;
};

// The box is drawn where it stands, at once, whatever opened it: the screen read from the root
// window, as a user sees it, not the box's own window.
TEST_P(MessageBoxOnScreenTest, IsDrawnWhereItStands) {
    const BoxCase& c = GetParam().box;
    const bool fromMenu = !c.menuKeys.empty();
    const std::string panel = fromMenu ? startTrayer() : std::string();
    if (fromMenu) {
        ASSERT_FALSE(panel.empty()) << "trayer shows no panel";
    }
    startProgram();
    std::string owner = main;
    if (fromMenu) {
        ASSERT_TRUE(
            waitUntil([&] { return property(main, "WM_STATE").find("Iconic") != std::string::npos; }));
        chooseFromStatusIconMenu(panel, c.menuKeys);
    } else {
        raiseMain();
        if (c.dialogKeys != nullptr) {
            run({"xdotool", "key", c.dialogKeys});
        }
    }
    if (c.dialogTitle != nullptr) {
        owner = windowNamed(c.dialogTitle);
        ASSERT_FALSE(owner.empty()) << output();
        ASSERT_TRUE(waitUntil([&] {
            return property(owner, "_NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_CLOSE") !=
                   std::string::npos;
        }));
    }
    run({"xdotool", "windowfocus", "--sync", owner.c_str()});
    for (std::vector<const char*> step : c.before) {
        run(step);
    }
    // The screen once what was done has been drawn: the same twice in a row.
    ScreenImage before;
    ASSERT_TRUE(waitUntil([&] {
        ScreenImage now = GrabScreen(x.display(), 0, 0, 1280, 1024);
        const bool settled = !now.empty() && now.pixels == before.pixels;
        before = std::move(now);
        return settled;
    })) << "the screen cannot be read, or never settles";
    run({"xdotool", "key", c.boxKeys});
    std::string box;
    ASSERT_TRUE(waitUntil([&] { return !(box = boxShown(owner)).empty(); }))
        << "no message box; output: " << output();
    const Geometry at = geometry(box);
    BoxOnScreen seen;
    EXPECT_TRUE(waitUntil([&] {
        seen = onScreen(GrabScreen(x.display(), at.x, at.y, at.width, at.height), before, at);
        return seen.drawn();
    })) << "the box at "
        << at.x << "," << at.y << " " << at.width << "x" << at.height << " has " << seen.changed * 100
        << "% of the screen changed, " << seen.blackened * 100 << "% turned black";
    run({"xdotool", "windowfocus", "--sync", box.c_str()});
    run({"xdotool", "key", c.answer});
    EXPECT_TRUE(waitUntil([&] { return boxShown(owner).empty(); }));
}

std::vector<BoxOnDesktop> boxesOnDesktops() {
    const std::vector<BoxCase> boxes = {
        // ｼｽﾃﾑ情報 with no tool to start.
        BoxCase{"AboutSystemInformation", "F1", "ﾊﾞｰｼﾞｮﾝ情報 Clockwren", {}, "alt+s", "Return", {}},
        // A record file in a folder that is not there, refused at Apply. Tab from OK reaches the
        // record file's box past the buttons, the four lists and the recording methods.
        BoxCase{"OptionsRecordFileRefused",
                "ctrl+o",
                "ｵﾌﾟｼｮﾝ",
                {{"xdotool", "key", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"},
                 {"xdotool", "type", "no-such-folder/IN-OUT.txt"}},
                "alt+a",
                "Return",
                {}},
        // The close question, over the main window itself.
        BoxCase{"CloseQuestion", nullptr, nullptr, {}, "ctrl+x", "alt+n", {}},
        // The two dialogs from the status icon's menu, the window minimized: ﾊﾞｰｼﾞｮﾝ情報 stands
        // above 終了, the last item, and その他のｵﾌﾟｼｮﾝ above it.
        BoxCase{"AboutFromStatusIcon",
                nullptr,
                "ﾊﾞｰｼﾞｮﾝ情報 Clockwren",
                {},
                "alt+s",
                "Return",
                {"Up", "Up", "Return"}},
        BoxCase{"OptionsFromStatusIcon",
                nullptr,
                "ｵﾌﾟｼｮﾝ",
                {{"xdotool", "key", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"},
                 {"xdotool", "type", "no-such-folder/IN-OUT.txt"}},
                "alt+a",
                "Return",
                {"Up", "Up", "Up", "Return"}},
    };
    const std::pair<const char*, WindowManager> desktops[] = {
        {"Openbox", WindowManager::Openbox},
        {"Xfwm4", WindowManager::Xfwm4},
        {"Xfwm4Compositing", WindowManager::Xfwm4Compositing},
    };
    std::vector<BoxOnDesktop> rows;
    for (const auto& [desktop, windowManager] : desktops) {
        for (const BoxCase& box : boxes) {
            rows.push_back({std::string(box.name) + "_" + desktop, box, windowManager});
        }
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageBoxOnScreenTest, ::testing::ValuesIn(boxesOnDesktops()),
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
    // Every size once the start is over.
    std::vector<int> sizes;
    EXPECT_TRUE(waitUntil([&] {
        // xprop shows only the first 64 KB of a property unless told otherwise.
        const std::string icon = run({"xprop", "-len", "4000000", "-id", main.c_str(), "_NET_WM_ICON"});
        sizes.clear();
        const std::regex header(R"(Icon \((\d+) x \d+\))");
        for (auto it = std::sregex_iterator(icon.begin(), icon.end(), header); it != std::sregex_iterator();
             ++it) {
            sizes.push_back(std::stoi((*it)[1]));
        }
        std::sort(sizes.begin(), sizes.end());
        return sizes == std::vector<int>{16, 32, 48, 64, 128, 256};
    })) << sizes.size()
        << " sizes";
}

}  // namespace
}  // namespace clockwren::test
