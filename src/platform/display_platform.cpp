// SPDX-License-Identifier: MIT
#include "platform/display_platform.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>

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
    const std::string reason = MissingDisplayReason(argc, argv);
    if (reason.empty()) {
        return -1;
    }
    std::fprintf(stderr, "clockwren: ディスプレイを開けません (%s)。時刻は記録せずに終了します。\n",
                 reason.c_str());
    return kNoDisplayStatus;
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
