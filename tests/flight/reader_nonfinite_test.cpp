// The reader refuses a bridge datagram or a dataref reply that carries a
// value that is not a number: the previous values stay, and each run of
// refusals writes one log line. On free ports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "cxpdata.h"
#include "reader_support.h"
#include "udp_socket.h"
#include "xplane_peer.h"

using readertest::waitUntil;

namespace {

constexpr double kNaN64 = std::numeric_limits<double>::quiet_NaN();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

CXpData::Options isolatedOptions(readertest::EmptyProcessTable &processes) {
    CXpData::Options options;
    options.msfsPort = 0;
    options.prepar3dPort = 0;
    options.bridgeFolder = "/nonexistent-vornix-folder/";
    options.processes = &processes;
    return options;
}

class ReaderNonFiniteBridge : public ::testing::Test {
protected:
    void SetUp() override {
        BridgeFlightData = FlightDataBlock();
        CXpData::Options options = isolatedOptions(noProcesses);
        options.xplane.localBasePort = 0;
        options.xplane.xplanePort = 9;
        reader = std::make_unique<CXpData>(options);
        reader->setSimulator(2);
        ASSERT_NE(reader->bridgePort(), 0);
        reader->start();
        sender.openAt("127.0.0.1", 0);
        ASSERT_TRUE(sender.opened());
        reader->setEnabled(1);
    }
    void TearDown() override {
        reader->stop();
        EXPECT_TRUE(reader->wait(10000));
        reader.reset();
    }

    void send(const SimVarBlock &values) {
        std::uint8_t packet[kSimBridgePacketSize];
        SimBridgePacket::encode(true, values, packet);
        sender.sendTo(packet, kSimBridgePacketSize,
                      CUdpSocket::makeAddress("127.0.0.1", reader->bridgePort()));
    }
    const FlightDataBlock &published() {
        reader->publishFlightData();
        return BridgeFlightData;
    }
    // Sends `times` datagrams of these values; true once the reader has
    // refused them all.
    bool refused(const SimVarBlock &values, unsigned long times) {
        const unsigned long before = reader->refusedDatagrams();
        for (unsigned long i = 0; i < times; ++i) {
            send(values);
        }
        return waitUntil([&] { return reader->refusedDatagrams() >= before + times; });
    }

    static SimVarBlock flying(double airspeed, double directorPitch) {
        SimVarBlock values;
        values.values[kSimVarAirspeedIndicated] = airspeed;
        values.values[kSimVarAutopilotMaster] = 1.0;
        values.values[kSimVarFlightDirectorPitch] = directorPitch;
        return values;
    }

    readertest::MessageCapture log;  // before the reader: it logs from its thread
    readertest::EmptyProcessTable noProcesses;
    std::unique_ptr<CXpData> reader;
    CUdpSocket sender;
};

TEST_F(ReaderNonFiniteBridge, DatagramsWithValuesThatAreNotNumbersAreRefusedWhole) {
    send(flying(120.0, 0.1));
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 120.0f; }));

    struct Run {
        const char *what;
        SimVarBlock refused;
        double nextAirspeed;
    };
    SimVarBlock overflowing = flying(135.0, 0.1);
    overflowing.values[kSimVarAltAboveGround] = 1e300;  // infinite as a float
    SimVarBlock scaledOverflow = flying(145.0, 0.1);
    scaledOverflow.values[kSimVarElevatorTrim] = 1e307;  // infinite once x 57.0
    const Run runs[] = {
        {"flight director pitch NaN", flying(130.0, kNaN64), 140.0},
        {"height infinite as a float", overflowing, 150.0},
        {"elevator trim infinite once scaled", scaledOverflow, 160.0},
    };
    unsigned long total = 0;
    double airspeed = 120.0;
    int lines = 0;
    for (const Run &run : runs) {
        SCOPED_TRACE(run.what);
        total += 3;
        ASSERT_TRUE(refused(run.refused, 3));
        // Nothing of the refused datagrams arrived.
        EXPECT_EQ(published().indicatedAirspeed, static_cast<float>(airspeed));
        EXPECT_FLOAT_EQ(published().apFlightDirectorPitch, 0.1f);
        EXPECT_EQ(published().heightAboveGround, 0.0f);
        EXPECT_EQ(published().elevatorTrim, 0.0f);
        // One line for the whole run.
        ++lines;
        EXPECT_EQ(log.linesWith("Refused bridge datagrams").size(), static_cast<size_t>(lines));
        airspeed = run.nextAirspeed;
        send(flying(airspeed, 0.1));
        ASSERT_TRUE(waitUntil(
            [&] { return published().indicatedAirspeed == static_cast<float>(airspeed); }));
    }
    EXPECT_EQ(reader->refusedDatagrams(), total);
}

class ReaderNonFiniteXPlane : public ::testing::Test {
protected:
    void SetUp() override {
        XPlaneFlightData = FlightDataBlock();
        peer.setDefaultDatarefs();
        peer.setDataref(kElevatorTrim, {0.3f});
        peer.setDataref(kAirspeed, {100.0f});
        ASSERT_TRUE(peer.start());
        const std::uint16_t base = findFreeUdpPortRange(4);
        ASSERT_NE(base, 0);
        CXpData::Options options = isolatedOptions(noProcesses);
        options.xplane.xplanePort = peer.port();
        options.xplane.localBasePort = base;
        reader = std::make_unique<CXpData>(options);
        reader->start();
        reader->setEnabled(1);
    }
    void TearDown() override {
        reader->stop();
        EXPECT_TRUE(reader->wait(10000));
        reader.reset();
        peer.stop();
    }
    const FlightDataBlock &published() {
        reader->publishFlightData();
        return XPlaneFlightData;
    }

    static constexpr const char *kElevatorTrim = "sim/flightmodel2/controls/elevator_trim";
    static constexpr const char *kAirspeed = "sim/flightmodel/position/indicated_airspeed";
    static constexpr const char *kEngines = "sim/cockpit2/engine/indicators/engine_speed_rpm";

    XPlanePeer peer{0};
    readertest::MessageCapture log;
    readertest::EmptyProcessTable noProcesses;
    std::unique_ptr<CXpData> reader;
};

TEST_F(ReaderNonFiniteXPlane, DatarefRepliesWithValuesThatAreNotNumbersAreRefusedWhole) {
    ASSERT_TRUE(waitUntil([&] { return published().elevatorTrim == 0.3f; }));
    ASSERT_EQ(published().indicatedAirspeed, 100.0f);

    struct Run {
        const char *what;
        const char *dataref;
        std::vector<float> values;
        const char *named;
    };
    std::vector<float> engines(8, 0.0f);
    engines[0] = kNaN;
    const Run runs[] = {
        {"elevator trim NaN", kElevatorTrim, {kNaN}, "elevator_trim"},
        {"engine 1 NaN", kEngines, engines, "engine_speed_rpm"},
    };
    unsigned long refused = 0;
    float airspeed = 100.0f;
    int lines = 0;
    for (const Run &run : runs) {
        SCOPED_TRACE(run.what);
        // The reply that carries the value also carries a new airspeed.
        peer.setDataref(run.dataref, run.values);
        peer.setDataref(kAirspeed, {airspeed + 50.0f});
        refused += 3;
        ASSERT_TRUE(waitUntil([&] { return reader->refusedDatarefReplies() >= refused; }));
        refused = reader->refusedDatarefReplies();
        EXPECT_EQ(published().indicatedAirspeed, airspeed);
        EXPECT_EQ(published().elevatorTrim, 0.3f);
        EXPECT_EQ(published().engineRpm[0], 0.0f);
        ++lines;
        const std::vector<std::string> logged = log.linesWith("Refused X-Plane dataref replies");
        ASSERT_EQ(logged.size(), static_cast<size_t>(lines));
        EXPECT_NE(logged.back().find(run.named), std::string::npos) << logged.back();

        // Numbers again: the reply is taken whole.
        peer.setDataref(kEngines, std::vector<float>(8, 0.0f));
        peer.setDataref(kElevatorTrim, {0.3f});
        airspeed += 50.0f;
        peer.setDataref(kAirspeed, {airspeed});
        ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == airspeed; }));
        refused = reader->refusedDatarefReplies();
    }
}

// A refused reply leaves its values in the reply rows; when the next reply is
// shorter, the rows past it are no longer written, and a value there that is
// not a number must not refuse every reply for the rest of the link session.
TEST_F(ReaderNonFiniteXPlane, AShorterReplyAfterARefusedOneIsTaken) {
    ASSERT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 100.0f; }));
    std::vector<float> engines(8, 0.0f);
    engines[1] = kNaN;  // engine 2: past the first value of the row
    peer.setDataref(kEngines, engines);
    ASSERT_TRUE(waitUntil([&] { return reader->refusedDatarefReplies() >= 2; }));

    // Rows of one value from now on: the count of the engine row is lowered.
    peer.setMode(XPlanePeer::Kind::Datarefs, XPlanePeer::Mode::ShortRows);
    peer.setDataref(kAirspeed, {150.0f});
    EXPECT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 150.0f; }));
    EXPECT_TRUE(std::isfinite(published().engineRpm[1]));
}

}  // namespace
