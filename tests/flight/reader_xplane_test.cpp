// The simulator reader against the emulated X-Plane, on free ports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cxpdata.h"
#include "reader_support.h"
#include "xplane_peer.h"

using namespace std::chrono_literals;
using readertest::waitUntil;
using Kind = XPlanePeer::Kind;
using Mode = XPlanePeer::Mode;

namespace {

const char *const kIas = "sim/flightmodel/position/indicated_airspeed";
const char *const kGroundSpeed = "sim/flightmodel/position/groundspeed";
const char *const kEngines = "sim/cockpit2/engine/indicators/engine_speed_rpm";
const char *const kOnGround = "sim/flightmodel2/gear/on_ground";

// One read cycle as the plugin saw it: the heads from a GETP up to the next.
using Cycle = std::vector<std::string>;

class ReaderXPlane : public ::testing::Test {
protected:
    void SetUp() override {
        XPlaneFlightData = FlightDataBlock();
        ASSERT_TRUE(peer.start());
        peer.setDefaultDatarefs();
        base = findFreeUdpPortRange(4);
        ASSERT_NE(base, 0);
        CXpData::Options options;
        options.xplane.xplanePort = peer.port();
        options.xplane.localBasePort = base;
        options.prepar3dPort = 0;
        options.msfsPort = 0;
        options.bridgeFolder = "/nonexistent-vornix-folder/";
        options.processes = &noProcesses;
        reader = std::make_unique<CXpData>(options);
        reader->start();
    }

    void TearDown() override {
        if (reader) {
            reader->stop();
            EXPECT_TRUE(reader->wait(10000));
            reader.reset();
        }
        peer.stop();
    }

    const FlightDataBlock &published() {
        reader->publishFlightData();
        return XPlaneFlightData;
    }

    // The cycles in the plugin's log, each checked to come from the client
    // of its kind; a cycle cut off by the end of the log is left out.
    std::vector<Cycle> loggedCycles() {
        const struct {
            const char *head;
            XPlaneRequestKind kind;
        } kinds[] = {{"GETP", XPlaneRequestKind::Position},
                     {"GETT", XPlaneRequestKind::Terrain},
                     {"GETC", XPlaneRequestKind::Controls},
                     {"GETD", XPlaneRequestKind::Datarefs}};
        std::vector<Cycle> cycles;
        for (const XPlanePeer::Arrival &arrival : peer.arrivals()) {
            bool known = false;
            for (const auto &k : kinds) {
                if (arrival.head == k.head) {
                    known = true;
                    EXPECT_EQ(arrival.sourcePort, base + static_cast<int>(k.kind)) << k.head;
                    EXPECT_EQ(arrival.sourcePort, reader->xplaneClientPort(k.kind)) << k.head;
                }
            }
            EXPECT_TRUE(known) << arrival.head;
            if (arrival.head == "GETP") {
                cycles.emplace_back();
            }
            // The tail of a cycle that began before the log did is left out.
            if (!cycles.empty()) {
                cycles.back().push_back(arrival.head);
            }
        }
        if (!cycles.empty()) {
            cycles.pop_back();
        }
        return cycles;
    }

    XPlanePeer peer{0};
    readertest::EmptyProcessTable noProcesses;
    std::uint16_t base = 0;
    std::unique_ptr<CXpData> reader;
};

bool isCycle(const Cycle &cycle, const Cycle &expected) {
    return cycle == expected;
}

const Cycle kFull = {"GETP", "GETT", "GETC", "GETD", "GETD"};

// A cycle stops at the first failed request and then probes: a prefix of
// the four requests, then one dataref request.
bool wellFormed(const Cycle &cycle) {
    if (cycle.size() < 2 || cycle.size() > 5 || cycle.back() != "GETD") {
        return false;
    }
    for (std::size_t i = 0; i + 1 < cycle.size(); ++i) {
        if (cycle[i] != kFull[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

TEST_F(ReaderXPlane, ValuesLandInTheirSlotsWithTheFactors) {
    peer.setDataref(kIas, {-3.0f});
    peer.setDataref(kGroundSpeed, {10.0f});
    peer.setDataref("sim/flightmodel2/misc/AoA_angle_degrees", {4.5f});
    peer.setDataref("sim/flightmodel/position/vh_ind_fpm", {-500.0f});
    peer.setDataref("sim/flightmodel/ground/surface_texture_type", {3.9f});
    peer.setDataref("sim/cockpit2/annunciators/stall_warning", {1.0f});
    peer.setDataref("sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot", {1234.5f});
    peer.setDataref("sim/flightmodel2/controls/elevator_trim", {0.2f});
    peer.setDataref(kEngines, {2400, 2410, 2420, 2430, 9, 9, 9, 9});
    peer.setDataref(kOnGround, {1, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    XPlanePeer::Controls controls;
    controls.pitch = 0.25f;
    controls.roll = -0.5f;
    controls.yaw = 0.125f;
    peer.setControls(controls);

    reader->setEnabled(1);
    ASSERT_TRUE(waitUntil([&] { return published().groundSpeed == 19 && reader->isConnected(); }));
    const FlightDataBlock r = published();
    EXPECT_EQ(r.indicatedAirspeed, 0.0f);
    EXPECT_FLOAT_EQ(r.angleOfAttack, 4.5f);
    EXPECT_FLOAT_EQ(r.verticalSpeed, -500.0f);
    EXPECT_EQ(r.surfaceType, 3);
    EXPECT_EQ(r.stallWarning, 1);
    EXPECT_FLOAT_EQ(r.heightAboveGround, 1234.5f);
    EXPECT_FLOAT_EQ(r.elevatorTrim, 0.2f);
    EXPECT_EQ(r.engineRpmMain, 2400.0f);
    const float engines[4] = {2400, 2410, 2420, 2430};
    const float onGround[3] = {1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.engineRpm[i], engines[i]) << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.onGround[i], onGround[i]) << i;
    }
    EXPECT_EQ(r.ctrlPitch, 0.25f);
    EXPECT_EQ(r.ctrlRoll, -0.5f);
    EXPECT_EQ(r.ctrlYaw, 0.125f);
    EXPECT_EQ(r.unused12, 0.0f);
    EXPECT_EQ(r.apMaster + r.apFlightDirectorPitch + r.apFlightDirectorBank + r.apAvailable, 0.0f);
    EXPECT_EQ(r.wingSpan + r.mcpCmdA + r.mcpCmdB + r.aircraftAoA, 0.0f);
    // The bridge record is not touched.
    EXPECT_EQ(BridgeFlightData.groundSpeed, 0);

    // Later readings replace earlier ones.
    peer.setDataref(kIas, {87.0f});
    EXPECT_TRUE(waitUntil([&] { return published().indicatedAirspeed == 87.0f; }));
}

TEST_F(ReaderXPlane, RequestsGoOutInOrderEachFromTheClientOfItsKind) {
    reader->setEnabled(1);
    ASSERT_TRUE(peer.waitForArrivals(30, 20s));
    reader->setEnabled(0);
    ASSERT_FALSE(peer.arrivals().empty());
    EXPECT_EQ(peer.arrivals().front().head, "GETP");
    const std::vector<Cycle> cycles = loggedCycles();
    int full = 0;
    for (const Cycle &cycle : cycles) {
        EXPECT_TRUE(wellFormed(cycle)) << testing::PrintToString(cycle);
        full += isCycle(cycle, kFull) ? 1 : 0;
    }
    // A loaded machine may miss a 50 ms reply now and then, not every time.
    EXPECT_GE(full, 3);
}

TEST_F(ReaderXPlane, DroppedTerrainReplySkipsTheRestButTheProbeStillDecides) {
    XPlanePeer::Controls controls;
    controls.pitch = 0.25f;
    peer.setControls(controls);
    peer.setDataref(kIas, {100.0f});
    reader->setEnabled(1);
    ASSERT_TRUE(waitUntil([&] {
        const FlightDataBlock &r = published();
        return r.indicatedAirspeed == 100.0f && r.ctrlPitch == 0.25f;
    }));

    peer.setMode(Kind::Terrain, Mode::Drop);
    // Once a second terrain request has arrived, every cycle after it meets
    // the dropped reply.
    peer.clearLog();
    ASSERT_TRUE(waitUntil([&] {
        int terrain = 0;
        for (const auto &arrival : peer.arrivals()) {
            terrain += arrival.head == "GETT" ? 1 : 0;
        }
        return terrain >= 2;
    }));
    controls.pitch = 0.75f;
    peer.setControls(controls);
    peer.setDataref(kIas, {150.0f});
    peer.clearLog();
    ASSERT_TRUE(peer.waitForArrivals(peer.arrivalCount() + 12, 20s));

    int skipped = 0;
    for (const Cycle &cycle : loggedCycles()) {
        EXPECT_TRUE(wellFormed(cycle)) << testing::PrintToString(cycle);
        EXPECT_LE(cycle.size(), 3u) << testing::PrintToString(cycle);
        skipped += isCycle(cycle, {"GETP", "GETT", "GETD"}) ? 1 : 0;
    }
    EXPECT_GE(skipped, 2);
    const FlightDataBlock &r = published();
    EXPECT_EQ(r.indicatedAirspeed, 100.0f);
    EXPECT_EQ(r.ctrlPitch, 0.25f);
    EXPECT_EQ(reader->isConnected(), 1);
}

TEST_F(ReaderXPlane, ConnectedStateFollowsTheSecondDatarefRequestAlone) {
    peer.setDataref(kIas, {120.0f});
    peer.setMode(Kind::Position, Mode::Drop);
    reader->setEnabled(1);
    // Nothing but the probe is answered: connected, yet no value copied.
    ASSERT_TRUE(waitUntil([&] { return reader->isConnected() == 1; }));
    ASSERT_TRUE(peer.waitForArrivals(8, 20s));
    for (const Cycle &cycle : loggedCycles()) {
        EXPECT_TRUE(isCycle(cycle, {"GETP", "GETD"})) << testing::PrintToString(cycle);
    }
    EXPECT_EQ(published().indicatedAirspeed, 0.0f);

    // Everything but the dataref requests answered: not connected.
    peer.setMode(Kind::Position, Mode::Answer);
    peer.setMode(Kind::Datarefs, Mode::Drop);
    EXPECT_TRUE(waitUntil([&] { return reader->isConnected() == 0; }));
}

TEST_F(ReaderXPlane, SilenceTurnsTheStateOffWithinAFewCyclesAndKeepsTheValues) {
    peer.setDataref(kIas, {95.0f});
    peer.setDataref(kEngines, {2100, 0, 0, 0, 0, 0, 0, 0});
    reader->setEnabled(1);
    ASSERT_TRUE(waitUntil(
        [&] { return published().indicatedAirspeed == 95.0f && reader->isConnected() == 1; }));
    const unsigned long before = reader->cycles();
    peer.setAllModes(Mode::Drop);
    ASSERT_TRUE(waitUntil([&] { return reader->isConnected() == 0; }));
    // The cycle under way may still be answered; the next one is not.
    EXPECT_LE(reader->cycles() - before, 3u);
    const FlightDataBlock &r = published();
    EXPECT_EQ(r.indicatedAirspeed, 95.0f);
    EXPECT_EQ(r.engineRpmMain, 2100.0f);

    peer.setAllModes(Mode::Answer);
    EXPECT_TRUE(waitUntil([&] { return reader->isConnected() == 1; }));
}

TEST_F(ReaderXPlane, LinkOffSendsNothingAndStopEndsTheIdleWait) {
    // Nothing can show that a request did not leave except waiting a while.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(peer.arrivalCount(), 0u);
    EXPECT_EQ(reader->cycles(), 0u);

    reader->setEnabled(1);
    ASSERT_TRUE(peer.waitForArrivals(1, 10s));
    reader->setEnabled(0);
    // Back to idle after the cycle in progress: nothing more goes out.
    ASSERT_TRUE(waitUntil([&] {
        const std::size_t arrivals = peer.arrivalCount();
        std::this_thread::sleep_for(100ms);
        return arrivals == peer.arrivalCount();
    }));

    reader->stop();
    EXPECT_TRUE(reader->wait(5000));
}

TEST_F(ReaderXPlane, StopDuringUnansweredRequestsEndsTheThread) {
    peer.setAllModes(Mode::Drop);
    reader->setEnabled(1);
    ASSERT_TRUE(peer.waitForArrivals(3, 10s));
    reader->stop();
    EXPECT_TRUE(reader->wait(5000));
}

// The list is locked while the link is on, but the reader must not mind a
// switch at any moment: transports change only once it left its cycle.
TEST_F(ReaderXPlane, SwitchingWhileCyclingReopensTheClientsOnTheirPorts) {
    peer.setMode(Kind::Controls, Mode::Delay);
    peer.setDelay(30ms);
    reader->setEnabled(1);
    ASSERT_TRUE(peer.waitForArrivals(2, 10s));
    for (int round = 0; round < 15; ++round) {
        reader->setSimulator(round % 2 == 0 ? 3 : 1);
        EXPECT_EQ(reader->isConnected(), 0) << round;
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
    }
    reader->setSimulator(1);
    EXPECT_EQ(reader->openType.load(), 1);
    EXPECT_EQ(reader->bridgePort(), 0);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(reader->xplaneClientPort(static_cast<XPlaneRequestKind>(k)), base + k);
    }
    peer.setMode(Kind::Controls, Mode::Answer);
    EXPECT_TRUE(waitUntil([&] { return reader->isConnected() == 1; }));
}
