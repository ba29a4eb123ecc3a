// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace clockwren {

// One running copy per desktop session (the same user on the same display) and record file: a
// second start there
// has the running copy show its window and records nothing, where it would only stamp a second
// arrival behind a window that starts minimized. Copies in other sessions (another display,
// another login) run on their own, as they share the record file under its lock, and so does a
// copy with a record file of its own (make run's, beside the user's autostarted one).
//
//     SessionInstance instance;
//     if (instance.claim(QGuiApplication::platformName(), recordFile) == SessionInstance::Start::Shown)
//         return 0;                                // before anything is written
//     ...                                          // the run's start-up
//     instance.showWith(bringWindowUp, runGoesOn); // later starts show this window
class SessionInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        First,  // no other copy in this session: this one runs, and later starts ask it
        Shown,  // the copy running in this session shows its window: this start ends, status 0
        Alone,  // no session to share (offscreen), or the running copy does not answer: run anyway
    };

    explicit SessionInstance(QObject* parent = nullptr);
    ~SessionInstance() override;

    // Needs the application object (the event loop answers later starts). platform is the
    // toolkit's platform name ("xcb", "wayland", "windows", "offscreen"); scope names what the
    // copies share besides the session (the record file).
    Start claim(const QString& platform, const QString& scope);

    // What a later start of the session gets: show() brings the window up, while live() says the
    // run goes on. A start that asked before the window was there has it shown now.
    void showWith(std::function<void()> show, std::function<bool()> live);

    // The session's name among the user's: "x11-:0", "wayland-wayland-0"; empty where the copies
    // share no screen (per system).
    static QString SessionKey(const QString& platform);
    // The session's key with the scope: empty where the copies share no screen.
    static QString InstanceKey(const QString& platform, const QString& scope);

private:
    // A later start asks: true when the run goes on and its window is (or will be) shown.
    bool answer();

    struct Native;  // per system
    std::unique_ptr<Native> m_native;
    std::function<void()> m_show;
    std::function<bool()> m_live;
    bool m_pending = false;  // asked before the window was there
};

}  // namespace clockwren
