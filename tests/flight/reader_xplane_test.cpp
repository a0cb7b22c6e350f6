// The simulator reader against the emulated X-Plane, on free ports.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cxpdata.h"
#include "reader_support.h"
#include "udp_socket.h"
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
        configure(options);
        reader = std::make_unique<CXpData>(options);
        reader->start();
    }

    virtual void configure(CXpData::Options &) {}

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
    // Before the reader: it logs from its own thread.
    readertest::MessageCapture log;
    std::unique_ptr<CXpData> reader;
};

// The idle reader would look at the link switch again only after an hour:
// only a wake-up can move it.
class ReaderXPlaneLongIdle : public ReaderXPlane {
protected:
    void configure(CXpData::Options &options) override { options.idleRecheck = 1h; }

    // The reader is asleep in its idle wait: it counts the wait under the lock
    // that setEnabled() and stop() take, right before it lets go of it.
    void awaitIdleSleep() {
        ASSERT_TRUE(waitUntil([&] { return reader->idleWaits() >= 1; }));
    }
};

std::vector<std::uint8_t> littleEndian(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return bytes;
}

std::vector<std::uint8_t> slice(const std::vector<std::uint8_t> &bytes, std::size_t at) {
    return {bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 8)};
}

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

TEST_F(ReaderXPlaneLongIdle, StopWakesTheIdleReaderAtOnce) {
    awaitIdleSleep();
    reader->stop();
    const bool ended = reader->wait(5000);
    EXPECT_TRUE(ended);
    if (!ended) {
        reader->setEnabled(1);  // another wake-up, so that the test can end
    }
}

TEST_F(ReaderXPlaneLongIdle, SwitchingOnWakesTheIdleReaderAtOnce) {
    awaitIdleSleep();
    reader->setEnabled(1);
    EXPECT_TRUE(peer.waitForArrivals(1, 5s));
}

// Switching on, the reader first sleeps its 10 ms pause: measured from the
// switch to the request's arrival at X-Plane, a lower bound only.
TEST_F(ReaderXPlane, FirstRequestLeavesAfterThePauseFromSwitchingOn) {
    for (int session = 0; session < 2; ++session) {
        peer.clearLog();
        const std::size_t before = peer.arrivalCount();
        const XPlanePeer::Clock::time_point on = XPlanePeer::Clock::now();
        reader->setEnabled(1);
        ASSERT_TRUE(peer.waitForArrivals(before + 1, 10s));
        const std::vector<XPlanePeer::Arrival> arrivals = peer.arrivals();
        ASSERT_FALSE(arrivals.empty());
        EXPECT_EQ(arrivals.front().head, "GETP") << session;
        EXPECT_GE(arrivals.front().time - on, std::chrono::milliseconds(CXpData::kCyclePauseMs))
            << session;
        reader->setEnabled(0);
        // Idle again: nothing more goes out.
        ASSERT_TRUE(waitUntil([&] {
            const std::size_t arrived = peer.arrivalCount();
            std::this_thread::sleep_for(100ms);
            return arrived == peer.arrivalCount();
        }));
    }
}

// The terrain is asked for where the position reply put the aircraft: its
// latitude and longitude, and its altitude in feet (x 3.28084) back in metres
// (x 0.3048), as bytes on the wire.
TEST_F(ReaderXPlane, TerrainRequestCarriesThePositionOfTheReply) {
    XPlanePeer::Position position;
    position.latitude = 47.4647;
    position.longitude = -122.3088;
    position.elevation = 1234.5;
    peer.setPosition(position);
    const double feet = position.elevation * 3.28084;
    const double metres = feet * 0.3048;
    ASSERT_NE(metres, position.elevation);  // the round trip shows in the bytes

    reader->setEnabled(1);
    std::vector<std::uint8_t> request;
    ASSERT_TRUE(waitUntil([&] {
        for (const XPlanePeer::Arrival &arrival : peer.arrivals()) {
            if (arrival.head == "GETT") {
                request = arrival.bytes;
                return true;
            }
        }
        return false;
    }));
    ASSERT_EQ(request.size(), 30u);
    EXPECT_EQ(request[5], 0);  // the user aircraft
    EXPECT_EQ(slice(request, 6), littleEndian(position.latitude));
    EXPECT_EQ(slice(request, 14), littleEndian(position.longitude));
    EXPECT_EQ(slice(request, 22), littleEndian(metres));
}

// A reply row shorter than asked lowers that dataref's count, with one log
// line, for the rest of the link session; switching the link on again asks
// for the full counts, also after the clients were opened anew.
TEST_F(ReaderXPlane, ShortRowsLowerTheCountsForOneLinkSessionOnly) {
    const std::string engineLine = std::string("X-Plane dataref ") + kEngines +
                                   ": count lowered from 4 to 1 for this link session";
    const std::string groundLine = std::string("X-Plane dataref ") + kOnGround +
                                   ": count lowered from 3 to 1 for this link session";
    peer.setDataref(kOnGround, {1, 1, 1});
    const struct {
        const char *how;
        void (*offAndOn)(CXpData &);
    } ways[] = {
        {"off and on",
         [](CXpData &r) {
             r.setEnabled(0);
             r.setEnabled(1);
         }},
        {"off, switch away and back, on",
         [](CXpData &r) {
             r.setEnabled(0);
             r.setSimulator(3);
             r.setSimulator(1);
             r.setEnabled(1);
         }},
    };
    reader->setEnabled(1);
    float rpm = 2000;
    std::size_t lowered = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        // Short rows: only the first engine speed and gear leg come back.
        peer.setMode(Kind::Datarefs, Mode::ShortRows);
        ASSERT_TRUE(
            waitUntil([&] { return log.linesWith("count lowered").size() == lowered + 2; }));
        lowered += 2;
        EXPECT_EQ(log.linesWith(engineLine).size(), lowered / 2);
        EXPECT_EQ(log.linesWith(groundLine).size(), lowered / 2);

        // Full rows again: within the session only the first values move.
        peer.setMode(Kind::Datarefs, Mode::Answer);
        const float before = published().engineRpm[1];
        rpm += 100;
        peer.setDataref(kEngines, {rpm, rpm + 1, rpm + 2, rpm + 3});
        ASSERT_TRUE(waitUntil([&] { return published().engineRpmMain == rpm; }));
        ASSERT_TRUE(peer.waitForArrivals(peer.arrivalCount() + 10, 20s));
        EXPECT_EQ(published().engineRpm[1], before);
        EXPECT_EQ(log.linesWith("count lowered").size(), lowered);

        way.offAndOn(*reader);
        EXPECT_TRUE(waitUntil([&] {
            const FlightDataBlock &r = published();
            return r.engineRpm[3] == rpm + 3 && r.onGround[2] == 1.0f;
        }));
    }
}

// A client whose port is taken fails its requests; the reader puts the
// client's own stderr line into the message log, once per failed open.
TEST(ReaderXPlaneOpen, AClientThatCannotBindIsLoggedOncePerOpen) {
    readertest::EmptyProcessTable noProcesses;
    readertest::MessageCapture log;
    const std::uint16_t base = findFreeUdpPortRange(4);
    ASSERT_NE(base, 0);
    CUdpSocket holder;
    holder.openAt("127.0.0.1", static_cast<std::uint16_t>(base + 2));
    ASSERT_TRUE(holder.opened());

    CXpData::Options options;
    options.xplane.xplanePort = 9;
    options.xplane.localBasePort = base;
    options.msfsPort = 0;
    options.prepar3dPort = 0;
    options.bridgeFolder = "/nonexistent-vornix-folder/";
    options.processes = &noProcesses;
    ::testing::internal::CaptureStderr();
    CXpData reader(options);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const std::string expected =
        "XPlaneClient ERROR: cannot bind 127.0.0.1:" + std::to_string(base + 2) + ": ";
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind(expected, 0), 0u) << log.lines()[0];
    EXPECT_EQ(log.lines()[0] + "\n", printed);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(reader.xplaneClientPort(static_cast<XPlaneRequestKind>(k)), k == 2 ? 0 : base + k)
            << k;
    }

    ::testing::internal::CaptureStderr();
    reader.setSimulator(1);
    ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], log.lines()[0]);
}
