// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/single_instance.h"

namespace clockwren {

namespace {

// How long a start waits for the running copy to answer, in all and for one answer: a copy busy
// with its own start (a large record file) answers within these; one that hangs is left alone.
constexpr int kClaimMs = 10000;
constexpr int kAnswerMs = 3000;
constexpr int kRetryMs = 50;

// The session's files in the user's runtime folder (0700, the user's own): the lock its running
// copy holds for as long as it lives, and the socket later starts ask it on. The kernel lets go
// of the lock of a copy that was killed; the socket it left is replaced by the next first copy.
struct SessionFiles {
    QByteArray lock;
    QByteArray socket;
};

std::optional<SessionFiles> sessionFiles(const QString& key) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || key.isEmpty()) {
        return std::nullopt;
    }
    const QByteArray base = QFile::encodeName(folder) + "/clockwren-" +
                            key.toUtf8().toPercentEncoding(QByteArray(), QByteArray("/:"));
    SessionFiles files{base + ".lock", base + ".socket"};
    if (files.socket.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))) {
        return std::nullopt;
    }
    return files;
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
    QByteArray socketPath;

    ~Native() {
        if (listener >= 0) {
            ::close(listener);
            ::unlink(socketPath.constData());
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
    n.lock = ::open(files->lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (n.lock < 0) {
        return Start::Alone;
    }
    const QDeadlineTimer deadline(kClaimMs);
    while (::flock(n.lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return Start::Alone;
        }
        // Another copy of this session holds the lock: it shows its window, or it is ending and
        // this start runs once it has gone.
        if (askRunningCopy(files->socket,
                           static_cast<int>(std::min<qint64>(kAnswerMs, deadline.remainingTime())))) {
            return Start::Shown;
        }
        if (deadline.hasExpired()) {
            ::close(n.lock);
            n.lock = -1;
            return Start::Alone;
        }
        QThread::msleep(kRetryMs);
    }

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
