// The simulator reader on a bridge socket (a free port), fed by a test
// sender; and end to end, fed by the bridge program's own core.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bridge_link.h"
#include "cxpdata.h"
#include "process_control.h"
#include "reader_support.h"
#include "simconnect_script.h"
#include "udp_socket.h"

using namespace std::chrono_literals;
using readertest::waitUntil;

namespace {

class ReaderBridge : public ::testing::Test {
protected:
    void SetUp() override {
        BridgeFlightData = FlightDataBlock();
        CXpData::Options options;
        // X-Plane clients on ports the system picks, aimed at a port where
        // nothing answers.
        options.xplane.localBasePort = 0;
        options.xplane.xplanePort = 9;
        options.msfsPort = 0;
        options.prepar3dPort = 0;
        options.bridgeFolder = "/nonexistent-vornix-folder/";
        options.processes = &noProcesses;
        configure(options);
        reader = std::make_unique<CXpData>(options);
        reader->setSimulator(3);
        ASSERT_NE(reader->bridgePort(), 0);
        reader->start();
        sender.openAt("127.0.0.1", 0);
        ASSERT_TRUE(sender.opened());
    }

    void TearDown() override {
        reader->stop();
        EXPECT_TRUE(reader->wait(10000));
        reader.reset();
    }

    virtual void configure(CXpData::Options &) {}

    // A datagram of `length` bytes: the packet of these values, cut or
    // padded with zeros.
    void send(int length, std::uint8_t connected, const SimVarBlock &values) {
        std::uint8_t packet[kSimBridgePacketSize];
        SimBridgePacket::encode(true, values, packet);
        packet[0] = connected;
        std::vector<std::uint8_t> wire(static_cast<std::size_t>(length), 0);
        std::memcpy(wire.data(), packet, std::min(wire.size(), sizeof packet));
        sender.sendTo(wire.data(), length,
                      CUdpSocket::makeAddress("127.0.0.1", reader->bridgePort()));
    }

    const FlightDataBlock &published() {
        reader->publishFlightData();
        return BridgeFlightData;
    }

    static SimVarBlock withAirspeed(double knots) {
        SimVarBlock values;
        values.values[kSimVarAirspeedIndicated] = knots;
        values.values[kSimVarVerticalSpeed] = 10.0;
        return values;
    }

    readertest::EmptyProcessTable noProcesses;
    std::unique_ptr<CXpData> reader;
    CUdpSocket sender;
};

// A bridge falls silent after a short while here, so a test need not wait a
// whole second.
class ReaderBridgeShortSilence : public ReaderBridge {
protected:
    static constexpr std::chrono::milliseconds kSilence{300};
    void configure(CXpData::Options &options) override { options.bridgeSilence = kSilence; }
};

}  // namespace

TEST_F(ReaderBridge, OnlyExactly424BytesAreTaken) {
    reader->setEnabled(1);
    EXPECT_EQ(reader->isConnected(), 0);
    EXPECT_EQ(reader->lastPublishUs(), 0);
    send(424, 1, withAirspeed(120.0));
    ASSERT_TRUE(waitUntil(
        [&] { return reader->isConnected() == 1 && published().indicatedAirspeed == 120.0f; }));
    EXPECT_FLOAT_EQ(published().verticalSpeed, 600.0f);
    // The time of the publish is stamped once its values are in place.
    ASSERT_TRUE(waitUntil([&] { return reader->lastPublishUs() > 0; }));
    const std::int64_t stamp = reader->lastPublishUs();

    const unsigned long before = reader->datagramsReceived();
    send(423, 0, withAirspeed(50.0));
    send(425, 0, withAirspeed(60.0));
    ASSERT_TRUE(waitUntil([&] { return reader->datagramsReceived() >= before + 2; }));
    EXPECT_EQ(reader->isConnected(), 1);
    EXPECT_EQ(published().indicatedAirspeed, 120.0f);
    EXPECT_EQ(reader->lastPublishUs(), stamp);

    // Byte 0 of the last packet taken is the connection state.
    send(424, 0, withAirspeed(130.0));
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 130.0f; }));
    EXPECT_TRUE(waitUntil([&] { return reader->lastPublishUs() > stamp; }));
    EXPECT_EQ(reader->isConnected(), 0);
    send(424, 2, withAirspeed(131.0));
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 131.0f; }));
    EXPECT_NE(reader->isConnected(), 0);
}

TEST_F(ReaderBridge, PacketValuesReachTheirSlots) {
    SimVarBlock values;
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        values.values[k] = 100.0 + static_cast<double>(k);
    }
    values.values[kSimVarIncidenceAlpha] = 0.1;
    reader->setEnabled(1);
    send(424, 1, values);
    ASSERT_TRUE(waitUntil([&] { return published().mcpCmdB == 151.0f; }));
    const FlightDataBlock &r = published();
    EXPECT_EQ(r.indicatedAirspeed, 106.0f);
    EXPECT_EQ(r.engineRpmMain, 122.0f);
    EXPECT_FLOAT_EQ(r.angleOfAttack, 5.7f);
    EXPECT_FLOAT_EQ(r.magneticHeading, 123.0f * 57.0f);
    EXPECT_EQ(r.groundSpeed, 108);
    EXPECT_EQ(r.surfaceType, 124);
    EXPECT_FLOAT_EQ(r.verticalSpeed, 133.0f * 60.0f);
    EXPECT_EQ(r.onGround[2], 140.0f);
    EXPECT_FLOAT_EQ(r.aileronTrim, 142.0f * 57.0f);
    EXPECT_EQ(r.wingSpan, 143.0f);
    EXPECT_EQ(r.pitchRatio + r.rollRatio + r.ctrlPitch + r.ctrlYaw + r.hasCrashed, 0.0f);
    // The X-Plane record is not touched.
    EXPECT_EQ(XPlaneFlightData.indicatedAirspeed, 0.0f);
}

TEST_F(ReaderBridge, SwitchingClearsTheConnectionStateAndKeepsNothingOpenTwice) {
    reader->setEnabled(1);
    send(424, 1, withAirspeed(90.0));
    ASSERT_TRUE(waitUntil([&] { return reader->isConnected() == 1; }));
    const std::uint16_t oldPort = reader->bridgePort();

    reader->setSimulator(2);
    EXPECT_EQ(reader->isConnected(), 0);
    EXPECT_EQ(reader->openType.load(), 2);
    ASSERT_NE(reader->bridgePort(), 0);
    // The old socket is gone: its port can be bound again.
    CUdpSocket again;
    again.openAt("127.0.0.1", oldPort);
    EXPECT_TRUE(again.opened());

    send(424, 1, withAirspeed(91.0));
    EXPECT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 91.0f; }));
    EXPECT_EQ(reader->isConnected(), 1);
}

TEST_F(ReaderBridge, StopEndsAReceiveThatWaitsForASilentBridge) {
    reader->setEnabled(1);
    ASSERT_TRUE(waitUntil([&] { return reader->isRunning(); }));
    std::this_thread::sleep_for(30ms);  // let it settle into the receive
    reader->stop();
    EXPECT_TRUE(reader->wait(5000));
}

TEST_F(ReaderBridge, SwitchingOffReturnsToIdleWhileTheBridgeIsSilent) {
    reader->setEnabled(1);
    send(424, 1, withAirspeed(70.0));
    ASSERT_TRUE(waitUntil([&] { return reader->isConnected() == 1; }));
    reader->setEnabled(0);
    // Idle: the cycle count stops moving although nothing arrives.
    ASSERT_TRUE(waitUntil([&] {
        const unsigned long cycles = reader->cycles();
        std::this_thread::sleep_for(150ms);
        return cycles == reader->cycles();
    }));
    // Datagrams sent while idle are not read while idle, and are dropped as
    // stale when the link is switched on again: never published.
    const unsigned long before = reader->datagramsReceived();
    const unsigned long staleBefore = reader->staleDatagrams();
    send(424, 1, withAirspeed(71.0));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(reader->datagramsReceived(), before);
    reader->setEnabled(1);
    EXPECT_EQ(reader->staleDatagrams(), staleBefore + 1);
    EXPECT_EQ(published().indicatedAirspeed, 70.0f);
    send(424, 1, withAirspeed(72.0));
    EXPECT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 72.0f; }));
    EXPECT_EQ(reader->staleDatagrams(), staleBefore + 1);
}

// A burst that waits at once is taken in one go: the newest packet of the
// right size counts, the others are dropped, and it takes a cycle or two, not
// one a datagram.
TEST_F(ReaderBridge, EachCycleTakesEveryWaitingDatagramAndKeepsTheNewest) {
    reader->setEnabled(1);
    send(424, 1, withAirspeed(60.0));
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 60.0f; }));
    const unsigned long cycles = reader->cycles();
    const unsigned long received = reader->datagramsReceived();
    constexpr int kBurst = 20;
    for (int i = 1; i <= kBurst; ++i) {
        send(424, 1, withAirspeed(100.0 + i));
    }
    send(423, 1, withAirspeed(200.0));
    send(425, 1, withAirspeed(201.0));
    ASSERT_TRUE(waitUntil([&] { return reader->datagramsReceived() >= received + kBurst + 2; }));
    EXPECT_EQ(published().indicatedAirspeed, 100.0f + kBurst);
    EXPECT_LE(reader->cycles() - cycles, 8u);
    EXPECT_GT(reader->staleDatagrams(), 0u);
}

// A bridge that stops sending (crashed, killed) counts as not connected once
// it has been silent for the limit; its last values stay for the record.
TEST_F(ReaderBridgeShortSilence, SilentBridgeCountsAsNotConnectedAndKeepsItsValues) {
    reader->setEnabled(1);
    for (double knots : {88.0, 89.0}) {
        const auto sent = std::chrono::steady_clock::now();
        send(424, 1, withAirspeed(knots));
        ASSERT_TRUE(
            waitUntil([&] { return published().indicatedAirspeed == static_cast<float>(knots); }));
        ASSERT_TRUE(waitUntil([&] { return reader->isConnected() == 0; }));
        EXPECT_GE(std::chrono::steady_clock::now() - sent, kSilence) << knots;
        const FlightDataBlock &r = published();
        EXPECT_EQ(r.indicatedAirspeed, static_cast<float>(knots));
        EXPECT_FLOAT_EQ(r.verticalSpeed, 600.0f);
    }
    // A datagram of the wrong size is no sign of life; a packet is.
    const unsigned long received = reader->datagramsReceived();
    send(423, 1, withAirspeed(90.0));
    ASSERT_TRUE(waitUntil([&] { return reader->datagramsReceived() > received; }));
    EXPECT_EQ(reader->isConnected(), 0);
    send(424, 1, withAirspeed(91.0));
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 91.0f; }));
    EXPECT_EQ(reader->isConnected(), 1);
}

TEST(ReaderBridgeOptions, ABridgeFallsSilentAfterOneSecond) {
    EXPECT_EQ(CXpData::Options().bridgeSilence, std::chrono::seconds(1));
}

// The bridge program's core with the scriptable SimConnect feeding the
// reader: the pushed values show in BridgeFlightData.
TEST_F(ReaderBridge, BridgeProgramFeedsTheRecord) {
    simscript::reset();
    simscript::setSimulatorRunning(true);
    reader->setEnabled(1);

    BridgeOptions options;
    options.timing.watchdogPeriod = 100ms;
    options.timing.dispatchPeriod = 1ms;
    options.timing.sendPeriod = 2ms;
    options.localPort = 0;
    options.destinationPort = reader->bridgePort();
    std::atomic<bool> stop{false};
    std::thread program([&] { runBridgeProgram(options, stop); });

    SimVarBlock frame;
    frame.values[kSimVarAirspeedIndicated] = 142.0;
    frame.values[kSimVarIncidenceAlpha] = 0.1;
    frame.values[kSimVarEngine1Rpm] = 2300.0;
    frame.values[kSimVarWingSpan] = 10.9728;
    bool pushed = false;
    const bool seen = waitUntil([&] {
        if (reader->isConnected() == 1 && !pushed) {
            pushed = simscript::pushFrame(frame);
        }
        return published().indicatedAirspeed == 142.0f;
    });
    stop = true;
    program.join();
    simscript::reset();

    ASSERT_TRUE(seen);
    const FlightDataBlock &r = published();
    EXPECT_EQ(reader->isConnected(), 1);
    EXPECT_FLOAT_EQ(r.angleOfAttack, 5.7f);
    EXPECT_EQ(r.engineRpm[0], 2300.0f);
    EXPECT_FLOAT_EQ(r.wingSpan, 10.9728f);
}

// The stand-in run as a sender: its datagrams reach the reader, and a wrong
// length from it is ignored.
TEST_F(ReaderBridge, StandInSenderFeedsTheReader) {
    reader->setEnabled(1);
    const std::string port = std::to_string(reader->bridgePort());
    std::string error;
    ASSERT_GT(startDetached(BRIDGE_STANDIN_PATH,
                            {"--port", port, "--length", "425", "--set", "6=50", "--count", "5",
                             "--period-ms", "2"},
                            std::string(), &error),
              0)
        << error;
    ASSERT_TRUE(waitUntil([&] { return reader->datagramsReceived() >= 5; }));
    EXPECT_EQ(published().indicatedAirspeed, 0.0f);
    EXPECT_EQ(reader->isConnected(), 0);

    ASSERT_GT(startDetached(BRIDGE_STANDIN_PATH,
                            {"--port", port, "--set", "6=120", "--set", "33=10", "--count", "20",
                             "--period-ms", "2"},
                            std::string(), &error),
              0)
        << error;
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 120.0f; }));
    EXPECT_FLOAT_EQ(published().verticalSpeed, 600.0f);
    EXPECT_EQ(reader->isConnected(), 1);
}
