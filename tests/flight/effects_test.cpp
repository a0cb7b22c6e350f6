// The effect computations on plain records: one table per computation, with
// the worked examples of the effects and their edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "effects.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// Used in the integer fields where a float field would hold a NaN: the ground speed test rejects
// it with code 7, and the stall warning reads it as no warning.
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// The two numbers are the force limits FL0 and FL1. At their default of 100, a percentage in the
// parameters can be read directly as a force.
EffectContext xplane(float fl0 = 100.0f, float fl1 = 100.0f) {
    return {kSimXPlane, fl0, fl1};
}
EffectContext msfs(float fl0 = 100.0f, float fl1 = 100.0f) {
    return {kSimMsfs, fl0, fl1};
}
EffectContext prepar3d(float fl0 = 100.0f, float fl1 = 100.0f) {
    return {kSimPrepar3d, fl0, fl1};
}

// Ground contact comes from the gear value alone; the height stays at its default.
FlightDataBlock onGroundRecord() {
    FlightDataBlock r;
    r.onGround[0] = 1.0f;
    return r;
}

// No gear value is set, so the height alone decides whether an effect sees the aircraft as flying.
// Tests pass small heights to probe those limits.
FlightDataBlock airborneRecord(float height = 1000.0f) {
    FlightDataBlock r;
    r.heightAboveGround = height;
    return r;
}

// Amplitude and param3 are given in the tables as rounded decimals and get a tolerance of 0.01,
// while param1 and param2 must match to float precision. A NaN fails all four checks.
void expectVibration(const Vibration &v, float amplitude, float p1, float p2, float p3,
                     const char *what) {
    EXPECT_NEAR(v.amplitude, amplitude, 0.01) << what;
    EXPECT_FLOAT_EQ(v.param1, p1) << what;
    EXPECT_FLOAT_EQ(v.param2, p2) << what;
    EXPECT_NEAR(v.param3, p3, 0.01) << what;
}

}  // namespace

// The code is the number of the failing test, 1 to 8, and the highest one wins: airspeed 2500
// alone would give 2, but with a vertical speed of 70000 the result is 8.
TEST(FlightDataError, ReportsTheHighestFailingTest) {
    struct Case {
        const char *what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(FlightDataBlock &);
        int code;
    };
    // The bounds themselves are valid, so the second and third rows set fields exactly on them and
    // expect 0. The NaN rows matter because a NaN is neither below a lower bound nor above an
    // upper one, so a check written as two such comparisons would let it through.
    const Case cases[] = {
        {"all zero", [](FlightDataBlock &) {}, 0},
        {"every bound itself",
         [](FlightDataBlock &r) {
             r.engineRpmMain = 60000;
             r.indicatedAirspeed = 2000;
             r.angleOfAttack = -200;
             r.windSpeed = 600;
             r.windDirection = 600;
             r.heightAboveGround = 200000;
             r.groundSpeed = 2000;
             r.verticalSpeed = -60000;
         },
         0},
        {"upper angle and vertical speed bounds",
         [](FlightDataBlock &r) {
             r.angleOfAttack = 200;
             r.verticalSpeed = 60000;
         },
         0},
        {"rpm", [](FlightDataBlock &r) { r.engineRpmMain = -1; }, 1},
        {"rpm infinite", [](FlightDataBlock &r) { r.engineRpmMain = kInf; }, 1},
        {"airspeed not a number", [](FlightDataBlock &r) { r.indicatedAirspeed = kNaN; }, 2},
        {"angle of attack", [](FlightDataBlock &r) { r.angleOfAttack = 200.5f; }, 3},
        {"wind speed", [](FlightDataBlock &r) { r.windSpeed = -0.5f; }, 4},
        {"wind direction", [](FlightDataBlock &r) { r.windDirection = 601; }, 5},
        {"height", [](FlightDataBlock &r) { r.heightAboveGround = -1; }, 6},
        {"ground speed 2001", [](FlightDataBlock &r) { r.groundSpeed = 2001; }, 7},
        {"ground speed -1", [](FlightDataBlock &r) { r.groundSpeed = -1; }, 7},
        {"ground speed INT32_MIN", [](FlightDataBlock &r) { r.groundSpeed = kIntMin; }, 7},
        {"vertical speed not a number", [](FlightDataBlock &r) { r.verticalSpeed = kNaN; }, 8},
        {"airspeed 2500 with vertical speed 70000",
         [](FlightDataBlock &r) {
             r.indicatedAirspeed = 2500;
             r.verticalSpeed = 70000;
         },
         8},
        {"rpm and wind direction",
         [](FlightDataBlock &r) {
             r.engineRpmMain = 70000;
             r.windDirection = 700;
         },
         5},
    };
    for (const Case &c : cases) {
        FlightDataBlock record;
        c.change(record);
        EXPECT_EQ(flightDataError(record), c.code) << c.what;
    }
}

// A plain cast of a NaN or of a value outside the int range is undefined in C++. Here a NaN
// becomes 0, values out of range stop at the nearest limit, and others are cut toward zero, so
// -3.9 gives -3.
TEST(TruncateToInt, IsDefinedForEveryInput) {
    const struct {
        double in;
        int out;
    } cases[] = {
        {17.857, 17},       {-3.9, -3},        {kNaN, 0},          {kInf, INT32_MAX},
        {-kInf, INT32_MIN}, {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {2147483646.5, 2147483646},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(truncateToInt(c.in), c.out) << c.in;
    }
}

// The factor falls in a straight line from 1.0 at 800 rpm to 0.6 at 2400: 1600 is half way, so 1 -
// 0.4 * 0.5 = 0.8. Outside that range it stays at the end values.
TEST(PropWash, FallsWithEngineSpeedOnTheGround) {
    EffectParams params;
    params.wash_checkBox = 1;
    params.yoke_Affect_min = 800;
    params.yoke_Affect_max = 2400;
    // Matters to the Prepar3D rows only, where 5 ft are taken off the height: 7.9 leaves 2.9 and
    // counts as ground, 8.0 leaves 3.0 and does not.
    params.Ground_height = 5.0f;
    struct Case {
        const char *what;
        EffectContext context;
        FlightDataBlock record;
        float rpm;
        float factor;
    };
    // Contact on the third gear value with a height far above the limit: for X-Plane, the gear
    // alone is enough to count as ground.
    FlightDataBlock highButGearDown = airborneRecord(100.0f);
    highButGearDown.onGround[2] = 1.0f;
    const Case cases[] = {
        {"idle", xplane(), onGroundRecord(), 800, 1.0f},
        {"half way", xplane(), onGroundRecord(), 1600, 0.8f},
        {"maximum", xplane(), onGroundRecord(), 2400, 0.6f},
        {"above maximum", xplane(), onGroundRecord(), 3000, 0.6f},
        {"low without gear contact", msfs(), airborneRecord(2.9f), 1600, 0.8f},
        {"gear on the ground high up", xplane(), highButGearDown, 1600, 0.8f},
        {"airborne", xplane(), airborneRecord(3.0f), 1600, 1.0f},
        {"Prepar3D above user ground", prepar3d(), airborneRecord(7.9f), 1600, 0.8f},
        {"Prepar3D ignores gear contact", prepar3d(),
         [] {
             FlightDataBlock r = airborneRecord(8.0f);
             r.onGround[0] = 1.0f;
             return r;
         }(),
         1600, 1.0f},
    };
    // Taken by value, because the engine speed is written into the record of the copy while the
    // table stays constant.
    for (Case c : cases) {
        c.record.engineRpmMain = c.rpm;
        EXPECT_NEAR(propWashFactor(c.record, c.context, params), c.factor, 1e-6) << c.what;
    }
    params.wash_checkBox = 0;
    FlightDataBlock ground = onGroundRecord();
    ground.engineRpmMain = 3000;
    // With the effect on, 3000 rpm on the ground would give 0.6, so the exact 1.0 can only come
    // from the switch.
    EXPECT_EQ(propWashFactor(ground, xplane(), params), 1.0f);
}

// The amount is 20 up to 40 knots and falls to 0 at 80: at 60 it is 20 * (80 - 60) / (80 - 40) =
// 10. The force does not fade with speed; it is -1.2 times the percentage until 80 is passed, then
// 0.
TEST(YokeForward, FollowsAirspeedOnTheGroundOnly) {
    EffectParams params;
    params.yoke_checkBox = 1;
    params.yoke_spinBox_min = 40;
    params.yoke_spinBox_max = 80;
    params.yoke_spinBox_force = 50;
    struct Case {
        const char *what;
        FlightDataBlock record;
        float airspeed;
        int forcePercent;
        float wash;
        float amount;
        float force;
    };
    // A height of exactly 3.0 still counts as ground here, whereas the prop wash already treats it
    // as airborne. The row with -33 percent gives 39.6, cut to 39, and the prop wash row scales
    // the amount from 10 to 8 but leaves the force alone.
    const Case cases[] = {
        {"slow", onGroundRecord(), 30, 50, 1.0f, 20.0f, -60.0f},
        {"half way", onGroundRecord(), 60, 50, 1.0f, 10.0f, -60.0f},
        {"neutral speed", onGroundRecord(), 80, 50, 1.0f, 0.0f, -60.0f},
        {"above neutral", onGroundRecord(), 81, 50, 1.0f, 0.0f, 0.0f},
        {"airborne", airborneRecord(3.5f), 30, 50, 1.0f, 0.0f, 0.0f},
        {"low is still ground", airborneRecord(3.0f), 30, 50, 1.0f, 20.0f, -60.0f},
        {"force truncated", onGroundRecord(), 30, -33, 1.0f, 20.0f, 39.0f},
        {"prop wash", onGroundRecord(), 60, 50, 0.8f, 8.0f, -60.0f},
    };
    for (Case c : cases) {
        c.record.indicatedAirspeed = c.airspeed;
        // Replaces the 50 set above, since one row needs a different percentage.
        params.yoke_spinBox_force = c.forcePercent;
        const PhysicsForce out = physicsForce(c.record, xplane(), params, c.wash);
        EXPECT_FLOAT_EQ(out.yokeForwardAmount, c.amount) << c.what;
        EXPECT_FLOAT_EQ(out.yokeForwardForce, c.force) << c.what;
    }
    params.yoke_checkBox = 0;
    FlightDataBlock slow = onGroundRecord();
    // At 30 knots on the ground the effect would give 20 and -60 if it were on.
    slow.indicatedAirspeed = 30;
    const PhysicsForce off = physicsForce(slow, xplane(), params, 1.0f);
    EXPECT_EQ(off.yokeForwardAmount, 0.0f);
    EXPECT_EQ(off.yokeForwardForce, 0.0f);
}

// Each gradient runs from -1 at its minimum speed to ratio / 20 at its maximum. For roll at 80
// knots, (80 - 50) / (150 - 50) = 0.3 of the way from -1 to 2 gives -0.1; pitch at the same speed
// is half way from -1 to 1, so 0.
TEST(DynamicForce, GradientsBetweenMinAndMaxSpeed) {
    EffectParams params;
    params.dynamic_state = 1;
    params.dynamic_spd = 40;
    params.dynamic_spd_3 = 120;
    params.dynamic_ratio = 20;
    params.dynamic_spd_2 = 50;
    params.dynamic_spd_4 = 150;
    params.dynamic_ratio_2 = 40;
    params.dynamic_zone = 0.3f;
    params.dynamic_zone_2 = 0.4f;
    struct Case {
        const char *what;
        FlightDataBlock record;
        float airspeed;
        float pitch;
        float roll;
    };
    // Below the minimum speed, roll is -0.8 on the ground and -1.0 in the air, while pitch is -1.0
    // in both.
    const Case cases[] = {
        {"below both, on the ground", onGroundRecord(), 30, -1.0f, -0.8f},
        {"below both, airborne", airborneRecord(), 30, -1.0f, -1.0f},
        {"pitch middle", airborneRecord(), 80, 0.0f, -0.1f},
        {"pitch max", airborneRecord(), 120, 1.0f, 1.1f},
        {"above both", airborneRecord(), 160, 1.0f, 2.0f},
    };
    for (Case c : cases) {
        c.record.indicatedAirspeed = c.airspeed;
        const PhysicsForce out = physicsForce(c.record, xplane(), params, 1.0f);
        EXPECT_NEAR(out.pitchGradient, c.pitch, 1e-5) << c.what;
        EXPECT_NEAR(out.rollGradient, c.roll, 1e-5) << c.what;
        // The dead zones do not depend on speed and come through as they were set.
        EXPECT_FLOAT_EQ(out.pitchDeadZone, 0.3f) << c.what;
        EXPECT_FLOAT_EQ(out.rollDeadZone, 0.4f) << c.what;
    }

    // Min and max speed equal to the airspeed: the value above max speed.
    params.dynamic_spd = params.dynamic_spd_3 = 100;
    params.dynamic_spd_2 = params.dynamic_spd_4 = 100;
    FlightDataBlock at = airborneRecord();
    at.indicatedAirspeed = 100;
    // Interpolating here would divide 0 by 0. The upper ends, 20 / 20 = 1 and 40 / 20 = 2, are
    // expected instead.
    const PhysicsForce degenerate = physicsForce(at, xplane(), params, 1.0f);
    EXPECT_FLOAT_EQ(degenerate.pitchGradient, 1.0f);
    EXPECT_FLOAT_EQ(degenerate.rollGradient, 2.0f);

    // Switching the effect off clears the dead zones too, not only the gradients.
    params.dynamic_state = 0;
    const PhysicsForce off = physicsForce(at, xplane(), params, 1.0f);
    EXPECT_EQ(off.pitchGradient, 0.0f);
    EXPECT_EQ(off.rollGradient, 0.0f);
    EXPECT_EQ(off.pitchDeadZone, 0.0f);
    EXPECT_EQ(off.rollDeadZone, 0.0f);
}

// The fastest of the four engines picks the pattern: 50 rpm is stopped, 300 is slow and 400
// already runs. Above that the amplitude is half of 40 percent of the limit, 20, and param1 is the
// speed divided by 70.
TEST(EngineVibration, SlowRunningOrStopped) {
    EffectParams params;
    params.Motor_checkBox = 1;
    params.Motor_spinBox_force = 40;
    struct Case {
        const char *what;
        float rpm[4];
        Vibration out;
    };
    // The 400 row fixes the border between slow and running, and its param1 is written as a
    // quotient because 400 / 70 has no short decimal form. A record full of NaN must look like
    // stopped engines.
    const Case cases[] = {
        {"slow", {300, 0, 0, 0}, {100.0f, 5.0f, 2.0f, 20.0f}},
        {"running", {2800, 0, 0, 0}, {20.0f, 40.0f, 10000.0f, 0.0f}},
        {"fastest engine counts", {0, 0, 2800, 700}, {20.0f, 40.0f, 10000.0f, 0.0f}},
        {"400 runs", {400, 0, 0, 0}, {20.0f, 400.0f / 70.0f, 10000.0f, 0.0f}},
        {"50 is stopped", {50, 0, 0, 0}, {}},
        {"not a number", {kNaN, kNaN, kNaN, kNaN}, {}},
    };
    for (const Case &c : cases) {
        FlightDataBlock record;
        for (int i = 0; i < 4; ++i) {
            record.engineRpm[i] = c.rpm[i];
        }
        expectVibration(engineVibration(record, xplane(100.0f, 100.0f), params), c.out.amplitude,
                        c.out.param1, c.out.param2, c.out.param3, c.what);
    }
    params.Motor_checkBox = 0;
    FlightDataBlock running;
    // Fast enough to give an amplitude of 20 if the effect were on.
    running.engineRpm[0] = 2800;
    expectVibration(engineVibration(running, xplane(), params), 0, 0, 0, 0, "off");
}

// The step needed before a new wind is followed fits (101 - sensitivity) * 0.04: sensitivity 3
// gives 98 * 0.04 = 3.92, and sensitivity 100 gives 0.04.
TEST(HeldWind, FollowsTheSimulatorOnlyBySteps) {
    // After a restart with the first wind, `times` ticks of the next one.
    struct Case {
        const char *what;
        int sensitivity;
        float first;
        float next;
        int times;
        float held;
    };
    // The wind that the restart takes is not counted as a calm tick, even when it is calm itself:
    // after a first 0.5, twenty more ticks of 0.0 still keep it. Winds of 0.0 and 0.5 lie in the
    // calm band, 1.5 lies outside it.
    const Case cases[] = {
        {"restart takes the wind at once", 3, 12.0f, 12.0f, 0, 12.0f},
        {"a change of 3.92 is followed", 3, 10.0f, 13.92f, 1, 13.92f},
        {"a change of 3.9 is not", 3, 10.0f, 13.9f, 1, 10.0f},
        {"a small drop is not", 3, 10.0f, 6.5f, 1, 10.0f},
        {"full sensitivity follows 0.04", 100, 10.0f, 10.05f, 1, 10.05f},
        {"twenty calm ticks keep it", 3, 0.5f, 0.0f, 20, 0.5f},
        {"the 21st calm tick takes it", 3, 0.5f, 0.0f, 21, 0.0f},
        {"ticks outside the calm band do not count", 3, 2.0f, 1.5f, 40, 2.0f},
        // The band is the simulator's wind, whatever is held.
        {"a calm wind counts under a held 1.5", 3, 1.5f, 0.5f, 21, 0.5f},
    };
    for (const Case &c : cases) {
        // A new HeldWind has its restart mark set, which is why the first call takes its wind
        // without looking at the sensitivity.
        HeldWind wind;
        float held = followWind(wind, c.first, c.sensitivity);
        // With times at 0 the loop is skipped and the result of the first call is what gets
        // checked.
        for (int i = 0; i < c.times; ++i) {
            held = followWind(wind, c.next, c.sensitivity);
        }
        EXPECT_FLOAT_EQ(held, c.held) << c.what;
        EXPECT_EQ(wind.turbulenceRestart, 0) << c.what;
    }
}

// Only the difference between wind direction and heading counts: heading 350 with wind from 20 is
// 30 degrees, as is heading 0 with wind from 30. The sine of that angle drives roll and the cosine
// drives pitch.
TEST(Turbulence, ForcesFromWindAgainstHeading) {
    // FL1 200, min 10 %, max 50 %: half 100, maxT 50, minT 10.
    EffectParams params;
    params.Turbulences_enable_state = 1;
    params.Turbulences_precent_min = 10;
    params.Turbulences_precent_max = 50;
    params.Ground_height = 5.0f;
    struct Case {
        const char *what;
        EffectContext context;
        FlightDataBlock record;
        float heading;
        float direction;
        int ramp;
        float held;
        float roll;
        float pitch;
    };
    // Contact on the second gear value at 1000 ft. A reading of 0.95, not quite 1, is enough to
    // switch the turbulence off.
    FlightDataBlock gearDown = airborneRecord();
    gearDown.onGround[1] = 0.95f;
    // The floor of 15 and the roll cap of 75 are 1.5 times minT and maxT. At ramp 10 the figures
    // fit a strength of 165: the sine share of 82.5 is cut to 75, while the cosine share of 142.89
    // stays. A share of exactly 0 is not raised to the floor. Prepar3D at 5.5 ft over a ground of
    // 5 is 0.5 ft up, so below the limit of 1 ft, while MSFS at 1.5 is above it.
    const Case cases[] = {
        {"from 30, raised to the minimum", xplane(0, 200), airborneRecord(), 0, 30, 0, 20, -15, 15},
        {"from 180", xplane(0, 200), airborneRecord(), 0, 180, 0, 20, 0, -15},
        {"ramp 10, roll capped", xplane(0, 200), airborneRecord(), 0, 30, 10, 20, -75, 142.89f},
        {"heading past the wind", xplane(0, 200), airborneRecord(), 350, 20, 0, 20, -15, 15},
        {"from 90 exactly: pitch stays 0", xplane(0, 200), airborneRecord(), 0, 90, 0, 20, -15, 0},
        {"from 270 exactly", xplane(0, 200), airborneRecord(), 0, 270, 0, 20, 15, 0},
        {"direction 500 is 140", xplane(0, 200), airborneRecord(), 0, 500, 0, 20, -15, -15},
        {"held wind 0.1", xplane(0, 200), airborneRecord(), 0, 30, 0, 0.1f, 0, 0},
        {"below 1 ft", xplane(0, 200), airborneRecord(0.9f), 0, 30, 0, 20, 0, 0},
        {"gear on the ground", xplane(0, 200), gearDown, 0, 30, 0, 20, 0, 0},
        {"MSFS keeps its height", msfs(0, 200), airborneRecord(1.5f), 0, 30, 0, 20, -15, 15},
        {"Prepar3D below user ground", prepar3d(0, 200), airborneRecord(5.5f), 0, 30, 0, 20, 0, 0},
        {"direction not a number", xplane(0, 200), airborneRecord(), 0, kNaN, 0, 20, 0, 0},
        {"held wind not a number", xplane(0, 200), airborneRecord(), 0, 30, 0, kNaN, 0, 0},
    };
    for (Case c : cases) {
        c.record.magneticHeading = c.heading;
        c.record.windDirection = c.direction;
        // The ramp belongs to the parameters, so it is written anew for each row and nothing
        // carries over from the row before.
        params.Turbulences_precent_ramp = c.ramp;
        const TurbulenceForce out = turbulenceForce(c.record, c.context, params, c.held);
        EXPECT_NEAR(out.roll, c.roll, 0.01) << c.what;
        EXPECT_NEAR(out.pitch, c.pitch, 0.01) << c.what;
    }
    params.Turbulences_enable_state = 0;
    FlightDataBlock windy = airborneRecord();
    windy.windDirection = 30;
    // The same wind and limits as in the first row, which gives -15 and 15 with the effect on.
    const TurbulenceForce off = turbulenceForce(windy, xplane(0, 200), params, 20);
    EXPECT_EQ(off.roll, 0.0f);
    EXPECT_EQ(off.pitch, 0.0f);
}

// The table allows a tiny error, the last three checks allow none.
TEST(Turbulence, SineAndCosineAreExactAtQuarterTurns) {
    const struct {
        double degrees;
        double sine;
        double cosine;
    } cases[] = {{0, 0, 1},
                 {90, 1, 0},
                 {180, 0, -1},
                 {270, -1, 0},
                 {360, 0, 1},
                 {-90, -1, 0},
                 {30, 0.5, 0.8660254037844387}};
    for (const auto &c : cases) {
        EXPECT_NEAR(sinDegrees(c.degrees), c.sine, 1e-12) << c.degrees;
        EXPECT_NEAR(cosDegrees(c.degrees), c.cosine, 1e-12) << c.degrees;
    }
    // Has to be exactly 0: the ordinary cosine of pi / 2 leaves a rest of about 6e-17, which the
    // turbulence would take for a real share and raise to its minimum of 15.
    EXPECT_EQ(cosDegrees(90), 0.0);
    EXPECT_EQ(sinDegrees(180), 0.0);
    EXPECT_EQ(cosDegrees(270), 0.0);
}

// Bridge codes are translated to the classes 4, 5, 2 or 0, while X-Plane values pass through
// unchanged, so 30 becomes 0 for Prepar3D but stays 30 for X-Plane. Class 0 is the one for which
// the ground rumble keeps its earlier values.
TEST(SurfaceClass, BridgeCodesMapToClasses) {
    const struct {
        int simulator;
        int code;
        int surface;
    } cases[] = {
        {kSimMsfs, 1, 4},  {kSimMsfs, 3, 4},      {kSimPrepar3d, 5, 4},  {kSimMsfs, 6, 4},
        {kSimMsfs, 14, 5}, {kSimMsfs, 20, 5},     {kSimPrepar3d, 21, 5}, {kSimMsfs, 22, 5},
        {kSimMsfs, 0, 2},  {kSimMsfs, 4, 2},      {kSimPrepar3d, 18, 2}, {kSimMsfs, 23, 2},
        {kSimMsfs, 2, 0},  {kSimPrepar3d, 30, 0}, {kSimXPlane, 30, 30},  {kSimXPlane, 2, 2},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(surfaceClass(c.simulator, c.code), c.surface) << c.simulator << " " << c.code;
    }
}

// Below take-off speed, param3 falls with ground speed: class 4 fits 2100 / speed, so 70 at 30
// knots and 35 at 60. Above take-off speed it stays at 35 and the amplitude is half of maxA, 25,
// whatever the minimum is.
TEST(GroundRumble, ByTakeOffSpeedAndSurface) {
    // FL0 100, max 50 %: maxA 50; min 10 %: minA 10; take-off 60; t 5.
    EffectParams params;
    params.Ground_enable_state = 1;
    params.Ground_precent_max = 50;
    params.Ground_precent_min = 10;
    params.Ground_take_speed = 60;
    params.Ground_type = 55;
    params.Ground_height = 5.0f;
    // The rumble of the tick before. Its numbers differ from the usual 7 and 10000, so a row that
    // takes them over is easy to tell from one that computes new ones.
    const Vibration kept{3.0f, 1.0f, 2.0f, 4.0f};
    struct Case {
        const char *what;
        EffectContext context;
        FlightDataBlock record;
        int surface;
        int groundSpeed;
        int minPercent;
        Vibration out;
    };
    // The amplitudes 20, 15 and 10 are 2, 1.5 and 1 times maxA / t = 10. In the two rows that
    // keep, the params 1, 2 and 4 come from the tick before, but the old amplitude of 3 is still
    // raised to the minimum of 10. Standstill is counted as 1 knot, which avoids a division by
    // zero and gives 2100. For Prepar3D, 6.9 - 5 = 1.9 ft is still ground and 2.1 ft is not.
    const Case cases[] = {
        {"above take-off speed", xplane(), onGroundRecord(), 4, 80, 10, {25, 7, 10000, 35}},
        {"above take-off, no minimum", xplane(), onGroundRecord(), 4, 80, 40, {25, 7, 10000, 35}},
        {"at take-off speed exactly", xplane(), onGroundRecord(), 4, 60, 10, {20, 7, 10000, 35}},
        {"class 4", xplane(), onGroundRecord(), 4, 30, 10, {20, 7, 10000, 70}},
        {"class 5", xplane(), onGroundRecord(), 5, 30, 10, {15, 7, 10000, 50}},
        {"class 6", xplane(), onGroundRecord(), 6, 30, 10, {15, 7, 10000, 50}},
        {"class 11", xplane(), onGroundRecord(), 11, 30, 10, {10, 7, 10000, 40}},
        {"raised to the minimum", xplane(), onGroundRecord(), 2, 30, 30, {30, 7, 10000, 40}},
        {"bridge code 2 keeps", msfs(), onGroundRecord(), 2, 30, 10, {10, 1, 2, 4}},
        {"bridge code 30 keeps", msfs(), onGroundRecord(), 30, 30, 10, {10, 1, 2, 4}},
        {"bridge code 1 is class 4", msfs(), onGroundRecord(), 1, 30, 10, {20, 7, 10000, 70}},
        {"standstill counts as 1 knot", xplane(), onGroundRecord(), 4, 0, 10, {20, 7, 10000, 2100}},
        {"Prepar3D at 6.9 ft over 5 ft",
         prepar3d(),
         airborneRecord(6.9f),
         1,
         30,
         10,
         {20, 7, 10000, 70}},
        {"Prepar3D at 7.1 ft over 5 ft", prepar3d(), airborneRecord(7.1f), 1, 30, 10, {}},
        {"airborne", xplane(), airborneRecord(), 4, 30, 10, {}},
    };
    // A copy again, since surface and speed are filled in per row.
    for (Case c : cases) {
        c.record.surfaceType = c.surface;
        c.record.groundSpeed = c.groundSpeed;
        params.Ground_precent_min = c.minPercent;
        const Vibration out = groundRumble(c.record, c.context, params, kept);
        expectVibration(out, c.out.amplitude, c.out.param1, c.out.param2, c.out.param3, c.what);
    }
    params.Ground_enable_state = 0;
    FlightDataBlock ground = onGroundRecord();
    ground.surfaceType = 4;
    ground.groundSpeed = 30;
    // Off gives zeros although the values passed in are not zero; the landing bump, by contrast,
    // hands its earlier values back when it is off.
    expectVibration(groundRumble(ground, xplane(), params, kept), 0, 0, 0, 0, "off");
}

// The amplitude is r * k, where r is the base 10 logarithm of the sink rate and k is a whole
// number chosen by the band of r. At -500 ft/min, r is 2.69897 and k is 17, which gives 45.88.
TEST(LandingBump, OneBumpPerTouchdown) {
    // FL0 100, maximum 50 %: L = 10000.
    EffectParams params;
    params.groundLandingMax = 50;
    // What the effect returned before. It comes back unchanged when the effect is off, whether the
    // aircraft is on the ground or in the air.
    const Vibration kept{7.0f, 10.0f, 1.0f, 0.0f};
    const Vibration none{};
    // The params of a bump are fixed, so the rows differ only in amplitude.
    auto bump = [](float amplitude) { return Vibration{amplitude, 10.0f, 1.0f, 0.0f}; };
    struct Case {
        const char *what;
        FlightDataBlock record;
        float fl0;
        float verticalSpeed;
        int enabled;
        // The latch is 1 once the touchdown has been handled. It blocks further bumps until a tick
        // in the air clears it, and it is cleared there even while the effect is off.
        int latchBefore;
        Vibration out;
        int latchAfter;
    };
    // A sink rate of 10 ft/min or less gives no bump and does not set the latch, so a harder
    // reading on a later tick can still give one; a NaN speed behaves the same way. A NaN force
    // limit, however, uses up the touchdown with an amplitude of 0. The huge limit stops k at the
    // largest int instead of overflowing.
    const Case cases[] = {
        {"-500 ft/min", onGroundRecord(), 100, -500, 1, 0, bump(45.88f), 1},
        {"-2000 ft/min", onGroundRecord(), 100, -2000, 1, 0, bump(429.13f), 1},
        {"-50 ft/min", onGroundRecord(), 100, -50, 1, 0, bump(6.796f), 1},
        {"-200 ft/min", onGroundRecord(), 100, -200, 1, 0, bump(32.214f), 1},
        {"-800 ft/min", onGroundRecord(), 100, -800, 1, 0, bump(66.771f), 1},
        // r exactly 3.0 is still the band up to 3.0: k = 10000 / 70 / 6 = 23.
        {"-1000 ft/min", onGroundRecord(), 100, -1000, 1, 0, bump(69.0f), 1},
        {"-10.5 ft/min", onGroundRecord(), 100, -10.5f, 1, 0, bump(1.0212f * 4), 1},
        {"-9 ft/min", onGroundRecord(), 100, -9, 1, 0, none, 0},
        {"-10 ft/min", onGroundRecord(), 100, -10, 1, 0, none, 0},
        {"second touchdown", onGroundRecord(), 100, -500, 1, 1, none, 1},
        {"airborne clears the latch", airborneRecord(), 100, -500, 1, 1, none, 0},
        {"off keeps values on the ground", onGroundRecord(), 100, -500, 0, 1, kept, 1},
        {"off keeps values airborne, latch cleared", airborneRecord(), 100, -500, 0, 1, kept, 0},
        {"force limit not a number", onGroundRecord(), kNaN, -500, 1, 0, bump(0), 1},
        {"force limit huge", onGroundRecord(), 1e30f, -500, 1, 0, bump(2.69897f * 2147483647.0f),
         1},
        {"vertical speed not a number", onGroundRecord(), 100, kNaN, 1, 0, none, 0},
    };
    for (Case c : cases) {
        c.record.verticalSpeed = c.verticalSpeed;
        params.groundLandingEnabled = c.enabled;
        // Passed by reference and changed by the call, so each row works on its own variable.
        int latch = c.latchBefore;
        const Vibration out = landingBump(c.record, xplane(c.fl0), params, kept, latch);
        // The relative part is for the huge row: near 5.8e9 neighbouring floats are 512 apart, so
        // a fixed tolerance of 0.001 could not be met.
        EXPECT_NEAR(out.amplitude, c.out.amplitude, 0.001 + c.out.amplitude * 1e-4) << c.what;
        EXPECT_EQ(out.param1, c.out.param1) << c.what;
        EXPECT_EQ(out.param2, c.out.param2) << c.what;
        EXPECT_EQ(out.param3, c.out.param3) << c.what;
        EXPECT_EQ(latch, c.latchAfter) << c.what;
    }
}

// For X-Plane a non-zero warning becomes 1, except the smallest integer, which counts as none.
// Bridge values pass unchanged, so a 2 stays 2. In user mode the result is 0 even with a warning,
// because the shaker then works from its own curves.
TEST(StallState, WarningBySimulator) {
    const struct {
        const char *what;
        int simulator;
        int user;
        std::int32_t warning;
        int state;
    } cases[] = {
        {"X-Plane warning", kSimXPlane, 0, 1, 1},
        {"X-Plane any non-zero", kSimXPlane, 0, 7, 1},
        {"X-Plane none", kSimXPlane, 0, 0, 0},
        {"X-Plane not a number", kSimXPlane, 0, kIntMin, 0},
        {"bridge as it is", kSimMsfs, 0, 2, 2},
        {"bridge warning", kSimPrepar3d, 0, 1, 1},
        {"user mode", kSimXPlane, 1, 1, 0},
    };
    for (const auto &c : cases) {
        FlightDataBlock record;
        record.stallWarning = c.warning;
        EffectParams params;
        params.Stick_user_state = c.user;
        EXPECT_EQ(stallState(record, {c.simulator, 0, 0}, params), c.state) << c.what;
    }
}

TEST(StickShaker, StallOverspeedAndUserCurves) {
    struct Case {
        const char *what;
        EffectContext context;
        float height;
        int stall;
        int user;
        int overspeed;
        int groundSpeed;
        float aoa;
        float amplitude;
    };
    // Force 50 %, FL0 100: A 50, Half 25. User curves: speed 80 down to 60,
    // angle 10 up to 20. Overspeed at 200.
    const Case cases[] = {
        {"stall at 100 ft", xplane(), 100, 1, 0, 0, 0, 0, 25},
        {"stall at 40 ft", xplane(), 40, 1, 0, 0, 0, 0, 0},
        {"bridge value 2 is no stall", msfs(), 100, 2, 0, 0, 0, 0, 0},
        {"MSFS 55 ft over 10 ft user ground", msfs(), 55, 1, 0, 0, 0, 0, 0},
        {"MSFS 65 ft over 10 ft user ground", msfs(), 65, 1, 0, 0, 0, 0, 25},
        {"X-Plane ignores user ground", xplane(), 55, 1, 0, 0, 0, 0, 25},
        {"overspeed", xplane(), 100, 0, 0, 1, 250, 0, 25},
        {"below overspeed", xplane(), 100, 0, 0, 1, 150, 0, 0},
        {"at the overspeed exactly", xplane(), 100, 0, 0, 1, 200, 0, 25},
        {"user, between speeds", xplane(), 100, 0, 1, 0, 70, 0, 8.333f},
        {"user, below max speed", xplane(), 100, 0, 1, 0, 50, 0, 16.667f},
        {"user, above onset speed", xplane(), 100, 0, 1, 0, 90, 0, 0},
        {"user, half way in angle", xplane(), 100, 0, 1, 0, 90, 15, 8.333f},
        {"user, past max angle", xplane(), 100, 0, 1, 0, 90, 25, 16.667f},
        {"user, both full", xplane(), 100, 0, 1, 0, 50, 25, 33.333f},
        {"user with overspeed", xplane(), 100, 0, 1, 1, 250, 0, 25},
        {"A 51.95 truncated, halved in whole numbers", xplane(103.9f), 100, 1, 0, 0, 0, 0, 25},
        {"force limit not a number", xplane(kNaN), 100, 1, 0, 0, 0, 0, 0},
        {"force limit huge", xplane(1e30f), 100, 1, 0, 0, 0, 0, 1073741823.0f},
    };
    for (const Case &c : cases) {
        // Built anew for each row, so that one row's switches cannot leak into the next. The onset
        // speed of 80 lies above the full speed of 60 because the shaking grows as the aircraft
        // slows down, while the angle curve rises from 10 to 20.
        EffectParams params;
        params.Stick_enable_state = 1;
        params.Stick_precent_force = 50;
        params.Stick_user_state = c.user;
        params.Stick_overspeed_state = c.overspeed;
        params.Stick_overspeed = 200;
        params.Stick_speed_min = 80;
        params.Stick_speed_max = 60;
        params.Stick_AoA_min = 10;
        params.Stick_AoA_max = 20;
        params.Ground_height = 10.0f;
        FlightDataBlock record;
        record.heightAboveGround = c.height;
        record.groundSpeed = c.groundSpeed;
        record.angleOfAttack = c.aoa;
        // A is cut to a whole number before it is halved: 50 percent of 103.9 is 51.95, then 51,
        // then 25 and not 25.5. A huge limit stops at the largest int, whose half is 1073741823.
        const Vibration out = stickShaker(record, c.context, params, c.stall);
        EXPECT_NEAR(out.amplitude, c.amplitude, 0.001 + c.amplitude * 1e-6) << c.what;
        // The three params are the same in each row, the silent ones included; only the amplitude
        // tells whether the shaker runs.
        EXPECT_EQ(out.param1, 10.0f) << c.what;
        EXPECT_EQ(out.param2, 30.0f) << c.what;
        EXPECT_EQ(out.param3, 0.0f) << c.what;
    }
    EffectParams off;
    off.Stick_precent_force = 50;
    // The enable switch is left at its default here. With it on, a stall at 100 ft would give 25.
    EXPECT_EQ(stickShaker(airborneRecord(100), xplane(), off, 1).amplitude, 0.0f);
}

// The sign is reversed: a target above the current value gives minus the gain. Differences of
// 0.0005 and 0.005 are close enough for no step, 0.02 is not. A target of 2.0 can be followed only
// up to 1.0, so 0.99 still steps and 1.0 does not.
TEST(TrimStep, StepsTowardTheTarget) {
    const struct {
        float target, current;
        int gain;
        float step;
    } cases[] = {
        {0.5f, 0.5005f, 4, 0.0f}, {0.5f, 0.495f, 4, 0.0f}, {0.52f, 0.5f, 4, -4.0f},
        {0.48f, 0.5f, 4, 4.0f},   {2.0f, 1.0f, 4, 0.0f},   {2.0f, 0.99f, 4, -4.0f},
        {-2.0f, -1.0f, 4, 0.0f},  {-2.0f, 1.0f, 4, 0.0f},  {-2.0f, -0.99f, 4, 4.0f},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(trimStep(c.target, c.current, c.gain), c.step) << c.target << " " << c.current;
    }
}

TEST(TrimTargets, BySimulator) {
    struct Case {
        const char *what;
        int simulator;
        // The flight record and the bridge record are separate arguments, because the altitude
        // light in the bridge record clears the offset even for X-Plane.
        void (*change)(FlightDataBlock &record, FlightDataBlock &bridge);
        float offsetBefore;
        float holdBefore;
        float pitch;
        float roll;
        // The X-Plane autopilot mode cut to a whole number, so 2.7 gives 2 and a NaN gives 0. For
        // MSFS it is 1 while an autopilot branch is active.
        int forceSend;
        float offset;       // c
        float offsetAfter;  // what the next tick starts from
        // The scaled elevator trim kept from the last tick on an autopilot branch. Without the
        // autopilot, MSFS subtracts it from the pitch: 1.4476 - 0.5 in the row with the hold.
        float holdAfter;
    };
    // Gain 4, autopilot position 4.0 (4 / 20 = 0.2), user ground 5 ft.
    const Case cases[] = {
        {"X-Plane", kSimXPlane,
         [](FlightDataBlock &r, FlightDataBlock &) {
             r.elevatorTrim = 0.27f;
             r.aileronTrim = 0.5f;
         },
         0, 0, 0.2f, 0.5f, 0, 0, 0, 0},
        {"X-Plane mode 2", kSimXPlane,
         [](FlightDataBlock &r, FlightDataBlock &) { r.autopilotMode = 2.7f; }, 0, 0, -0.07f, 0, 2,
         0, 0, 0},
        {"X-Plane mode not a number", kSimXPlane,
         [](FlightDataBlock &r, FlightDataBlock &) { r.autopilotMode = kNaN; }, 0, 0, -0.07f, 0, 0,
         0, 0, 0},
        {"Prepar3D", kSimPrepar3d,
         [](FlightDataBlock &r, FlightDataBlock &) {
             r.elevatorTrim = 45;
             r.aileronTrim = 45;
         },
         0, 0, 2.0f, 1.6f, 0, 0, 0, 0},
        {"MSFS, hold subtracted", kSimMsfs,
         [](FlightDataBlock &r, FlightDataBlock &) {
             r.elevatorTrim = 90;
             r.aileronTrim = 90;
         },
         0, 0.5f, 1.4476f - 0.5f, 7.0f, 0, 0, 0, 0.5f},
        {"MSFS master: c is the old offset", kSimMsfs,
         [](FlightDataBlock &r, FlightDataBlock &) {
             r.elevatorTrim = 90;
             r.apMaster = 1;
         },
         -0.3f, 0, 0.2f, 0, 1, -0.3f, 0.2f, 1.4476f},
        {"MSFS altitude light clears the offset first", kSimMsfs,
         [](FlightDataBlock &r, FlightDataBlock &b) {
             r.apAltLight = 1;
             b.apAltLight = 1;
         },
         -0.3f, 0, -0.2f, 0, 1, 0, -0.2f, 0},
        {"MSFS command B", kSimMsfs, [](FlightDataBlock &r, FlightDataBlock &) { r.mcpCmdB = 1; },
         0.1f, 0.5f, -0.2f, 0, 1, 0.1f, -0.2f, 0},
        {"X-Plane still reads the bridge light", kSimXPlane,
         [](FlightDataBlock &, FlightDataBlock &b) { b.apAltLight = 1; }, 0.4f, 0, -0.07f, 0, 0, 0,
         0, 0},
    };
    for (const Case &c : cases) {
        FlightDataBlock record;
        FlightDataBlock bridge;
        c.change(record, bridge);
        // The function reads the old offset and hold from here and writes the new ones back, so
        // both are set before the call and checked after it.
        TrimState trim;
        trim.apPitchOffset = c.offsetBefore;
        trim.apPitchHold = c.holdBefore;
        const TrimTargets out = trimTargets(record, bridge, c.simulator, 4.0f, 5.0f, trim, 4.0f);
        EXPECT_NEAR(out.pitch, c.pitch, 1e-5) << c.what;
        EXPECT_NEAR(out.roll, c.roll, 1e-5) << c.what;
        EXPECT_EQ(out.forceSend, c.forceSend) << c.what;
        EXPECT_FLOAT_EQ(out.offset, c.offset) << c.what;
        EXPECT_FLOAT_EQ(trim.apPitchOffset, c.offsetAfter) << c.what;
        EXPECT_NEAR(trim.apPitchHold, c.holdAfter, 1e-5) << c.what;
    }
}

// For X-Plane and MSFS a gear value of 0.5 is contact and makes the height 0. Prepar3D ignores the
// gear and takes the user ground off: 50 - 5 = 45. Without contact, X-Plane keeps the 50.
TEST(TrimTargets, AirborneHeightBySimulator) {
    FlightDataBlock gearDown = airborneRecord(50);
    gearDown.onGround[1] = 0.5f;
    const FlightDataBlock bridge;
    TrimState trim;
    EXPECT_EQ(trimTargets(gearDown, bridge, kSimXPlane, 4, 5, trim, 0).height, 0.0f);
    EXPECT_EQ(trimTargets(gearDown, bridge, kSimMsfs, 4, 5, trim, 0).height, 0.0f);
    EXPECT_EQ(trimTargets(gearDown, bridge, kSimPrepar3d, 4, 5, trim, 0).height, 45.0f);
    EXPECT_EQ(trimTargets(airborneRecord(50), bridge, kSimXPlane, 4, 5, trim, 0).height, 50.0f);
}

namespace {

// One simulator, one trim state, ticks with a given record.
class TrimTickTest : public testing::Test {
protected:
    // Runs one tick and feeds the returned hardware flag into the next one. A flag that was not
    // carried over would make a crossing look new on each tick.
    TrimTick tick(float trimPosition0 = 0.0f) {
        inputs.trimPosition[0] = trimPosition0;
        const TrimTick out = trimTick(record, bridge, inputs, trim, autopilot);
        inputs.hardwareTrimFlag = out.hardwareTrimFlag;
        return out;
    }

    FlightDataBlock record = onGroundRecord();
    FlightDataBlock bridge;
    // X-Plane with gain 4, user ground 0, both trim positions at 0 and the hardware flag clear.
    // The tests change only what they are about.
    TrimInputs inputs{kSimXPlane, 4.0f, 0.0f, {0.0f, 0.0f}, 0};
    TrimState trim;
    AutopilotState autopilot;
};

}  // namespace

TEST_F(TrimTickTest, SoftwareTrimSendsOnlyWhenAStepSpeedChanges) {
    trim.softTrimOn = 1;
    // Cleared so that the first send can come only from the changed speed.
    trim.trimResendRequest = 0;
    record.elevatorTrim = 0.27f;  // tp 0.2
    TrimTick out = tick(0.0f);    // current 0.0: below the target
    EXPECT_TRUE(out.send);
    // The target 0.27 - 0.07 = 0.2 lies above the current 0.0, which gives minus the gain. The
    // next two ticks produce the same -4 and therefore send nothing.
    EXPECT_EQ(out.speed[0], -4.0f);
    EXPECT_EQ(out.speed[1], 0.0f);
    EXPECT_EQ(out.hardwareTrimFlag, 0);
    EXPECT_FALSE(tick(0.0f).send);
    EXPECT_FALSE(tick(0.0f).send);
    // The current value is the trim position divided by -20, so -4 gives 0.2 and the speed drops
    // to 0. Stopping is a change as well and has to be sent.
    out = tick(-4.0f);  // current 0.2: at the target
    EXPECT_TRUE(out.send);
    EXPECT_EQ(out.speed[0], 0.0f);
    // Unchanged speeds clear a pending request, such as an airborne change.
    trim.trimResendRequest = 1;
    EXPECT_FALSE(tick(-4.0f).send);
}

// Software trim is not switched on here, so only the engaged autopilot can lead to the step of -4.
// The hardware path would leave both speeds at 0.
TEST_F(TrimTickTest, AutopilotTakesTheSoftwarePath) {
    autopilot.apEngaged = 1;
    record.elevatorTrim = 0.27f;
    const TrimTick out = tick(0.0f);
    EXPECT_EQ(out.speed[0], -4.0f);
    EXPECT_EQ(out.hardwareTrimFlag, 0);
}

// The record stands on the ground, yet the flag is 1, because without the ground rule the height
// plays no part. Nothing has to change for a tick to be sent.
TEST_F(TrimTickTest, HardwareTrimWithoutGroundRuleSendsEveryTick) {
    trim.trimGroundRule = 0;
    for (int i = 0; i < 3; ++i) {
        const TrimTick out = tick();
        EXPECT_TRUE(out.send) << i;
        EXPECT_EQ(out.hardwareTrimFlag, 1) << i;
        EXPECT_EQ(out.speed[0], 0.0f) << i;
        EXPECT_EQ(out.speed[1], 0.0f) << i;
    }
}

TEST_F(TrimTickTest, HardwareTrimWithGroundRuleSendsWhenCrossing1Point2Feet) {
    trim.trimGroundRule = 1;
    trim.trimResendRequest = 0;
    // Without gear contact, so the height of each step alone decides between ground and air.
    record = airborneRecord(0.5f);
    const struct {
        float height;
        bool send;
        int flag;
    } steps[] = {
        {0.5f, false, 0}, {1.2f, false, 0}, {1.3f, true, 1},  {5.0f, false, 1},
        {1.2f, false, 1}, {1.1f, true, 0},  {0.0f, false, 0},
    };
    for (const auto &s : steps) {
        record.heightAboveGround = s.height;
        const TrimTick out = tick();
        EXPECT_EQ(out.send, s.send) << s.height;
        EXPECT_EQ(out.hardwareTrimFlag, s.flag) << s.height;
    }
}

TEST_F(TrimTickTest, HardwareTrimFlagOutOfStepWithTheGroundIsSentOnce) {
    // The flag says airborne while the aircraft stands: no crossing, yet the
    // first tick corrects it.
    trim.trimGroundRule = 1;
    trim.trimResendRequest = 0;
    inputs.hardwareTrimFlag = 1;
    TrimTick out = tick();
    EXPECT_TRUE(out.send);
    EXPECT_EQ(out.hardwareTrimFlag, 0);
    // The fixture has passed the corrected flag back in, so flag and ground now agree and nothing
    // more is due.
    EXPECT_FALSE(tick().send);
}

TEST_F(TrimTickTest, XPlaneAutopilotModesForceASend) {
    trim.softTrimOn = 1;
    // Uses up what the first tick has to send, so the steps below depend on the mode alone.
    tick();
    // The mode is cut to a whole number, so 0.5 counts as 0 and a NaN forces nothing. Modes 1 and
    // 2 send although the trim speeds stay the same.
    const struct {
        float mode;
        bool send;
    } steps[] = {{0, false}, {1, true}, {2, true}, {0.5f, false}, {kNaN, false}};
    for (const auto &s : steps) {
        record.autopilotMode = s.mode;
        EXPECT_EQ(tick().send, s.send) << s.mode;
    }
}

TEST_F(TrimTickTest, PitchCurrentUsesTheOffsetBeforeTheMsfsBranch) {
    inputs.simulatorType = kSimMsfs;
    trim.softTrimOn = 1;
    trim.apPitchOffset = -0.2f;
    autopilot.apPosition = 4.0f;  // tp = 4 / 20 = 0.2
    record.apMaster = 1;
    // current = -0 / 20 - (-0.2) = 0.2: on target with the old offset; the
    // new one (0.2) would put it 0.4 away.
    const TrimTick out = tick(0.0f);
    EXPECT_EQ(out.speed[0], 0.0f);
    // The offset derived from the autopilot position, 4 / 20, is stored all the same and takes
    // effect from the next tick on.
    EXPECT_FLOAT_EQ(trim.apPitchOffset, 0.2f);
}

// Pitch is limited to 10 in both directions: an elevator trim of 0.8 times -25 would be -20 and
// becomes -10. The flight director has the opposite sign, so 0.4 times 25 gives 10.
TEST(AutopilotTargets, BySimulator) {
    struct Case {
        const char *what;
        int simulator;
        void (*change)(FlightDataBlock &);
        bool engaged;
        // Separate from engaged, because X-Plane has targets even while its autopilot is off. A
        // bridge with everything off has none, and a release then has to use the last positions.
        bool hasTargets;
        double pitch;
        double roll;
    };
    // The roll factors differ by source: -30 for the X-Plane roll ratio, 10 for the flight
    // director bank and -20 for the aileron release. The averaging row gives a tenth of its
    // samples of -10 and 5, because the other nine places of the ring are still 0.
    const Case cases[] = {
        {"X-Plane mode 2, pitch limited", kSimXPlane,
         [](FlightDataBlock &r) {
             r.autopilotMode = 2;
             r.elevatorTrim = 0.8f;
             r.rollRatio = 0.1f;
         },
         true, true, -10, -3},
        {"X-Plane limited upward", kSimXPlane,
         [](FlightDataBlock &r) {
             r.autopilotMode = 2;
             r.elevatorTrim = -0.8f;
         },
         true, true, 10, 0},
        {"X-Plane off still has targets", kSimXPlane,
         [](FlightDataBlock &r) {
             r.autopilotMode = 1;
             r.elevatorTrim = 0.2f;
         },
         false, true, -5, 0},
        {"X-Plane mode not a number", kSimXPlane,
         [](FlightDataBlock &r) { r.autopilotMode = kNaN; }, false, true, 0, 0},
        {"bridge master", kSimMsfs,
         [](FlightDataBlock &r) {
             r.apMaster = 1;
             r.apFlightDirectorPitch = 0.4f;
             r.apFlightDirectorBank = -0.5f;
         },
         true, true, 10, -5},
        {"bridge aileron release", kSimPrepar3d,
         [](FlightDataBlock &r) {
             r.apDisableAileron = 1;
             r.elevatorDeflection = 0.4f;
             r.aileronDeflection = 0.5f;
         },
         true, true, -10, -10},
        {"first averaging tick", kSimMsfs,
         [](FlightDataBlock &r) {
             r.mcpCmdA = 1;
             r.elevatorDeflection = 0.4f;
             r.aileronDeflection = -0.2f;
         },
         true, true, -1.0, 0.5},
        {"bridge all off", kSimMsfs, [](FlightDataBlock &) {}, false, false, 0, 0},
    };
    for (const Case &c : cases) {
        FlightDataBlock record;
        c.change(record);
        AutopilotState autopilot;
        const AutopilotTargets out = autopilotTargets(record, c.simulator, autopilot);
        EXPECT_EQ(out.engaged, c.engaged) << c.what;
        EXPECT_EQ(out.hasTargets, c.hasTargets) << c.what;
        EXPECT_NEAR(out.pitch, c.pitch, 1e-5) << c.what;
        EXPECT_NEAR(out.roll, c.roll, 1e-5) << c.what;
    }
}

// The sum is divided by ten from the first tick on, so the pitch climbs by one sample share per
// tick: -1 after the first, -10 after the tenth, then constant.
TEST(AutopilotTargets, AveragesTheLastTenSamples) {
    FlightDataBlock record;
    record.mcpCmdB = 1;
    record.elevatorDeflection = 0.4f;  // sample -10
    AutopilotState autopilot;
    for (int tick = 1; tick <= 12; ++tick) {
        const AutopilotTargets out = autopilotTargets(record, kSimPrepar3d, autopilot);
        EXPECT_NEAR(out.pitch, -1.0 * std::min(tick, 10), 1e-5) << tick;
    }
    // Twelve samples in a ring of ten places: the index has wrapped once and stands at 12 - 10 =
    // 2.
    EXPECT_EQ(autopilot.apRingIndex, 2);
    record.elevatorDeflection = 0.0f;
    // The new sample of 0 replaces one of the ten samples of -10, which leaves -90 / 10 = -9.
    EXPECT_NEAR(autopilotTargets(record, kSimPrepar3d, autopilot).pitch, -9.0, 1e-5);
}

namespace {

// Takes only the first count entries; the rest of the array does not belong to the result.
std::vector<SwitchFrame> framesOf(const AutopilotFrames &out) {
    return std::vector<SwitchFrame>(out.frames, out.frames + out.count);
}

// The size check comes first because the loop indexes both lists. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void expectFrames(const AutopilotFrames &out, std::vector<SwitchFrame> expected, const char *what) {
    const std::vector<SwitchFrame> got = framesOf(out);
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].channel, expected[i].channel) << what << " frame " << i;
        EXPECT_EQ(got[i].mode, expected[i].mode) << what << " frame " << i;
        EXPECT_NEAR(got[i].position, expected[i].position, 1e-5) << what << " frame " << i;
    }
}

}  // namespace

// Pitch moves at most 1 per tick from where the yoke is, not from the last position sent: with the
// yoke at 3 and a target of -10 the frame says 2. Roll goes to its target at once and is not sent
// again while the target stays the same.
TEST(AutopilotStep, PitchFollowsTheYokeInStepsOfOne) {
    const FlightDataBlock bridge;
    AutopilotState autopilot;
    const AutopilotTargets engaged{true, true, -10.0, 0.0};
    // At -9.5 the step is shortened to land on the target of -10 instead of passing it. The next
    // tick has the same target position to send, so it gives no frame.
    const struct {
        float yoke;
        std::vector<SwitchFrame> frames;
    } ticks[] = {
        {3.0f, {{0, 3, 2.0f}, {1, 3, 0.0f}}},
        {2.0f, {{0, 3, 1.0f}}},
        {1.0f, {{0, 3, 0.0f}}},
        {-8.5f, {{0, 3, -9.5f}}},
        {-9.5f, {{0, 3, -10.0f}}},
        {-10.0f, {}},
    };
    for (const auto &t : ticks) {
        const AutopilotFrames out = autopilotStep(engaged, bridge, t.yoke, autopilot);
        EXPECT_TRUE(out.engaged);
        expectFrames(out, t.frames, "engaged");
        EXPECT_EQ(autopilot.apEngaged, 1);
    }
    EXPECT_FLOAT_EQ(autopilot.apPosition, -10.0f);

    // The release goes straight to the target: from -10 to -4 in one frame, without steps of one.
    const AutopilotTargets released{false, true, -4.0, 0.5};
    AutopilotFrames out = autopilotStep(released, bridge, -10.0f, autopilot);
    EXPECT_FALSE(out.engaged);
    expectFrames(out, {{0, 2, -4.0f}, {1, 2, 0.5f}}, "release");
    EXPECT_FLOAT_EQ(autopilot.apPosition, -4.0f);
    EXPECT_EQ(autopilot.apEngaged, 0);
    // The same targets again give nothing, since the release is sent only on the tick that leaves
    // the engaged state.
    out = autopilotStep(released, bridge, -10.0f, autopilot);
    expectFrames(out, {}, "after release");
}

TEST(AutopilotStep, BridgeReleaseWithoutTargetsUsesTheLastPositions) {
    const FlightDataBlock bridge;
    AutopilotState autopilot;
    autopilotStep({true, true, 0.5, -2.0}, bridge, 0.0f, autopilot);
    const AutopilotFrames out = autopilotStep({}, bridge, 0.0f, autopilot);
    expectFrames(out, {{0, 2, 0.5f}, {1, 2, -2.0f}}, "release");
    EXPECT_FLOAT_EQ(autopilot.apPosition, 0.5f);
}

// Pitch is let go at its target of 6.0 at once, although the yoke stands at 0, while roll stays in
// mode 3. The result still says engaged, but apEngaged in the state is 0; that is the field which,
// when set, sends the trim tick down its software path.
TEST(AutopilotStep, AileronReleaseHandsThePitchBack) {
    FlightDataBlock bridge;
    bridge.apDisableAileron = 1;
    bridge.apAltLight = 0.05f;
    AutopilotState autopilot;
    const AutopilotFrames out = autopilotStep({true, true, 6.0, 0.0}, bridge, 0.0f, autopilot);
    EXPECT_TRUE(out.engaged);
    expectFrames(out, {{0, 2, 6.0f}, {1, 3, 0.0f}}, "aileron release");
    EXPECT_EQ(autopilot.apEngaged, 0);
    EXPECT_FLOAT_EQ(autopilot.apPosition, 6.0f);
    EXPECT_EQ(autopilot.apPhase, 2);
}
