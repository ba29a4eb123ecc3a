// SPDX-License-Identifier: MIT
#include "platform/display_platform.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace clockwren {

namespace {

// Steers the toolkit towards X11, ends a start that has no display, and copes with what Wayland
// withholds from a window. PreferX11UnderWayland must run before QApplication, which reads
// QT_QPA_PLATFORM as it is built, and before AnswerMissingDisplay, which then checks the platforms
// just chosen. WindowPositionKnown without an argument and MinimizeAgainWhenDrawn ask the toolkit
// for its platform name, so they belong after it.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A prefix, because variants such as "wayland-egl" count too.
bool isWayland(std::string_view platformName) {
    return platformName.starts_with("wayland");
}

// Asks for the minimized state once, after the window's first expose has been painted.
class MinimizeAfterFirstFrame : public QObject {
public:
    explicit MinimizeAfterFirstFrame(QWindow* window) : QObject(window), m_window(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            // Removed at once, so that another expose before the timer fires cannot queue a second
            // request.
            m_window->removeEventFilter(this);
            // Queued: the expose is painted and committed first.
            QTimer::singleShot(0, this, [this] {
                if (m_window) {
                    m_window->setWindowStates(Qt::WindowMinimized);
                }
                deleteLater();
            });
        }
        // The event goes on to the window, which still has to paint its frame.
        return false;
    }

private:
    QPointer<QWindow> m_window;
};

void sayNoDisplay(const std::string& reason) {
    std::fprintf(stderr, "clockwren: ディスプレイを開けません (%s)。時刻は記録せずに終了します。\n",
                 reason.c_str());
}

// While the toolkit starts: its messages are held back, and its fatal one (no platform could be
// started) is answered as a missing display is, with the reason found by asking each window system
// now. Once the toolkit is up, the held messages come out as they would have and the toolkit's
// own handling comes back.
class AnswerTheToolkitsFailure {
public:
    static void arm(int argc, char* argv[]) {
        State& s = state();
        s.argc = argc;
        s.argv = argv;
        s.previous = qInstallMessageHandler(&handle);
        // Run by the application object's construction once its platform is up.
        qAddPreRoutine(&disarm);
    }

private:
    struct Held {
        QtMsgType type;
        QString category;
        QString text;
    };
    struct State {
        int argc = 0;
        char** argv = nullptr;
        QtMessageHandler previous = nullptr;
        bool armed = true;
        std::mutex lock;
        std::vector<Held> held;
    };
    static State& state() {
        static State s;
        return s;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        State& s = state();
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (s.armed && type != QtFatalMsg) {
                s.held.push_back({type, QString::fromUtf8(context.category), text});
                return;
            }
        }
        if (type == QtFatalMsg && s.armed) {
            if (const std::string reason = MissingDisplayReason(s.argc, s.argv); !reason.empty()) {
                sayNoDisplay(reason);
                std::_Exit(kNoDisplayStatus);
            }
            // Some other failure of the toolkit: its own words, and its own end.
            release();
        }
        s.previous(type, context, text);
    }

    static void release() {
        State& s = state();
        std::vector<Held> held;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            s.armed = false;
            held.swap(s.held);
        }
        for (const Held& m : held) {
            const QByteArray category = m.category.toUtf8();
            const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
            s.previous(m.type, context, m.text);
        }
    }

    static void disarm() {
        release();
        qInstallMessageHandler(state().previous);
    }
};

}  // namespace

std::string PreferredPlatform(std::string_view chosen, std::string_view waylandDisplay,
                              std::string_view x11Display) {
    if (!chosen.empty() || waylandDisplay.empty() || x11Display.empty()) {
        return {};
    }
    // Should Xwayland not answer after all, Wayland itself is still tried.
    return "xcb;wayland";
}

void PreferX11UnderWayland() {
    const std::string platform = PreferredPlatform(environment("QT_QPA_PLATFORM"),
                                                   environment("WAYLAND_DISPLAY"), environment("DISPLAY"));
    // Left alone on an empty answer, so that a value set by the user is not wiped out.
    if (!platform.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
}

int AnswerMissingDisplay(int argc, char* argv[]) {
    const std::string reason = MissingDisplayReason(argc, argv, false);
    if (!reason.empty()) {
        sayNoDisplay(reason);
        return kNoDisplayStatus;
    }
    AnswerTheToolkitsFailure::arm(argc, argv);
    return -1;
}

bool WindowPositionKnown(std::string_view platformName) {
    return !isWayland(platformName);
}

bool WindowPositionKnown() {
    return WindowPositionKnown(QGuiApplication::platformName().toStdString());
}

void MinimizeAgainWhenDrawn(QWindow* window) {
    if (window != nullptr && isWayland(QGuiApplication::platformName().toStdString())) {
        // No pointer is kept: the window owns the filter as its parent, and the filter deletes
        // itself after its one request.
        new MinimizeAfterFirstFrame(window);
    }
}

}  // namespace clockwren
