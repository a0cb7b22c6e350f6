// The flight-data records and the values the simulator reader keeps.
//
// FlightDataBlock is the record that the effects, the trim tick and the live
// displays read: 41 four-byte slots, floats except slots 6, 7 and 9, which are
// 32-bit signed integers. Two instances live for the whole run:
// XPlaneFlightData (written while X-Plane is selected) and BridgeFlightData
// (written while MSFS or Prepar3D is selected). Both are written and read on
// the GUI thread only; their one writer is CXpData::publishFlightData.
//
// Qt-free: the conversions below are plain functions, so tests and
// benchmarks drive them without a reader thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim_bridge_packet.h"

struct FlightDataBlock {
    float indicatedAirspeed = 0;      //  0
    float engineRpmMain = 0;          //  1
    float angleOfAttack = 0;          //  2
    float windSpeed = 0;              //  3
    float windDirection = 0;          //  4
    float magneticHeading = 0;        //  5
    std::int32_t surfaceType = 0;     //  6
    std::int32_t stallWarning = 0;    //  7
    float heightAboveGround = 0;      //  8
    std::int32_t groundSpeed = 0;     //  9
    float pitchRatio = 0;             // 10
    float rollRatio = 0;              // 11
    float unused12 = 0;               // 12, never written
    float autopilotMode = 0;          // 13
    float hasCrashed = 0;             // 14
    float ctrlPitch = 0;              // 15
    float ctrlRoll = 0;               // 16
    float ctrlYaw = 0;                // 17
    float apMaster = 0;               // 18
    float apFlightDirectorPitch = 0;  // 19
    float apFlightDirectorBank = 0;   // 20
    float apAvailable = 0;            // 21
    float verticalSpeed = 0;          // 22
    float engineRpm[4] = {};          // 23-26
    float onGround[3] = {};           // 27-29
    float elevatorTrim = 0;           // 30
    float aileronTrim = 0;            // 31
    float wingSpan = 0;               // 32
    float apAltLight = 0;             // 33
    float apDisableAileron = 0;       // 34
    float elevatorDeflection = 0;     // 35
    float aileronDeflection = 0;      // 36
    float aircraftAoA = 0;            // 37
    float aircraftEngineRpm = 0;      // 38
    float mcpCmdA = 0;                // 39
    float mcpCmdB = 0;                // 40
};
static_assert(sizeof(FlightDataBlock) == 41 * 4, "FlightDataBlock holds 41 four-byte slots");
static_assert(offsetof(FlightDataBlock, groundSpeed) == 9 * 4, "slot 9");
static_assert(offsetof(FlightDataBlock, verticalSpeed) == 22 * 4, "slot 22");
static_assert(offsetof(FlightDataBlock, onGround) == 27 * 4, "slots 27-29");
static_assert(offsetof(FlightDataBlock, mcpCmdB) == 40 * 4, "slot 40");

extern FlightDataBlock XPlaneFlightData;
extern FlightDataBlock BridgeFlightData;

// Truncates toward zero into an integer slot. A value that is not a number or
// lies outside the 32-bit range gives INT32_MIN, the value the x86 conversion
// yields for it, which the effect tick's range check rejects.
std::int32_t flightSlotInt(double value);

// The latest X-Plane readings, as the reader keeps them.
struct XPlaneValues {
    double latitude = 0, longitude = 0;
    double altitudeFt = 0;
    double pitch = 0, roll = 0, trueHeading = 0;
    float gear = 0;
    float terrainElevationFt = 0;
    float ctrlPitch = 0, ctrlRoll = 0, ctrlYaw = 0, throttle = 0, flaps = 0, speedBrake = 0;
    float indicatedAirspeed = 0;
    float trueAirspeedKts = 0;
    float groundSpeedKts = 0;
    float mach = 0;
    float angleOfAttack = 0;
    float verticalSpeed = 0;
    float windSpeed = 0;
    float windDirection = 0;
    float magneticHeading = 0;
    std::int32_t surfaceType = 0;
    std::int32_t stallWarning = 0;
    float heightAboveGround = 0;
    float rollRatio = 0;
    float pitchRatio = 0;
    float autopilotMode = 0;
    float hasCrashed = 0;
    float engineRpmMain = 0;
    float engineRpm[4] = {};
    float onGround[3] = {};
    float elevatorTrim = 0;
    float aileronTrim = 0;
};

// The 20 datarefs of one request, in order, and the number of values each
// one is asked for.
constexpr int kXPlaneDatarefCount = 20;
extern const char *const kXPlaneDatarefs[kXPlaneDatarefCount];
inline constexpr int kXPlaneDatarefSizes[kXPlaneDatarefCount] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    4,  // engine speeds 1 to 4
    3,  // on-ground flags of three gear legs
    1, 1};

constexpr int sumOfDatarefSizes() {
    int total = 0;
    for (int size : kXPlaneDatarefSizes) {
        total += size;
    }
    return total;
}

// Values of all 20 buffers together.
constexpr int kXPlaneDatarefValues = sumOfDatarefSizes();
static_assert(kXPlaneDatarefValues == 18 + 4 + 3,
              "18 single values, 4 engine speeds and 3 on-ground flags");

// Metres per second to knots. The product is formed in double and only then
// rounded to float: a float factor puts some speeds a knot off after
// truncation (1.54320025 m/s would give 3 instead of 2).
constexpr double kMetresPerSecondToKnots = 1.944012;

// Copies one successful dataref reply (buffers[i] holding the values of
// dataref i) into the X-Plane values.
void takeDatarefs(const float *const buffers[kXPlaneDatarefCount], XPlaneValues &values);

// Values that are not numbers never reach a record: a reply or datagram that
// carries one, in a value the effects or the displays read, is refused as a
// whole by the reader, and the previous values stay. Values no record slot
// takes, or that nobody reads (true airspeed, Mach, the crash flag, the
// control inputs, the bridge's autopilot-available flag), are not looked at.
//
// The dataref whose values, as takeDatarefs reads them, include one that is
// not finite (for the ground speed: not finite once in knots as a float); -1
// when the reply is usable.
int firstUnusableDataref(const float *const buffers[kXPlaneDatarefCount]);
// The value k of a converted bridge packet that is not finite, or becomes
// infinite as a float in a float slot; -1 when the packet is usable.
int firstUnusableBridgeValue(const SimVarBlock &converted);

// Scales an accepted bridge packet's values for the record: k 21, 23, 41 and
// 42 times 57.0, k 33 times 60.0, every other value as it came.
void convertBridgeValues(const SimVarBlock &raw, SimVarBlock &converted);

// Writes the slots that each source fills; the others keep what they hold.
void publishXPlane(const XPlaneValues &values, FlightDataBlock &block);
void publishBridge(const SimVarBlock &converted, FlightDataBlock &block);
