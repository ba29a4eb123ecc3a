// SPDX-License-Identifier: MIT
#include "x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

// Gives a test an X screen of its own and the means to look at it. XServer starts Xvfb, learns the
// display number through a pipe, and on request starts a window manager on it, for xfwm4 with a
// private D-Bus daemon first; each step needs the one before, and a failure is left in m_error.
// RunOnDisplay runs a program on a display and returns its output, and GrabScreen reads pixels
// through a connection of its own. All the children are started by fork and execChild with a
// ChildEnvironment made beforehand, and the destructor ends those that XServer still holds.
extern char** environ;

namespace clockwren::test {

namespace {

using Clock = std::chrono::steady_clock;
// The limit for each wait on a started program: Xvfb's display number, the bus address, and the
// window manager's two checks together.
constexpr auto kStartDeadline = std::chrono::seconds(20);

// The environment of this process with DISPLAY set to display (left as it is when empty); built
// before a fork, since the child of a threaded process may only make async-signal-safe calls.
class ChildEnvironment {
public:
    // extra: "NAME=value" entries, in place of the variables of those names.
    explicit ChildEnvironment(const std::string& display, std::vector<std::string> extra = {}) {
        if (!display.empty()) {
            extra.push_back("DISPLAY=" + display);
        }
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry(*e);
            const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
                // The name is compared with its '=', so "DISPLAY=:5" replaces "DISPLAY=:0" but not
                // "DISPLAY_X=1". An entry of extra must hold a '=': without one the name would be
                // empty and match every variable.
                const std::string_view name = std::string_view(x).substr(0, x.find('=') + 1);
                return entry.substr(0, name.size()) == name;
            });
            if (!replaced) {
                m_texts.emplace_back(entry);
            }
        }
        m_texts.insert(m_texts.end(), extra.begin(), extra.end());
        // Pointers are taken only once m_texts is complete, since a growing vector moves its
        // strings. For the same reason a copy of this object would still point into the original's
        // texts.
        for (std::string& t : m_texts) {
            m_pointers.push_back(t.data());
        }
        // exec finds the end of the list by this null pointer.
        m_pointers.push_back(nullptr);
    }
    char* const* get() const { return m_pointers.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<char*> m_pointers;
};

// Child side of a fork: stdin from /dev/null, output to /dev/null unless kept, then exec.
[[noreturn]] void execChild(const char* const* argv, const ChildEnvironment& env, int keepOut,
                            int keepErr = -1) {
    // Descriptors made by dup2 do not carry the close-on-exec flag, so the kept ones survive the
    // exec while their originals close. If the exec fails, the child leaves with 127 by _exit,
    // without running the parent's exit handlers or flushing its copied buffers.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(keepOut >= 0 ? keepOut : null, 1);
        ::dup2(keepErr >= 0 ? keepErr : null, 2);
    }
    ::execvpe(argv[0], const_cast<char* const*>(argv), env.get());
    ::_exit(127);
}

// Asks with SIGTERM, looks every 10 ms for up to 5 seconds, then kills. The child is reaped either
// way and pid becomes -1, so a second call does nothing.
void endProcess(pid_t& pid) {
    if (pid <= 0) {
        return;
    }
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid = -1;
}

// One line the child writes to fd before the deadline (without its line end); empty if none.
std::string readLine(int fd, Clock::time_point deadline) {
    std::string text;
    while (text.find('\n') == std::string::npos) {
        // The deadline covers the whole line, not each read, so a child that writes in small
        // pieces gets no extra time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return {};
        }
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // End of file means the child ended before finishing its line. It is seen only if the
        // parent has closed its own copy of the pipe's write end.
        if (n <= 0) {
            return {};
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    // Whatever came after the line end in the same read is dropped.
    return text.substr(0, text.find('\n'));
}

// True once the window manager takes a window that is mapped: a probe window of its own, mapped
// again now and then, as a map that comes while openbox is still starting may go unanswered (a
// program's main window then stays unmapped, unmanaged, for good).
bool managesWindows(const std::string& display, Clock::time_point deadline) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, and that too has to be given back with
    // xcb_disconnect.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t probe = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 10, 10, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    bool managed = false;
    for (auto nextMap = Clock::now(); !managed && Clock::now() < deadline;) {
        // The first map is sent at once and then every 500 ms, while the parent is looked up about
        // every 20 ms. The unmap comes first because mapping a window that is already mapped asks
        // the window manager for nothing.
        if (Clock::now() >= nextMap) {
            xcb_unmap_window(connection, probe);
            xcb_map_window(connection, probe);
            xcb_flush(connection);
            nextMap = Clock::now() + std::chrono::milliseconds(500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Taken: openbox has put it into a frame of its own.
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, probe), nullptr);
        // A window starts as a child of the root, so any other parent is a window manager's frame.
        // No reply counts as not managed yet, and the loop goes on until the deadline.
        managed = tree != nullptr && tree->parent != screen->root;
        std::free(tree);
    }
    xcb_destroy_window(connection, probe);
    xcb_flush(connection);
    xcb_disconnect(connection);
    return managed;
}

}  // namespace

// The window manager is tried only on a running server; if either fails, the object still exists
// and m_error holds the reason.
XServer::XServer(bool withWindowManager, std::string auditLog) : m_auditLog(std::move(auditLog)) {
    if (startServer() && withWindowManager) {
        startWindowManager(WindowManager::Openbox);
    }
}

XServer::XServer(WindowManager windowManager) {
    if (startServer() && windowManager != WindowManager::None) {
        startWindowManager(windowManager);
    }
}

XServer::~XServer() {
    // The window manager and the bus go before the server they were started for, and the folder
    // goes last, as the bus keeps its socket and the settings there.
    endProcess(m_windowManager);
    endProcess(m_bus);
    endProcess(m_server);
    if (!m_busFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_busFolder, ignored);
    }
}

// Reads the audit log afresh at each call. The blanks around the pid keep 12 from matching a line
// with pid=123. Without an audit log the file does not open and the count is 0.
int XServer::connectionsOf(pid_t pid) const {
    std::ifstream log(m_auditLog);
    const std::string mark = " connected from local host ( uid=";
    const std::string whose = " pid=" + std::to_string(pid) + " ";
    int n = 0;
    for (std::string line; std::getline(log, line);) {
        if (line.find(mark) != std::string::npos && line.find(whose) != std::string::npos) {
            ++n;
        }
    }
    return n;
}

bool XServer::startServer() {
    int fds[2];
    // Close-on-exec keeps the pipe out of other programs started meanwhile; one that held the
    // write end would hide the server's early end from readLine.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    // With -displayfd the server picks a free display number itself, so tests can run side by
    // side. With -noreset it keeps its state when its last client leaves.
    std::vector<const char*> argv = {"Xvfb",    "-displayfd", fd.c_str(),     "-nolisten", "tcp",
                                     "-screen", "0",          "1280x1024x24", "-noreset"};
    int audit = -1;
    // The audit lines go to the server's standard error, which execChild points at this file. The
    // file is emptied first, so connectionsOf counts this server's connections only.
    if (!m_auditLog.empty()) {
        argv.insert(argv.end(), {"-audit", "4"});
        audit = ::open(m_auditLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    }
    argv.push_back(nullptr);
    const ChildEnvironment env("");
    m_server = ::fork();
    if (m_server == 0) {
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, 0);  // the one descriptor the server inherits
        execChild(argv.data(), env, -1, audit);
    }
    // The parent gives up its copies. With its write end still open, a server that ended early
    // would keep readLine waiting the full 20 seconds instead of giving end of file.
    if (audit >= 0) {
        ::close(audit);
    }
    ::close(fds[1]);
    if (m_server < 0) {
        ::close(fds[0]);
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // The server writes its display number and a line end once it accepts connections.
    const std::string number = readLine(fds[0], Clock::now() + kStartDeadline);
    ::close(fds[0]);
    // The child may still be running here; m_server keeps its pid, so the destructor ends it.
    if (number.empty()) {
        m_error = "Xvfb did not start (is the xvfb package installed?)";
        return false;
    }
    // A server that writes "99" is reached as ":99".
    m_display = ":" + number;
    return true;
}

bool XServer::startSettingsBus() {
    char folder[] = "/tmp/clockwren-xfwm4-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        m_error = std::string("mkdtemp: ") + std::strerror(errno);
        return false;
    }
    // Noted before anything further can fail, so the destructor removes the folder in each case.
    m_busFolder = folder;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    const std::string fd = std::to_string(fds[1]);
    const std::string printAddress = "--print-address=" + fd;
    // Names only a directory: the daemon makes a socket of its own choosing in it, and the address
    // to use is the one it prints.
    const std::string address = "--address=unix:dir=" + m_busFolder;
    const char* argv[] = {"dbus-daemon",   "--session",          "--nofork", "--nopidfile",
                          address.c_str(), printAddress.c_str(), nullptr};
    // xfconfd, started by the bus, keeps the settings here rather than in the user's folders.
    const ChildEnvironment env(
        "", {"HOME=" + m_busFolder, "XDG_CONFIG_HOME=" + m_busFolder + "/config",
             "XDG_CACHE_HOME=" + m_busFolder + "/cache", "XDG_DATA_HOME=" + m_busFolder + "/data"});
    m_bus = ::fork();
    if (m_bus == 0) {
        ::close(fds[0]);
        ::fcntl(fds[1], F_SETFD, 0);
        execChild(argv, env, -1);
    }
    ::close(fds[1]);
    if (m_bus < 0) {
        ::close(fds[0]);
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    m_busAddress = readLine(fds[0], Clock::now() + kStartDeadline);
    ::close(fds[0]);
    if (m_busAddress.empty()) {
        m_error = "dbus-daemon did not start (is dbus-daemon installed?)";
        return false;
    }
    return true;
}

bool XServer::startWindowManager(WindowManager windowManager) {
    std::vector<const char*> argv = {"openbox", "--sm-disable"};
    std::vector<std::string> variables;
    const bool xfwm4 =
        windowManager == WindowManager::Xfwm4 || windowManager == WindowManager::Xfwm4Compositing;
    // xfwm4 reads its settings over D-Bus, so the bus must be up and its address known before the
    // window manager's environment is built. HOME and the XDG folders match those given to the
    // bus.
    if (xfwm4) {
        if (!startSettingsBus()) {
            return false;
        }
        argv = {"xfwm4", windowManager == WindowManager::Xfwm4 ? "--compositor=off" : "--compositor=on",
                "--sm-client-disable"};
        variables = {"DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "HOME=" + m_busFolder,
                     "XDG_CONFIG_HOME=" + m_busFolder + "/config",
                     "XDG_CACHE_HOME=" + m_busFolder + "/cache"};
    }
    argv.push_back(nullptr);
    const std::string name = argv[0];
    const ChildEnvironment env(m_display, variables);
    m_windowManager = ::fork();
    if (m_windowManager == 0) {
        execChild(argv.data(), env, -1);
    }
    if (m_windowManager < 0) {
        m_error = std::string("fork: ") + std::strerror(errno);
        return false;
    }
    // A window manager that follows the desktop conventions announces itself on the root window.
    const char* query[] = {"xprop", "-root", "_NET_SUPPORTING_WM_CHECK", nullptr};
    const auto deadline = Clock::now() + kStartDeadline;
    // Until the property is set, xprop prints no "window id". If xprop itself is missing the
    // output is empty, and the loop runs to the deadline unless the window manager ends first.
    while (RunOnDisplay(m_display, query).find("window id") == std::string::npos) {
        if (Clock::now() > deadline || ::waitpid(m_windowManager, nullptr, WNOHANG) != 0) {
            m_error = name + " did not take the screen (are " + name + " and x11-utils installed?)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The announcement alone is not enough, since a window mapped right after it may still go
    // unanswered. The probe has only what is left of the same deadline.
    if (!managesWindows(m_display, deadline)) {
        m_error = name + " does not take the windows mapped on the screen";
        return false;
    }
    return true;
}

void XServer::signalServer(int signalNumber) {
    // The check matters: kill with a pid of -1 would signal every process this user may signal.
    if (m_server > 0) {
        ::kill(m_server, signalNumber);
    }
}

// Only waits; it sends no signal. On success the server is reaped and m_server cleared, so the
// destructor does not signal a pid that may by then be another process's. After a timeout the
// server still belongs to this object.
bool XServer::waitServerGone(int timeoutMs) {
    if (m_server <= 0) {
        return true;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (::waitpid(m_server, nullptr, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_server = -1;
    return true;
}

// Returns the program's standard output; its errors go to /dev/null. A program that could not be
// started and one that printed nothing both give an empty string. There is no time limit.
std::string RunOnDisplay(const std::string& display, const char* const* argv) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return {};
    }
    const ChildEnvironment env(display);
    const pid_t child = ::fork();
    if (child == 0) {
        execChild(argv, env, fds[1]);
    }
    ::close(fds[1]);
    std::string out;
    if (child > 0) {
        char buffer[512];
        ssize_t n;
        // Reads to the end before waiting for the child, as a child blocked on a full pipe would
        // never exit. A read broken off by a signal is repeated.
        while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
            if (n > 0) {
                out.append(buffer, static_cast<std::size_t>(n));
            }
        }
        ::waitpid(child, nullptr, 0);
    }
    ::close(fds[0]);
    return out;
}

namespace {

// How far a colour channel lies to the right in a pixel, from its mask (0xff0000 gives 16).
int shiftOf(std::uint32_t mask) {
    int shift = 0;
    // A mask of zero has no lowest set bit; the check ends the loop at once with a shift of 0.
    while (mask != 0 && (mask & 1U) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

ScreenImage GrabScreen(const std::string& display, int x, int y, int width, int height) {
    ScreenImage image;
    if (width <= 0 || height <= 0) {
        return image;
    }
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
        xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(c.get()) != 0) {
        return image;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c.get())).data;
    // The root's visual: where red, green and blue lie in its pixels.
    const xcb_visualtype_t* visual = nullptr;
    // The break leaves only the inner loop; the outer one stops because visual is then set.
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem != 0 && visual == nullptr;
         xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem != 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                visual = v.data;
                break;
            }
        }
    }
    // 32 bits a pixel, as the servers the tests start keep a screen of depth 24.
    const xcb_setup_t* setup = xcb_get_setup(c.get());
    bool fourBytes = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem != 0; xcb_format_next(&f)) {
        if (f.data->depth == screen->root_depth) {
            fourBytes = f.data->bits_per_pixel == 32;
        }
    }
    // Each pixel is later copied as four bytes straight into an integer, which needs this size
    // and, on a little-endian machine, this byte order.
    if (visual == nullptr || !fourBytes || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return image;
    }
    const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(
            c.get(),
            xcb_get_image(c.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height), ~0U),
            nullptr),
        &std::free);
    // A rectangle reaching beyond the root window is refused by the server and gives no reply.
    // Otherwise a grab of 10 by 10 needs 400 bytes; rows of four-byte pixels have no padding, so
    // pixel i starts at byte 4 * i.
    if (reply == nullptr || xcb_get_image_data_length(reply.get()) < width * height * 4) {
        return image;
    }
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    const int red = shiftOf(visual->red_mask);
    const int green = shiftOf(visual->green_mask);
    const int blue = shiftOf(visual->blue_mask);
    image.width = width;
    image.height = height;
    image.pixels.reserve(static_cast<std::size_t>(width * height));
    for (int i = 0; i < width * height; ++i) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, data + 4 * i, 4);
        // Puts the channels in the order 0xRRGGBB whatever the visual's own order. With a red mask
        // of 0xff and a blue mask of 0xff0000, the pixel 0x996633 becomes 0x336699.
        image.pixels.push_back((((pixel & visual->red_mask) >> red) << 16) |
                               (((pixel & visual->green_mask) >> green) << 8) |
                               ((pixel & visual->blue_mask) >> blue));
    }
    return image;
}

}  // namespace clockwren::test
