#pragma once

// Request/reply client for the X-Plane plugin (XPlaneConnect wire format).
//
// The reader thread keeps four clients, one per request kind, each on its own
// local UDP port (127.0.0.1, base port + kind) and each talking to the plugin
// at 127.0.0.1:49009. Every request waits at most kReplyTimeoutMs for its
// reply; a missing, late, foreign or malformed reply fails the request.
//
// Wire format (little-endian): a 4-byte ASCII head, byte 4 zero, then
//   GETP  aircraft at 5                                   (6 bytes)
//   POSI  aircraft at 5; lat, lon, elevation f64 at 6, 14, 22;
//         pitch, roll, true heading, gear f32 at 30, 34, 38, 42   (46 bytes)
//         older plugins: seven f32 from 6                          (34 bytes)
//   GETT  aircraft at 5; lat, lon, altitude f64 at 6, 14, 22       (30 bytes)
//   TERR  aircraft at 5; lat, lon, terrain elevation f64 at 6, 14, 22;
//         normal f32[3] at 30; velocity f32[3] at 42; wet i32 at 54;
//         probe status i32 at 58 (0 = hit)                          (62 bytes)
//   GETC  aircraft at 5                                   (6 bytes)
//   CTRL  pitch, roll, yaw, throttle f32 at 5, 9, 13, 17; gear i8 at 21;
//         flaps f32 at 22; aircraft at 26; speed brake f32 at 27    (31 bytes)
//   GETD  count at 5, then per dataref a length byte and the name (no zero)
//   RESP  count at 5, then per dataref a value count byte and that many f32
//
// Threading: a client is used for requests from one thread (the reader).
// openUDP() and closeUDP() may be called from another thread at any time:
// closeUDP() first shuts the socket down, which wakes a request that is
// waiting for its reply (it then fails at once), and closes the descriptor only
// after that request has returned. openUDP() on an open client closes it
// first, in the same way. So neither call ever pulls a socket away from under
// a running request, and neither waits for a full reply timeout.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// The four request kinds; the value is also the client's offset from the
// local base port.
enum class XPlaneRequestKind : int { Position = 0, Terrain = 1, Controls = 2, Datarefs = 3 };

// Where the clients live and whom they talk to. The defaults are the real
// ones; tests point the clients at an emulated plugin on free ports.
struct XPlaneEndpoint {
    static constexpr std::uint16_t kXPlanePort = 49009;
    static constexpr std::uint16_t kLocalBasePort = 49100;

    std::string xplaneHost = "127.0.0.1";  // dotted IPv4 of the plugin
    std::uint16_t xplanePort = kXPlanePort;
    // Client of kind k binds 127.0.0.1:(localBasePort + k). 0 lets the system
    // pick a free port for every client.
    std::uint16_t localBasePort = kLocalBasePort;

    std::uint16_t localPort(XPlaneRequestKind kind) const {
        return localBasePort == 0
                   ? 0
                   : static_cast<std::uint16_t>(localBasePort + static_cast<int>(kind));
    }
};

class XPlaneClient {
public:
    static constexpr int kReplyTimeoutMs = 50;
    static constexpr int kPositionValues = 7;  // lat, lon, alt (m), pitch, roll, heading, gear
    static constexpr int kTerrainValues = 11;  // lat, lon, elev (m), normal[3], velocity[3],
                                               // wet, probe status
    static constexpr int kControlValues = 7;   // pitch, roll, yaw, throttle, gear, flaps,
                                               // speed brake
    static constexpr std::size_t kMaxDatagram = 65536;

    // Results of the requests: 0 success, negative failure.
    enum Result : int {
        Ok = 0,
        NotOpen = -1,      // never opened, bind failed, or closed
        BadArgument = -2,  // request not sent
        SendFailed = -3,
        NoReply = -4,  // nothing acceptable arrived within kReplyTimeoutMs (or the
                       // plugin's port refused the request)
        Closed = -5,   // closeUDP() interrupted the wait
    };

    XPlaneClient();
    ~XPlaneClient();
    XPlaneClient(const XPlaneClient &) = delete;
    XPlaneClient &operator=(const XPlaneClient &) = delete;

    // Opens the client's socket on 127.0.0.1:localPort (0: any free port) and
    // ties it to the plugin at xplaneHost:xplanePort, so that datagrams from
    // any other sender never reach it. On failure one "XPlaneClient ERROR: "
    // line goes to stderr (and is kept for lastError()), the client stays
    // closed and its requests fail with NotOpen. Returns whether the client
    // is open.
    bool openUDP(const char *xplaneHost, std::uint16_t xplanePort, std::uint16_t localPort);
    bool openUDP(const XPlaneEndpoint &endpoint, XPlaneRequestKind kind);
    void closeUDP();
    bool isOpen() const { return fd_.load() >= 0; }
    // The line of the last failed open, without its line end; empty after
    // a successful one.
    std::string lastError() const;
    // The bound local port, 0 while closed.
    std::uint16_t localPort() const { return localPort_.load(); }

    // GETP -> POSI. values: latitude, longitude, elevation (m), pitch, roll,
    // true heading, gear.
    int getPOSI(double values[kPositionValues], std::uint8_t aircraft);
    // GETT -> TERR at posi (latitude, longitude, altitude in m). values:
    // latitude, longitude, terrain elevation (m), normal x/y/z, velocity
    // x/y/z, wet, probe status (0 = hit).
    int getTERR(const double posi[3], double values[kTerrainValues], std::uint8_t aircraft);
    // GETC -> CTRL. values: pitch, roll, yaw, throttle, gear, flaps, speed brake.
    int getCTRL(float values[kControlValues], std::uint8_t aircraft);
    // GETD -> RESP for count datarefs (1 to 255 names of 1 to 255 bytes).
    // values[i] holds sizes[i] floats; each is filled with at most sizes[i]
    // values, and sizes[i] is lowered to the number of values X-Plane
    // returned when that is smaller.
    int getDREFs(const char *const drefs[], float *const values[], int count, int sizes[]);

    // Datagrams from the plugin that were refused as not matching the
    // request (wrong head, length, aircraft or count). Diagnostics only.
    unsigned rejectedReplies() const { return rejected_.load(std::memory_order_relaxed); }

private:
    void closeLocked();
    // Sends request_ (length n) after dropping anything already queued, then
    // waits for a datagram that accept() takes. Caller holds requestMutex_.
    template <typename Accept>
    int exchange(std::size_t n, Accept accept);

    // Formats the error line, keeps it and prints it to stderr. Caller holds
    // lifecycleMutex_.
    void fail(const char *what, const char *host, unsigned port, int err);

    mutable std::mutex lifecycleMutex_;  // serialises open/close; guards lastError_
    std::string lastError_;
    std::mutex requestMutex_;  // held for a whole request; the fd is closed only under it
    std::atomic<int> fd_{-1};
    std::atomic<bool> closing_{false};
    std::atomic<std::uint16_t> localPort_{0};
    std::atomic<unsigned> rejected_{0};
    std::unique_ptr<std::uint8_t[]> request_;  // kMaxDatagram bytes, reused
    std::unique_ptr<std::uint8_t[]> reply_;    // kMaxDatagram bytes, reused
};
