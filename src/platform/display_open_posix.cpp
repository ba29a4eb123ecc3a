// SPDX-License-Identifier: MIT
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display_platform.h"

namespace clockwren {

namespace {

// Finds out whether a display can be opened, and words the reason when it cannot.
// MissingDisplayReason goes through the platforms from platformsTried and asks x11Unreachable or
// waylandUnreachable about each; in all three an empty string means that nothing stands in the
// way. One usable platform is enough, and reasons are returned only when every one tried has
// failed. The platform and the X11 display come from the command line first and then from the
// environment, where an unset variable counts the same as an empty one.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The value of a toolkit option given as "-name value", "--name value" or "-name=value", "" when
// it is not given.
std::string optionValue(int argc, char* argv[], std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes off one of two dashes, so both spellings compare alike below.
        if (arg.starts_with("--")) {
            arg.remove_prefix(1);
        }
        if (!arg.starts_with('-') || arg.substr(1, name.size()) != name) {
            continue;
        }
        // What follows the name tells a real match from a longer option: looking for "platform",
        // "-platformtheme" leaves "theme" here and is passed over.
        const std::string_view rest = arg.substr(1 + name.size());
        if (rest.starts_with('=')) {
            return std::string(rest.substr(1));
        }
        if (rest.empty() && i + 1 < argc) {
            return argv[i + 1];
        }
    }
    return {};
}

// The platforms the toolkit tries in turn: the -platform option, else QT_QPA_PLATFORM, else its
// default, which here is X11, or Wayland in a Wayland session.
std::vector<std::string> platformsTried(int argc, char* argv[]) {
    std::string chosen = optionValue(argc, argv, "platform");
    if (chosen.empty()) {
        chosen = environment("QT_QPA_PLATFORM");
    }
    if (chosen.empty()) {
        if (environment("XDG_SESSION_TYPE") == "wayland" || !environment("WAYLAND_DISPLAY").empty()) {
            return {"xcb", "wayland"};
        }
        return {"xcb"};
    }
    std::vector<std::string> platforms;
    for (std::size_t start = 0; start <= chosen.size();) {
        // The last entry has no ";" after it, so the end is held to the text's length. For
        // "wayland-egl;xcb" the first entry ends at 11 but is cut at the "-" at 7, giving
        // "wayland"; the next starts at 12.
        const std::size_t end = std::min(chosen.find(';', start), chosen.size());
        // "wayland-egl" and "xcb:option" name the same window systems.
        platforms.push_back(chosen.substr(start, std::min(chosen.find_first_of(":-", start), end) - start));
        start = end + 1;
    }
    return platforms;
}

std::string x11Unreachable(int argc, char* argv[], bool askServer) {
    std::string name = optionValue(argc, argv, "display");
    if (name.empty()) {
        name = environment("DISPLAY");
    }
    if (name.empty()) {
        return "DISPLAY が設定されていません";
    }
    // Without askServer a display name is enough, and no connection is attempted.
    if (!askServer) {
        return {};
    }
    // xcb_connect returns a connection object even when it fails, so failure is asked for
    // separately, and the object has to be released in both cases.
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    return failed ? "X11 のディスプレイ " + name + " に接続できません" : "";
}

// The toolkit's Wayland platform is a package of its own (qt6-wayland), which may be left out.
bool waylandPlatformInstalled() {
    // Empty parts are skipped because one would turn into the folder "/platforms" at the root.
    QStringList folders = QString::fromLocal8Bit(qgetenv("QT_PLUGIN_PATH")).split(':', Qt::SkipEmptyParts);
    folders.append(QLibraryInfo::path(QLibraryInfo::PluginsPath));
    for (const QString& folder : folders) {
        if (!QDir(folder + QStringLiteral("/platforms"))
                 .entryList({QStringLiteral("libqwayland-*")})
                 .isEmpty()) {
            return true;
        }
    }
    return false;
}

std::string waylandUnreachable() {
    if (!waylandPlatformInstalled()) {
        return "Qt の Wayland プラットフォーム (qt6-wayland) がありません";
    }
    if (!environment("WAYLAND_SOCKET").empty()) {
        return {};  // handed an open connection
    }
    // Unset means "wayland-0", the Wayland client library's own default.
    std::string name = environment("WAYLAND_DISPLAY");
    if (name.empty()) {
        name = "wayland-0";
    }
    std::string socketPath = name;
    // A name starting with "/" is already the socket's path. Otherwise it lies in the runtime
    // folder: "wayland-0" under /run/user/1000 gives "/run/user/1000/wayland-0".
    if (!name.starts_with('/')) {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) {
            return "XDG_RUNTIME_DIR が設定されていません";
        }
        socketPath = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    bool reached = false;
    // Strictly shorter, to leave room for the ending zero copied along with the path. A path that
    // does not fit is reported as unreachable.
    if (socketPath.size() < sizeof(address.sun_path)) {
        std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
        // The connection is only a probe: nothing is sent, and the descriptor is closed again
        // whether or not connect succeeded.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        reached = fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return reached ? "" : "Wayland のディスプレイ " + name + " に接続できません";
}

}  // namespace

std::string MissingDisplayReason(int argc, char* argv[], bool askX11Server) {
    std::string reasons;
    for (const std::string& platform : platformsTried(argc, argv)) {
        std::string reason;
        if (platform == "xcb") {
            reason = x11Unreachable(argc, argv, askX11Server);
        } else if (platform == "wayland") {
            reason = waylandUnreachable();
        } else {
            // Offscreen, a frame buffer, VNC …: the toolkit is left to it.
            return {};
        }
        if (reason.empty()) {
            return {};
        }
        // A platform listed twice gives the same reason twice; it is kept once. Different reasons
        // are joined with "、".
        if (reasons.find(reason) == std::string::npos) {
            reasons += (reasons.empty() ? "" : "、") + reason;
        }
    }
    return reasons;
}

}  // namespace clockwren
