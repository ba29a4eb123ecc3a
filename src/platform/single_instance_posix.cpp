// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/exit_guard.h"
#include "platform/log.h"
#include "platform/single_instance.h"

namespace clockwren {

namespace {

// How long a start waits for the running copy to answer, in all and for one answer: a copy busy
// with its own start (a large record file) answers within these; one that hangs is left alone.
constexpr int kClaimMs = 10000;
constexpr int kAnswerMs = 3000;
constexpr int kRetryMs = 50;

// The session's files: the lock its running copy holds for as long as it lives, and the socket
// later starts ask it on. The kernel lets go of the lock of a copy that was killed; the socket it
// left is replaced by the next first copy.
struct SessionFiles {
    QByteArray lock;
    QByteArray socket;
};

// A folder for them that no one else can write to or swap: a folder itself (not a link to one),
// the user's own, closed to everyone else.
bool isOwnFolder(const QByteArray& folder) {
    struct stat info {};
    return !folder.isEmpty() && ::lstat(folder.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// Every copy of the user's on this machine looks in the same folder, whatever its environment:
// a start after su - or sudo -u, or in a remote session, has no runtime folder, or another one,
// and would never find the copy already running on the display. So the folder is the user's own
// in the temporary folder, made at the first start; only where that cannot be had (someone else
// made it first, say) the session's runtime folder.
QByteArray sessionFolder() {
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/clockwren-" + QByteArray::number(::geteuid());
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        LogLine("一つだけ起動するためのフォルダーを作れません: " + own.toStdString() + ": " +
                std::generic_category().message(error));
    } else if (isOwnFolder(own)) {
        return own;
    } else {
        LogLine("一つだけ起動するためのフォルダーが自分だけのものではないので使いません: " +
                own.toStdString());
    }
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.startsWith('/') && isOwnFolder(runtime) ? runtime : QByteArray();
}

std::optional<SessionFiles> sessionFiles(const QString& key) {
    if (key.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray folder = sessionFolder();
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray base =
        folder + "/clockwren-" + key.toUtf8().toPercentEncoding(QByteArray(), QByteArray("/:"));
    SessionFiles files{base + ".lock", base + ".socket"};
    if (files.socket.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
        return std::nullopt;
    }
    return files;
}

// Whether fd is still the file at path: the copy that held the lock removes the file as it ends,
// and a start that opened it before then holds a lock on a file no other start can see.
bool stillNamed(int fd, const QByteArray& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && ::stat(path.constData(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

sockaddr_un addressOf(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return address;
}

// Asks the running copy to show its window: true once it says it has.
bool askRunningCopy(const QByteArray& socketPath, int waitMs) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const sockaddr_un address = addressOf(socketPath);
    bool shown = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        pollfd answer{fd, POLLIN, 0};
        char reply = 0;
        shown = ::poll(&answer, 1, waitMs) == 1 && ::read(fd, &reply, 1) == 1 && reply == '1';
    }
    ::close(fd);
    return shown;
}

}  // namespace

struct SessionInstance::Native {
    int lock = -1;
    int listener = -1;
    QByteArray lockPath;
    QByteArray socketPath;
    int cleanUp = 0;

    // The socket and the lock file go while the lock is still held, so the next start makes them
    // afresh; also at an exit() that skips this object's destruction.
    void removeFiles() {
        if (listener >= 0) {
            ::unlink(socketPath.constData());
        }
        if (lock >= 0) {
            ::unlink(lockPath.constData());
        }
    }

    ~Native() {
        if (cleanUp != 0) {
            ExitGuard::RemoveCleanUp(cleanUp);
        }
        removeFiles();
        if (listener >= 0) {
            ::close(listener);
        }
        if (lock >= 0) {
            ::close(lock);
        }
    }
};

SessionInstance::SessionInstance(QObject* parent) : QObject(parent), m_native(std::make_unique<Native>()) {}

SessionInstance::~SessionInstance() = default;

QString SessionInstance::SessionKey(const QString& platform) {
    if (platform == QLatin1String("xcb")) {
        // ":0" and ":0.0" are one display; the screen number does not make another session.
        QString display = qEnvironmentVariable("DISPLAY");
        const qsizetype colon = display.lastIndexOf(QLatin1Char(':'));
        const qsizetype dot = display.indexOf(QLatin1Char('.'), colon + 1);
        if (colon >= 0 && dot > colon) {
            display.truncate(dot);
        }
        return display.isEmpty() ? QString() : QStringLiteral("x11-") + display;
    }
    if (platform == QLatin1String("wayland")) {
        const QString display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
        return QStringLiteral("wayland-") + display;
    }
    return {};
}

SessionInstance::Start SessionInstance::claim(const QString& platform, const QString& scope) {
    const std::optional<SessionFiles> files = sessionFiles(InstanceKey(platform, scope));
    if (!files) {
        return Start::Alone;
    }
    Native& n = *m_native;
    const QDeadlineTimer deadline(kClaimMs);
    for (;;) {
        n.lock = ::open(files->lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (n.lock < 0) {
            return Start::Alone;
        }
        if (::flock(n.lock, LOCK_EX | LOCK_NB) == 0) {
            if (stillNamed(n.lock, files->lock)) {
                break;
            }
            // Taken from a copy that has just ended: the next start's file is a new one.
            ::close(n.lock);
            n.lock = -1;
            if (deadline.hasExpired()) {
                return Start::Alone;
            }
            continue;
        }
        const int lockError = errno;
        ::close(n.lock);
        n.lock = -1;
        if (lockError != EWOULDBLOCK && lockError != EINTR) {
            return Start::Alone;
        }
        // Another copy of this session holds the lock: it shows its window, or it is ending and
        // this start runs once it has gone.
        if (askRunningCopy(files->socket,
                           static_cast<int>(std::min<qint64>(kAnswerMs, deadline.remainingTime())))) {
            return Start::Shown;
        }
        if (deadline.hasExpired()) {
            return Start::Alone;
        }
        QThread::msleep(kRetryMs);
    }
    n.lockPath = files->lock;
    n.cleanUp = ExitGuard::AddCleanUp([&n] { n.removeFiles(); });

    // The first copy: a socket left by one that was killed goes, a new one takes its place.
    ::unlink(files->socket.constData());
    n.listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_un address = addressOf(files->socket);
    if (n.listener < 0 ||
        ::bind(n.listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(n.listener, 16) != 0) {
        // Later starts will not find this copy and run on their own, as before.
        if (n.listener >= 0) {
            ::close(n.listener);
            n.listener = -1;
        }
        return Start::First;
    }
    n.socketPath = files->socket;
    auto* notifier = new QSocketNotifier(n.listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        for (;;) {
            const int asking = ::accept4(m_native->listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (asking < 0) {
                return;
            }
            const char reply = answer() ? '1' : '0';
            (void)::send(asking, &reply, 1, MSG_NOSIGNAL);
            ::close(asking);
        }
    });
    return Start::First;
}

}  // namespace clockwren
