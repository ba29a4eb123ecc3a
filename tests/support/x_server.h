// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace clockwren::test {

// The window manager on a test's screen: openbox, or Xfce's xfwm4 with its compositor off or on
// (with it on, what a window draws reaches the screen only through the compositor).
enum class WindowManager { None, Openbox, Xfwm4, Xfwm4Compositing };

// A private X server (Xvfb) with a window manager (openbox unless told) for tests that need a
// real display. The server picks a free display number itself (-displayfd), so tests can run in
// parallel; everything started here is ended by its own process id when the object goes.
//
//     XServer x;                       // returns once openbox manages the screen
//     ASSERT_TRUE(x.ok()) << x.error();
//     env.insert("DISPLAY", x.display());
class XServer {
public:
    // auditLog: where the server writes a line for each client that connects (Xvfb -audit), for
    // ConnectionsOf(); none when empty.
    explicit XServer(bool withWindowManager = true, std::string auditLog = {});
    explicit XServer(WindowManager windowManager);
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    // ":N", for DISPLAY.
    const std::string& display() const { return m_display; }
    pid_t serverPid() const { return m_server; }

    // Sends the signal to the X server, as the end of a session without a session manager does.
    void signalServer(int signalNumber = SIGKILL);
    // Waits for the server process to have gone; false if it is still there after timeoutMs.
    bool waitServerGone(int timeoutMs = 20000);

    // How many connections the process pid has made to the server, from the audit log.
    int connectionsOf(pid_t pid) const;

private:
    bool startServer();
    bool startWindowManager(WindowManager windowManager);
    // A session bus of xfwm4's own, for its settings (xfconf), kept in a folder of its own.
    bool startSettingsBus();

    std::string m_auditLog;
    std::string m_display;
    std::string m_error;
    std::string m_busFolder;
    std::string m_busAddress;
    pid_t m_server = -1;
    pid_t m_bus = -1;
    pid_t m_windowManager = -1;
};

// Runs a program (argv[0] looked up in PATH) with DISPLAY set and returns its standard output;
// empty when it could not be run.
std::string RunOnDisplay(const std::string& display, const char* const* argv);

// What the screen shows in a rectangle, read from the root window as a user sees it (not from
// the window that is meant to be there): 0xRRGGBB for each pixel, row after row. One read of the
// root, not xwd's: xwd -root pieces the screen together window by window, and leaves black (or,
// under a compositor, the window below) where a window lies wholly within another of the same
// colormap with a window manager's frame between them, as a message box over its dialog does.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Empty when the display cannot be read (or the rectangle lies off the screen).
ScreenImage GrabScreen(const std::string& display, int x, int y, int width, int height);

}  // namespace clockwren::test
