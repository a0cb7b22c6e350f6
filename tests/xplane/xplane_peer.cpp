/*
 * Plays the plugin's side of the UDP exchange on loopback. One thread runs loop(), which receives
 * a datagram and passes it to handle(); that logs it, lets buildReply() encode an answer from the
 * stored values, and either sends it at once or queues it in pending_ until it is due. Values,
 * modes, log and counters are shared with callers under mutex_, while the sockets and pending_
 * belong to the thread between start() and stop(). A kind's mode is applied partly in
 * buildReply(), which alters the bytes, and partly in handle(), which decides on dropping, delay
 * and source port.
 */
#include "xplane_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Writes into space that must already exist, as out is not grown here; n can be at most 8, the
// size of u.
void put(std::vector<std::uint8_t> &out, std::size_t at, const void *v, std::size_t n) {
    // Little-endian on the wire; assemble byte by byte so the host order does
    // not matter.
    std::uint64_t u = 0;
    std::memcpy(&u, v, n);
    for (std::size_t i = 0; i < n; ++i) {
        out[at + i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}
void putF64(std::vector<std::uint8_t> &out, std::size_t at, double v) {
    put(out, at, &v, 8);
}
void putF32(std::vector<std::uint8_t> &out, std::size_t at, float v) {
    put(out, at, &v, 4);
}
void putI32(std::vector<std::uint8_t> &out, std::size_t at, std::int32_t v) {
    put(out, at, &v, 4);
}

// Builds the value from single bytes, so p needs no alignment; the coordinates in a GETT request
// start at offset 6.
double getF64(const std::uint8_t *p) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        u |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    }
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// Fills the first five bytes, so out must have been sized before the call.
void head(std::vector<std::uint8_t> &out, const char *h) {
    std::memcpy(out.data(), h, 4);
    out[4] = 0;
}

// Returns a descriptor that the caller must close, or -1. Port 0 lets the system pick a free port,
// which boundPort() can then read back.
int openBound(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t boundPort(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin_port);
}

}  // namespace

XPlanePeer::XPlanePeer(std::uint16_t port) : port_(port) {}

// Destroying a std::thread that is still joinable would terminate the program, so the thread has
// to be joined first.
XPlanePeer::~XPlanePeer() {
    stop();
}

bool XPlanePeer::start() {
    if (running_.load()) {
        return true;
    }
    fd_ = openBound(port_);
    if (fd_ < 0) {
        std::fprintf(stderr, "XPlanePeer: cannot bind 127.0.0.1:%u: %s\n", port_,
                     std::strerror(errno));
        return false;
    }
    // Gives Mode::OtherPort a source port that differs from the one the client sent to.
    otherFd_ = openBound(0);
    if (otherFd_ < 0) {
        std::fprintf(stderr, "XPlanePeer: cannot open a second socket: %s\n", std::strerror(errno));
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Replaces a requested 0 by the real number, so port() is useful after start() and a later
    // restart asks for the same port.
    port_ = boundPort(fd_);
    // Must be set before the thread exists, or loop() could read false and return at once.
    running_.store(true);
    thread_ = std::thread([this] { loop(); });
    return true;
}

void XPlanePeer::stop() {
    // The exchange lets just one caller go on to the teardown; calls on a peer that is not running
    // do nothing.
    if (!running_.exchange(false)) {
        return;
    }
    // The join comes before the descriptors are closed and pending_ is cleared, because loop()
    // uses them without a lock. Delayed replies not yet sent are discarded.
    thread_.join();
    ::close(fd_);
    ::close(otherFd_);
    fd_ = otherFd_ = -1;
    pending_.clear();
}

void XPlanePeer::setPosition(const Position &p) {
    // The struct is replaced as a whole under the lock, so a reply cannot mix old and new values.
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = p;
}

void XPlanePeer::setLegacyPosition(bool legacy) {
    std::lock_guard<std::mutex> lock(mutex_);
    legacyPosition_ = legacy;
}

void XPlanePeer::setTerrain(const Terrain &t) {
    std::lock_guard<std::mutex> lock(mutex_);
    terrain_ = t;
}

void XPlanePeer::setControls(const Controls &c) {
    std::lock_guard<std::mutex> lock(mutex_);
    controls_ = c;
}

void XPlanePeer::setDataref(const std::string &name, std::vector<float> values) {
    std::lock_guard<std::mutex> lock(mutex_);
    datarefs_[name] = std::move(values);
}

void XPlanePeer::setDefaultDatarefs() {
    static const char *const singles[] = {
        "sim/flightmodel/position/indicated_airspeed",
        "sim/flightmodel/position/true_airspeed",
        "sim/flightmodel/position/groundspeed",
        "sim/flightmodel/misc/machno",
        "sim/flightmodel2/misc/AoA_angle_degrees",
        "sim/flightmodel/position/vh_ind_fpm",
        "sim/cockpit2/gauges/indicators/wind_speed_kts",
        "sim/weather/wind_direction_degt",
        "sim/flightmodel/position/mag_psi",
        "sim/flightmodel/ground/surface_texture_type",
        "sim/cockpit2/annunciators/stall_warning",
        "sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot",
        "sim/cockpit2/controls/total_roll_ratio",
        "sim/cockpit2/controls/total_pitch_ratio",
        "sim/cockpit/autopilot/autopilot_mode",
        "sim/flightmodel2/misc/has_crashed",
        "sim/flightmodel2/controls/elevator_trim",
        "sim/flightmodel2/controls/aileron_trim",
    };
    // setDataref() takes mutex_ for each name, so this method must not hold it: a std::mutex
    // cannot be locked twice by one thread.
    for (const char *name : singles) {
        setDataref(name, {0.0f});
    }
    setDataref("sim/cockpit2/engine/indicators/engine_speed_rpm", std::vector<float>(8, 0.0f));
    setDataref("sim/flightmodel2/gear/on_ground", std::vector<float>(10, 1.0f));
}

void XPlanePeer::setMode(Kind kind, Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    modes_[static_cast<int>(kind)] = mode;
}

void XPlanePeer::setAllModes(Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fill(std::begin(modes_), std::end(modes_), mode);
}

void XPlanePeer::setDelay(std::chrono::milliseconds delay) {
    // Affects replies built from now on; those already in pending_ keep their due time.
    std::lock_guard<std::mutex> lock(mutex_);
    delay_ = delay;
}

std::vector<XPlanePeer::Arrival> XPlanePeer::arrivals() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {log_.begin(), log_.end()};
}

void XPlanePeer::clearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    // arrivalCount_ is left alone, so waitForArrivals() still counts the datagrams whose entries
    // are removed here.
    log_.clear();
}

std::size_t XPlanePeer::arrivalCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return arrivalCount_;
}

std::size_t XPlanePeer::repliesSent(Kind kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_[static_cast<int>(kind)];
}

bool XPlanePeer::waitForArrivals(std::size_t n, std::chrono::milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    // The count is a running total, so to wait for two more datagrams pass the earlier count plus
    // 2. It is tested before the clock, so a total already reached succeeds even with a zero
    // timeout.
    while (arrivalCount() < n) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool XPlanePeer::waitForReplies(Kind kind, std::size_t n, std::chrono::milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    // send() raises this count, so dropped requests do not add to it and delayed ones do so only
    // when sent.
    while (repliesSent(kind) < n) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void XPlanePeer::loop() {
    // Larger than any UDP payload over IPv4, so no datagram is cut short and the logged length is
    // the real one.
    std::vector<std::uint8_t> buf(65536);
    while (running_.load()) {
        const auto now = Clock::now();
        // Send what has come due; wait at most 5 ms so stop() is prompt.
        int waitMs = 5;
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->due <= now) {
                send(*it);
                it = pending_.erase(it);
            } else {
                // Rounded up: a reply due in 0.4 ms gives a wait of 1 ms, where 0 would make the
                // loop spin until it is due.
                const auto ms = std::chrono::ceil<std::chrono::milliseconds>(it->due - now).count();
                waitMs = std::min<int>(waitMs, static_cast<int>(ms));
                ++it;
            }
        }
        pollfd pfd{fd_, POLLIN, 0};
        // A time-out or an error goes back to the top, where running_ and the due replies are
        // looked at again.
        if (::poll(&pfd, 1, waitMs) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // A datagram reported by poll() may still be gone by now; a blocking read would then hold
        // up stop() and the pending replies.
        const ssize_t r = ::recvfrom(fd_, buf.data(), buf.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr *>(&from), &len);
        if (r < 0) {
            continue;
        }
        handle(buf.data(), static_cast<std::size_t>(r), ntohs(from.sin_port));
    }
}

void XPlanePeer::handle(const std::uint8_t *p, std::size_t n, std::uint16_t fromPort) {
    Arrival a;
    a.time = Clock::now();
    a.sourcePort = fromPort;
    // Limited to n, so a datagram shorter than four bytes is logged with a shorter head.
    a.head.assign(reinterpret_cast<const char *>(p), std::min<std::size_t>(n, 4));
    a.length = n;
    a.bytes.assign(p, p + n);

    Pending reply;
    reply.toPort = fromPort;
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Every datagram is logged, answered or not; past kMaxLog entries the oldest one goes.
        log_.push_back(std::move(a));
        if (log_.size() > kMaxLog) {
            log_.pop_front();
        }
        ++arrivalCount_;
        answer = buildReply(p, n, reply.kind, reply.bytes);
        if (answer) {
            // Read under the same lock as buildReply(), so both act on the same mode even if a
            // caller changes it meanwhile.
            const Mode mode = modes_[static_cast<int>(reply.kind)];
            reply.fromOther = mode == Mode::OtherPort;
            reply.due = mode == Mode::Delay ? Clock::now() + delay_ : Clock::now();
            answer = mode != Mode::Drop;
        }
    }
    if (!answer) {
        return;
    }
    // Done after the lock is released, because send() locks mutex_ itself to count the reply.
    if (reply.due <= Clock::now()) {
        send(reply);
    } else {
        pending_.push_back(std::move(reply));
    }
}

// Builds the reply for one request under mutex_; false for anything the
// plugin would not answer.
bool XPlanePeer::buildReply(const std::uint8_t *p, std::size_t n, Kind &kind,
                            std::vector<std::uint8_t> &out) {
    // The shortest request is a four-byte head, one more byte and the byte at offset 5, which is
    // the aircraft or, for GETD, the number of names.
    if (n < 6) {
        return false;
    }
    const std::string h(reinterpret_cast<const char *>(p), 4);
    const std::uint8_t aircraft = p[5];
    // Lengths must match exactly: GETT has 30 bytes, 6 plus three doubles. GETD varies in length
    // and is checked while its names are parsed.
    if (h == "GETP" && n == 6) {
        kind = Kind::Position;
    } else if (h == "GETT" && n == 30) {
        kind = Kind::Terrain;
    } else if (h == "GETC" && n == 6) {
        kind = Kind::Controls;
    } else if (h == "GETD") {
        kind = Kind::Datarefs;
    } else {
        return false;
    }
    const Mode mode = modes_[static_cast<int>(kind)];
    const std::uint8_t replyAircraft =
        mode == Mode::WrongAircraft ? static_cast<std::uint8_t>(aircraft + 1) : aircraft;

    switch (kind) {
        case Kind::Position:
            if (legacyPosition_) {
                out.assign(34, 0);
                head(out, "POSI");
                out[5] = replyAircraft;
                const float v[7] = {static_cast<float>(position_.latitude),
                                    static_cast<float>(position_.longitude),
                                    static_cast<float>(position_.elevation),
                                    position_.pitch,
                                    position_.roll,
                                    position_.heading,
                                    position_.gear};
                for (int i = 0; i < 7; ++i) {
                    putF32(out, 6 + 4 * i, v[i]);
                }
            } else {
                // 6 bytes of header, three doubles and four floats: 6 + 24 + 16 = 46.
                out.assign(46, 0);
                head(out, "POSI");
                out[5] = replyAircraft;
                putF64(out, 6, position_.latitude);
                putF64(out, 14, position_.longitude);
                putF64(out, 22, position_.elevation);
                putF32(out, 30, position_.pitch);
                putF32(out, 34, position_.roll);
                putF32(out, 38, position_.heading);
                putF32(out, 42, position_.gear);
            }
            break;
        case Kind::Terrain: {
            out.assign(62, 0);
            head(out, "TERR");
            out[5] = replyAircraft;
            // The echoed bytes at 6 and 14 are there because a GETT request was only accepted with
            // 30 bytes.
            const bool echo = terrain_.echoRequestPosition;
            putF64(out, 6, echo ? getF64(p + 6) : terrain_.latitude);
            putF64(out, 14, echo ? getF64(p + 14) : terrain_.longitude);
            putF64(out, 22, terrain_.elevation);
            for (int i = 0; i < 3; ++i) {
                putF32(out, 30 + 4 * i, terrain_.normal[i]);
                putF32(out, 42 + 4 * i, terrain_.velocity[i]);
            }
            putI32(out, 54, terrain_.wet);
            putI32(out, 58, terrain_.status);
            break;
        }
        case Kind::Controls:
            // This layout differs from the others: the values start at offset 5, gear takes a
            // single byte at 21, and the aircraft comes at 26, before the speed brake.
            out.assign(31, 0);
            head(out, "CTRL");
            putF32(out, 5, controls_.pitch);
            putF32(out, 9, controls_.roll);
            putF32(out, 13, controls_.yaw);
            putF32(out, 17, controls_.throttle);
            out[21] = static_cast<std::uint8_t>(controls_.gear);
            putF32(out, 22, controls_.flaps);
            out[26] = replyAircraft;
            putF32(out, 27, controls_.speedBrake);
            break;
        case Kind::Datarefs: {
            // Parse the names; a request whose rows run past its end is not
            // answered.
            const int count = p[5];
            // Points into datarefs_ instead of copying, which holds only while the caller keeps
            // mutex_ locked.
            std::vector<const std::vector<float> *> rows;
            std::size_t at = 6;
            for (int i = 0; i < count; ++i) {
                // The first test makes p[at] readable, the second makes the name fit. With one
                // name of 3 letters, 6 + 1 + 3 = 10, so a request of 10 bytes passes and one of 9
                // is refused.
                if (at >= n || at + 1 + p[at] > n) {
                    return false;
                }
                const std::string name(reinterpret_cast<const char *>(p + at + 1), p[at]);
                at += 1 + p[at];
                const auto it = datarefs_.find(name);
                rows.push_back(it == datarefs_.end() ? nullptr : &it->second);
            }
            out.assign(6, 0);
            head(out, "RESP");
            out[5] = static_cast<std::uint8_t>(mode == Mode::CountMismatch ? count + 1 : count);
            for (int i = 0; i < count; ++i) {
                // A row's length is sent in one byte, so values after the 255th are left out; an
                // unknown name gets length 0.
                std::size_t m =
                    rows[i] == nullptr ? 0 : std::min<std::size_t>(rows[i]->size(), 255);
                if (mode == Mode::ShortRows && m > 1) {
                    m = 1;
                }
                // Kept as an offset, since resize() may move the storage. A row of 8 values adds 1
                // + 32 bytes.
                const std::size_t rowAt = out.size();
                out.resize(rowAt + 1 + 4 * m);
                out[rowAt] = static_cast<std::uint8_t>(m);
                for (std::size_t k = 0; k < m; ++k) {
                    putF32(out, rowAt + 1 + 4 * k, (*rows[i])[k]);
                }
            }
            if (mode == Mode::CountMismatch) {
                out.push_back(0);  // the extra row, empty
            }
            if (mode == Mode::RowsPastEnd) {
                if (count > 0) {
                    // The last row claims one more value than it carries.
                    std::size_t rowAt = 6;
                    // Walks over all rows but the last. With rows of 1 and 3 values rowAt goes
                    // from 6 to 11, and the 3 there becomes 4 while the data stays as it is.
                    for (int i = 0; i + 1 < count; ++i) {
                        rowAt += 1 + 4 * static_cast<std::size_t>(out[rowAt]);
                    }
                    out[rowAt] = static_cast<std::uint8_t>(out[rowAt] + 1);
                }
            }
            break;
        }
    }
    // Applied to the finished reply, so the head is the only thing wrong with it.
    if (mode == Mode::WrongHead) {
        std::memcpy(out.data(), "XXXX", 4);
    }
    if (mode == Mode::WrongLength) {
        out.push_back(0);
    }
    return true;
}

// Must be called without mutex_ held. Runs on the peer thread, straight from handle() or later
// from loop().
void XPlanePeer::send(const Pending &reply) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(reply.toPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(reply.fromOther ? otherFd_ : fd_, reply.bytes.data(), reply.bytes.size(), 0,
             reinterpret_cast<const sockaddr *>(&to), sizeof to);
    // Counted after sendto(), so waitForReplies() does not return before the call was made.
    std::lock_guard<std::mutex> lock(mutex_);
    ++sent_[static_cast<int>(reply.kind)];
}

std::uint16_t findFreeUdpPortRange(int count) {
    // Spread concurrent test processes over the range by their pid.
    const int span = 12000;
    // For pid 1000, 37000 % 12000 = 1000 gives a start of 21000; the next tries are 21097 and
    // 21194, wrapping round within the span.
    const int start = 20000 + static_cast<int>(::getpid() * 37 % span);
    for (int tries = 0; tries < 200; ++tries) {
        const int base = 20000 + (start - 20000 + tries * 97) % span;
        bool ok = true;
        // The sockets stay open until the whole block has been tried, then all are closed, also
        // after a failure. Nothing is reserved, so the caller should bind the ports soon.
        std::vector<int> fds;
        for (int i = 0; i < count && ok; ++i) {
            const int fd = openBound(static_cast<std::uint16_t>(base + i));
            ok = fd >= 0;
            if (ok) {
                fds.push_back(fd);
            }
        }
        for (int fd : fds) {
            ::close(fd);
        }
        if (ok) {
            return static_cast<std::uint16_t>(base);
        }
    }
    return 0;
}
