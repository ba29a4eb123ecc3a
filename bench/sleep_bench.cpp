// SPDX-License-Identifier: MIT
// How long the machine waits for the program at a suspend: from PrepareForSleep(true) on the bus to
// the release of the program's delay lock, which includes writing the OUT stamp with its fsync and
// saving the settings. Against the same stamp appended by this process alone in the same folder
// (the floor: the program cannot be quicker than its own fsync) and a bus round trip to the
// program, in the same run, as medians of N sleep cycles of the real binary on a private bus.
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "logind_stand_in.h"
#include "record/record_file.h"

namespace {

using clockwren::test::LogindStandIn;
using clockwren::test::PrivateBus;

// The limit for each single wait, in milliseconds, so a program that hangs ends the benchmark
// instead of blocking it.
constexpr int kDeadlineMs = 20000;

// Takes a copy, so sorting leaves the caller's samples in the order of the cycles. An even count
// gives the mean of the middle two: 1, 2, 4, 9 give 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Runs the event loop until done() holds, looking again at each report of the stand-in.
bool waitFor(LogindStandIn& logind, const std::function<bool()>& done) {
    QEventLoop loop;
    const auto check = [&] {
        if (done()) {
            loop.quit();
        }
    };
    // The loop is the context object of both connections, so they end with it and check is not
    // called after this function returns.
    QObject::connect(&logind, &LogindStandIn::inhibited, &loop, check);
    QObject::connect(&logind, &LogindStandIn::released, &loop, check);
    QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
    // Asked before the loop starts, since the condition may hold already and no further report
    // would then come to end the wait.
    if (!done()) {
        loop.exec();
    }
    // Asked again because the loop also ends at the deadline; the answer tells success from a
    // timeout.
    return done();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int cycles = 20;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) {
            // Text that is no number gives 0 and is raised to 1, so there is at least one sample
            // for the medians and for min_element below.
            cycles = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--cycles N]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir root;
    for (const char* sub : {"work", "config", "home", "runtime", "state", "floor"}) {
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    }
    PrivateBus bus;
    LogindStandIn logind;
    if (!bus.start() || !logind.attach(bus.address())) {
        std::fprintf(stderr, "sleep_bench: no private bus: %s\n", qPrintable(bus.error()));
        return 1;
    }

    auto env = QProcessEnvironment::systemEnvironment();
    // Without these the program cannot reach the display or session manager of the user who runs
    // the benchmark.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SESSION_MANAGER"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    // Home, settings, state and runtime folders all lie under the temporary root, so the user's
    // own files are neither read nor changed.
    for (const char* sub : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString folder = std::strcmp(sub, "HOME") == 0              ? "home"
                               : std::strcmp(sub, "XDG_CONFIG_HOME") == 0 ? "config"
                               : std::strcmp(sub, "XDG_STATE_HOME") == 0  ? "state"
                                                                          : "runtime";
        env.insert(QString::fromLatin1(sub), root.filePath(folder));
    }
    // A runtime folder has to be open to its owner alone, as the XDG rules ask.
    QFile::setPermissions(root.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(root.filePath("work"));
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(CLOCKWREN_BINARY), {});
    if (!program.waitForStarted(kDeadlineMs) || !waitFor(logind, [&] { return !logind.locks().empty(); })) {
        std::fprintf(stderr, "sleep_bench: the program took no lock\n");
        return 1;
    }

    std::vector<double> releaseMs, pingMs, floorMs;
    const std::filesystem::path floorFile = root.filePath("floor/IN-OUT.txt").toStdString();
    for (int c = 0; c < cycles; ++c) {
        // The newest lock is the one this cycle watches. Released locks stay on the list, so the
        // index remains valid while new ones are added.
        const std::size_t lock = logind.locks().size() - 1;
        logind.prepareForSleep(true);
        if (!waitFor(logind, [&] { return !logind.locks()[lock].held; })) {
            std::fprintf(stderr, "sleep_bench: the lock was never let go\n");
            return 1;
        }
        releaseMs.push_back(static_cast<double>(logind.locks()[lock].nsFromSleep) / 1e6);
        logind.prepareForSleep(false);
        // After the wake the program must take a lock again, or the next cycle would have none to
        // watch. With lock at 0 this waits for a second entry, which becomes index 1 in the next
        // round.
        if (!waitFor(logind, [&] { return logind.locks().size() > lock + 1; })) {
            std::fprintf(stderr, "sleep_bench: no new lock after the wake\n");
            return 1;
        }

        // The ping is sent once the new lock is there, so it does not overlap the work the program
        // does up to that point.
        QElapsedTimer t;
        t.start();
        if (!logind.roundTrip()) {
            std::fprintf(stderr, "sleep_bench: the program did not answer a ping\n");
            return 1;
        }
        pingMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);

        // The same timer restarts for the floor: one line of an OUT stamp's length, added to a
        // file on the same file system as the program's folder.
        t.start();
        if (!clockwren::AppendLine(floorFile, "2003/08/24 18:00:02 OUT")) {
            std::fprintf(stderr, "sleep_bench: the floor's append failed\n");
            return 1;
        }
        floorMs.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // Gives the program time to end after SIGTERM. If it is still running at the deadline, the
    // destructor of QProcess kills it.
    program.waitForFinished(kDeadlineMs);

    const double release = median(releaseMs);
    const double floor = median(floorMs);
    const double ping = median(pingMs);
    std::printf("sleep cycles: %d (record folder %s)\n", cycles, qPrintable(root.path()));
    std::printf("PrepareForSleep(true) to the lock's release  median %8.3f ms  (min %.3f, max %.3f)\n",
                release, *std::min_element(releaseMs.begin(), releaseMs.end()),
                *std::max_element(releaseMs.begin(), releaseMs.end()));
    std::printf("floor: one OUT stamp appended with fsync      median %8.3f ms\n", floor);
    std::printf("bus round trip to the program (ping)          median %8.3f ms\n", ping);
    // A median of 0 prints a ratio of 0 instead of dividing by it.
    std::printf("release / floor = %.2f    release / round trip = %.2f\n", floor > 0 ? release / floor : 0.0,
                ping > 0 ? release / ping : 0.0);
    return 0;
}
