// The reader allocates nothing per cycle: allocations are counted on the
// reader's own thread while it reads X-Plane or a bridge.
#include <gtest/gtest.h>

#include "alloc_counter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "cxpdata.h"
#include "reader_support.h"
#include "udp_socket.h"
#include "xplane_peer.h"

using alloccount::watchedAllocations;
using alloccount::watchedThread;

namespace {

using readertest::waitUntil;

class ReaderAllocations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.start());
        peer.setDefaultDatarefs();
        CXpData::Options options;
        options.xplane.xplanePort = peer.port();
        options.xplane.localBasePort = 0;
        options.msfsPort = 0;
        options.prepar3dPort = 0;
        options.bridgeFolder = "/nonexistent-vornix-folder/";
        options.processes = &noProcesses;
        reader = std::make_unique<CXpData>(options);
        // Emitted on the new thread, before run().
        // A functor without context object runs directly, on the new thread.
        QObject::connect(reader.get(), &QThread::started,
                         [] { watchedThread = std::this_thread::get_id(); });
    }
    void TearDown() override {
        reader->stop();
        reader->wait();
        watchedThread = std::thread::id();
        reader.reset();
        peer.stop();
    }

    // Allocations of the reader thread over `cycles` cycles after a warm-up.
    long allocationsOver(unsigned long cycles) {
        EXPECT_TRUE(waitUntil([&] { return reader->cycles() >= 5; }));
        EXPECT_NE(watchedThread.load(), std::thread::id());
        const long before = watchedAllocations.load();
        const unsigned long from = reader->cycles();
        EXPECT_TRUE(waitUntil([&] { return reader->cycles() >= from + cycles; }));
        return watchedAllocations.load() - before;
    }

    XPlanePeer peer{0};
    readertest::EmptyProcessTable noProcesses;
    std::unique_ptr<CXpData> reader;
};

TEST_F(ReaderAllocations, XPlaneCycleAllocatesNothing) {
    reader->start();
    reader->setEnabled(1);
    EXPECT_EQ(allocationsOver(20), 0);
    EXPECT_EQ(reader->isConnected(), 1);
}

TEST_F(ReaderAllocations, BridgeCycleAllocatesNothing) {
    reader->setSimulator(3);
    reader->start();
    reader->setEnabled(1);
    CUdpSocket sender;
    sender.openAt("127.0.0.1", 0);
    ASSERT_TRUE(sender.opened());
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        std::uint8_t packet[kSimBridgePacketSize];
        SimBridgePacket::encode(true, SimVarBlock(), packet);
        const sockaddr_in to = CUdpSocket::makeAddress("127.0.0.1", reader->bridgePort());
        while (!stop) {
            sender.sendTo(packet, sizeof packet, to);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const long allocations = allocationsOver(30);
    stop = true;
    feed.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(reader->isConnected(), 1);
}

// Bursts of datagrams, one of them of the wrong size, wait at once: every
// cycle drains them and keeps the newest packet, still without allocating.
TEST_F(ReaderAllocations, BridgeDrainKeepingTheNewestAllocatesNothing) {
    reader->setSimulator(3);
    reader->start();
    reader->setEnabled(1);
    CUdpSocket sender;
    sender.openAt("127.0.0.1", 0);
    ASSERT_TRUE(sender.opened());
    std::atomic<bool> stop{false};
    std::thread feed([&] {
        std::uint8_t packet[kSimBridgePacketSize];
        SimBridgePacket::encode(true, SimVarBlock(), packet);
        std::uint8_t longer[kSimBridgePacketSize + 1] = {};
        const sockaddr_in to = CUdpSocket::makeAddress("127.0.0.1", reader->bridgePort());
        while (!stop) {
            sender.sendTo(packet, sizeof packet, to);
            sender.sendTo(longer, sizeof longer, to);
            sender.sendTo(packet, sizeof packet, to);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const unsigned long stale = reader->staleDatagrams();
    const long allocations = allocationsOver(30);
    const unsigned long dropped = reader->staleDatagrams() - stale;
    stop = true;
    feed.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(dropped, 0u);  // the drain ran: older packets were dropped
    EXPECT_EQ(reader->isConnected(), 1);
}

}  // namespace
