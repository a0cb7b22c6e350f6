// The effect computations: what the effect tick, the trim tick and the
// autopilot make of one flight-data record. Plain functions on plain structs,
// Qt-free and without allocation; the window's slots gather the inputs from
// their members, call these and hand the results to the frame senders.
//
// sendEffect (every 100 ms), in this order:
//   1. flightDataError on the record as it was last refreshed; a code other
//      than 0 is logged as "data error N" and ends the tick.
//   2. slots_EffectAffect:   propWashFactor (previous refresh).
//   3. slots_EffectPhysics:  physicsForce with that factor (previous refresh).
//   4. slots_EffectEngine:   refreshes the record and the link state first,
//                            then engineVibration.
//   5. slots_Effect_Turbulences: followWind on every call, then
//                            turbulenceForce with the held wind.
//   6. slots_Effect_Ground:  groundRumble, then landingBump (which keeps the
//                            landing latch).
//   7. slots_Effect_shaker:  stallState, then stickShaker with it.
//   8. slots_Effect_AP, only with AP_enable 1: autopilotTargets, then
//      autopilotStep; its frames go to send0x31 in the order given.
//   Then send0x32 and send0x42.
//
// slots_timeOuttxTrimTimer (every 16 ms): refreshes the record and the link
// state, then trimTick (which uses trimTargets and trimStep); when it says
// send, send0x31 with its two speeds for channel 0 and channel 1.
//
// Simulator types: 1 X-Plane (record XPlaneFlightData), 2 MSFS and 3
// Prepar3D (record BridgeFlightData). Each effect has its own idea of "on the
// ground" and of the height it compares; they are deliberately not shared.
#pragma once

#include <cstdint>

#include "flight_data.h"

constexpr int kSimXPlane = 1;
constexpr int kSimMsfs = 2;
constexpr int kSimPrepar3d = 3;

// What the computations need besides the record and the applied parameters:
// the selected simulator and the force limits FL0 and FL1 (the force_limit
// of the working user configuration of channel 0 and channel 1).
struct EffectContext {
    int simulatorType = kSimXPlane;
    float forceLimit0 = 0.0f;
    float forceLimit1 = 0.0f;
};

// The applied effect parameters and enables, named as the window's members
// that Apply fills. Enables count as on only when exactly 1.
struct EffectParams {
    // Engine vibration.
    int Motor_checkBox = 0;
    int Motor_spinBox_force = 0;
    // Yoke physics and prop wash.
    int yoke_checkBox = 0;
    int wash_checkBox = 0;
    int yoke_spinBox_force = 0;
    int yoke_spinBox_min = 0;
    int yoke_spinBox_max = 0;
    int yoke_Affect_min = 0;
    int yoke_Affect_max = 0;
    // Dynamic force.
    int dynamic_state = 0;
    float dynamic_spd = 0.0f;
    float dynamic_spd_2 = 0.0f;
    float dynamic_spd_3 = 0.0f;
    float dynamic_spd_4 = 0.0f;
    float dynamic_ratio = 0.0f;
    float dynamic_ratio_2 = 0.0f;
    float dynamic_zone = 0.0f;
    float dynamic_zone_2 = 0.0f;
    // Ground rumble and landing bump; Ground_height is the user ground
    // height in feet that Prepar3D (and partly MSFS) heights are reduced by.
    int Ground_enable_state = 0;
    int Ground_precent_min = 0;
    int Ground_precent_max = 0;
    int Ground_take_speed = 0;
    int Ground_type = 0;
    float Ground_height = 0.0f;
    int groundLandingEnabled = 0;
    int groundLandingMax = 0;
    // Turbulence.
    int Turbulences_enable_state = 0;
    int Turbulences_precent_min = 0;
    int Turbulences_precent_max = 0;
    int Turbulences_precent_Sensitivity = 0;
    int Turbulences_precent_ramp = 0;
    // Stick shaker.
    int Stick_enable_state = 0;
    int Stick_user_state = 0;
    int Stick_overspeed_state = 0;
    int Stick_speed_min = 0;
    int Stick_speed_max = 0;
    float Stick_AoA_min = 0.0f;
    float Stick_AoA_max = 0.0f;
    int Stick_precent_force = 0;
    int Stick_overspeed = 0;
};

// Amplitude and three parameters of one vibration frame.
struct Vibration {
    float amplitude = 0.0f;
    float param1 = 0.0f;
    float param2 = 0.0f;
    float param3 = 0.0f;

    static Vibration load(const float (&values)[4]) {
        return {values[0], values[1], values[2], values[3]};
    }
    void store(float (&values)[4]) const {
        values[0] = amplitude;
        values[1] = param1;
        values[2] = param2;
        values[3] = param3;
    }
};

// The yoke physics and dynamic force outputs, in the order of the window's
// physicsForce array.
struct PhysicsForce {
    float pitchGradient = 0.0f;
    float rollGradient = 0.0f;
    float pitchDeadZone = 0.0f;
    float rollDeadZone = 0.0f;
    float yokeForwardForce = 0.0f;
    float yokeForwardAmount = 0.0f;

    void store(float (&values)[6]) const {
        values[0] = pitchGradient;
        values[1] = rollGradient;
        values[2] = pitchDeadZone;
        values[3] = rollDeadZone;
        values[4] = yokeForwardForce;
        values[5] = yokeForwardAmount;
    }
};

// Roll force (channel 1) and pitch force (channel 0), the order of the
// window's turbulenceForce array.
struct TurbulenceForce {
    float roll = 0.0f;
    float pitch = 0.0f;

    void store(float (&values)[2]) const {
        values[0] = roll;
        values[1] = pitch;
    }
};

// The wind speed the turbulence works with, which follows the simulator's
// wind only by steps. turbulenceRestart is set to 1 by the effects' disable
// so that the next tick takes the simulator's wind at once.
struct HeldWind {
    float heldWindSpeed = 0.0f;
    int calmWindTicks = 0;
    int turbulenceRestart = 1;
};

// Truncates toward zero into an int: a value that is not a number gives 0,
// one beyond the int range the nearest bound.
int truncateToInt(double value);

// Sine and cosine of an angle in degrees, exact (0, 1, -1) at whole
// multiples of 90 degrees.
double sinDegrees(double degrees);
double cosDegrees(double degrees);

// The plausibility check of a record: 0 when every value lies in its range,
// otherwise the number of the last failing test (1 main engine RPM, 2
// airspeed, 3 angle of attack, 4 wind speed, 5 wind direction, 6 height
// above ground, 7 ground speed, 8 vertical speed). A value that is not a
// number fails its test; ground speed is compared unsigned, so every
// negative value fails.
int flightDataError(const FlightDataBlock &record);

// Factor of the yoke forward amount: below 1.0 on the ground as the engine
// speeds up, when the prop-wash box is on.
float propWashFactor(const FlightDataBlock &record, const EffectContext &context,
                     const EffectParams &params);

// Yoke forward force and amount, and the dynamic force gradients and dead
// zones.
PhysicsForce physicsForce(const FlightDataBlock &record, const EffectContext &context,
                          const EffectParams &params, float washFactor);

// Engine vibration from the fastest of the four engines; a slot that is not
// finite is left out.
Vibration engineVibration(const FlightDataBlock &record, const EffectContext &context,
                          const EffectParams &params);

// Moves the held wind toward windSpeed by the sensitivity's rule and returns
// the held wind. Runs on every tick, whether or not turbulence is on. A wind
// speed that is not finite changes nothing (a pending restart stays pending).
float followWind(HeldWind &wind, float windSpeed, int sensitivity);

// Roll and pitch turbulence forces for the held wind.
TurbulenceForce turbulenceForce(const FlightDataBlock &record, const EffectContext &context,
                                const EffectParams &params, float heldWind);

// Surface class of the record's surface type: X-Plane's is the class itself,
// a bridge's code is mapped (1, 3, 5, 6 to 4; 14, 20, 21, 22 to 5; 0, 4, 18,
// 23 to 2; others to 0).
int surfaceClass(int simulatorType, std::int32_t surfaceType);

// Ground rumble. `previous` is what the window holds now: a surface class
// without a rumble of its own keeps it (raised to the minimum amplitude).
Vibration groundRumble(const FlightDataBlock &record, const EffectContext &context,
                       const EffectParams &params, const Vibration &previous);

// Landing bump, one tick per touchdown. `landingLatch` is 1 after a bump
// until the aircraft is airborne again; it is cleared on every airborne
// tick, whether or not landing is on. While landing is off the values in
// `previous` are kept.
Vibration landingBump(const FlightDataBlock &record, const EffectContext &context,
                      const EffectParams &params, const Vibration &previous, int &landingLatch);

// The stall state the shaker uses (the window's stallActive). Only 1 counts
// as a stall.
int stallState(const FlightDataBlock &record, const EffectContext &context,
               const EffectParams &params);

// Stall stick shaker for the stall state just computed.
Vibration stickShaker(const FlightDataBlock &record, const EffectContext &context,
                      const EffectParams &params, int stallActive);

// One step of the software trim toward target: -gain, +gain or 0.0.
float trimStep(float target, float current, int gain);

// Autopilot state: what slots_Effect_AP keeps between ticks. apEngaged and
// apPosition are read by the trim tick as well. autopilotTargets and
// autopilotStep keep every value here finite.
struct AutopilotState {
    int apEngaged = 0;
    float apPosition = 0.0f;
    int apPhase = 0;
    double apLastPitch = 0.0;
    double apLastRoll = 0.0;
    double apPitchRing[10] = {};
    double apRollRing[10] = {};
    int apRingIndex = 0;
};

// Trim state kept between trim ticks. softTrimOn is written by the software
// trim buttons, trimResendRequest also by Apply and those buttons, and
// trimGroundRule by Apply. trimTargets keeps apPitchOffset and apPitchHold
// as they were rather than give them a value that is not finite.
struct TrimState {
    int softTrimOn = 0;
    int trimResendRequest = 1;
    float trimAirborne = 0.0f;
    int trimGroundRule = 0;
    float lastTrimSpeed[2] = {};
    float apPitchOffset = 0.0f;
    float apPitchHold = 0.0f;
};

// Trim targets of one tick and whether the simulator forces a send.
struct TrimTargets {
    float pitch = 0.0f;  // tp
    float roll = 0.0f;   // tr
    int forceSend = 0;   // fs
    // The pitch offset c subtracted from the measured pitch trim: the offset
    // after the autopilot altitude light cleared it, before the MSFS
    // autopilot branch set it anew.
    float offset = 0.0f;
    float height = 0.0f;  // airborne test value
};

// Trim targets for the record (steps 2 and 3 of the tick): reads
// `bridge`'s altitude light whatever the simulator, and updates the pitch
// offset and hold of `trim`.
TrimTargets trimTargets(const FlightDataBlock &record, const FlightDataBlock &bridge,
                        int simulatorType, float gain, float userGroundHeight, TrimState &trim,
                        float apPosition);

// What the trim tick gathers from the window besides the records.
struct TrimInputs {
    int simulatorType = kSimXPlane;
    float gain = 0.0f;              // the softTrim spin box, live
    float userGroundHeight = 0.0f;  // applied Ground_height
    float trimPosition[2] = {};     // feedback[channel][2]
    int hardwareTrimFlag = 0;       // run-time flag, byte 2 of 0x31
};

struct TrimTick {
    float speed[2] = {};       // trim speeds for channel 0 and channel 1
    bool send = false;         // send both 0x31 frames now
    int hardwareTrimFlag = 0;  // the run-time flag to keep from now on
};

// One trim tick after the record's refresh.
TrimTick trimTick(const FlightDataBlock &record, const FlightDataBlock &bridge,
                  const TrimInputs &inputs, TrimState &trim, const AutopilotState &autopilot);

struct AutopilotTargets {
    bool engaged = false;
    bool hasTargets = false;  // false: a bridge whose autopilot signs are all off
    double pitch = 0.0;       // ap
    double roll = 0.0;        // ar
};

// Whether the simulator's autopilot holds the yoke and its targets; the
// averaging case fills the rings of `autopilot` (a sample that is not finite
// stays out). A target can still come out not finite: autopilotStep copes.
AutopilotTargets autopilotTargets(const FlightDataBlock &record, int simulatorType,
                                  AutopilotState &autopilot);

// One send0x31 call of the autopilot (datasource 1, speed unused).
struct SwitchFrame {
    int channel = 0;
    int mode = 0;
    float position = 0.0f;
};

struct AutopilotFrames {
    bool engaged = false;  // green lamp; yellow otherwise
    int count = 0;
    SwitchFrame frames[2];
};

// The autopilot's frames for these targets. `bridge` is BridgeFlightData
// whatever the simulator; yokePosition is channel 0's position feedback.
// Targets that are not finite: the engaging tick waits for two finite ones;
// later a channel with such a target is left where it was; the release
// (mode 2 on both channels) always goes out, at apLastPitch and apLastRoll
// for a target that is not finite. No frame carries a value that is not
// finite.
AutopilotFrames autopilotStep(const AutopilotTargets &targets, const FlightDataBlock &bridge,
                              float yokePosition, AutopilotState &autopilot);
