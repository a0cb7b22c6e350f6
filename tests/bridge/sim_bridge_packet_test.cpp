/*
 * Pins the 424-byte datagram between the bridge and its reader: a flag byte, seven zero bytes and
 * 52 little-endian doubles, so value k starts at byte 8 + 8k. Encoding and decoding are each held
 * against bytes written by hand before a round trip is tried, because a round trip alone would
 * miss a layout mistake made alike on both sides. The last test ties slot numbers to variable
 * names and units, which matters because the wire carries bare values without names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sim_bridge_packet.h"

namespace {

TEST(SimBridgePacket, EncodeLaysOutFlagZeroBytesAndLittleEndianValues) {
    SimVarBlock block;
    block.values[kSimVarAirspeedIndicated] = 120.0;  // 0x405E000000000000
    block.values[51] = -2.0;                         // 0xC000000000000000
    std::uint8_t packet[kSimBridgePacketSize];
    // Filled with a non-zero pattern first, so a byte that encode leaves unwritten cannot pass for
    // a zero.
    std::memset(packet, 0xEE, sizeof packet);

    SimBridgePacket::encode(true, block, packet);
    EXPECT_EQ(packet[0], 1);
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(packet[i], 0) << i;
    }
    const std::uint8_t airspeed[8] = {0, 0, 0, 0, 0, 0, 0x5E, 0x40};
    // Airspeed is value 6, so it starts at 8 + 8 * 6 = 56.
    EXPECT_EQ(0, std::memcmp(packet + 56, airspeed, 8));
    const std::uint8_t last[8] = {0, 0, 0, 0, 0, 0, 0, 0xC0};
    // Value 51 is the last one: it starts at 8 + 8 * 51 = 416 and ends at the packet's 424th byte.
    EXPECT_EQ(0, std::memcmp(packet + 416, last, 8));
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        if (k != kSimVarAirspeedIndicated && k != 51) {
            for (int b = 0; b < 8; ++b) {
                EXPECT_EQ(packet[8 + 8 * k + b], 0) << k;
            }
        }
    }

    // Encodes over the packet from before, so the flag has to be written as 0 and not merely left
    // alone.
    SimBridgePacket::encode(false, block, packet);
    EXPECT_EQ(packet[0], 0);
}

TEST(SimBridgePacket, DecodeAcceptsExactly424Bytes) {
    // Larger than a packet, so the lengths 425 and 1024 tried below describe bytes that really
    // exist.
    std::vector<std::uint8_t> bytes(1024, 0);
    bytes[0] = 1;
    const std::uint8_t airspeed[8] = {0, 0, 0, 0, 0, 0, 0x5E, 0x40};
    std::memcpy(bytes.data() + 56, airspeed, 8);

    // Covers nothing, a single byte, one too few, one too many, far too many, and a negative
    // length, which must not turn into a huge size.
    for (long length : {0L, 1L, 423L, 425L, 1024L, -1L}) {
        SimBridgePacket packet;
        // A marker that the bytes do not contain: if a refused decode wrote any values, slot 0
        // would become 0.
        packet.values.values[0] = 7.0;
        EXPECT_FALSE(SimBridgePacket::decode(bytes.data(), length, packet)) << length;
        EXPECT_EQ(packet.connected, 0);
        EXPECT_EQ(packet.values.values[0], 7.0);
    }
    SimBridgePacket packet;
    // The length is right here, so the missing buffer alone must cause the refusal.
    EXPECT_FALSE(SimBridgePacket::decode(nullptr, 424, packet));
    ASSERT_TRUE(SimBridgePacket::decode(bytes.data(), 424, packet));
    EXPECT_EQ(packet.connected, 1);
    EXPECT_EQ(packet.values.values[kSimVarAirspeedIndicated], 120.0);
}

TEST(SimBridgePacket, ValuesSurviveTheWireBitForBit) {
    SimVarBlock block;
    const double specials[] = {-0.0,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(),
                               10.9728};
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        // The first six slots take the special values and the rest a plain ramp, from -22.5 in
        // slot 6 to 33.75 in slot 51.
        block.values[k] = k < std::size(specials) ? specials[k] : k * 1.25 - 30.0;
    }
    std::uint8_t wire[kSimBridgePacketSize];
    SimBridgePacket::encode(true, block, wire);
    SimBridgePacket packet;
    ASSERT_TRUE(SimBridgePacket::decode(wire, sizeof wire, packet));
    // Compared as bytes because == would not do: a NaN differs from itself, and -0.0 equals 0.0
    // although the sign bit is different.
    EXPECT_EQ(0, std::memcmp(&packet.values, &block, sizeof block));
}

// The variable list the bridge registers and the reader indexes.
TEST(SimBridgePacket, DefinitionsMatchTheDatagramLayout) {
    // The position in this list is the slot in the datagram, so inserting or moving a row shifts
    // the values for the reader. GENERAL ENG RPM:1 stands in slots 22 and 34, and both must stay
    // to keep the later slots in place.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"PLANE LATITUDE", "Degrees"},
        {"PLANE LONGITUDE", "Degrees"},
        {"PLANE ALTITUDE", "Feet"},
        {"PLANE PITCH DEGREES", "Degrees"},
        {"PLANE BANK DEGREES", "Degrees"},
        {"PLANE HEADING DEGREES TRUE", "Degrees"},
        {"AIRSPEED INDICATED", "Knots"},
        {"AIRSPEED TRUE", "Knots"},
        {"GROUND VELOCITY", "Knots"},
        {"AIRSPEED MACH", "Mach"},
        {"GROUND ALTITUDE", "Feet"},
        {"ELEVATOR POSITION", "Position"},
        {"AILERON POSITION", "Position"},
        {"RUDDER POSITION", "Position"},
        {"GENERAL ENG THROTTLE LEVER POSITION:1", "Percent over 100"},
        {"GENERAL ENG THROTTLE LEVER POSITION:2", "Percent over 100"},
        {"GENERAL ENG THROTTLE LEVER POSITION:3", "Percent over 100"},
        {"GENERAL ENG THROTTLE LEVER POSITION:4", "Percent over 100"},
        {"GEAR HANDLE POSITION", "Bool"},
        {"FLAPS HANDLE PERCENT", "Percent over 100"},
        {"SPOILERS HANDLE POSITION", "Position"},
        {"INCIDENCE ALPHA", "Radians"},
        {"GENERAL ENG RPM:1", "Rpm"},
        {"PLANE HEADING DEGREES MAGNETIC", "Radians"},
        {"SURFACE TYPE", "Enum"},
        {"PLANE ALT ABOVE GROUND", "Feet"},
        {"STALL WARNING", "Bool"},
        {"AMBIENT WIND VELOCITY", "Knots"},
        {"AMBIENT WIND DIRECTION", "Degrees"},
        {"AUTOPILOT MASTER", "Bool"},
        {"AUTOPILOT FLIGHT DIRECTOR PITCH", "Radians"},
        {"AUTOPILOT FLIGHT DIRECTOR BANK", "Radians"},
        {"AUTOPILOT AVAILABLE", "Bool"},
        {"VERTICAL SPEED", "Feet per second"},
        {"GENERAL ENG RPM:1", "Rpm"},
        {"GENERAL ENG RPM:2", "Rpm"},
        {"GENERAL ENG RPM:3", "Rpm"},
        {"GENERAL ENG RPM:4", "Rpm"},
        {"GEAR IS ON GROUND:0", "Bool"},
        {"GEAR IS ON GROUND:1", "Bool"},
        {"GEAR IS ON GROUND:2", "Bool"},
        {"ELEVATOR TRIM PCT", "Percent over 100"},
        {"AILERON TRIM PCT", "Percent over 100"},
        {"WING SPAN", "Percent over 100"},
        {"L:ApAltLight", "Bool"},
        {"L:ApDisableAileron", "Bool"},
        {"ELEVATOR DEFLECTION PCT", "Percent over 100"},
        {"AILERON LEFT DEFLECTION PCT", "Percent over 100"},
        {"L:AoA", "Percent over 100"},
        {"L:Eng1_RPM", "Percent over 100"},
        {"L:ngx_MCP_CMDA", "number"},
        {"L:ngx_MCP_CMDB", "number"},
    };
    // Stops the test on a different length, since the loop below indexes both lists up to
    // kSimVarCount.
    ASSERT_EQ(expected.size(), kSimVarCount);
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        // The expected side is a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(kSimVarDefinitions[k].name, expected[k].first) << k;
        EXPECT_EQ(kSimVarDefinitions[k].unit, expected[k].second) << k;
    }
    // The named indexes are separate constants, so three of them are checked against the list:
    // slots 33, 43 and 51.
    EXPECT_STREQ(kSimVarDefinitions[kSimVarVerticalSpeed].name, "VERTICAL SPEED");
    EXPECT_STREQ(kSimVarDefinitions[kSimVarWingSpan].name, "WING SPAN");
    EXPECT_STREQ(kSimVarDefinitions[kSimVarMcpCmdB].name, "L:ngx_MCP_CMDB");
}

}  // namespace
