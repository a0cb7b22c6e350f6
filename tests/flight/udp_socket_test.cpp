/*
 * Pins down how CUdpSocket behaves on the loopback address: address texts, open and closed states,
 * datagrams received, and the exact lines printed on failure. Working sockets come from
 * openLoopback, whose system-picked ports keep tests from colliding. Standard output is captured
 * around the call under test and compared whole, with errorLine filling in the errno value. The
 * result of receive tells the outcomes apart: a length from 0 up, -1 when the wait fails, -2 when
 * the limit passes and -3 when a datagram is refused.
 */
#include <gtest/gtest.h>
#include <sys/un.h>

#include <arpa/inet.h>

#include <cerrno>
#include <string>
#include <vector>

#include "udp_socket.h"

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// A socket on 127.0.0.1 with a port the system picks.
void openLoopback(CUdpSocket &socket) {
    socket.openAt("127.0.0.1", 0);
    ASSERT_TRUE(socket.opened());
    // Port 0 was asked for, so a non-zero answer shows that localPort reports the port really
    // bound.
    ASSERT_NE(socket.localPort(), 0);
}

// The format must take exactly one int; the result is cut at 127 characters.
std::string errorLine(const char *format, int code) {
    char line[128];
    std::snprintf(line, sizeof line, format, code);
    return line;
}

TEST(UdpSocket, AddressToStringFormatsEachFamily) {
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(5);
    inet_pton(AF_INET6, "::1", &v6.sin6_addr);
    sockaddr_un local{};
    local.sun_family = AF_UNIX;

    // IPv6 text is joined to its port without brackets, and both a null pointer and another family
    // give UNKNOWN.
    const struct {
        const sockaddr *address;
        std::string text;
    } cases[] = {
        {nullptr, "UNKNOWN"},
        {reinterpret_cast<const sockaddr *>(&v6), "::1:5"},
        {reinterpret_cast<const sockaddr *>(&local), "UNKNOWN"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CUdpSocket::addressToString(c.address), c.text);
    }
    EXPECT_EQ(CUdpSocket::addressToString(CUdpSocket::makeAddress("127.0.0.1", 9998)),
              "127.0.0.1:9998");
    // A text that does not convert leaves 0.0.0.0.
    EXPECT_EQ(CUdpSocket::addressToString(CUdpSocket::makeAddress("localhost", 65535)),
              "0.0.0.0:65535");
}

TEST(UdpSocket, StartsInvalidAndUnopenedAndClosesOnlyOnce) {
    CUdpSocket socket;
    EXPECT_FALSE(socket.opened());
    EXPECT_EQ(socket.handle(), CUdpSocket::kInvalidHandle);
    // Closing without a handle gives -1. A successful close gives 0 and clears the handle, so a
    // repeated close is back at -1.
    EXPECT_EQ(socket.close(), -1);

    openLoopback(socket);
    EXPECT_EQ(socket.close(), 0);
    EXPECT_EQ(socket.handle(), CUdpSocket::kInvalidHandle);
    EXPECT_EQ(socket.close(), -1);
}

TEST(UdpSocket, ReceivesDatagramWithItsSenderText) {
    CUdpSocket receiver, sender;
    openLoopback(receiver);
    openLoopback(sender);
    std::vector<char> sent(424);
    for (size_t i = 0; i < sent.size(); ++i) {
        // The cast keeps the low 8 bits, so index 37 gives 259 and is stored as 3. As 7 is odd,
        // the pattern repeats only after 256 bytes, and shifted data would show.
        sent[i] = static_cast<char>(i * 7);
    }
    sender.sendTo(sent.data(), 424, CUdpSocket::makeAddress("127.0.0.1", receiver.localPort()));

    char buffer[1024];
    sockaddr_in from{};
    ASSERT_EQ(receiver.receive(buffer, sizeof buffer, &from), 424);
    EXPECT_EQ(std::vector<char>(buffer, buffer + 424), sent);
    EXPECT_EQ(CUdpSocket::addressToString(from), "127.0.0.1:" + std::to_string(sender.localPort()));
}

TEST(UdpSocket, DatagramLongerThanTheBufferIsRefused) {
    CUdpSocket receiver, sender;
    openLoopback(receiver);
    openLoopback(sender);
    const sockaddr_in to = CUdpSocket::makeAddress("127.0.0.1", receiver.localPort());
    const std::string recvLine =
        errorLine("CUdpSocket ERROR: recvFrom failed.(Error code %i)\n", EMSGSIZE);
    // 1024 just fills the buffer and passes, 1025 is one byte too long and gives -3. An empty
    // datagram is a valid receive of length 0.
    const struct {
        int length;
        int result;
        std::string printed;
    } cases[] = {
        {0, 0, ""}, {424, 424, ""}, {1024, 1024, ""}, {1025, -3, recvLine}, {4096, -3, recvLine},
    };
    std::vector<char> data(4096, 'x');
    char buffer[1024];
    for (const auto &c : cases) {
        SCOPED_TRACE(c.length);
        sender.sendTo(data.data(), c.length, to);
        CaptureStdout();
        const int got = receiver.receive(buffer, sizeof buffer, nullptr);
        EXPECT_EQ(GetCapturedStdout(), c.printed);
        EXPECT_EQ(got, c.result);
    }
}

TEST(UdpSocket, BindOnTakenPortPrintsLineAndStaysUnopened) {
    CUdpSocket holder, second, peer;
    openLoopback(holder);
    openLoopback(peer);

    CaptureStdout();
    second.openAt("127.0.0.1", holder.localPort());
    EXPECT_EQ(GetCapturedStdout(),
              errorLine("CUdpSocket ERROR: Failed to bind socket.(Error code %i)\n", EADDRINUSE));
    EXPECT_FALSE(second.opened());

    // Receiving on it fails at once instead of waiting on an unbound socket.
    char buffer[16];
    CaptureStdout();
    const int got = second.receive(buffer, sizeof buffer, nullptr);
    EXPECT_EQ(GetCapturedStdout(),
              errorLine("CUdpSocket ERROR: select failed.(Error code %i)\n", EINVAL));
    EXPECT_EQ(got, -1);

    // The socket stays: sending goes on from a port the system assigns.
    const char ping[] = "ping";
    second.sendTo(ping, 4, CUdpSocket::makeAddress("127.0.0.1", peer.localPort()));
    // The limit of 5000 keeps a lost ping from blocking the test for good.
    EXPECT_EQ(peer.receive(buffer, sizeof buffer, nullptr, 5000), 4);
}

TEST(UdpSocket, OpenAtRefusesHostNamesWithoutMakingASocket) {
    CUdpSocket socket;
    CaptureStdout();
    // inet_pton returns 0 for text that is not an address, and that is the 0 in the printed line.
    socket.openAt("localhost", 0);
    EXPECT_EQ(GetCapturedStdout(), "CUdpSocket ERROR: Fail to inet_pton:0.\n");
    EXPECT_FALSE(socket.opened());
    EXPECT_EQ(socket.handle(), CUdpSocket::kInvalidHandle);
}

TEST(UdpSocket, SecondOpenReleasesTheEarlierSocket) {
    CUdpSocket socket;
    openLoopback(socket);
    const std::uint16_t port = socket.localPort();
    CaptureStdout();
    // The same port can be bound again only if the earlier socket is closed first; otherwise the
    // bind would fail with EADDRINUSE, as on a taken port.
    socket.openAt("127.0.0.1", port);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_TRUE(socket.opened());
    EXPECT_EQ(socket.localPort(), port);
}

TEST(UdpSocket, ReceiveWithALimitReportsNothingArrived) {
    CUdpSocket socket;
    openLoopback(socket);
    char buffer[16];
    CaptureStdout();
    const int got = socket.receive(buffer, sizeof buffer, nullptr, 20);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(got, -2);
}

TEST(UdpSocket, FailedSendPrintsTheDestination) {
    CUdpSocket never;
    const char data[4] = {};
    CaptureStdout();
    // The socket was never opened, so the send has no valid handle; the line names the destination
    // instead of an error code.
    never.sendTo(data, sizeof data, CUdpSocket::makeAddress("127.0.0.1", 9998));
    EXPECT_EQ(GetCapturedStdout(), "CUdpSocket ERROR: SendTo failed.(remote:127.0.0.1:9998)\n");
}

}  // namespace
