// SPDX-License-Identifier: MIT
// The start-up as a user waits for it: the real program from exec to its main window shown, with
// record files of 0 to 5,000,000 stamps, against a bare Qt window of the same make-up built with
// the benchmarks, in the same run, alternating, medians. Under a real X server (Xvfb with openbox,
// started here) "shown" is the window manager's reparenting of the program's window; without them,
// offscreen, it is the main thread's first wait in the event loop. Also peak memory (VmHWM, read
// before the signal) and the time from SIGTERM to exit. --against PROGRAM runs another build of the
// program (an earlier release) with the same files in the same rounds, its rows marked "B".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "record_gen.h"
#ifdef CLOCKWREN_BENCH_SERVER
#include "pg_server.h"
#endif

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One row of the report: what to start and where, and the samples gathered for it. main fills it
// by position in braces, so a new field in the middle shifts the values of those after it.
struct Config {
    std::string name;
    std::string binary;
    std::size_t lines = 0;
    fs::path folder;
    // The size of the record file as generated. runOnce cuts the file back to it before a start.
    std::uintmax_t recordBytes = 0;
    // One entry for each measured run that showed its window; warm-ups and failed runs add none.
    std::vector<double> shownMs, termMs, peakMiB;
    // With the method サーバー: its own settings folder, and whether the server is stopped (its
    // processes SIGSTOPped: it takes the connection and does not answer) while the run lasts.
    fs::path config = {};
    bool serverStopped = false;
};

struct Sample {
    double shownMs = 0, termMs = 0, peakMiB = 0;
};

bool onPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // For "/a:/b" the entries start at 0 and 3. The last one has no colon after it, so its end is
    // the length of the text, and start then moves past that and ends the loop.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        if (::access((all.substr(start, end - start) + "/" + tool).c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Starts a program and returns at once, with -1 if fork fails. Trouble in the child shows only in
// its exit code: 126 for the folder, 127 for the exec. The entries of env are added to the
// inherited environment, and the caller has to collect the child with waitpid.
pid_t spawn(const std::vector<std::string>& argv, const fs::path& cwd, const std::vector<std::string>& env,
            int keepFd = -1) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        // putenv keeps the pointer and does not copy the text. That works here because the strings
        // live in the child's own memory until exec replaces it.
        for (const std::string& e : env) {
            ::putenv(const_cast<char*>(e.c_str()));
        }
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        // Standard output goes to /dev/null so that it cannot mix with the table. Setting
        // STARTUP_BENCH_VERBOSE leaves the error output visible, to find out why a program does
        // not start.
        if (std::getenv("STARTUP_BENCH_VERBOSE") == nullptr) {
            ::dup2(null, 2);
        }
        (void)keepFd;
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Reached only when the exec failed. _exit leaves out the exit handlers and the stdio
        // buffers copied from the parent, which exit would run and write a second time.
        _exit(127);
    }
    return pid;
}

// The kernel gives the peak in kB, so "VmHWM: 51200 kB" becomes 50.0 MiB. The process must still
// be alive: once it has ended the line is gone and the result is 0.
double peakMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

// The name of the kernel function in which the process's main thread sleeps. It does not name a
// wait while the thread runs, and is empty when the process is gone.
std::string wchan(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string s;
    std::getline(in, s);
    return s;
}

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The X server and window manager the runs are shown on, and the watch for reparented windows.
class Display {
public:
    // tray: an X11 system tray (trayer) on the screen as well, so the program's status icon is
    // made and docks in it during the runs.
    bool start(bool tray) {
        int fds[2];
        // The pipe is made last, so a missing tool ends the start before any descriptor is open.
        if (!onPath("Xvfb") || !onPath("openbox") || (tray && !onPath("trayer")) || ::pipe(fds) != 0) {
            return false;
        }
        // Xvfb picks a free display number itself and writes it to the inherited pipe end once it
        // is up. The parent then closes its own copy of that end, or the read below would not see
        // the end of the pipe if Xvfb died.
        m_xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-noreset"},
                       {}, {}, fds[1]);
        ::close(fds[1]);
        char buf[32] = {};
        std::size_t got = 0;
        // Reads up to the newline, as the number may come in pieces. The buffer starts zeroed and
        // its last byte is never written, so it stays a terminated string.
        while (got < sizeof buf - 1) {
            const ssize_t n = ::read(fds[0], buf + got, sizeof buf - 1 - got);
            if (n <= 0 || std::memchr(buf, '\n', got + static_cast<std::size_t>(n)) != nullptr) {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        ::close(fds[0]);
        if (got == 0) {
            return false;
        }
        // "99" and a newline from the pipe give the display name ":99".
        m_name = ":";
        m_name.append(buf, std::strcspn(buf, "\n"));
        m_conn = xcb_connect(m_name.c_str(), nullptr);
        // xcb_connect does not return null on failure but a connection in an error state, which
        // has to be asked for and which the destructor still disconnects.
        if (xcb_connection_has_error(m_conn) != 0) {
            return false;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        m_pidAtom = atom("_NET_WM_PID");
        // A window manager owns this selection while it manages screen 0. Waiting for an owner
        // makes sure openbox is ready to reparent before the first program starts.
        const xcb_atom_t wmSelection = atom("WM_S0");
        m_openbox = spawn({"openbox", "--sm-disable"}, {}, {"DISPLAY=" + m_name});
        // One deadline for both waits: the tray gets what the window manager left of the 20
        // seconds.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            auto* owner =
                xcb_get_selection_owner_reply(m_conn, xcb_get_selection_owner(m_conn, wmSelection), nullptr);
            const bool owned = owner != nullptr && owner->owner != XCB_NONE;
            std::free(owner);
            if (owned) {
                return !tray || startTray(until);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // On this and the other failures main goes on offscreen. What was already started is ended
        // by the destructor.
        return false;
    }

    // Only the program's windows are watched, once the screen's own clients are up.
    void watch() {
        // Asks for the creation and reparenting of the root's direct children. The flush is needed
        // because xcb otherwise holds the request back in its buffer.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
    }

    bool startTray(Clock::time_point until) {
        // A tray owns this selection once it can take icons. Going on earlier would let the first
        // runs start without a place for theirs.
        const xcb_atom_t traySelection = atom("_NET_SYSTEM_TRAY_S0");
        m_tray =
            spawn({"trayer", "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24"},
                  {}, {"DISPLAY=" + m_name});
        while (Clock::now() < until) {
            auto* owner = xcb_get_selection_owner_reply(
                m_conn, xcb_get_selection_owner(m_conn, traySelection), nullptr);
            const bool owned = owner != nullptr && owner->owner != XCB_NONE;
            std::free(owner);
            if (owned) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    ~Display() {
        if (m_conn != nullptr) {
            xcb_disconnect(m_conn);
        }
        // The server goes last, after the clients that are connected to it.
        for (pid_t pid : {m_tray, m_openbox, m_xvfb}) {
            // A process that was never started still has -1 here, and kill with -1 would signal
            // all processes the user may signal.
            if (pid > 0) {
                ::kill(pid, SIGTERM);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }

    const std::string& name() const { return m_name; }

    // Waits until the window manager reparents a window of process `pid`.
    bool waitReparented(pid_t pid, std::chrono::seconds limit) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until) {
            xcb_generic_event_t* ev = xcb_poll_for_event(m_conn);
            if (ev == nullptr) {
                if (xcb_connection_has_error(m_conn) != 0) {
                    return false;
                }
                // Sleeps until the server sends something, but for 50 ms at most, so the time
                // limit is also checked on a quiet screen.
                pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            bool ours = false;
            // The top bit marks events sent by another client with SendEvent; without it the type
            // compares the same for both kinds.
            const auto type = ev->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched from its creation on, so its reparenting reaches us whoever reports it.
                const auto* c = reinterpret_cast<xcb_create_notify_event_t*>(ev);
                const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(m_conn, c->window, XCB_CW_EVENT_MASK, &mask);
                xcb_flush(m_conn);
                // The window may have been reparented before the request above took effect, and
                // then no event would come. The query follows that request on the same connection,
                // so a move is either seen here or reported later.
                ours = isReparented(c->window) && windowPid(c->window) == pid;
            } else if (type == XCB_REPARENT_NOTIFY) {
                const auto* r = reinterpret_cast<xcb_reparent_notify_event_t*>(ev);
                // Moving into a frame counts, moving back to the root does not. The process id
                // sorts out windows of other programs, such as the tray's.
                ours = r->parent != m_root && windowPid(r->window) == pid;
            }
            std::free(ev);
            if (ours) {
                return true;
            }
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name) {
        // The 0 makes the server create a name it does not know yet, so the atom can be waited on
        // before its owner has started.
        auto* r = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r != nullptr ? r->atom : XCB_NONE;
        std::free(r);
        return a;
    }

    // A window that is already gone gives no reply and counts as not reparented.
    bool isReparented(xcb_window_t w) {
        auto* r = xcb_query_tree_reply(m_conn, xcb_query_tree(m_conn, w), nullptr);
        const bool moved = r != nullptr && r->parent != m_root;
        std::free(r);
        return moved;
    }

    // The process id the program itself has put on its window, read as one 32-bit value. Without
    // such a property, or with one of another length, the result is -1.
    pid_t windowPid(xcb_window_t w) {
        auto* r = xcb_get_property_reply(
            m_conn, xcb_get_property(m_conn, 0, w, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        pid_t pid = -1;
        if (r != nullptr && xcb_get_property_value_length(r) == 4) {
            pid = static_cast<pid_t>(*static_cast<uint32_t*>(xcb_get_property_value(r)));
        }
        std::free(r);
        return pid;
    }

    std::string m_name;
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_NONE;
    // -1 stands for "not started", which the destructor relies on.
    pid_t m_xvfb = -1, m_openbox = -1, m_tray = -1;
};

std::optional<Sample> runOnce(Config& c, Display* display, const fs::path& home) {
    fs::resize_file(c.folder / "IN-OUT.txt", c.recordBytes);
    // The record file lies in the home folder: each size has a home of its own.
    std::vector<std::string> env = {
        "XDG_CONFIG_HOME=" + (c.config.empty() ? home / "config" : c.config).string(),
        "XDG_STATE_HOME=" + (home / "state").string(), "HOME=" + c.folder.string(),
        "XDG_RUNTIME_DIR=" + (home / "runtime").string()};
    if (display != nullptr) {
        env.push_back("DISPLAY=" + display->name());
        env.push_back("QT_QPA_PLATFORM=xcb");
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    // No session bus for the runs: its absence is the same for both programs.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    env.push_back("DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent");
    if (!c.config.empty()) {
        env.push_back("PGUSER=alice");
        env.push_back("PGSSLMODE=verify-full");
    }
    const auto t0 = Clock::now();
    const pid_t pid = spawn({c.binary}, c.folder, env);
    Sample s;
    bool shown = false;
    if (display != nullptr) {
        shown = display->waitReparented(pid, std::chrono::seconds(30));
    } else {
        const auto until = t0 + std::chrono::seconds(30);
        while (Clock::now() < until) {
            // The kernel's name for a wait in poll() differs between versions.
            const std::string wait = wchan(pid);
            if (wait.rfind("poll_schedule_timeout", 0) == 0 || wait == "do_sys_poll") {
                shown = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    s.shownMs = msSince(t0);
    s.peakMiB = peakMiB(pid);
    // What the memory is made of at that moment, mapping by mapping, for a look at the peak.
    if (const char* folder = std::getenv("STARTUP_BENCH_SMAPS"); folder != nullptr) {
        std::ifstream maps("/proc/" + std::to_string(pid) + "/smaps");
        std::ofstream(fs::path(folder) / (c.name + ".smaps")) << maps.rdbuf();
    }
    const auto t1 = Clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    s.termMs = msSince(t1);
    if (!shown) {
        std::fprintf(stderr, "%s: the window was not shown\n", c.name.c_str());
        return std::nullopt;
    }
    return s;
}

double median(std::vector<double> v) {
    // No samples give 0, which the report below tests for before it divides.
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 15;
    bool offscreen = false;
    bool tray = false;
    std::vector<std::size_t> sizes = {0, 150000, 1000000, 5000000};
    // Another build of the program (an earlier release, say), run with the same record files in
    // the same rounds, so the two are measured side by side on the same machine and load.
    std::string against;
    // --local: without the runs with the method サーバー (no PostgreSQL server started).
    bool withServer = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--offscreen") == 0) {
            offscreen = true;
        } else if (std::strcmp(argv[i], "--tray") == 0) {
            tray = true;
        } else if (std::strcmp(argv[i], "--quick") == 0) {
            runs = 3;
            sizes = {0, 150000};
        } else if (std::strcmp(argv[i], "--sizes") == 0 && i + 1 < argc) {
            sizes.clear();
            for (const char* p = argv[++i]; *p != '\0';) {
                char* end = nullptr;
                sizes.push_back(std::strtoull(p, &end, 10));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p != '\0') {
                    break;
                }
            }
        } else if (std::strcmp(argv[i], "--local") == 0) {
            withServer = false;
        } else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc) {
            against = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--runs N] [--offscreen] [--tray] [--quick] [--sizes N,N...] "
                         "[--against PROGRAM] [--local]\n",
                         argv[0]);
            return 2;
        }
    }
    if (sizes.empty() || sizes.front() != 0) {
        sizes.insert(sizes.begin(), 0);  // the empty file: every ratio below is taken against it
    }
    if (!against.empty() && ::access(against.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "%s: %s is not a program\n", argv[0], against.c_str());
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char tmpl[] = "/tmp/clockwren-startup-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path root = tmpl;

    std::vector<Config> configs;
    configs.push_back({"bare window", BARE_WINDOW_BINARY, 0, root / "bare", 0, {}, {}, {}});
    for (std::size_t lines : sizes) {
        configs.push_back({std::to_string(lines) + " lines",
                           CLOCKWREN_BINARY,
                           lines,
                           root / ("lines-" + std::to_string(lines)),
                           0,
                           {},
                           {},
                           {}});
    }
    const std::size_t ownConfigs = configs.size();
    if (!against.empty()) {
        for (std::size_t lines : sizes) {
            configs.push_back({std::to_string(lines) + " lines, B",
                               against,
                               lines,
                               root / ("against-" + std::to_string(lines)),
                               0,
                               {},
                               {},
                               {}});
        }
    }
    // The runtime folder a start looks for the session's running copy in: the user's own only.
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
#ifdef CLOCKWREN_BENCH_SERVER
    // The method サーバー with an empty record file, against a PostgreSQL server of the
    // benchmark's own that answers, and against the same server stopped: the window's thread never
    // waits on the network, so neither may change the start or the end.
    std::optional<clockwren::testing::PgServer> server;
    if (withServer) {
        server.emplace();
        server->createClockwrenDatabase("clockwren");
        server->createLogin("alice", "alice-pw", "clockwren_member");
    }
    for (const bool stopped : {false, true}) {
        if (!server) {
            break;
        }
        Config c{stopped ? "server stopped" : "server",
                 CLOCKWREN_BINARY,
                 0,
                 root / (stopped ? "stopped" : "server"),
                 0,
                 {},
                 {},
                 {}};
        c.config = c.folder / "config";
        c.serverStopped = stopped;
        fs::create_directories(c.config / "Clockwren");
        fs::create_directories(c.folder / ".postgresql");
        fs::copy_file(server->certificate(), c.folder / ".postgresql/root.crt");
        std::ofstream(c.folder / ".pgpass") << "127.0.0.1:*:*:alice:alice-pw\n";
        fs::permissions(c.folder / ".pgpass", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(c.config / "Clockwren/Clockwren.ini")
            << "[Settings]\nOptOperation=1\nOptServerHost=127.0.0.1\nOptServerPort=" << server->port()
            << "\n";
        configs.push_back(c);
    }
    const auto runWithServer = [&](Config& c, Display* d, const fs::path& home) {
        if (c.serverStopped) {
            server->pause();
        }
        auto s = runOnce(c, d, home);
        if (c.serverStopped) {
            server->resume();
        }
        return s;
    };
#else
    (void)withServer;  // a build without the test server has no such runs
    const auto runWithServer = [](Config& c, Display* d, const fs::path& home) {
        return runOnce(c, d, home);
    };
#endif
    for (Config& c : configs) {
        fs::create_directories(c.folder);
        clockwren::bench::WriteRecordFile(c.folder / "IN-OUT.txt", c.lines);
        c.recordBytes = fs::file_size(c.folder / "IN-OUT.txt");
    }

    Display display;
    Display* shownOn = nullptr;
    if (!offscreen && display.start(tray)) {
        display.watch();
        shownOn = &display;
        std::printf("shown on: Xvfb %s with openbox%s (window reparented by the window manager)\n",
                    display.name().c_str(), tray ? " and trayer's X11 tray" : "");
    } else {
        std::printf("shown on: offscreen (first wait in the event loop)\n");
    }

    // One warm-up of each, then the runs, each round in a rotated order.
    for (Config& c : configs) {
        runWithServer(c, shownOn, root);
    }
    for (int r = 0; r < runs; ++r) {
        for (std::size_t k = 0; k < configs.size(); ++k) {
            Config& c = configs[(k + static_cast<std::size_t>(r)) % configs.size()];
            if (const auto s = runWithServer(c, shownOn, root)) {
                c.shownMs.push_back(s->shownMs);
                c.termMs.push_back(s->termMs);
                c.peakMiB.push_back(s->peakMiB);
            }
        }
    }

    const double bare = median(configs[0].shownMs);
    const double bareTerm = median(configs[0].termMs);
    const double barePeak = median(configs[0].peakMiB);
    const double empty = configs.size() > 1 ? median(configs[1].shownMs) : 0;
    const double emptyPeak = configs.size() > 1 ? median(configs[1].peakMiB) : 0;
    std::printf("%d runs each, medians\n", runs);
    if (!against.empty()) {
        std::printf("B: %s\n", against.c_str());
    }
    std::printf("%-20s %10s %9s %9s %10s %9s %14s %9s\n", "record file", "shown ms", "vs bare", "vs empty",
                "peak MiB", "vs bare", "SIGTERM->exit", "vs bare");
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const Config& c = configs[i];
        const double shown = median(c.shownMs);
        // The B runs are held against B's own empty file.
        const double own = i >= ownConfigs ? median(configs[ownConfigs].shownMs) : empty;
        const double term = median(c.termMs);
        const double peak = median(c.peakMiB);
        std::printf("%-20s %10.1f %9.3f %9s %10.1f %+9.1f %11.1f ms %9.2f\n", c.name.c_str(), shown,
                    bare > 0 ? shown / bare : 0,
                    i >= 1 && own > 0 ? std::to_string(shown / own).substr(0, 5).c_str() : "-", peak,
                    peak - barePeak, term, bareTerm > 0 ? term / bareTerm : 0);
    }
    std::printf(
        "goals: empty <= 1.05x bare, its SIGTERM->exit <= 1.35x bare, its peak <= bare + 2 MiB;"
        " 150000 <= 1.05x, 1000000 <= 1.15x, 5000000 <= 1.6x empty; peak at 5000000 <= empty + 4 MiB\n");
    if (ownConfigs > 2) {
        std::printf("peak at %zu lines - empty: %+.1f MiB\n", configs[ownConfigs - 1].lines,
                    median(configs[ownConfigs - 1].peakMiB) - emptyPeak);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
