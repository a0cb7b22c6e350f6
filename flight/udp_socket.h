#pragma once
// CUdpSocket: the small IPv4 UDP socket of Vornix and the bridge program.
// Failures are printed as one "CUdpSocket ERROR: " line on standard output;
// nothing throws.
//
// Threads: open, close and sendTo belong to the owning thread; receive may run
// in another thread at the same time. close wakes a receive that is waiting
// and does not release the handle before that receive has left it.

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <string>

class CUdpSocket {
public:
    using Handle = int;
    static constexpr Handle kInvalidHandle = -1;

    CUdpSocket() = default;
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket &) = delete;
    CUdpSocket &operator=(const CUdpSocket &) = delete;

    // Opens on the local port of every interface (0.0.0.0).
    void open(std::uint16_t port);
    // Opens on a local dotted IPv4 address ("localhost" is not accepted).
    void openAt(const char *address, std::uint16_t port);
    // Closes the socket; -1 when there is none (already closed or never made).
    int close();

    // Waits for the next datagram and reads it. Returns its byte count, or
    // -1 (wait failed, socket closed or not opened), -2 (nothing within
    // waitMs; only with waitMs >= 0), -3 (receive failed, or the datagram did
    // not fit into `size` bytes). waitMs < 0 waits without limit.
    int receive(void *buffer, int size, sockaddr_in *from, int waitMs = -1);
    void sendTo(const void *data, int length, const sockaddr_in &to);

    bool opened() const { return opened_.load(); }
    Handle handle() const { return handle_.load(); }
    // The bound local port (0 when there is no bound socket).
    std::uint16_t localPort() const;

    static sockaddr_in makeAddress(const char *address, std::uint16_t port);
    static std::string addressToString(const sockaddr *address);
    static std::string addressToString(const sockaddr_in &address) {
        return addressToString(reinterpret_cast<const sockaddr *>(&address));
    }

private:
    void openImpl(const in_addr &local, std::uint16_t port);

    std::atomic<Handle> handle_{kInvalidHandle};
    std::atomic<bool> opened_{false};
    std::atomic<int> users_{0};  // operations inside the handle right now
};
