/*
 * Turns raw simulator readings into the two flat records that the rest of the program reads. An
 * X-Plane reply passes through firstUnusableDataref, takeDatarefs and publishXPlane; a bridge
 * packet passes through convertBridgeValues, firstUnusableBridgeValue and publishBridge. The two
 * checks return an index and change nothing, so the caller has to act on the result before copying
 * or publishing, because those steps store whatever they are given. The functions keep no state
 * between calls and work on the arguments passed in.
 */
#include "flight_data.h"

#include <cmath>
#include <limits>

FlightDataBlock XPlaneFlightData;
FlightDataBlock BridgeFlightData;

// The position in this list is the dataref's index everywhere else: kXPlaneDatarefSizes,
// kDatarefRead and the b[i] reads in takeDatarefs must all change together when an entry is added,
// removed or moved.
const char *const kXPlaneDatarefs[kXPlaneDatarefCount] = {
    "sim/flightmodel/position/indicated_airspeed",
    "sim/flightmodel/position/true_airspeed",
    "sim/flightmodel/position/groundspeed",
    "sim/flightmodel/misc/machno",
    "sim/flightmodel2/misc/AoA_angle_degrees",
    "sim/flightmodel/position/vh_ind_fpm",
    "sim/cockpit2/gauges/indicators/wind_speed_kts",
    "sim/weather/wind_direction_degt",
    "sim/flightmodel/position/mag_psi",
    "sim/flightmodel/ground/surface_texture_type",
    "sim/cockpit2/annunciators/stall_warning",
    "sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot",
    "sim/cockpit2/controls/total_roll_ratio",
    "sim/cockpit2/controls/total_pitch_ratio",
    "sim/cockpit/autopilot/autopilot_mode",
    "sim/flightmodel2/misc/has_crashed",
    "sim/cockpit2/engine/indicators/engine_speed_rpm",
    "sim/flightmodel2/gear/on_ground",
    "sim/flightmodel2/controls/elevator_trim",
    "sim/flightmodel2/controls/aileron_trim",
};

// The bounds lie one unit outside the 32-bit range because truncation drops the fraction:
// 2147483647.9 still gives 2147483647 and -2147483648.9 gives -2147483648. Casting anything
// further out would be undefined.
std::int32_t flightSlotInt(double value) {
    // Every double in this open range truncates to a representable value.
    if (std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0) {
        return static_cast<std::int32_t>(value);
    }
    // A genuine -2147483648 gives the same result, so a reader cannot tell it from an unusable
    // input.
    return std::numeric_limits<std::int32_t>::min();
}

namespace {

constexpr double kRadiansToDegrees = 57.0;
constexpr double kPerSecondToPerMinute = 60.0;

// Rounds to float; a finite value beyond the float range becomes an infinity
// of its sign instead of an undefined conversion.
float toFloat(double value) {
    // NaN fails both comparisons and stays NaN through the cast, so callers that must refuse it
    // test the result with std::isfinite.
    if (value > std::numeric_limits<float>::max()) {
        return std::numeric_limits<float>::infinity();
    }
    if (value < -std::numeric_limits<float>::max()) {
        return -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(value);
}

// NaN compares false and passes through unchanged; only real negatives such as -3 become 0.
float nonNegative(float value) {
    return value < 0.0f ? 0.0f : value;
}

}  // namespace

static_assert(kXPlaneDatarefSizes[16] == 4 && kXPlaneDatarefSizes[17] == 3,
              "takeDatarefs reads four engine speeds and three on-ground flags");

// Each b[i] must hold at least kXPlaneDatarefSizes[i] floats. Fields without a dataref here, such
// as position and control inputs, keep their values.
void takeDatarefs(const float *const b[kXPlaneDatarefCount], XPlaneValues &v) {
    v.indicatedAirspeed = b[0][0];
    v.trueAirspeedKts = toFloat(static_cast<double>(b[1][0]) * kMetresPerSecondToKnots);
    // Still fractional here; publishXPlane cuts it to whole knots. 100 m/s is kept as 194.4012 and
    // published as 194.
    v.groundSpeedKts = toFloat(static_cast<double>(b[2][0]) * kMetresPerSecondToKnots);
    v.mach = b[3][0];
    v.angleOfAttack = b[4][0];
    v.verticalSpeed = b[5][0];
    v.windSpeed = b[6][0];
    v.windDirection = b[7][0];
    v.magneticHeading = b[8][0];
    v.surfaceType = flightSlotInt(b[9][0]);
    v.stallWarning = flightSlotInt(b[10][0]);
    v.heightAboveGround = b[11][0];
    v.rollRatio = b[12][0];
    v.pitchRatio = b[13][0];
    v.autopilotMode = b[14][0];
    v.hasCrashed = b[15][0];
    // The first engine's speed is stored twice, here and in engineRpm[0].
    v.engineRpmMain = b[16][0];
    for (int i = 0; i < 4; ++i) {
        v.engineRpm[i] = b[16][i];
    }
    for (int i = 0; i < 3; ++i) {
        v.onGround[i] = b[17][i];
    }
    v.elevatorTrim = b[18][0];
    v.aileronTrim = b[19][0];
}

namespace {

// The datarefs that reach a slot somebody reads: all but true airspeed (1),
// Mach (3) and the crash flag (15).
constexpr bool kDatarefRead[kXPlaneDatarefCount] = {
    true,  false, true, false, true,  // 0-4
    true,  true,  true, true,  true,  // 5-9
    true,  true,  true, true,  true,  // 10-14
    false, true,  true, true,  true,  // 15-19
};

// Bridge values read through an integer slot: only their being finite counts.
constexpr bool isIntegerSlotValue(std::size_t k) {
    // These go through flightSlotInt straight from double, so a huge finite value such as 1e300 is
    // accepted and published as INT32_MIN, whereas in a float slot it would have the packet
    // refused.
    return k == kSimVarGroundVelocity || k == kSimVarSurfaceType || k == kSimVarStallWarning;
}

// Bridge values that reach a slot somebody reads: those publishBridge
// writes, less the autopilot-available flag.
constexpr bool isReadBridgeValue(std::size_t k) {
    // The range test relies on the order of the kSimVar constants: a value inserted between these
    // two ends is checked without a change here.
    return k == kSimVarAirspeedIndicated || k == kSimVarGroundVelocity ||
           (k >= kSimVarIncidenceAlpha && k <= kSimVarMcpCmdB && k != kSimVarAutopilotAvailable);
}

}  // namespace

int firstUnusableDataref(const float *const b[kXPlaneDatarefCount]) {
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        if (!kDatarefRead[i]) {
            continue;
        }
        // One bad element is enough, so a NaN in the fourth engine speed refuses entry 16.
        for (int k = 0; k < kXPlaneDatarefSizes[i]; ++k) {
            if (!std::isfinite(b[i][k])) {
                return i;
            }
        }
    }
    // Ground speed becomes knots in double, then a float.
    if (!std::isfinite(toFloat(static_cast<double>(b[2][0]) * kMetresPerSecondToKnots))) {
        // A speed can be finite in m/s and still overflow in knots: 3e38 passes the loop above,
        // but becomes about 5.8e38, beyond the largest float of about 3.4e38.
        return 2;
    }
    return -1;
}

// Needs the packet after convertBridgeValues, since scaling can push a value out of float range:
// 1e37 fits, but 57 times that does not. The lowest failing index is returned.
int firstUnusableBridgeValue(const SimVarBlock &c) {
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        if (!isReadBridgeValue(k)) {
            continue;
        }
        const double value = c.values[k];
        if (isIntegerSlotValue(k) ? !std::isfinite(value) : !std::isfinite(toFloat(value))) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

// Run it once per packet, as a second pass would scale the values again. An angle of 0.1 becomes
// 5.7 and a vertical speed of 10 becomes 600.
void convertBridgeValues(const SimVarBlock &raw, SimVarBlock &out) {
    out = raw;
    out.values[kSimVarIncidenceAlpha] *= kRadiansToDegrees;
    out.values[kSimVarHeadingMagnetic] *= kRadiansToDegrees;
    out.values[kSimVarVerticalSpeed] *= kPerSecondToPerMinute;
    out.values[kSimVarElevatorTrim] *= kRadiansToDegrees;
    out.values[kSimVarAileronTrim] *= kRadiansToDegrees;
}

void publishXPlane(const XPlaneValues &v, FlightDataBlock &r) {
    r.indicatedAirspeed = nonNegative(v.indicatedAirspeed);
    r.engineRpmMain = v.engineRpmMain;
    r.angleOfAttack = v.angleOfAttack;
    r.windSpeed = v.windSpeed;
    r.windDirection = v.windDirection;
    r.magneticHeading = v.magneticHeading;
    r.surfaceType = v.surfaceType;
    r.stallWarning = v.stallWarning;
    r.heightAboveGround = v.heightAboveGround;
    // Truncation is toward zero, so 194.9 is published as 194.
    r.groundSpeed = flightSlotInt(v.groundSpeedKts);
    r.pitchRatio = v.pitchRatio;
    r.rollRatio = v.rollRatio;
    r.autopilotMode = v.autopilotMode;
    r.hasCrashed = v.hasCrashed;
    r.ctrlPitch = v.ctrlPitch;
    r.ctrlRoll = v.ctrlRoll;
    r.ctrlYaw = v.ctrlYaw;
    r.verticalSpeed = v.verticalSpeed;
    for (int i = 0; i < 4; ++i) {
        r.engineRpm[i] = v.engineRpm[i];
    }
    for (int i = 0; i < 3; ++i) {
        r.onGround[i] = v.onGround[i];
    }
    r.elevatorTrim = v.elevatorTrim;
    r.aileronTrim = v.aileronTrim;
}

// Expects a packet already scaled by convertBridgeValues. The pitch and roll ratios, autopilot
// mode, crash flag and control inputs have no source here and stay untouched.
void publishBridge(const SimVarBlock &c, FlightDataBlock &r) {
    const double *k = c.values;
    const auto f = toFloat;
    r.indicatedAirspeed = nonNegative(f(k[kSimVarAirspeedIndicated]));
    r.engineRpmMain = f(k[kSimVarEngineRpm]);
    r.angleOfAttack = f(k[kSimVarIncidenceAlpha]);
    r.windSpeed = f(k[kSimVarWindVelocity]);
    r.windDirection = f(k[kSimVarWindDirection]);
    r.magneticHeading = f(k[kSimVarHeadingMagnetic]);
    r.surfaceType = flightSlotInt(k[kSimVarSurfaceType]);
    r.stallWarning = flightSlotInt(k[kSimVarStallWarning]);
    r.heightAboveGround = f(k[kSimVarAltAboveGround]);
    // Truncated directly from double: rounding to float first could lift 99.99999999 to 100, where
    // this gives 99.
    r.groundSpeed = flightSlotInt(k[kSimVarGroundVelocity]);
    r.apMaster = f(k[kSimVarAutopilotMaster]);
    r.apFlightDirectorPitch = f(k[kSimVarFlightDirectorPitch]);
    r.apFlightDirectorBank = f(k[kSimVarFlightDirectorBank]);
    // firstUnusableBridgeValue skips this flag, so the slot can receive a value that is not
    // finite.
    r.apAvailable = f(k[kSimVarAutopilotAvailable]);
    r.verticalSpeed = f(k[kSimVarVerticalSpeed]);
    for (int i = 0; i < 4; ++i) {
        // Needs the four engine constants to be consecutive, as the loop below needs the three
        // gear constants to be.
        r.engineRpm[i] = f(k[kSimVarEngine1Rpm + i]);
    }
    for (int i = 0; i < 3; ++i) {
        r.onGround[i] = f(k[kSimVarGearOnGround0 + i]);
    }
    r.elevatorTrim = f(k[kSimVarElevatorTrim]);
    r.aileronTrim = f(k[kSimVarAileronTrim]);
    r.wingSpan = f(k[kSimVarWingSpan]);
    r.apAltLight = f(k[kSimVarApAltLight]);
    r.apDisableAileron = f(k[kSimVarApDisableAileron]);
    r.elevatorDeflection = f(k[kSimVarElevatorDeflection]);
    r.aileronDeflection = f(k[kSimVarAileronLeftDeflection]);
    r.aircraftAoA = f(k[kSimVarAoA]);
    r.aircraftEngineRpm = f(k[kSimVarEng1RpmLocal]);
    r.mcpCmdA = f(k[kSimVarMcpCmdA]);
    r.mcpCmdB = f(k[kSimVarMcpCmdB]);
}
