/*
 * Asks an X-Plane plugin for data over a loopback UDP socket, one request and one checked reply at
 * a time. Each getter builds its request in the shared buffer under requestMutex_, and exchange()
 * sends it and waits until XPlaneReplies accepts an answer or the time is up. Opening and closing
 * run under lifecycleMutex_, so they can come from another thread while a request waits. A close
 * wakes that request, lets it finish and only then releases the descriptor. Where both mutexes are
 * needed, lifecycleMutex_ is taken first.
 */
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

#include "xplane_replies.h"

static_assert(XPlaneClient::kPositionValues == XPlaneReplies::kPositionValues &&
                  XPlaneClient::kTerrainValues == XPlaneReplies::kTerrainValues &&
                  XPlaneClient::kControlValues == XPlaneReplies::kControlValues,
              "the client hands its value arrays to the reply checks");

namespace {

using Clock = std::chrono::steady_clock;

// Bytes that a request may find queued from earlier exchanges are dropped
// before it is sent; this bounds the drop loop against a flood.
constexpr int kMaxDrainedDatagrams = 1024;

// Four letters, a zero byte and the aircraft byte make 6; three 8-byte doubles bring a GETT
// request to 6 + 24 = 30.
constexpr std::size_t kGettSize = 30;
constexpr std::size_t kShortRequestSize = 6;
constexpr int kMaxDatarefs = XPlaneReplies::kMaxDatarefs;
// A name's length travels in one byte, hence 255.
constexpr std::size_t kMaxDatarefName = 255;

void putHead(std::uint8_t *p, const char head[5]) {
    std::memcpy(p, head, 4);
    p[4] = 0;
}

// Writes the low byte first whatever the host's byte order: 1.0 (0x3FF0000000000000) gives six
// zero bytes, then F0 and 3F.
void putF64(std::uint8_t *p, double v) {
    std::uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
    }
}

}  // namespace

// Both buffers are reused by every request, so a getter must hold requestMutex_ from its first
// write until exchange() returns.
XPlaneClient::XPlaneClient()
    : request_(new std::uint8_t[kMaxDatagram]), reply_(new std::uint8_t[kMaxDatagram]) {}

XPlaneClient::~XPlaneClient() {
    closeUDP();
}

// The caller holds lifecycleMutex_, which guards lastError_. An err of 0 stands for an address
// that did not convert, where errno has nothing to tell.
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

// The sum is checked before it becomes a 16-bit port: base 65534 with an offset of 2 gives 65536,
// which would wrap to 0. A refusal still closes the earlier socket, as a failed open does in the
// other overload.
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

// The earlier socket goes first, so a failed open leaves the client closed rather than on its old
// connection.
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
    // With a requested port of 0 the kernel picks one, so the real number has to be asked for.
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &len) == 0) {
        localPort_.store(ntohs(bound.sin_port));
    } else {
        localPort_.store(localPort);
    }
    rejected_.store(0, std::memory_order_relaxed);
    // Stored last, because a request takes any descriptor from 0 up as ready for use.
    fd_.store(fd);
    return true;
}

void XPlaneClient::closeUDP() {
    std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
    closeLocked();
}

// The caller holds lifecycleMutex_. closing_ is set before the shutdown so that the woken request
// finds the reason and returns Closed.
void XPlaneClient::closeLocked() {
    const int fd = fd_.load();
    if (fd < 0) {
        return;
    }
    // Wake a request waiting in poll(); the descriptor stays valid until the
    // request has let go of it.
    closing_.store(true);
    ::shutdown(fd, SHUT_RDWR);
    // A getter holds this mutex for its whole exchange, so taking it waits until none uses the
    // descriptor. Closing earlier could let the system give the same number to another file while
    // a request still reads from it.
    std::lock_guard<std::mutex> request(requestMutex_);
    fd_.store(-1);
    localPort_.store(0);
    ::close(fd);
    closing_.store(false);
}

// The caller holds requestMutex_ and has put n bytes into request_. accept checks a datagram and
// fills the caller's values; the first one it takes ends the wait with Ok.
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
        // The shutdown in closeLocked() can itself make the send fail, so that case is reported as
        // Closed.
        return closing_.load() ? Closed : SendFailed;
    }

    // One deadline covers the whole wait, so a stream of rejected datagrams cannot prolong it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    for (;;) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            return NoReply;
        }
        pollfd pfd{fd, POLLIN, 0};
        // Rounded up: with 0.4 ms left, cutting to 0 would make poll() return at once and the loop
        // spin until the deadline.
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
        // POLLERR is not tested here: the recv below then fetches the pending error and ends with
        // NoReply.
        if ((pfd.revents & (POLLHUP | POLLNVAL)) != 0) {
            return Closed;
        }
        // poll() can report a datagram that the kernel then drops, for instance for a bad
        // checksum; a blocking read could wait past the deadline.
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

// The aircraft number goes into the request and also to the reply check.
int XPlaneClient::getPOSI(double values[kPositionValues], std::uint8_t aircraft) {
    if (values == nullptr) {
        return BadArgument;
    }
    std::lock_guard<std::mutex> request(requestMutex_);
    std::uint8_t *q = request_.get();
    putHead(q, "GETP");
    q[5] = aircraft;
    return exchange(kShortRequestSize, [&](const std::uint8_t *p, std::size_t n) {
        return XPlaneReplies::takePosi(p, n, aircraft, values);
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
        // The doubles start at offsets 6, 14 and 22, so the last ends at 30, the size sent.
        putF64(q + 6 + 8 * i, posi[i]);
    }
    return exchange(kGettSize, [&](const std::uint8_t *p, std::size_t n) {
        return XPlaneReplies::takeTerr(p, n, aircraft, values);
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
        return XPlaneReplies::takeCtrl(p, n, aircraft, values);
    });
}

// All entries are checked before the shared buffer is touched, so the second loop can rely on
// names of 1 to 255 bytes. A size of 0 allows a null values entry.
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
    // The count is sent in one byte, so kMaxDatarefs must not exceed 255. The buffer must hold 6 +
    // 256 * kMaxDatarefs bytes.
    q[5] = static_cast<std::uint8_t>(count);
    std::size_t n = 6;
    for (int i = 0; i < count; ++i) {
        const std::size_t len = std::strlen(drefs[i]);
        // Each name is its length byte and its text without the terminator: names of 3 and 5
        // letters move n from 6 to 10 and then 16.
        q[n++] = static_cast<std::uint8_t>(len);
        std::memcpy(q + n, drefs[i], len);
        n += len;
    }
    return exchange(n, [&](const std::uint8_t *p, std::size_t len) {
        return XPlaneReplies::takeResp(p, len, count, values, sizes);
    });
}
