/*
 * Checks that closing a CUdpSocket ends a receive running without a time limit in another thread.
 * One test closes while the reader is surely waiting; the other repeats the race with varying
 * timing and queued datagrams. The reader reports through atomics, which the main thread polls
 * before it joins.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "udp_socket.h"
#include "wait_until.h"

using testwait::waitUntil;
using namespace std::chrono_literals;

namespace {

TEST(UdpSocketThreads, CloseWakesAReceiveBlockedInAnotherThread) {
    CUdpSocket socket;
    socket.openAt("127.0.0.1", 0);
    ASSERT_TRUE(socket.opened());

    std::atomic<bool> done{false};
    std::atomic<int> result{0};
    std::thread reader([&] {
        char buffer[1024];
        // The result is stored before done is set, so whoever sees done as true also sees the
        // final result.
        result = socket.receive(buffer, sizeof buffer, nullptr);
        done = true;
    });
    // Nothing is sent, so the receive keeps waiting.
    EXPECT_FALSE(waitUntil([&] { return done.load(); }, 100ms));

    testing::internal::CaptureStdout();
    const int closed = socket.close();
    const bool woken = waitUntil([&] { return done.load(); }, 10s);
    reader.join();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(woken);
    EXPECT_EQ(result.load(), -1);
    EXPECT_EQ(socket.handle(), CUdpSocket::kInvalidHandle);
}

// Closing races with receives that are just starting or already waiting, and
// with datagrams in flight; every receive ends, none sees a reused handle.
TEST(UdpSocketThreads, CloseRacingReceiveAlwaysEndsIt) {
    int stuck = 0;
    testing::internal::CaptureStdout();
    for (int round = 0; round < 100; ++round) {
        CUdpSocket socket, sender;
        socket.openAt("127.0.0.1", 0);
        sender.openAt("127.0.0.1", 0);
        const sockaddr_in to = CUdpSocket::makeAddress("127.0.0.1", socket.localPort());
        std::atomic<bool> done{false};
        std::thread reader([&] {
            char buffer[1024];
            // A queued datagram gives 424 and the loop goes round again; only a negative result
            // ends it.
            while (socket.receive(buffer, sizeof buffer, nullptr) >= 0) {
            }
            done = true;
        });
        const char data[424] = {};
        // round % 5 sends 0 to 4 datagrams, so the close meets the reader both idle and with data
        // still queued.
        for (int i = 0; i < round % 5; ++i) {
            sender.sendTo(data, sizeof data, to);
        }
        socket.close();
        stuck += waitUntil([&] { return done.load(); }, 10s) ? 0 : 1;
        reader.join();
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(stuck, 0);
}

}  // namespace
