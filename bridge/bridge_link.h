#pragma once
// The Prepar3D bridge: one SimConnect session kept open by a watchdog thread,
// its messages handed to onDispatch by a dispatch thread, and the send loop
// that forwards the 52 variables to Vornix as a SimBridgePacket every 15 ms.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sim_bridge_packet.h"
#include "simconnect_api.h"

// The bridge's periods. The program keeps these; tests shorten them.
struct BridgeTiming {
    std::chrono::milliseconds watchdogPeriod{1000};
    std::chrono::milliseconds dispatchPeriod{2};
    std::chrono::milliseconds sendPeriod{15};
};

// Where the packets go: from local port 9999 to 127.0.0.1 port 9998. Tests
// pass free ports (0 lets the system choose the local one).
struct BridgeOptions {
    BridgeTiming timing;
    std::uint16_t localPort = kPrepar3dBridgeSourcePort;
    std::uint16_t destinationPort = kPrepar3dBridgePort;
};

class BridgeLink {
public:
    // SimConnect identifiers of the bridge.
    static constexpr SIMCONNECT_DATA_DEFINITION_ID kDefinition = 0;
    static constexpr SIMCONNECT_DATA_REQUEST_ID kDataRequest = 0;
    static constexpr SIMCONNECT_DATA_REQUEST_ID kSimStateRequest = 1;
    static constexpr const char *kClientName = "Ostrel";

    // Starts the watchdog thread, then the dispatch thread. A thread that
    // cannot be started throws std::system_error.
    explicit BridgeLink(const BridgeTiming &timing = BridgeTiming());
    // Stops and joins both threads, then closes the session.
    ~BridgeLink();
    BridgeLink(const BridgeLink &) = delete;
    BridgeLink &operator=(const BridgeLink &) = delete;

    // Writes one packet: the flag and the 52 values of one data message.
    // Allocates nothing.
    void fillPacket(std::uint8_t (&packet)[kSimBridgePacketSize]) const;

    bool connected() const { return connected_.load(); }
    int watchdogCounter() const { return counter_.load(); }
    SimVarBlock values() const;

    // The SimConnect dispatch procedure; pContext is the BridgeLink.
    static void CALLBACK onDispatch(SIMCONNECT_RECV *pData, DWORD cbData, void *pContext);

private:
    void watchdogLoop();
    void dispatchLoop();
    void watchdogPass();
    void defineData();
    // Waits `period` or until stop; false once stopping.
    bool pause(std::chrono::milliseconds period);

    const BridgeTiming timing_;

    mutable std::mutex valuesMutex_;
    SimVarBlock values_;  // guarded by valuesMutex_

    // The session handle is written by the watchdog under sessionMutex_; the
    // dispatch thread holds sessionMutex_ for the whole of CallDispatch, so no
    // session is closed while a dispatch runs on it.
    std::mutex sessionMutex_;
    HANDLE session_ = nullptr;

    std::atomic<int> counter_{5};
    std::atomic<bool> connected_{false};

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;  // guarded by stopMutex_

    std::thread watchdog_;
    std::thread dispatch_;
};

// The program: builds the BridgeLink, opens the socket on the local port,
// hides the console where there is one, then sends a packet to 127.0.0.1 on
// the destination port every send period until `stop` is set.
void runBridgeProgram(const BridgeOptions &options, const std::atomic<bool> &stop);
