#include "udp_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Both programs may run with standard output redirected and end by being
// terminated, so every line goes out at once.
__attribute__((format(printf, 1, 2))) void printLine(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

// Formats an address into `out` without allocating: dotted IPv4 or IPv6 text,
// ":" and the port; "UNKNOWN" for other families.
void formatAddress(const sockaddr *address, char (&out)[96]) {
    char host[65] = {};
    unsigned port = 0;
    if (address != nullptr && address->sa_family == AF_INET) {
        const auto *in4 = reinterpret_cast<const sockaddr_in *>(address);
        inet_ntop(AF_INET, &in4->sin_addr, host, sizeof host);
        port = ntohs(in4->sin_port);
    } else if (address != nullptr && address->sa_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
    } else {
        std::snprintf(out, sizeof out, "UNKNOWN");
        return;
    }
    std::snprintf(out, sizeof out, "%s:%u", host, port);
}

// Marks an operation on the handle for as long as it lives, so close() keeps
// the descriptor (and its number) until the operation has left it.
class HandleUse {
public:
    explicit HandleUse(std::atomic<int> &users) : users_(users) { users_.fetch_add(1); }
    ~HandleUse() { users_.fetch_sub(1); }
    HandleUse(const HandleUse &) = delete;
    HandleUse &operator=(const HandleUse &) = delete;

private:
    std::atomic<int> &users_;
};

}  // namespace

CUdpSocket::~CUdpSocket() {
    close();
}

void CUdpSocket::open(std::uint16_t port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    openImpl(any, port);
}

void CUdpSocket::openAt(const char *address, std::uint16_t port) {
    in_addr local{};
    const int converted = address != nullptr ? inet_pton(AF_INET, address, &local) : 0;
    if (converted != 1) {
        opened_.store(false);
        printLine("CUdpSocket ERROR: Fail to inet_pton:%d.\n", converted);
        return;
    }
    openImpl(local, port);
}

void CUdpSocket::openImpl(const in_addr &local, std::uint16_t port) {
    opened_.store(false);
    // A socket from an earlier open would otherwise be lost with its port.
    close();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr = local;

    const Handle fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        printLine("CUdpSocket ERROR: Failed to open socket.(Error code %i)\n", errno);
        return;
    }
    handle_.store(fd);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        // The socket stays, unbound: a sender can still use it from a port the
        // system assigns.
        printLine("CUdpSocket ERROR: Failed to bind socket.(Error code %i)\n", errno);
        return;
    }
    timeval timeout{};
    timeout.tv_usec = 1000;  // 1 ms; receive reads only after the wait says readable
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) < 0) {
        printLine("CUdpSocket ERROR: Failed to set timeout.(Error code %i)\n", errno);
    }
    opened_.store(true);
}

int CUdpSocket::close() {
    const Handle fd = handle_.exchange(kInvalidHandle);
    if (fd == kInvalidHandle) {
        return -1;
    }
    // A plain close does not wake a thread waiting on the socket; shutting it
    // down does (on an unbound UDP socket it reports ENOTCONN but still wakes).
    ::shutdown(fd, SHUT_RDWR);
    while (users_.load() != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return ::close(fd);
}

int CUdpSocket::receive(void *buffer, int size, sockaddr_in *from, int waitMs) {
    HandleUse use(users_);
    const Handle fd = handle_.load();
    if (fd == kInvalidHandle || !opened_.load()) {
        printLine("CUdpSocket ERROR: select failed.(Error code %i)\n",
                  fd == kInvalidHandle ? EBADF : EINVAL);
        return -1;
    }
    if (buffer == nullptr || size < 0) {
        printLine("CUdpSocket ERROR: recvFrom failed.(Error code %i)\n", EINVAL);
        return -3;
    }

    pollfd waitFor{};
    waitFor.fd = fd;
    waitFor.events = POLLIN | POLLPRI;
    int ready;
    do {
        ready = ::poll(&waitFor, 1, waitMs < 0 ? -1 : waitMs);
    } while (ready < 0 && errno == EINTR && handle_.load() == fd);
    if (handle_.load() != fd) {
        // Closed (or reopened) while waiting.
        printLine("CUdpSocket ERROR: select failed.(Error code %i)\n", EBADF);
        return -1;
    }
    if (ready < 0) {
        printLine("CUdpSocket ERROR: select failed.(Error code %i)\n", errno);
        return -1;
    }
    if (ready == 0) {
        return -2;
    }

    sockaddr_in sender{};
    socklen_t senderLength = sizeof sender;
    // MSG_TRUNC reports the datagram's real length, so an oversize datagram
    // is refused instead of silently cut.
    const ssize_t got = ::recvfrom(fd, buffer, static_cast<size_t>(size), MSG_TRUNC,
                                   reinterpret_cast<sockaddr *>(&sender), &senderLength);
    if (handle_.load() != fd) {
        printLine("CUdpSocket ERROR: select failed.(Error code %i)\n", EBADF);
        return -1;
    }
    if (got < 0) {
        printLine("CUdpSocket ERROR: recvFrom failed.(Error code %i)\n", errno);
        return -3;
    }
    if (got > size) {
        printLine("CUdpSocket ERROR: recvFrom failed.(Error code %i)\n", EMSGSIZE);
        return -3;
    }
    if (from != nullptr) {
        *from = sender;
    }
    return static_cast<int>(got);
}

void CUdpSocket::sendTo(const void *data, int length, const sockaddr_in &to) {
    HandleUse use(users_);
    const Handle fd = handle_.load();
    ssize_t sent = -1;
    if (fd != kInvalidHandle && length >= 0 && (data != nullptr || length == 0)) {
        sent = ::sendto(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
    if (sent < 0) {
        char text[96];
        formatAddress(reinterpret_cast<const sockaddr *>(&to), text);
        printLine("CUdpSocket ERROR: SendTo failed.(remote:%s)\n", text);
    }
}

std::uint16_t CUdpSocket::localPort() const {
    const Handle fd = handle_.load();
    if (fd == kInvalidHandle) {
        return 0;
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

sockaddr_in CUdpSocket::makeAddress(const char *address, std::uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    if (address != nullptr) {
        // A text that does not convert leaves 0.0.0.0.
        inet_pton(AF_INET, address, &result.sin_addr);
    }
    return result;
}

std::string CUdpSocket::addressToString(const sockaddr *address) {
    char text[96];
    formatAddress(address, text);
    return text;
}
