// SPDX-License-Identifier: MIT
#include "session_manager.h"

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace clockwren::test {

// Plays the session manager's side of XSMP for one client at a time, without a thread of its own.
// The constructor opens the listening sockets; after that, connections are accepted and messages
// read only in pump, which waitFor calls in a loop. From there libSM calls the functions of
// Callbacks, which note what the client did in the SessionManager's counters and properties. The
// calls that send to the client write at once, but its answer is seen only in a later wait. This
// struct holds the libICE and libSM handles that both sides share.
struct SessionManager::State {
    int listenCount = 0;
    IceListenObj* listeners = nullptr;
    IceConn ice = nullptr;
    SmsConn sms = nullptr;
    bool dropped = false;
};

namespace {

// Every client is let in: the test's own processes on this machine.
Bool acceptAnyHost(char*) {
    return True;
}

// libICE's default ends the process on a broken connection; here it is the client that went.
void ignoreIoError(IceConn) {}

}  // namespace

// libSM calls these from within IceProcessMessages, so on the thread that is in pump. The data
// pointer is the SessionManager that the constructor gave to SmsInitialize.
struct Callbacks {
    static SessionManager& self(SmPointer data) { return *static_cast<SessionManager*>(data); }

    static Status registerClient(SmsConn sms, SmPointer data, char* previousId) {
        // The callback owns the previous id and frees it; a new id is generated whether or not the
        // client brought an old one.
        if (previousId != nullptr) {
            std::free(previousId);
        }
        char* id = SmsGenerateClientID(sms);
        const Status ok = SmsRegisterClientReply(sms, id);
        std::free(id);
        // A new client gets a save of its own at once, as the protocol asks.
        SmsSaveYourself(sms, SmSaveLocal, False, SmInteractStyleNone, False);
        // Registration alone does not satisfy waitForClient: the save asked for above must finish
        // too, which brings m_savesDone to 1.
        self(data).m_registered = true;
        return ok;
    }
    // Interaction is granted as soon as it is asked for, as there is no other client to take turns
    // with.
    static void interactRequest(SmsConn sms, SmPointer data, int) {
        ++self(data).m_interactRequests;
        SmsInteract(sms);
    }
    static void interactDone(SmsConn, SmPointer, Bool) {}
    // A client's own request for a save starts none: saves come from registerClient and
    // saveYourself.
    static void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
    static void phase2Request(SmsConn sms, SmPointer) { SmsSaveYourselfPhase2(sms); }
    static void saveYourselfDone(SmsConn, SmPointer data, Bool) { ++self(data).m_savesDone; }
    // The session is freed before the connection it runs on. Both handles are then cleared,
    // because pump is still inside IceProcessMessages at this point and must not free them a
    // second time, nor must the destructor.
    static void closeConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
        SmFreeReasons(count, reasons);
        SessionManager& m = self(data);
        IceConn ice = SmsGetIceConnection(sms);
        SmsCleanUp(sms);
        IceSetShutdownNegotiation(ice, False);
        IceCloseConnection(ice);
        m.m_state->sms = nullptr;
        m.m_state->ice = nullptr;
    }
    // The callback owns the array and the properties in it, so each value is copied to text before
    // its property is freed. A CARD8 of 2 becomes "2", the values "prog" and "-x" become "prog
    // -x", and a property without values is stored as empty text.
    static void setProperties(SmsConn, SmPointer data, int count, SmProp** props) {
        for (int i = 0; i < count; ++i) {
            std::string value;
            if (std::string(props[i]->type) == SmCARD8 && props[i]->num_vals > 0) {
                value = std::to_string(*static_cast<unsigned char*>(props[i]->vals[0].value));
            } else {
                for (int v = 0; v < props[i]->num_vals; ++v) {
                    value += (v ? " " : "") + std::string(static_cast<char*>(props[i]->vals[v].value),
                                                          static_cast<std::size_t>(props[i]->vals[v].length));
                }
            }
            self(data).m_properties[props[i]->name] = value;
            SmFreeProperty(props[i]);
        }
        std::free(props);
    }
    // Only the names are freed; m_properties keeps what the client had set.
    static void deleteProperties(SmsConn, SmPointer, int count, char** names) {
        for (int i = 0; i < count; ++i) {
            std::free(names[i]);
        }
        std::free(names);
    }
    static void getProperties(SmsConn sms, SmPointer) { SmsReturnProperties(sms, 0, nullptr); }

    // Runs when a client opens the session protocol, before it registers. The mask tells libSM
    // which of the callbacks below are filled in, so the two lists must be changed together.
    static Status newClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* cb, char**) {
        SessionManager& m = self(data);
        m.m_state->sms = sms;
        *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
                SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
                SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
                SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
        cb->register_client = {registerClient, data};
        cb->interact_request = {interactRequest, data};
        cb->interact_done = {interactDone, data};
        cb->save_yourself_request = {saveYourselfRequest, data};
        cb->save_yourself_phase2_request = {phase2Request, data};
        cb->save_yourself_done = {saveYourselfDone, data};
        cb->close_connection = {closeConnection, data};
        cb->set_properties = {setProperties, data};
        cb->delete_properties = {deleteProperties, data};
        cb->get_properties = {getProperties, data};
        return 1;
    }
};

SessionManager::SessionManager() : m_state(std::make_unique<State>()) {
    // This handler and the SIGPIPE setting below hold for the whole process, and both are in place
    // before the first connection can come.
    IceSetIOErrorHandler(ignoreIoError);
    // A write to a client that has gone must fail, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    char error[256] = {};
    // One manager per process; SmsInitialize keeps the first manager data it is given.
    if (!SmsInitialize("Clockwren tests", "1.0", Callbacks::newClient, this, acceptAnyHost, sizeof error,
                       error)) {
        m_error = std::string("SmsInitialize: ") + error;
        return;
    }
    // When this or the step before fails, m_networkIds stays empty and m_error says why, so a test
    // checks ok() before it starts a client.
    if (!IceListenForConnections(&m_state->listenCount, &m_state->listeners, sizeof error, error)) {
        m_error = std::string("IceListenForConnections: ") + error;
        return;
    }
    for (int i = 0; i < m_state->listenCount; ++i) {
        IceSetHostBasedAuthProc(m_state->listeners[i], acceptAnyHost);
    }
    char* ids = IceComposeNetworkIdList(m_state->listenCount, m_state->listeners);
    m_networkIds = ids;
    std::free(ids);
}

SessionManager::~SessionManager() {
    if (m_state->ice != nullptr) {
        if (m_state->sms != nullptr) {
            SmsCleanUp(m_state->sms);
        }
        // Without negotiation the connection closes at once; otherwise libICE would first ask a
        // client that may no longer answer.
        IceSetShutdownNegotiation(m_state->ice, False);
        IceCloseConnection(m_state->ice);
    }
    if (m_state->listeners != nullptr) {
        IceFreeListenObjs(m_state->listenCount, m_state->listeners);
    }
}

// One round of at most timeoutMs. The listeners fill fds first, so fds[i] belongs to listeners[i],
// and the client's socket comes last. After dropConnection fds is empty and poll merely waits out
// the time.
void SessionManager::pump(int timeoutMs) {
    std::vector<pollfd> fds;
    for (int i = 0; i < m_state->listenCount; ++i) {
        fds.push_back({IceGetListenConnectionNumber(m_state->listeners[i]), POLLIN, 0});
    }
    // Taken before anything is accepted: fds.back() is the client's socket only if the client was
    // there when fds was filled, not if it is accepted further down.
    const bool connected = m_state->ice != nullptr && !m_state->dropped;
    if (connected) {
        fds.push_back({IceConnectionNumber(m_state->ice), POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0) {
        return;
    }
    for (int i = 0; i < m_state->listenCount; ++i) {
        // While one client is connected, another is not accepted.
        if ((fds[static_cast<std::size_t>(i)].revents & POLLIN) == 0 || m_state->ice != nullptr) {
            continue;
        }
        IceAcceptStatus status;
        IceConn ice = IceAcceptConnection(m_state->listeners[i], &status);
        if (ice == nullptr) {
            continue;
        }
        IceConnectStatus cstatus;
        // An accepted connection is still pending until the ICE set-up and authentication are
        // through, and each call handles one more step of it.
        while ((cstatus = IceConnectionStatus(ice)) == IceConnectPending) {
            if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError) {
                break;
            }
        }
        if (cstatus == IceConnectAccepted || IceConnectionStatus(ice) == IceConnectAccepted) {
            m_state->ice = ice;
        } else {
            IceCloseConnection(ice);
        }
    }
    if (connected && (fds.back().revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        IceConn ice = m_state->ice;
        // closeConnection may have run inside this call and cleared m_state->ice; the comparison
        // keeps the clean-up from being done twice.
        if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError && m_state->ice == ice) {
            // The client went without closing its session: forget it.
            if (m_state->sms != nullptr) {
                SmsCleanUp(m_state->sms);
            }
            IceSetShutdownNegotiation(ice, False);
            IceCloseConnection(ice);
            m_state->sms = nullptr;
            m_state->ice = nullptr;
        }
    }
}

// Pumps in slices of at most 50 ms, so that a condition no message changes, such as a program's
// exit, is still noticed soon. With 120 ms and no messages the slices are about 50, 50 and 20 ms,
// and done() is asked once more at the end.
bool SessionManager::waitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return done();
        }
        pump(static_cast<int>(std::min<long long>(left.count(), 50)));
    }
    return true;
}

// Neither value goes back when a client leaves, so this waits for the first client only.
bool SessionManager::waitForClient(int timeoutMs) {
    return waitFor([this] { return m_registered && m_savesDone >= 1; }, timeoutMs);
}

void SessionManager::saveYourself(Save type, bool shutdown) {
    if (m_state->sms == nullptr) {
        return;
    }
    const int saveType = type == Save::Local ? SmSaveLocal : type == Save::Global ? SmSaveGlobal : SmSaveBoth;
    SmsSaveYourself(m_state->sms, saveType, shutdown ? True : False, SmInteractStyleAny, False);
    IceFlush(m_state->ice);
}

// Counts from the moment of the call. A save sent just before cannot be missed, as its answer is
// read only by the pumping in here.
bool SessionManager::waitForSaveDone(int timeoutMs) {
    const int before = m_savesDone;
    return waitFor([&] { return m_savesDone > before; }, timeoutMs);
}

void SessionManager::die() {
    if (m_state->sms != nullptr) {
        SmsDie(m_state->sms);
        IceFlush(m_state->ice);
    }
}

void SessionManager::dieAndQuit() {
    die();
    dropConnection();
}

void SessionManager::shutdownCancelled() {
    if (m_state->sms != nullptr) {
        SmsShutdownCancelled(m_state->sms);
        IceFlush(m_state->ice);
    }
}

// The socket is shut down but its libICE objects stay until the destructor; dropped keeps pump
// from reading them meanwhile. The listeners are freed and cleared, so no new client can connect.
void SessionManager::dropConnection() {
    if (m_state->ice != nullptr) {
        ::shutdown(IceConnectionNumber(m_state->ice), SHUT_RDWR);
        m_state->dropped = true;
    }
    if (m_state->listeners != nullptr) {
        IceFreeListenObjs(m_state->listenCount, m_state->listeners);
        m_state->listeners = nullptr;
    }
    m_state->listenCount = 0;
}

bool SessionManager::clientConnected() const {
    return m_state->ice != nullptr && !m_state->dropped;
}

}  // namespace clockwren::test
