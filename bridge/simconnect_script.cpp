/*
 * Plays the simulator's side of SimConnect in memory, so that a bridge can be driven step by step
 * and its calls inspected. The simscript functions set the behaviour and queue messages; the
 * SimConnect_ functions act on the same State and log their arguments and result. Messages wait in
 * the queue until SimConnect_CallDispatch hands them to the callback. One mutex guards the whole
 * State, and pushing a message needs an open session first.
 */
#include "simconnect_script.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The buffer is a vector of 64-bit words so that it can be viewed as a message structure. size is
// the length reported to the callback; storage is longer.
struct Message {
    std::vector<std::uint64_t> storage;  // 8-byte aligned bytes of the message
    DWORD size = 0;
};

struct State {
    std::mutex mutex;
    bool running = false;
    bool answers = true;
    std::chrono::microseconds dispatchDelay{0};
    std::uintptr_t session = 0;  // open session number, 0 none
    // Numbers serve as handles, so they start at 1 to differ from a null handle. They are not
    // reused until reset(), so a handle from a closed session is recognised as stale.
    std::uintptr_t nextSession = 1;
    std::uintptr_t dispatching = 0;  // session a dispatch is running on, 0 none
    int opened = 0;
    // Stays set once a close has hit a running dispatch, until reset().
    bool overlap = false;
    std::deque<Message> queue;
    std::vector<simscript::Call> log;
};

State &state() {
    // Built on first use, which the language makes thread-safe. Callers must still lock the mutex
    // before touching the fields.
    static State s;
    return s;
}

std::uintptr_t sessionNumber(HANDLE h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

bool isOpenSession(const State &s, HANDLE h) {
    // The caller holds the mutex. After a reopen from session 1 to session 2, handle 1 no longer
    // passes.
    return h != nullptr && s.session != 0 && sessionNumber(h) == s.session;
}

std::string text(const char *s) {
    return s != nullptr ? std::string(s) : std::string("null");
}

std::string number(std::uint64_t v) {
    return std::to_string(v);
}

std::string dword(DWORD v) {
    // For example 0xFFFFFFFF gives "UNUSED" and 7 gives "7".
    return v == SIMCONNECT_UNUSED ? std::string("UNUSED") : number(v);
}

std::string real(float v) {
    char buffer[32];
    // The short form keeps expected arguments simple: 0.0f is logged as "0".
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    return buffer;
}

std::string dataType(SIMCONNECT_DATATYPE t) {
    switch (t) {
        case SIMCONNECT_DATATYPE_INT32:
            return "INT32";
        case SIMCONNECT_DATATYPE_INT64:
            return "INT64";
        case SIMCONNECT_DATATYPE_FLOAT32:
            return "FLOAT32";
        case SIMCONNECT_DATATYPE_FLOAT64:
            return "FLOAT64";
        default:
            // Values without a case are logged as their number, so an unexpected type still shows
            // up in the log.
            return number(t);
    }
}

std::string period(SIMCONNECT_PERIOD p) {
    switch (p) {
        case SIMCONNECT_PERIOD_NEVER:
            return "NEVER";
        case SIMCONNECT_PERIOD_ONCE:
            return "ONCE";
        case SIMCONNECT_PERIOD_VISUAL_FRAME:
            return "VISUAL_FRAME";
        case SIMCONNECT_PERIOD_SIM_FRAME:
            return "SIM_FRAME";
        case SIMCONNECT_PERIOD_SECOND:
            return "SECOND";
        default:
            return number(p);
    }
}

std::string object(SIMCONNECT_OBJECT_ID id) {
    return id == SIMCONNECT_OBJECT_ID_USER ? std::string("USER") : number(id);
}

HRESULT logged(State &s, const char *name, std::vector<std::string> args, bool ok) {
    // The caller holds the mutex. Entry and return code both come from ok, so the log cannot
    // disagree with what the bridge was told.
    s.log.push_back(simscript::Call{name, std::move(args), ok});
    return ok ? S_OK : E_FAIL;
}

// Builds a message of `type` whose header is `headerSize` bytes, followed by
// `extraSize` bytes of `extra`. The caller fills type-specific header fields.
Message makeMessage(SIMCONNECT_RECV_ID id, std::size_t headerSize, const void *extra,
                    std::size_t extraSize) {
    Message m;
    m.size = static_cast<DWORD>(headerSize + extraSize);
    // Rounds up to whole words and adds one. A data message without values has 40 bytes, fewer
    // than the 44 of its structure; (40 + 7) / 8 + 1 = 6 words, or 48 bytes, covers it. The zero
    // fill makes header fields that nobody sets read as 0.
    m.storage.assign((m.size + 7) / 8 + 1, 0);
    auto *recv = reinterpret_cast<SIMCONNECT_RECV *>(m.storage.data());
    recv->dwSize = m.size;
    recv->dwVersion = 4;
    recv->dwID = id;
    // extra may be null when there is nothing to copy, and memcpy must not be given a null
    // pointer.
    if (extraSize > 0) {
        std::memcpy(reinterpret_cast<char *>(m.storage.data()) + headerSize, extra, extraSize);
    }
    return m;
}

std::size_t simObjectDataOffset() {
    static const SIMCONNECT_RECV_SIMOBJECT_DATA probe{};
    // The offset of dwData, not the structure's size, is the header length: the first value
    // overlays dwData itself.
    return static_cast<std::size_t>(reinterpret_cast<const char *>(&probe.dwData) -
                                    reinterpret_cast<const char *>(&probe));
}

}  // namespace

namespace simscript {

void reset() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.running = false;
    s.answers = true;
    s.dispatchDelay = std::chrono::microseconds(0);
    s.session = 0;
    // Numbering restarts, so the next session is "s1" again. A handle kept from before the reset
    // could then match a new session.
    s.nextSession = 1;
    s.dispatching = 0;
    s.opened = 0;
    s.overlap = false;
    s.queue.clear();
    s.log.clear();
}

void setSimulatorRunning(bool running) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Affects later opens and state answers only. An open session stays open and its queued
    // messages are still delivered.
    s.running = running;
}

void setAnswersSystemState(bool answers) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // With answers off, state requests still succeed but nothing is queued. The bridge's counter
    // then climbs to 4 and it reopens.
    s.answers = answers;
}

void setDispatchDelay(std::chrono::microseconds delay) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.dispatchDelay = delay;
}

bool pushData(DWORD requestId, const void *data, std::size_t size) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Messages belong to a session, and an open clears the queue, so a push without a session is
    // refused.
    if (s.session == 0) {
        return false;
    }
    const std::size_t header = simObjectDataOffset();
    Message m = makeMessage(SIMCONNECT_RECV_ID_SIMOBJECT_DATA, header, data, size);
    auto *msg = reinterpret_cast<SIMCONNECT_RECV_SIMOBJECT_DATA *>(m.storage.data());
    // The id is the caller's choice, so a test can also send data that the bridge has to ignore.
    msg->dwRequestID = requestId;
    msg->dwObjectID = SIMCONNECT_OBJECT_ID_USER;
    msg->dwDefineID = 0;
    msg->dwentrynumber = 1;
    msg->dwoutof = 1;
    // Counts 8-byte values: 416 bytes give 52. A trailing partial value is not counted.
    msg->dwDefineCount = static_cast<DWORD>(size / 8);
    s.queue.push_back(std::move(m));
    return true;
}

bool pushFrame(const SimVarBlock &values) {
    // Request id 0 is BridgeLink::kDataRequest, so the bridge accepts the block as its own.
    return pushData(0, values.values, sizeof values.values);
}

bool pushQuit() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.session == 0) {
        return false;
    }
    // Queued behind earlier messages. The session itself stays open; only the bridge's reaction to
    // the message changes anything.
    s.queue.push_back(
        makeMessage(SIMCONNECT_RECV_ID_QUIT, sizeof(SIMCONNECT_RECV_QUIT), nullptr, 0));
    return true;
}

std::vector<Call> calls() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Returns a copy, so the caller can read it while the bridge goes on logging.
    return s.log;
}

std::vector<Call> callsNamed(const std::string &name) {
    std::vector<Call> out;
    // calls() takes the lock and returns a copy, so moving entries out leaves the log intact.
    // Locking here as well would deadlock, since the mutex is not recursive.
    for (Call &c : calls()) {
        if (c.name == name) {
            out.push_back(std::move(c));
        }
    }
    return out;
}

void clearCalls() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Session, queue and the open count are kept, so a test can look at just the calls that
    // follow.
    s.log.clear();
}

bool closeOverlappedDispatch() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.overlap;
}

int sessionsOpened() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counts successful opens since reset(); failed ones appear only in the log.
    return s.opened;
}

bool sessionOpen() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.session != 0;
}

std::size_t pendingMessages() {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.queue.size();
}

std::string sessionName(HANDLE session) {
    // Touches no shared state, so it can be called with or without the mutex held. Session 3 gives
    // "s3".
    return session == nullptr ? std::string("null") : "s" + number(sessionNumber(session));
}

}  // namespace simscript

using simscript::sessionName;

HRESULT SimConnect_Open(HANDLE *phSimConnect, LPCSTR szName, HWND hWnd, DWORD UserEventWin32,
                        HANDLE hEventHandle, DWORD ConfigIndex) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Pointers are logged only as given or null, because their addresses differ between runs.
    std::vector<std::string> args{
        phSimConnect != nullptr ? "out" : "null",   text(szName),
        hWnd != nullptr ? "window" : "null",        number(UserEventWin32),
        hEventHandle != nullptr ? "event" : "null", number(ConfigIndex)};
    if (!s.running || phSimConnect == nullptr) {
        return logged(s, "SimConnect_Open", std::move(args), false);
    }
    // Replaces a session that is still open, whose handle stops matching from here on.
    s.session = s.nextSession++;
    ++s.opened;
    // Emptied before the open message is queued, so that message is the first one the new session
    // delivers and nothing from the previous session reaches it.
    s.queue.clear();
    *phSimConnect = reinterpret_cast<HANDLE>(s.session);
    Message open = makeMessage(SIMCONNECT_RECV_ID_OPEN, sizeof(SIMCONNECT_RECV_OPEN), nullptr, 0);
    std::snprintf(reinterpret_cast<SIMCONNECT_RECV_OPEN *>(open.storage.data())->szApplicationName,
                  256, "%s", "Prepar3D");
    s.queue.push_back(std::move(open));
    return logged(s, "SimConnect_Open", std::move(args), true);
}

HRESULT SimConnect_Close(HANDLE hSimConnect) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool ok = isOpenSession(s, hSimConnect);
    // The null check matters: dispatching is 0 when idle, which equals the number of a null
    // handle, so closing null would otherwise count as an overlap. The test comes before the
    // session is cleared and does not depend on ok.
    if (hSimConnect != nullptr && s.dispatching == sessionNumber(hSimConnect)) {
        s.overlap = true;
    }
    if (ok) {
        s.session = 0;
        s.queue.clear();
    }
    return logged(s, "SimConnect_Close", {sessionName(hSimConnect)}, ok);
}

HRESULT SimConnect_RequestSystemState(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                      const char *szState) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const bool ok = isOpenSession(s, hSimConnect);
    // A silent simulator still yields success, so the bridge can tell only by the absence of an
    // answer. The answer is queued here and arrives with a dispatch.
    if (ok && s.running && s.answers) {
        Message m = makeMessage(SIMCONNECT_RECV_ID_SYSTEM_STATE,
                                sizeof(SIMCONNECT_RECV_SYSTEM_STATE), nullptr, 0);
        auto *answer = reinterpret_cast<SIMCONNECT_RECV_SYSTEM_STATE *>(m.storage.data());
        answer->dwRequestID = RequestID;
        answer->dwInteger = 1;
        s.queue.push_back(std::move(m));
    }
    return logged(s, "SimConnect_RequestSystemState",
                  {sessionName(hSimConnect), number(RequestID), text(szState)}, ok);
}

HRESULT SimConnect_CallDispatch(HANDLE hSimConnect, DispatchProc pfcnDispatch, void *pContext) {
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const bool ok = isOpenSession(s, hSimConnect) && pfcnDispatch != nullptr;
    logged(s, "SimConnect_CallDispatch", {sessionName(hSimConnect)}, ok);
    if (!ok) {
        return E_FAIL;
    }
    const std::uintptr_t session = s.session;
    s.dispatching = session;
    // Checked again after each callback, because the session may have been closed or replaced
    // while the mutex was free. Messages queued meanwhile for the same session are delivered in
    // this call too.
    while (!s.queue.empty() && s.session == session) {
        // Moved out of the queue, so the message survives a close that clears the queue during the
        // callback.
        Message m = std::move(s.queue.front());
        s.queue.pop_front();
        // The callback calls back into this interface, for instance to define data after the open
        // message, and those calls lock the same mutex.
        lock.unlock();
        pfcnDispatch(reinterpret_cast<SIMCONNECT_RECV *>(m.storage.data()), m.size, pContext);
        lock.lock();
    }
    // Read under the lock, then slept without it. dispatching stays set meanwhile, which widens
    // the window in which a close from another thread is recorded as an overlap.
    const auto delay = s.dispatchDelay;
    if (delay.count() > 0) {
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    s.dispatching = 0;
    return S_OK;
}

HRESULT SimConnect_AddToDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                       const char *DatumName, const char *UnitsName,
                                       SIMCONNECT_DATATYPE DatumType, float fEpsilon,
                                       DWORD DatumID) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only logged; no definition is kept, so pushed data is not checked against it. The bridge's
    // calls on session 1 end in "FLOAT64", "0", "UNUSED".
    return logged(s, "SimConnect_AddToDataDefinition",
                  {sessionName(hSimConnect), number(DefineID), text(DatumName), text(UnitsName),
                   dataType(DatumType), real(fEpsilon), dword(DatumID)},
                  isOpenSession(s, hSimConnect));
}

HRESULT SimConnect_RequestDataOnSimObject(HANDLE hSimConnect, SIMCONNECT_DATA_REQUEST_ID RequestID,
                                          SIMCONNECT_DATA_DEFINITION_ID DefineID,
                                          SIMCONNECT_OBJECT_ID ObjectID, SIMCONNECT_PERIOD Period,
                                          SIMCONNECT_DATA_REQUEST_FLAG Flags, DWORD origin,
                                          DWORD interval, DWORD limit) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Starts no data flow: values arrive only when a test pushes them, whatever period was asked
    // for.
    return logged(s, "SimConnect_RequestDataOnSimObject",
                  {sessionName(hSimConnect), number(RequestID), number(DefineID), object(ObjectID),
                   period(Period), number(Flags), number(origin), number(interval), number(limit)},
                  isOpenSession(s, hSimConnect));
}

HRESULT SimConnect_ClearDataDefinition(HANDLE hSimConnect, SIMCONNECT_DATA_DEFINITION_ID DefineID) {
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return logged(s, "SimConnect_ClearDataDefinition", {sessionName(hSimConnect), number(DefineID)},
                  isOpenSession(s, hSimConnect));
}
