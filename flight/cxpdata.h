// The simulator reader thread.
//
// While the user has the simulator link switched on, the thread sleeps 10 ms
// and runs one read cycle, over and over: for X-Plane the position, terrain,
// controls and dataref requests (each only after the one before succeeded,
// each waiting at most 50 ms) and then a second dataref request that alone
// decides the connection state; for a bridge one receive of a 424-byte
// datagram. While the link is off it sleeps on a condition variable.
//
// A link session runs from switching the link on to switching it off.
// Switching it on drops the bridge datagrams that queued while it was off and
// asks for the full dataref counts again (a short reply lowers them for the
// rest of the session only). A bridge cycle takes every datagram waiting and
// keeps the newest; a bridge that has sent nothing for a while counts as not
// connected, while its last values stay.
//
// A dataref reply or bridge datagram that carries a value that is not a
// number, where the effects or the displays read one, is refused as a whole
// (flight_data.h says which values count): the previous values stay, and the
// first refusal of each run of them writes one log line.
//
// Sharing with the GUI thread:
//  - simType, enabled, openType and the stop request are atomics; a change
//    of `enabled` or a stop also wakes the idle wait (use setEnabled()).
//  - the latest values sit behind one mutex; the reader fills its own
//    scratch copies and publishes a completed read under the mutex, so
//    publishFlightData() never sees half of one.
//  - the reader holds the cycle mutex for a whole cycle. setSimulator() first
//    wakes a request that waits (closing its socket wakes it at once), then
//    takes the cycle mutex, and only then replaces sockets and buffers.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QThread>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "flight_data.h"
#include "process_control.h"
#include "sim_bridge_packet.h"
#include "xplane_client.h"

class CUdpSocket;

class CXpData : public QThread {
    Q_OBJECT

public:
    // Where the reader finds its peers. The defaults are the real ones;
    // tests use free ports, a process table of their own and a folder of
    // their own.
    struct Options {
        XPlaneEndpoint xplane;
        std::uint16_t msfsPort = kMsfsBridgePort;          // 0: any free port
        std::uint16_t prepar3dPort = kPrepar3dBridgePort;  // 0: any free port
        std::string bridgeFolder = "./SimConnect/";
        ProcessTable *processes = nullptr;  // nullptr: the system's
        // While idle, the reader also looks at the link switch this often
        // (setEnabled() and stop() wake it at once).
        std::chrono::milliseconds idleRecheck{100};
        // A bridge whose last accepted datagram is this old counts as not
        // connected.
        std::chrono::milliseconds bridgeSilence{1000};
    };

    static constexpr int kCyclePauseMs = 10;
    static constexpr int kReceiveBufferSize = 1024;
    // A bridge cycle looks at the stop request and the link switch this often
    // while no datagram comes.
    static constexpr int kBridgeWaitSliceMs = 50;
    // How long setSimulator waits for an ended bridge to leave the process
    // list before it decides whether to start one.
    static constexpr int kBridgeEndWaitMs = 2000;
    // At most this many datagrams are read in one go (a flooding sender
    // cannot hold the reader in its drain).
    static constexpr int kMaxDrainedDatagrams = 1024;

    // Ends any running bridge (own user only) and opens the X-Plane clients.
    CXpData();
    explicit CXpData(const Options &options);
    ~CXpData() override;

    // Selected simulator: 1 X-Plane, 2 MSFS bridge, 3 Prepar3D bridge.
    std::atomic<int> simType{1};
    // 1 while the user has the simulator link switched on.
    std::atomic<int> enabled{0};
    // Transport now open: 1 the X-Plane clients, 2 or 3 the bridge socket.
    std::atomic<int> openType{1};

    // Switches the link on (1) or off (0) and wakes the idle reader. Switching
    // it on begins a link session: the bridge datagrams queued so far are
    // dropped here, and the reader asks for the full dataref counts again.
    void setEnabled(int on);
    // Asks run() to return: ends the idle wait and the pause at once, a
    // bridge wait or an X-Plane request within 50 ms.
    void stop();

    // GUI thread. Closes the open transport, ends both bridges, and opens the
    // transport of the type (1 X-Plane clients; 2 or 3 the bridge socket,
    // after starting the bridge). Any other type only sets simType.
    void setSimulator(int type);

    // GUI thread. Copies the latest values into XPlaneFlightData (simType 1)
    // or BridgeFlightData (2 or 3).
    void publishFlightData();
    // 1 or 0 for X-Plane; for a bridge byte 0 of the last accepted datagram,
    // or 0 when that datagram is older than Options::bridgeSilence.
    int isConnected();

    // Starts the program at `path` when the file exists; true when it runs.
    bool startProgram(const QByteArray &path);
    // Starts the bridge from the bridge folder unless one of that name runs.
    void startBridge(const QByteArray &executable);

    // --- for tests and diagnostics ---
    // The bound port of the bridge socket (0 when there is none).
    std::uint16_t bridgePort() const;
    // The bound local port of an X-Plane client (0 when closed).
    std::uint16_t xplaneClientPort(XPlaneRequestKind kind) const;
    // Read cycles completed since construction.
    unsigned long cycles() const { return cycles_.load(); }
    // Datagrams the bridge socket delivered, of any size.
    unsigned long datagramsReceived() const { return datagrams_.load(); }
    // Datagrams read and thrown away unused because they were stale: queued
    // when the link was switched on, or followed by a newer one in a cycle.
    unsigned long staleDatagrams() const { return stale_.load(); }
    // Bridge datagrams and dataref replies refused for a value that is not
    // finite.
    unsigned long refusedDatagrams() const { return refusedDatagrams_.load(); }
    unsigned long refusedDatarefReplies() const { return refusedReplies_.load(); }
    // Times the reader went to sleep with the link off.
    unsigned long idleWaits() const { return idleWaits_.load(); }
    // The last bridge program this object started (-1 when none).
    pid_t lastStartedBridge() const { return lastStarted_.load(); }
    // When the reader last published a completed read (X-Plane cycle or
    // accepted bridge datagram): steady-clock (CLOCK_MONOTONIC) time in
    // microseconds, 0 before the first. Set after the values are in place.
    std::int64_t lastPublishUs() const { return lastPublishUs_.load(); }

protected:
    void run() override;

private:
    void openXPlaneSockets();
    void closeXPlaneSockets();
    void endBridges(bool waitUntilGone);
    void xplaneCycle();
    // The dataref request on client 3; logs each count a short reply lowers.
    int requestDatarefs();
    void bridgeCycle();
    // GUI thread: reads and drops every datagram waiting on the socket.
    void dropQueuedDatagrams(CUdpSocket &socket);
    bool interrupted() const { return stopRequested_.load() || interrupt_.load(); }
    // Sleeps up to ms, or less when a stop arrives.
    void pause(int ms);
    // Reader: records now as the time of the last publish.
    void stampPublish();

    Options options_;
    ProcessTable &processes_;

    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> runLeft_{false};
    std::atomic<bool> interrupt_{false};
    // Counts the times the link was switched on; the reader compares it with
    // the session it last began.
    std::atomic<unsigned> sessions_{0};
    unsigned readerSession_ = 0;  // the reader's own
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    // Held by the reader for one cycle; setSimulator takes it before it
    // replaces anything below.
    std::mutex cycleMutex_;
    XPlaneClient clients_[4];
    std::unique_ptr<CUdpSocket> bridgeSocket_;
    std::atomic<int> bridgePortNumber_{0};

    // Reader-side scratch: the dataref buffers and counts, the receive
    // buffer. Touched by the reader, and by setSimulator under cycleMutex_.
    std::array<float, kXPlaneDatarefValues> datarefStorage_{};
    float *datarefBuffers_[kXPlaneDatarefCount] = {};
    int datarefCounts_[kXPlaneDatarefCount] = {};
    XPlaneValues readerXPlane_;
    std::array<std::uint8_t, kReceiveBufferSize> receiveBuffer_{};
    std::array<std::uint8_t, kSimBridgePacketSize> newestPacket_{};
    SimBridgePacket readerPacket_;
    SimVarBlock readerCandidate_;
    SimVarBlock readerBridge_;
    // Inside a run of refused datagrams or replies: logged once per run.
    bool refusingDatagrams_ = false;
    bool refusingReplies_ = false;

    // Published values, behind valuesMutex_.
    std::mutex valuesMutex_;
    XPlaneValues xplane_;
    std::array<std::uint8_t, kSimBridgePacketSize> lastPacket_{};
    std::chrono::steady_clock::time_point lastPacketAt_;
    SimVarBlock bridgeValues_;

    std::atomic<int> xplaneConnected_{0};
    std::atomic<unsigned long> cycles_{0};
    std::atomic<unsigned long> datagrams_{0};
    std::atomic<unsigned long> stale_{0};
    std::atomic<unsigned long> refusedDatagrams_{0};
    std::atomic<unsigned long> refusedReplies_{0};
    std::atomic<unsigned long> idleWaits_{0};
    std::atomic<pid_t> lastStarted_{-1};
    std::atomic<std::int64_t> lastPublishUs_{0};
};
