// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace clockwren::test {

// A small X session manager (XSMP, through libSM and libICE) run inside the test process, for
// programs under test to register with. It speaks to one client at a time and does only what a
// test asks: a save (a checkpoint or the save before a log-off), "die" (and quitting at once
// after it), a cancelled shut-down, or going away. Messages are handled while the test waits (waitFor), on
// the test's own thread.
//
//     SessionManager sm;
//     env.insert("SESSION_MANAGER", sm.networkIds());
//     ASSERT_TRUE(sm.waitForClient());
//     sm.saveYourself(SessionManager::Save::Both, /*shutdown=*/true);
//     ASSERT_TRUE(sm.waitForSaveDone());
//     sm.die();
class SessionManager {
public:
    enum class Save { Local, Global, Both };

    SessionManager();
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string& error() const { return m_error; }
    // The value of SESSION_MANAGER for a client.
    const std::string& networkIds() const { return m_networkIds; }

    // A client has registered and finished the save that every new client gets.
    bool waitForClient(int timeoutMs = 20000);
    // Asks the client to save, offering it interaction (as a log-off does), not fast.
    void saveYourself(Save type, bool shutdown);
    bool waitForSaveDone(int timeoutMs = 20000);
    void die();
    // "die", and the manager quits straight after, as MATE's and GNOME's do: the client's answer,
    // and anything else it writes, meets a closed connection.
    void dieAndQuit();
    void shutdownCancelled();
    // The manager goes away at once: its end of the connection closes without a word.
    void dropConnection();
    // Handles messages until done() or the time is up; false if done() never held.
    bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000);

    bool clientConnected() const;
    int savesDone() const { return m_savesDone; }
    int interactRequests() const { return m_interactRequests; }
    // The last value of each property the client set, as text (a CARD8 as its number).
    std::map<std::string, std::string> properties() const { return m_properties; }

    struct State;

private:
    void pump(int timeoutMs);

    std::string m_error;
    std::string m_networkIds;
    std::unique_ptr<State> m_state;
    int m_savesDone = 0;
    int m_interactRequests = 0;
    bool m_registered = false;
    std::map<std::string, std::string> m_properties;

    friend struct Callbacks;
};

}  // namespace clockwren::test
