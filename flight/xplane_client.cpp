#include "xplane_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

using Clock = std::chrono::steady_clock;

// Bytes that a request may find queued from earlier exchanges are dropped
// before it is sent; this bounds the drop loop against a flood.
constexpr int kMaxDrainedDatagrams = 1024;

constexpr std::size_t kPosiSize = 46;
constexpr std::size_t kPosiLegacySize = 34;
constexpr std::size_t kTerrSize = 62;
constexpr std::size_t kCtrlSize = 31;
constexpr std::size_t kGettSize = 30;
constexpr std::size_t kShortRequestSize = 6;
constexpr int kMaxDatarefs = 255;
constexpr std::size_t kMaxDatarefName = 255;

void putHead(std::uint8_t *p, const char head[5]) {
    std::memcpy(p, head, 4);
    p[4] = 0;
}

bool hasHead(const std::uint8_t *p, const char head[5]) {
    return std::memcmp(p, head, 4) == 0;
}

void putF64(std::uint8_t *p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}

std::uint32_t getU32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

double getF64(const std::uint8_t *p) {
    const std::uint64_t u =
        static_cast<std::uint64_t>(getU32(p)) | static_cast<std::uint64_t>(getU32(p + 4)) << 32;
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float getF32(const std::uint8_t *p) {
    const std::uint32_t u = getU32(p);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

std::int32_t getI32(const std::uint8_t *p) {
    const std::uint32_t u = getU32(p);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

}  // namespace

XPlaneClient::XPlaneClient()
    : request_(new std::uint8_t[kMaxDatagram]), reply_(new std::uint8_t[kMaxDatagram]) {}

XPlaneClient::~XPlaneClient() {
    closeUDP();
}

void XPlaneClient::fail(const char *what, const char *host, unsigned port, int err) {
    char line[512];
    std::snprintf(line, sizeof line, "XPlaneClient ERROR: %s %s:%u: %s", what, host, port,
                  err != 0 ? std::strerror(err) : "invalid address");
    lastError_ = line;
    std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

std::string XPlaneClient::lastError() const {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    return lastError_;
}

bool XPlaneClient::openUDP(const XPlaneEndpoint &endpoint, XPlaneRequestKind kind) {
    if (endpoint.localBasePort != 0 && endpoint.localBasePort + static_cast<int>(kind) > 65535) {
        std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
        closeLocked();
        fail("local port out of range at", "127.0.0.1",
             endpoint.localBasePort + static_cast<unsigned>(kind), EINVAL);
        return false;
    }
    return openUDP(endpoint.xplaneHost.c_str(), endpoint.xplanePort, endpoint.localPort(kind));
}

bool XPlaneClient::openUDP(const char *xplaneHost, std::uint16_t xplanePort,
                           std::uint16_t localPort) {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    closeLocked();
    lastError_.clear();

    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(xplanePort);
    if (xplaneHost == nullptr || xplanePort == 0 ||
        inet_pton(AF_INET, xplaneHost, &peer.sin_addr) != 1) {
        fail("bad X-Plane address", xplaneHost != nullptr ? xplaneHost : "(null)", xplanePort, 0);
        return false;
    }

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail("cannot create socket for", "127.0.0.1", localPort, errno);
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
        fail("cannot bind", "127.0.0.1", localPort, errno);
        ::close(fd);
        return false;
    }
    // Connected: the kernel hands us datagrams from the plugin's address only.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) != 0) {
        fail("cannot connect to", xplaneHost, xplanePort, errno);
        ::close(fd);
        return false;
    }
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len) == 0) {
        localPort_.store(ntohs(bound.sin_port));
    } else {
        localPort_.store(localPort);
    }
    rejected_.store(0, std::memory_order_relaxed);
    fd_.store(fd);
    return true;
}

void XPlaneClient::closeUDP() {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    closeLocked();
}

void XPlaneClient::closeLocked() {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    // Wake a request waiting in poll(); the descriptor stays valid until the
    // request has let go of it.
    closing_.store(true);
    ::shutdown(fd, SHUT_RDWR);
    std::lock_guard<std::mutex> request(requestMutex_);
    fd_.store(-1);
    localPort_.store(0);
    ::close(fd);
    closing_.store(false);
}

template <typename Accept>
int XPlaneClient::exchange(std::size_t n, Accept accept) {
    const int fd = fd_.load();
    if (fd < 0) {
        return NotOpen;
    }
    if (closing_.load()) {
        return Closed;
    }
    // A late answer to an earlier request must not pass for this one's.
    for (int i = 0; i < kMaxDrainedDatagrams; ++i) {
        const ssize_t r = ::recv(fd, reply_.get(), kMaxDatagram, MSG_DONTWAIT | MSG_TRUNC);
        if (r < 0 && errno != ECONNREFUSED && errno != EINTR) {
            break;  // EAGAIN: queue empty (a refused-port error is consumed above)
        }
    }
    ssize_t sent;
    do {
        sent = ::send(fd, request_.get(), n, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(n)) {
        return closing_.load() ? Closed : SendFailed;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return NoReply;
        }
        pollfd pfd{fd, POLLIN, 0};
        const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        const int ready = ::poll(&pfd, 1, ms);
        if (ready == 0) {
            continue;  // the deadline check above ends the wait
        }
        if (closing_.load()) {
            return Closed;  // woken by closeUDP()'s shutdown
        }
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return NoReply;
        }
        if ((pfd.revents & (POLLHUP | POLLNVAL)) != 0) {
            return Closed;
        }
        const ssize_t r = ::recv(fd, reply_.get(), kMaxDatagram, MSG_DONTWAIT);
        if (r < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                continue;
            }
            return NoReply;  // e.g. ECONNREFUSED: nothing listens on the plugin's port
        }
        if (accept(reply_.get(), static_cast<std::size_t>(r))) {
            return Ok;
        }
        rejected_.fetch_add(1, std::memory_order_relaxed);
    }
}

int XPlaneClient::getPOSI(double values[kPositionValues], std::uint8_t aircraft) {
    if (values == nullptr) {
        return BadArgument;
    }
    std::lock_guard<std::mutex> request(requestMutex_);
    std::uint8_t *q = request_.get();
    putHead(q, "GETP");
    q[5] = aircraft;
    return exchange(kShortRequestSize, [&](const std::uint8_t *p, std::size_t n) {
        if ((n != kPosiSize && n != kPosiLegacySize) || !hasHead(p, "POSI") || p[5] != aircraft) {
            return false;
        }
        if (n == kPosiSize) {
            for (int i = 0; i < 3; ++i) {
                values[i] = getF64(p + 6 + 8 * i);
            }
            for (int i = 0; i < 4; ++i) {
                values[3 + i] = getF32(p + 30 + 4 * i);
            }
        } else {
            for (int i = 0; i < kPositionValues; ++i) {
                values[i] = getF32(p + 6 + 4 * i);
            }
        }
        return true;
    });
}

int XPlaneClient::getTERR(const double posi[3], double values[kTerrainValues],
                          std::uint8_t aircraft) {
    if (posi == nullptr || values == nullptr) {
        return BadArgument;
    }
    std::lock_guard<std::mutex> request(requestMutex_);
    std::uint8_t *q = request_.get();
    putHead(q, "GETT");
    q[5] = aircraft;
    for (int i = 0; i < 3; ++i) {
        putF64(q + 6 + 8 * i, posi[i]);
    }
    return exchange(kGettSize, [&](const std::uint8_t *p, std::size_t n) {
        if (n != kTerrSize || !hasHead(p, "TERR") || p[5] != aircraft) {
            return false;
        }
        for (int i = 0; i < 3; ++i) {
            values[i] = getF64(p + 6 + 8 * i);
        }
        for (int i = 0; i < 6; ++i) {
            values[3 + i] = getF32(p + 30 + 4 * i);
        }
        values[9] = getI32(p + 54);
        values[10] = getI32(p + 58);
        return true;
    });
}

int XPlaneClient::getCTRL(float values[kControlValues], std::uint8_t aircraft) {
    if (values == nullptr) {
        return BadArgument;
    }
    std::lock_guard<std::mutex> request(requestMutex_);
    std::uint8_t *q = request_.get();
    putHead(q, "GETC");
    q[5] = aircraft;
    return exchange(kShortRequestSize, [&](const std::uint8_t *p, std::size_t n) {
        if (n != kCtrlSize || !hasHead(p, "CTRL") || p[26] != aircraft) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            values[i] = getF32(p + 5 + 4 * i);
        }
        values[4] = static_cast<float>(static_cast<std::int8_t>(p[21]));
        values[5] = getF32(p + 22);
        values[6] = getF32(p + 27);
        return true;
    });
}

int XPlaneClient::getDREFs(const char *const drefs[], float *const values[], int count,
                           int sizes[]) {
    if (drefs == nullptr || values == nullptr || sizes == nullptr || count < 1 ||
        count > kMaxDatarefs) {
        return BadArgument;
    }
    for (int i = 0; i < count; ++i) {
        if (drefs[i] == nullptr || sizes[i] < 0 || (sizes[i] > 0 && values[i] == nullptr)) {
            return BadArgument;
        }
        const std::size_t len = std::strlen(drefs[i]);
        if (len == 0 || len > kMaxDatarefName) {
            return BadArgument;
        }
    }
    std::lock_guard<std::mutex> request(requestMutex_);
    std::uint8_t *q = request_.get();
    putHead(q, "GETD");
    q[5] = static_cast<std::uint8_t>(count);
    std::size_t n = 6;
    for (int i = 0; i < count; ++i) {
        const std::size_t len = std::strlen(drefs[i]);
        q[n++] = static_cast<std::uint8_t>(len);
        std::memcpy(q + n, drefs[i], len);
        n += len;
    }
    return exchange(n, [&](const std::uint8_t *p, std::size_t len) {
        if (len < 6 || !hasHead(p, "RESP") || p[5] != count) {
            return false;
        }
        // Every row must lie inside the datagram and the rows must fill it.
        std::size_t at = 6;
        for (int i = 0; i < count; ++i) {
            if (at >= len) {
                return false;
            }
            const std::size_t rowEnd = at + 1 + 4 * static_cast<std::size_t>(p[at]);
            if (rowEnd > len) {
                return false;
            }
            at = rowEnd;
        }
        if (at != len) {
            return false;
        }
        at = 6;
        for (int i = 0; i < count; ++i) {
            const int got = p[at++];
            const int take = got < sizes[i] ? got : sizes[i];
            for (int k = 0; k < take; ++k) {
                values[i][k] = getF32(p + at + 4 * static_cast<std::size_t>(k));
            }
            if (got < sizes[i]) {
                sizes[i] = got;
            }
            at += 4 * static_cast<std::size_t>(got);
        }
        return true;
    });
}
