#pragma once

// An emulated X-Plane plugin for tests and for the xplane-emulator program.
//
// XPlanePeer listens on 127.0.0.1 (port 49009 by default, 0 for a free port),
// answers GETP, GETT, GETC and GETD from values the caller sets, and logs
// every datagram that arrives. Each request kind has a knob that decides how
// it is answered (properly, not at all, late, malformed, or from a foreign
// port). The peer runs its own thread between start() and stop(); every
// setter and getter may be called from any thread while it runs.
//
// The replies are built here independently of the client's code, straight
// from the wire format, so that tests of the client check it against a
// second reading of the format.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class XPlanePeer {
public:
    using Clock = std::chrono::steady_clock;

    enum class Kind : int { Position = 0, Terrain = 1, Controls = 2, Datarefs = 3 };
    static constexpr int kKinds = 4;

    enum class Mode {
        Answer,         // the proper reply
        Drop,           // no reply at all
        Delay,          // the proper reply, sent after the delay (default 150 ms)
        WrongHead,      // proper reply with a different head ("XXXX")
        WrongLength,    // proper reply with one extra byte
        WrongAircraft,  // aircraft byte off by one (POSI, TERR, CTRL)
        CountMismatch,  // RESP count one more than requested (one empty row more)
        ShortRows,      // RESP rows carry only their first value (a valid reply)
        RowsPastEnd,    // RESP last row claims more values than the datagram holds
        OtherPort,      // the proper reply, sent from another local port
    };

    struct Position {
        double latitude = 0, longitude = 0, elevation = 0;  // degrees, metres
        float pitch = 0, roll = 0, heading = 0, gear = 0;
    };
    struct Terrain {
        double latitude = 0, longitude = 0, elevation = 0;  // elevation in metres
        float normal[3] = {0, 0, 1};
        float velocity[3] = {0, 0, 0};
        std::int32_t wet = 0;
        std::int32_t status = 0;  // 0 = hit
        // When set, the reply carries the request's latitude and longitude.
        bool echoRequestPosition = true;
    };
    struct Controls {
        float pitch = 0, roll = 0, yaw = 0, throttle = 0;
        std::int8_t gear = 0;
        float flaps = 0, speedBrake = 0;
    };

    // One received datagram.
    struct Arrival {
        Clock::time_point time;
        std::uint16_t sourcePort = 0;
        std::string head;  // first four bytes (fewer when the datagram is shorter)
        std::size_t length = 0;
        std::vector<std::uint8_t> bytes;
    };

    explicit XPlanePeer(std::uint16_t port = 49009);
    ~XPlanePeer();
    XPlanePeer(const XPlanePeer &) = delete;
    XPlanePeer &operator=(const XPlanePeer &) = delete;

    // Binds and starts the thread; false (with a message on stderr) when the
    // port cannot be bound.
    bool start();
    void stop();
    std::uint16_t port() const { return port_; }

    void setPosition(const Position &p);
    // Answer GETP with the older 34-byte reply (seven f32).
    void setLegacyPosition(bool legacy);
    void setTerrain(const Terrain &t);
    void setControls(const Controls &c);
    // Values for a dataref; names never set are answered with an empty row.
    void setDataref(const std::string &name, std::vector<float> values);
    // The datarefs that the Vornix reader asks for, with realistic array
    // sizes (8 engine speeds, 10 on-ground flags) and neutral values.
    void setDefaultDatarefs();

    void setMode(Kind kind, Mode mode);
    void setAllModes(Mode mode);
    void setDelay(std::chrono::milliseconds delay);

    std::vector<Arrival> arrivals() const;
    void clearLog();
    // Datagrams received / replies sent since start (the log keeps only the
    // most recent kMaxLog arrivals).
    std::size_t arrivalCount() const;
    std::size_t repliesSent(Kind kind) const;
    // Polls until at least n datagrams arrived; false on time-out.
    bool waitForArrivals(std::size_t n, std::chrono::milliseconds timeout) const;
    bool waitForReplies(Kind kind, std::size_t n, std::chrono::milliseconds timeout) const;

    static constexpr std::size_t kMaxLog = 4096;

private:
    struct Pending {
        Clock::time_point due;
        std::vector<std::uint8_t> bytes;
        std::uint16_t toPort = 0;
        bool fromOther = false;
        Kind kind = Kind::Position;
    };

    void loop();
    void handle(const std::uint8_t *p, std::size_t n, std::uint16_t fromPort);
    bool buildReply(const std::uint8_t *p, std::size_t n, Kind &kind,
                    std::vector<std::uint8_t> &out);
    void send(const Pending &reply);

    std::uint16_t port_;
    int fd_ = -1;
    int otherFd_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};

    mutable std::mutex mutex_;
    Position position_;
    bool legacyPosition_ = false;
    Terrain terrain_;
    Controls controls_;
    std::map<std::string, std::vector<float>> datarefs_;
    Mode modes_[kKinds] = {Mode::Answer, Mode::Answer, Mode::Answer, Mode::Answer};
    std::chrono::milliseconds delay_{150};
    std::deque<Arrival> log_;
    std::size_t arrivalCount_ = 0;
    std::size_t sent_[kKinds] = {0, 0, 0, 0};
    std::vector<Pending> pending_;  // touched by the peer thread only
};

// Finds count consecutive local UDP ports on 127.0.0.1 that are free right
// now (outside the system's ephemeral range); 0 when none was found.
std::uint16_t findFreeUdpPortRange(int count);
