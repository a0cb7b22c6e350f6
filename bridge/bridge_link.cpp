/*
 * Keeps a SimConnect session alive and streams its latest values as packets. The watchdog thread
 * opens the session and reopens it when its state requests stay unanswered. The dispatch thread
 * pumps messages into onDispatch, which registers the variables on open, stores each data block in
 * values_ and clears counter_ on an answer. The send loop runs on the caller's thread and reads
 * only values_ and connected_, so it keeps its pace while a reopen holds sessionMutex_.
 */
#include "bridge_link.h"

#include <cstdio>
#include <cstring>

#include "udp_socket.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Offset of the data in a SIMCONNECT_RECV_SIMOBJECT_DATA message.
std::size_t simObjectDataOffset() {
    // Measured on a real object because the type inherits fields from its base, which plain
    // offsetof need not support. With the structures in simconnect_api.h the result is 40.
    static const SIMCONNECT_RECV_SIMOBJECT_DATA probe{};
    return static_cast<std::size_t>(reinterpret_cast<const char *>(&probe.dwData) -
                                    reinterpret_cast<const char *>(&probe));
}

// Offset just past dwRequestID of a SIMCONNECT_RECV_SYSTEM_STATE message.
std::size_t systemStateRequestEnd() {
    static const SIMCONNECT_RECV_SYSTEM_STATE probe{};
    // Only the fields up to the request id are read, so a message cut short after it is still
    // accepted.
    return static_cast<std::size_t>(reinterpret_cast<const char *>(&probe.dwRequestID + 1) -
                                    reinterpret_cast<const char *>(&probe));
}

void hideConsole() {
#ifdef _WIN32
    if (HWND console = GetConsoleWindow()) {
        ShowWindow(console, SW_HIDE);
    }
#endif
}

}  // namespace

BridgeLink::BridgeLink(const BridgeTiming &timing) : timing_(timing) {
    watchdog_ = std::thread(&BridgeLink::watchdogLoop, this);
    try {
        // If this thread cannot start, the destructor will not run, and destroying a still
        // joinable watchdog_ would terminate the process. Hence the catch stops and joins it
        // first.
        dispatch_ = std::thread(&BridgeLink::dispatchLoop, this);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(stopMutex_);
            stopping_ = true;
        }
        stopSignal_.notify_all();
        watchdog_.join();
        throw;
    }
}

BridgeLink::~BridgeLink() {
    {
        // Setting the flag under the mutex keeps a thread in pause() from missing the notification
        // between its check and its wait.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    if (dispatch_.joinable()) {
        dispatch_.join();
    }
    if (watchdog_.joinable()) {
        watchdog_.join();
    }
    // Both threads have ended here, so session_ needs no lock.
    if (session_ != nullptr) {
        SimConnect_Close(session_);
        session_ = nullptr;
    }
}

bool BridgeLink::pause(std::chrono::milliseconds period) {
    std::unique_lock<std::mutex> lock(stopMutex_);
    return !stopSignal_.wait_for(lock, period, [this] { return stopping_; });
}

void BridgeLink::watchdogLoop() {
    // The first pass runs without waiting. counter_ starts at 5 and becomes 6, which is past the
    // limit of 4, so the session is opened at startup.
    do {
        watchdogPass();
    } while (pause(timing_.watchdogPeriod));
}

void BridgeLink::watchdogPass() {
    // Count one more second without an answer, up to 10. A reset to 0 by an
    // answer in between makes the exchange fail and the count start from 0.
    int c = counter_.load();
    while (c < 10) {
        if (counter_.compare_exchange_weak(c, c + 1)) {
            ++c;
            break;
        }
    }

    if (c >= 4) {
        std::printf("simconnect close and reopen\n");
        std::fflush(stdout);
        {
            std::lock_guard<std::mutex> lock(sessionMutex_);
            // Cleared before the close, so packets sent during the reopen do not claim a live
            // session.
            connected_.store(false);
            SimConnect_Close(session_);
            session_ = nullptr;
            // A failed open leaves session_ null, which makes dispatchLoop skip its call.
            HANDLE opened = nullptr;
            if (SUCCEEDED(SimConnect_Open(&opened, kClientName, nullptr, 0, nullptr, 0)) &&
                opened != nullptr) {
                session_ = opened;
                connected_.store(true);
            }
        }
        // Reset after a failed open too. The next passes count 1, 2, 3, 4, so a retry comes four
        // watchdog periods later.
        counter_.store(0);
    } else if (c == 2 || c == 3) {
        // Only this thread writes session_, so it reads it without the lock.
        SimConnect_RequestSystemState(session_, kSimStateRequest, "Sim");
    }
}

void BridgeLink::dispatchLoop() {
    do {
        // The lock ends with the loop body, before pause(), which gives the watchdog its chance to
        // reopen.
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (connected_.load() && session_ != nullptr) {
            SimConnect_CallDispatch(session_, &BridgeLink::onDispatch, this);
        }
    } while (pause(timing_.dispatchPeriod));
}

// Runs on the dispatch thread inside CallDispatch, so sessionMutex_ is held.
void CALLBACK BridgeLink::onDispatch(SIMCONNECT_RECV *pData, DWORD cbData, void *pContext) {
    if (pData == nullptr || pContext == nullptr || cbData < sizeof(SIMCONNECT_RECV)) {
        return;
    }
    auto *link = static_cast<BridgeLink *>(pContext);
    switch (pData->dwID) {
        case SIMCONNECT_RECV_ID_OPEN:
            // Definitions belong to a session, so they are registered again after every reopen.
            link->defineData();
            break;
        case SIMCONNECT_RECV_ID_QUIT:
            SimConnect_ClearDataDefinition(link->session_, kDefinition);
            // The simulator is gone: packets stop claiming a live session at
            // once; the watchdog reopens when its requests go unanswered.
            link->connected_.store(false);
            break;
        case SIMCONNECT_RECV_ID_SIMOBJECT_DATA: {
            const std::size_t offset = simObjectDataOffset();
            if (cbData < offset) {
                break;
            }
            const auto *data = static_cast<const SIMCONNECT_RECV_SIMOBJECT_DATA *>(pData);
            if (data->dwRequestID != kDataRequest || cbData < offset + kSimVarBlockSize) {
                break;  // another request, or fewer than the 52 values
            }
            // Taken while sessionMutex_ is held; code holding valuesMutex_ must therefore not wait
            // for sessionMutex_.
            std::lock_guard<std::mutex> lock(link->valuesMutex_);
            std::memcpy(link->values_.values, &data->dwData, kSimVarBlockSize);
            break;
        }
        case SIMCONNECT_RECV_ID_SYSTEM_STATE: {
            if (cbData < systemStateRequestEnd()) {
                break;
            }
            const auto *state = static_cast<const SIMCONNECT_RECV_SYSTEM_STATE *>(pData);
            if (state->dwRequestID == kSimStateRequest) {
                link->counter_.store(0);
            }
            break;
        }
        default:
            break;
    }
}

void BridgeLink::defineData() {
    // Values arrive in definition order, so the table's order must match the layout of
    // SimVarBlock.
    for (const SimVarDefinition &var : kSimVarDefinitions) {
        SimConnect_AddToDataDefinition(session_, kDefinition, var.name, var.unit,
                                       SIMCONNECT_DATATYPE_FLOAT64, 0.0f, SIMCONNECT_UNUSED);
    }
    SimConnect_RequestDataOnSimObject(session_, kDataRequest, kDefinition,
                                      SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_VISUAL_FRAME, 0,
                                      0, 0, 0);
}

SimVarBlock BridgeLink::values() const {
    std::lock_guard<std::mutex> lock(valuesMutex_);
    return values_;
}

void BridgeLink::fillPacket(std::uint8_t (&packet)[kSimBridgePacketSize]) const {
    SimVarBlock snapshot;
    {
        // Copied under the lock and encoded after it, so encoding does not hold up the dispatch
        // thread.
        std::lock_guard<std::mutex> lock(valuesMutex_);
        snapshot = values_;
    }
    SimBridgePacket::encode(connected_.load(), snapshot, packet);
}

void runBridgeProgram(const BridgeOptions &options, const std::atomic<bool> &stop) {
    BridgeLink link(options.timing);
    CUdpSocket socket;
    socket.open(options.localPort);
    const sockaddr_in destination = CUdpSocket::makeAddress("127.0.0.1", options.destinationPort);
    hideConsole();

    std::uint8_t packet[kSimBridgePacketSize];
    // Packets go out without a session too, with the flag off and the last stored values. A stop
    // is noticed after at most one send period of sleep.
    while (!stop.load()) {
        link.fillPacket(packet);
        socket.sendTo(packet, static_cast<int>(sizeof packet), destination);
        std::this_thread::sleep_for(options.timing.sendPeriod);
    }
}
