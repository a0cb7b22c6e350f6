// The send loop allocates nothing per packet: allocations are counted on the
// program's own thread while it sends.
#include <gtest/gtest.h>

#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

#include "bridge_link.h"
#include "udp_socket.h"

using alloccount::watchedAllocations;
using alloccount::watchedThread;

namespace {

TEST(BridgeSendLoop, AllocatesNothingPerPacket) {
    CUdpSocket reader;
    reader.openAt("127.0.0.1", 0);
    ASSERT_TRUE(reader.opened());

    BridgeOptions options;
    options.timing.sendPeriod = std::chrono::milliseconds(1);
    options.localPort = 0;
    options.destinationPort = reader.localPort();
    std::atomic<bool> stop{false};
    testing::internal::CaptureStdout();
    std::thread program([&] {
        // The counter watches the thread whose id is stored here, so it is set from inside that
        // thread before the loop begins.
        watchedThread = std::this_thread::get_id();
        runBridgeProgram(options, stop);
    });

    char buffer[1024];
    int received = 0;
    long before = -1;
    long after = -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received < 220 && std::chrono::steady_clock::now() < end) {
        // Datagrams of another size do not advance the count. The reading at the 20th leaves
        // start-up allocations out, and the packets from 21 to 220 are the 200 that are measured.
        if (reader.receive(buffer, sizeof buffer, nullptr, 100) == 424 && ++received == 20) {
            before = watchedAllocations.load();
        }
    }
    // Read before stop is set, so whatever the program allocates while shutting down stays out of
    // the difference.
    after = watchedAllocations.load();
    stop = true;
    program.join();
    testing::internal::GetCapturedStdout();

    ASSERT_EQ(received, 220);
    EXPECT_EQ(after - before, 0) << "allocations while sending 200 packets";
}

}  // namespace
