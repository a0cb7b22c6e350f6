#pragma once
// The datagram a simulator bridge sends to Vornix: 424 bytes, a connected flag,
// seven zero bytes and 52 little-endian binary64 simulation variables.
// Qt-free: shared by the bridge program and the simulator reader.

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kSimVarCount = 52;
constexpr std::size_t kSimVarBlockSize = kSimVarCount * 8;          // 416
constexpr std::size_t kSimBridgePacketSize = 8 + kSimVarBlockSize;  // 424
constexpr std::size_t kSimBridgeValuesOffset = 8;

// Where bridge datagrams go, on 127.0.0.1: the MSFS 2020 bridge sends to
// 8998, the Prepar3D bridge to 9998 from its own port 9999.
constexpr std::uint16_t kMsfsBridgePort = 8998;
constexpr std::uint16_t kPrepar3dBridgePort = 9998;
constexpr std::uint16_t kPrepar3dBridgeSourcePort = 9999;

// The 52 variables in data-definition order.
struct SimVarBlock {
    double values[kSimVarCount] = {};
};
static_assert(sizeof(SimVarBlock) == kSimVarBlockSize, "SimVarBlock must be 416 bytes");

// Index of each variable in SimVarBlock (value k at packet offset 8 + 8k).
enum SimVarIndex : int {
    kSimVarLatitude = 0,
    kSimVarLongitude = 1,
    kSimVarAltitude = 2,
    kSimVarPitch = 3,
    kSimVarBank = 4,
    kSimVarHeadingTrue = 5,
    kSimVarAirspeedIndicated = 6,
    kSimVarAirspeedTrue = 7,
    kSimVarGroundVelocity = 8,
    kSimVarMach = 9,
    kSimVarGroundAltitude = 10,
    kSimVarElevatorPosition = 11,
    kSimVarAileronPosition = 12,
    kSimVarRudderPosition = 13,
    kSimVarThrottle1 = 14,
    kSimVarThrottle2 = 15,
    kSimVarThrottle3 = 16,
    kSimVarThrottle4 = 17,
    kSimVarGearHandle = 18,
    kSimVarFlapsHandle = 19,
    kSimVarSpoilersHandle = 20,
    kSimVarIncidenceAlpha = 21,
    kSimVarEngineRpm = 22,  // "GENERAL ENG RPM:1", registered a second time at 34
    kSimVarHeadingMagnetic = 23,
    kSimVarSurfaceType = 24,
    kSimVarAltAboveGround = 25,
    kSimVarStallWarning = 26,
    kSimVarWindVelocity = 27,
    kSimVarWindDirection = 28,
    kSimVarAutopilotMaster = 29,
    kSimVarFlightDirectorPitch = 30,
    kSimVarFlightDirectorBank = 31,
    kSimVarAutopilotAvailable = 32,
    kSimVarVerticalSpeed = 33,
    kSimVarEngine1Rpm = 34,
    kSimVarEngine2Rpm = 35,
    kSimVarEngine3Rpm = 36,
    kSimVarEngine4Rpm = 37,
    kSimVarGearOnGround0 = 38,
    kSimVarGearOnGround1 = 39,
    kSimVarGearOnGround2 = 40,
    kSimVarElevatorTrim = 41,
    kSimVarAileronTrim = 42,
    kSimVarWingSpan = 43,
    kSimVarApAltLight = 44,
    kSimVarApDisableAileron = 45,
    kSimVarElevatorDeflection = 46,
    kSimVarAileronLeftDeflection = 47,
    kSimVarAoA = 48,
    kSimVarEng1RpmLocal = 49,
    kSimVarMcpCmdA = 50,
    kSimVarMcpCmdB = 51,
};

// Simulation variable name and unit exactly as the bridge registers them
// (all as 64-bit floats), in data-definition order.
struct SimVarDefinition {
    const char *name;
    const char *unit;
};

inline constexpr SimVarDefinition kSimVarDefinitions[kSimVarCount] = {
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

// A decoded datagram.
struct SimBridgePacket {
    std::uint8_t connected = 0;  // 1 while the bridge has a session with its simulator
    SimVarBlock values;

    // Writes the 424 wire bytes: byte 0 the flag as 0 or 1, bytes 1 to 7 zero,
    // then value k at offset 8 + 8k, little-endian. Allocates nothing.
    static void encode(bool connected, const SimVarBlock &block,
                       std::uint8_t (&out)[kSimBridgePacketSize]) {
        out[0] = connected ? 1 : 0;
        std::memset(out + 1, 0, kSimBridgeValuesOffset - 1);
        encodeValues(block, out + kSimBridgeValuesOffset);
    }

    // Writes the 52 values as 416 little-endian binary64 bytes.
    static void encodeValues(const SimVarBlock &block, std::uint8_t *out) {
        for (std::size_t k = 0; k < kSimVarCount; ++k) {
            std::uint64_t bits;
            std::memcpy(&bits, &block.values[k], 8);
            for (int b = 0; b < 8; ++b) {
                out[8 * k + b] = static_cast<std::uint8_t>(bits >> (8 * b));
            }
        }
    }

    // Reads 416 little-endian binary64 bytes into the 52 values.
    static void decodeValues(const std::uint8_t *in, SimVarBlock &block) {
        for (std::size_t k = 0; k < kSimVarCount; ++k) {
            std::uint64_t bits = 0;
            for (int b = 0; b < 8; ++b) {
                bits |= static_cast<std::uint64_t>(in[8 * k + b]) << (8 * b);
            }
            std::memcpy(&block.values[k], &bits, 8);
        }
    }

    // Accepts a datagram only when it is exactly 424 bytes long; anything else
    // leaves `packet` untouched and returns false. Bytes 1 to 7 are not read.
    static bool decode(const void *data, long length, SimBridgePacket &packet) {
        if (data == nullptr || length != static_cast<long>(kSimBridgePacketSize)) {
            return false;
        }
        const auto *bytes = static_cast<const std::uint8_t *>(data);
        packet.connected = bytes[0];
        decodeValues(bytes + kSimBridgeValuesOffset, packet.values);
        return true;
    }
};
