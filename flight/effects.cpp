/*
 * Turns one flight-data record and the applied settings into yoke forces, vibration values, trim
 * speeds and autopilot frames. Nothing is kept in globals: what must survive a tick travels in
 * HeldWind, TrimState, AutopilotState, the landing latch and the previous vibration, which the
 * caller owns and passes back in. Several results feed the next call, so order matters: the wash
 * factor goes into physicsForce, the held wind into turbulenceForce, the stall state into
 * stickShaker and the autopilot targets into autopilotStep. The trim tick in turn reads the
 * position and engaged flag that autopilotStep leaves behind, while its own airborne state decides
 * when a resend is due.
 */
#include "effects.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

bool anyOnGroundExactly(const FlightDataBlock &record, float value) {
    for (float flag : record.onGround) {
        if (flag == value) {
            return true;
        }
    }
    return false;
}

bool anyOnGroundAbove(const FlightDataBlock &record, float value) {
    for (float flag : record.onGround) {
        if (flag > value) {
            return true;
        }
    }
    return false;
}

// A flag that is not a number compares unequal to 0.0, so it makes this false and the record does
// not count as airborne.
bool allOnGroundZero(const FlightDataBlock &record) {
    for (float flag : record.onGround) {
        if (flag != 0.0f) {
            return false;
        }
    }
    return true;
}

// Fails when value is outside [low, high] or not a number.
bool outside(float value, float low, float high) {
    // The in-range test is negated because a comparison with NaN is false; testing value < low or
    // value > high instead would let NaN pass.
    return !(value >= low && value <= high);
}

// The magnitude with the sign of value.
double withSign(double magnitude, double value) {
    return value < 0.0 ? -magnitude : magnitude;
}

// The interpolated gradient of the dynamic force: -1.0 below the min speed,
// the ratio's value above the max speed, a line between them not below -1.0.
// Equal min and max speeds at that very airspeed give the value above max.
float dynamicGradient(float v, float minSpeed, float maxSpeed, float ratio, float belowMin) {
    const float top = ratio / 100.0f * 5.0f;
    // The caller chooses this value, so it need not match the -1.0 at which the line starts: roll
    // passes -0.8 near the ground.
    if (v < minSpeed) {
        return belowMin;
    }
    if (v > maxSpeed) {
        return top;
    }
    const float span = maxSpeed - minSpeed;
    // Past the two tests above, equal speeds mean v sits exactly on them; returning here keeps the
    // line from dividing by zero.
    if (span == 0.0f) {
        return top;
    }
    // Runs from -1.0 at minSpeed to top at maxSpeed. With speeds 100 and 200 and ratio 40, top is
    // 2.0, and at v = 150 the result is 3.0 * 50 / 100 - 1.0 = 0.5.
    const float line = (top + 1.0f) * (v - minSpeed) / span - 1.0f;
    // A ratio below -20 puts top under -1.0, which this floor catches; a NaN line also fails the
    // comparison and becomes -1.0.
    return line > -1.0f ? line : -1.0f;
}

// Raises a non-zero magnitude below low to low; 0.0 stays 0.0.
double raiseTo(double value, double low) {
    // The sign survives: -0.5 with low 2.0 gives -2.0. Leaving 0.0 alone keeps a channel without
    // force from being given the minimum.
    if (value != 0.0 && std::fabs(value) < low) {
        return withSign(low, value);
    }
    return value;
}

double capAt(double value, double high) {
    if (std::fabs(value) > high) {
        return withSign(high, value);
    }
    return value;
}

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// Exact value at a whole multiple of 90 degrees: 0, 1, 0, -1 for the
// quarter turns of sine, as index 0 to 3.
bool quarterTurn(double degrees, int &quarter) {
    const double turns = degrees / 90.0;
    // An infinite or NaN angle is left to the library functions, since it could not be turned into
    // an index.
    if (!std::isfinite(turns) || std::floor(turns) != turns) {
        return false;
    }
    // Reducing before the cast keeps huge angles within int. fmod keeps the sign of its first
    // operand, hence the added 4: -90 degrees is -1 turn, becomes index 3 and has sine -1.
    const double q = std::fmod(turns, 4.0);
    quarter = static_cast<int>(q < 0.0 ? q + 4.0 : q);
    return true;
}

constexpr double kSineOfQuarter[4] = {0.0, 1.0, 0.0, -1.0};

}  // namespace

int truncateToInt(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Converting an out-of-range double to int is undefined behaviour, so both bounds are tested
    // before the cast; each is exactly representable as a double.
    if (value >= 2147483647.0) {
        return std::numeric_limits<int>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(value);
}

// Exact zeros matter to turbulenceForce: raiseTo lifts any non-zero force to the minimum, so the
// tiny residue that std::cos leaves at 90 degrees would turn into a real force.
double sinDegrees(double degrees) {
    int quarter = 0;
    if (quarterTurn(degrees, quarter)) {
        return kSineOfQuarter[quarter];
    }
    return std::sin(degrees * kRadiansPerDegree);
}

double cosDegrees(double degrees) {
    int quarter = 0;
    if (quarterTurn(degrees, quarter)) {
        // Cosine is sine a quarter turn ahead: 180 degrees is index 2, reads index 3 and gives -1.
        return kSineOfQuarter[(quarter + 1) % 4];
    }
    return std::cos(degrees * kRadiansPerDegree);
}

int flightDataError(const FlightDataBlock &r) {
    // The position in this array fixes the reported code (index plus one), so reordering the
    // entries changes the meaning of the codes.
    const bool fails[8] = {
        outside(r.engineRpmMain, 0.0f, 60000.0f),
        outside(r.indicatedAirspeed, 0.0f, 2000.0f),
        outside(r.angleOfAttack, -200.0f, 200.0f),
        outside(r.windSpeed, 0.0f, 600.0f),
        outside(r.windDirection, 0.0f, 600.0f),
        outside(r.heightAboveGround, 0.0f, 200000.0f),
        static_cast<std::uint32_t>(r.groundSpeed) > 2000u,
        outside(r.verticalSpeed, -60000.0f, 60000.0f),
    };
    int code = 0;
    // The loop does not stop at the first failure, so later tests win: a bad RPM together with a
    // bad wind speed reports 4.
    for (int test = 0; test < 8; ++test) {
        if (fails[test]) {
            code = test + 1;
        }
    }
    return code;
}

float propWashFactor(const FlightDataBlock &record, const EffectContext &context,
                     const EffectParams &params) {
    if (params.wash_checkBox != 1) {
        return 1.0f;
    }
    // Prepar3D relies on the corrected height alone; the other simulators accept either a flag of
    // exactly 1.0 or a raw height below 3.0.
    const bool onGround = context.simulatorType == kSimPrepar3d
                              ? record.heightAboveGround - params.Ground_height < 3.0f
                              : anyOnGroundExactly(record, 1.0f) || record.heightAboveGround < 3.0f;
    if (!onGround) {
        return 1.0f;
    }
    const float rpm = record.engineRpmMain;
    const int idle = params.yoke_Affect_min;
    const int full = params.yoke_Affect_max;
    if (rpm <= idle) {
        return 1.0f;
    }
    if (rpm <= full) {
        // Getting here needs idle < rpm <= full, so span is positive, and the 64-bit subtraction
        // cannot overflow. With idle 1000, full 3000 and rpm 2000 the factor is 1.0 - 1000 * 0.4 /
        // 2000 = 0.8; at full it meets the constant 0.6 below.
        const double span = static_cast<double>(std::int64_t{full} - idle);
        return static_cast<float>(1.0 - (static_cast<double>(rpm) - idle) * 0.4 / span);
    }
    return 0.6f;
}

// The yoke push and the dynamic force are computed independently, and a group that is switched off
// leaves its fields at 0.0. Only the first group uses washFactor.
PhysicsForce physicsForce(const FlightDataBlock &record, const EffectContext &context,
                          const EffectParams &params, float washFactor) {
    PhysicsForce out;
    const float v = record.indicatedAirspeed;
    float h = record.heightAboveGround;
    // This height serves both the 3.0 limit of the yoke push and the choice of the roll gradient
    // below its minimum speed.
    if (context.simulatorType == kSimPrepar3d) {
        h = record.heightAboveGround - params.Ground_height;
    } else if (anyOnGroundExactly(record, 1.0f)) {
        h = 0.0f;
    }

    if (params.yoke_checkBox == 1) {
        const float vmin = static_cast<float>(params.yoke_spinBox_min);
        const float vmax = static_cast<float>(params.yoke_spinBox_max);
        if (!(v > vmax) && !(h > 3.0f)) {
            // The amount is 20 up to vmin and falls in a line to 0 at vmax: with 20 and 60, a
            // speed of 40 gives 20 - 20 * 20 / 40 = 10. The division runs only for vmin < v <=
            // vmax, so span is not zero.
            float a = 20.0f;
            if (v > vmin) {
                const float span = static_cast<float>(std::int64_t{params.yoke_spinBox_max} -
                                                      params.yoke_spinBox_min);
                a = 20.0f - (v - vmin) * 20.0f / span;
            }
            out.yokeForwardAmount = washFactor * a;
            // The wash factor scales the amount and not this force. The division is on integers
            // and drops the fraction: a setting of 50 gives -60, one of 33 gives -39. The 64-bit
            // product avoids overflow.
            out.yokeForwardForce =
                static_cast<float>((std::int64_t{-120} * params.yoke_spinBox_force) / 100);
        }
    }

    if (params.dynamic_state == 1) {
        out.pitchGradient = dynamicGradient(v, params.dynamic_spd, params.dynamic_spd_3,
                                            params.dynamic_ratio, -1.0f);
        // Roll has its own pair of speeds and its own ratio, and below its minimum speed it gets
        // -0.8 instead of -1.0 while h is under 3.0.
        out.rollGradient = dynamicGradient(v, params.dynamic_spd_2, params.dynamic_spd_4,
                                           params.dynamic_ratio_2, h < 3.0f ? -0.8f : -1.0f);
        out.pitchDeadZone = params.dynamic_zone;
        out.rollDeadZone = params.dynamic_zone_2;
    }
    return out;
}

Vibration engineVibration(const FlightDataBlock &record, const EffectContext &context,
                          const EffectParams &params) {
    if (params.Motor_checkBox != 1) {
        return {};
    }
    // The fastest engine that reports a number: a slot that is not finite
    // must not hide the others.
    float m = -std::numeric_limits<float>::infinity();
    // Starting from minus infinity means that with no finite slot m passes neither threshold
    // below, and the result is all zeros.
    for (float rpm : record.engineRpm) {
        if (std::isfinite(rpm) && rpm > m) {
            m = rpm;
        }
    }
    // In this low band the vibration is fixed and takes the whole forceLimit1; Motor_spinBox_force
    // has no part in it.
    if (m > 50.0f && m < 400.0f) {
        return {context.forceLimit1, 5.0f, 2.0f, 20.0f};
    }
    if (m >= 400.0f) {
        // From 400 on, the setting is a percentage of half the limit and param1 follows the
        // engine: setting 50, limit 1000 and 2100 RPM give amplitude 250 and param1 30.
        const float amplitude =
            static_cast<float>(params.Motor_spinBox_force) * context.forceLimit1 / 100.0f * 0.5f;
        return {amplitude, m / 70.0f, 10000.0f, 0.0f};
    }
    return {};
}

float followWind(HeldWind &wind, float windSpeed, int sensitivity) {
    // A wind that is not finite is no wind to hold: everything stays, a
    // pending restart included, so the next finite wind is taken at once.
    if (!std::isfinite(windSpeed)) {
        return wind.heldWindSpeed;
    }
    if (wind.turbulenceRestart == 1) {
        wind.heldWindSpeed = windSpeed;
        wind.turbulenceRestart = 0;
    } else if (std::fabs(wind.heldWindSpeed - windSpeed) >=
               (101 - static_cast<double>(sensitivity)) * 0.04) {
        wind.heldWindSpeed = windSpeed;
    } else {
        // Lets the held wind settle when the step is too small. At sensitivity 51, a held 1.5
        // would otherwise stay forever in a wind of 0.0; the 21st calm tick takes the new wind.
        // The ticks need not be consecutive, because a stronger wind in between does not reset the
        // count.
        if (windSpeed > -1.0f && windSpeed < 1.0f) {
            ++wind.calmWindTicks;
        }
        if (wind.calmWindTicks > 20) {
            wind.heldWindSpeed = windSpeed;
            wind.calmWindTicks = 0;
        }
    }
    return wind.heldWindSpeed;
}

TurbulenceForce turbulenceForce(const FlightDataBlock &record, const EffectContext &context,
                                const EffectParams &params, float heldWind) {
    if (params.Turbulences_enable_state != 1) {
        return {};
    }
    float direction = record.windDirection;
    const float heading = record.magneticHeading;
    // Keeps the difference positive across north: direction 10 with heading 350 becomes 370 - 350
    // = 20.
    if (heading > direction) {
        direction += 360.0f;
    }
    // Directions up to 600 pass the range check and the heading is not
    // checked: bring the angle into one turn first.
    double d = std::fmod(static_cast<double>(direction - heading), 360.0);
    // fmod returns a negative remainder for a negative difference, while the sector tests below
    // expect 0 to 360.
    if (d < 0.0) {
        d += 360.0;
    }
    const float half = 0.5f * context.forceLimit1;
    const float maxT = static_cast<float>(params.Turbulences_precent_max) * half / 100.0f;
    const float minT = half * static_cast<float>(params.Turbulences_precent_min) / 100.0f;
    // The wind acts as a percentage of maxT. With forceLimit1 1000 and a maximum of 40, maxT is
    // 200 and a held wind of 30 gives k = 60.
    const double k = heldWind * maxT / 100.0f;
    if (!std::isfinite(d) || !std::isfinite(k)) {
        return {};
    }

    double roll = 0.0;
    // Roll is negative for the first half turn and positive for the second; at exactly 0 and 180
    // neither branch runs and it stays 0.0.
    if (d > 0.0 && d < 180.0) {
        roll = -std::fabs(sinDegrees(d) * k);
    } else if (d > 180.0 && d < 360.0) {
        roll = std::fabs(sinDegrees(d - 180.0) * k);
    }
    // Pitch is negative strictly between 90 and 270 and positive or zero elsewhere. Shifting by
    // 180 degrees only flips the cosine's sign, which fabs removes.
    double pitch = (d > 90.0 && d < 270.0) ? -std::fabs(cosDegrees(d) * k)
                                           : std::fabs(cosDegrees(d - 180.0) * k);
    // Has to come before the minimum is applied: zeros pass raiseTo unchanged, so a near-calm wind
    // does not produce the minimum force.
    if (std::fabs(heldWind) < 0.2f) {
        roll = 0.0;
        pitch = 0.0;
    }
    const double ramp = static_cast<double>(params.Turbulences_precent_ramp) + 1.0;
    roll *= ramp;
    pitch *= ramp;
    // The minimum is applied before the cap, so for roll maxT wins if the minimum is set above it.
    // Pitch may reach twice maxT.
    roll = raiseTo(roll, minT);
    pitch = raiseTo(pitch, minT);
    roll = capAt(roll, maxT);
    pitch = capAt(pitch, 2.0 * static_cast<double>(maxT));

    float h = record.heightAboveGround;
    if (context.simulatorType == kSimPrepar3d) {
        // The flag test here is "above 0.9" rather than the exact 1.0 used for the prop wash and
        // the yoke physics.
        h = record.heightAboveGround - params.Ground_height;
    } else if (anyOnGroundAbove(record, 0.9f)) {
        h = 0.0f;
    }
    if (h < 1.0f) {
        return {};
    }
    // The factor comes after the caps, so with maxT 200 roll can reach 300 and pitch 600. A wind
    // of 30 from 90 degrees on heading 0, with k = 60, ramp 0 and a minimum force of 50, gives
    // roll -90 and pitch exactly 0.
    return {static_cast<float>(roll * 1.5), static_cast<float>(pitch * 1.5)};
}

int surfaceClass(int simulatorType, std::int32_t surfaceType) {
    if (simulatorType == kSimXPlane) {
        return surfaceType;
    }
    switch (surfaceType) {
        case 1:
        case 3:
        case 5:
        case 6:
            return 4;
        case 14:
        case 20:
        case 21:
        case 22:
            return 5;
        case 0:
        case 4:
        case 18:
        case 23:
            return 2;
        default:
            return 0;
    }
}

namespace {

// The rule of the ground rumble and the landing bump.
bool groundEffectsOnGround(const FlightDataBlock &record, const EffectContext &context,
                           const EffectParams &params) {
    // Only Prepar3D looks at the height. Elsewhere one non-zero flag is enough, whatever the
    // height says.
    if (context.simulatorType == kSimPrepar3d) {
        return record.heightAboveGround - params.Ground_height < 2.0f;
    }
    return !allOnGroundZero(record);
}

}  // namespace

Vibration groundRumble(const FlightDataBlock &record, const EffectContext &context,
                       const EffectParams &params, const Vibration &previous) {
    if (!groundEffectsOnGround(record, context, params) || params.Ground_enable_state != 1) {
        return {};
    }
    const float fl0 = context.forceLimit0;
    const float maxA = static_cast<float>(params.Ground_precent_max) * fl0 / 100.0f;
    const int take = params.Ground_take_speed;
    // Integer division makes steps of ten: 25 counts as 2, and anything from 0 to 9 gives 0.
    const int t = params.Ground_type / 10;
    float g = static_cast<float>(record.groundSpeed);
    // Above the take speed the surface no longer matters, and this return also skips the minimum
    // amplitude applied at the end.
    if (g > static_cast<float>(take)) {
        return {static_cast<float>(maxA * 0.5), 7.0f, 10000.0f,
                static_cast<float>(std::int64_t{7} * t)};
    }
    // At a standstill the quotient below would divide by zero: one knot
    // continues the curve.
    if (g == 0.0f) {
        g = 1.0f;
    }
    // Starting from the held values is what lets a class without a rumble, marked by per staying
    // 0, keep them.
    Vibration out = previous;
    double share = 0.0;
    std::int64_t per = 0;
    // Classes 3, 6 and 11 can arise only with X-Plane, because the mapping for the other
    // simulators yields 4, 5, 2 or 0.
    switch (surfaceClass(context.simulatorType, record.surfaceType)) {
        case 4:
            share = 0.8;
            per = 70;
            break;
        case 5:
        case 6:
            share = 0.6;
            per = 50;
            break;
        case 2:
        case 3:
        case 11:
            share = 0.4;
            per = 40;
            break;
        default:
            break;
    }
    if (per != 0) {
        out.amplitude = static_cast<float>(maxA * share * 0.5);
        out.param1 = 7.0f;
        out.param2 = 10000.0f;
        // The value falls as speed rises: take 40, per 70, speed 20 and t 5 give 2800 / 20 * 5 /
        // 10 = 70. At the take speed class 4 reaches 7 * t, here 35, the same as the fast branch.
        // take * per is computed in 64 bits.
        out.param3 = static_cast<float>(take * per) / g * static_cast<float>(t) / 10.0f;
    }
    const float minA = fl0 * static_cast<float>(params.Ground_precent_min) / 100.0f;
    if (out.amplitude < minA) {
        out.amplitude = minA;
    }
    return out;
}

Vibration landingBump(const FlightDataBlock &record, const EffectContext &context,
                      const EffectParams &params, const Vibration &previous, int &landingLatch) {
    const bool enabled = params.groundLandingEnabled == 1;
    // The latch is cleared before the enable is looked at, so switching landing on in flight finds
    // it ready for the next touchdown.
    if (!groundEffectsOnGround(record, context, params)) {
        landingLatch = 0;
        return enabled ? Vibration{} : previous;
    }
    if (!enabled) {
        return previous;
    }
    const float vs = record.verticalSpeed;
    // A contact at -10 or gentler returns without setting the latch, so a faster sink on a later
    // ground tick can still give the bump.
    if (!(vs < -10.0f) || landingLatch == 1) {
        return {};
    }
    // The logarithm sorts the sink rate into bands: -100 gives 2.0 and -1000 gives 3.0. The
    // argument is positive because vs is below -10 here.
    const float r = static_cast<float>(std::log10(-static_cast<double>(vs)));
    const float fl0 = context.forceLimit0;
    const float l = (fl0 + fl0) * static_cast<float>(params.groundLandingMax);
    float k = 2.0f;
    // The bands are tested from the hardest down, so the order matters. With forceLimit0 1000 and
    // groundLandingMax 50, l is 100000; a sink of 200 gives r of about 2.30, k = 142 after
    // truncation and an amplitude of about 327.
    if (r > 3.0f) {
        k = static_cast<float>(truncateToInt(l / 100.0f * (r - 2.0f)));
    } else if (r > 2.8f) {
        k = static_cast<float>(truncateToInt(l / 70.0f / 6.0f));
    } else if (r > 2.5f) {
        k = static_cast<float>(truncateToInt(l / 70.0f * 0.125f));
    } else if (r > 2.0f) {
        k = static_cast<float>(truncateToInt(l / 70.0f / 10.0f));
    } else if (r > 1.0f) {
        k = static_cast<float>(truncateToInt(l / 70.0f / 30.0f));
    }
    // From the next ground tick on, the latch test above returns zeros, which ends the bump after
    // a single call.
    landingLatch = 1;
    return {r * k, 10.0f, 1.0f, 0.0f};
}

int stallState(const FlightDataBlock &record, const EffectContext &context,
               const EffectParams &params) {
    // With user limits on, the simulator's warning is ignored; stickShaker then works from the
    // speed and angle limits instead.
    if (params.Stick_user_state == 1) {
        return 0;
    }
    const std::int32_t warning = record.stallWarning;
    if (context.simulatorType == kSimXPlane) {
        // INT32_MIN marks a reading that was not a number: no warning.
        return warning != 0 && warning != std::numeric_limits<std::int32_t>::min() ? 1 : 0;
    }
    // The raw value is passed on, and stickShaker compares it with exactly 1, so other non-zero
    // codes do not shake.
    return warning;
}

Vibration stickShaker(const FlightDataBlock &record, const EffectContext &context,
                      const EffectParams &params, int stallActive) {
    Vibration out{0.0f, 10.0f, 30.0f, 0.0f};
    const float h = context.simulatorType == kSimXPlane
                        ? record.heightAboveGround
                        : record.heightAboveGround - params.Ground_height;
    // A shaker that is off, or a height of 50 or less, still returns param1 10 and param2 30, with
    // amplitude 0.
    if (params.Stick_enable_state != 1 || !(h > 50.0f)) {
        return out;
    }
    const float g = static_cast<float>(record.groundSpeed);
    // The strength becomes a whole number before it is split: a setting of 50 with limit 1000
    // gives a = 500 and halfA = 250; an odd a loses its half.
    const int a = truncateToInt(static_cast<float>(params.Stick_precent_force) *
                                context.forceLimit0 / 100.0f);
    const int halfA = a / 2;
    double amplitude = 0.0;
    // Stall and overspeed share one else-if chain, so together they give halfA once, not twice.
    if (params.Stick_user_state == 0 && stallActive == 1) {
        amplitude = halfA;
    } else if (params.Stick_overspeed_state == 1 &&
               (g >= static_cast<float>(params.Stick_overspeed) || stallActive == 1)) {
        amplitude = halfA;
    }
    if (params.Stick_user_state == 1) {
        // Equals a / 3. The speed and angle shares are each at most this much and are added to any
        // overspeed share: with a = 500, up to 250 + 166.7 + 166.7.
        const double third = a / 1.5 * 0.5;
        const int smin = params.Stick_speed_min;
        const int smax = params.Stick_speed_max;
        if (g < static_cast<float>(smin)) {
            const double span = static_cast<double>(std::int64_t{smin} - smax);
            // smax is the lower speed, where the full share is reached: with smin 100 and smax 60,
            // a speed of 80 gives half of it. The quotient is used only for smax <= g < smin, so
            // span is positive.
            amplitude += g < static_cast<float>(smax) ? third : (1.0 - (g - smax) / span) * third;
        }
        const float aoa = record.angleOfAttack;
        const float amin = params.Stick_AoA_min;
        const float amax = params.Stick_AoA_max;
        if (aoa > amin) {
            // The quotient is reached only when amin < aoa <= amax, so its divisor is not zero.
            amplitude += aoa > amax ? third : third * (aoa - amin) / (amax - amin);
        }
    }
    out.amplitude = static_cast<float>(amplitude);
    return out;
}

float trimStep(float target, float current, int gain) {
    // At the end of travel a target still farther out cannot be reached, so no step is asked for.
    // This also stops a step back: current 1.0 with target -1.5 gives 0.0.
    if ((current == 1.0f || current == -1.0f) && (target > 1.0f || target < -1.0f)) {
        return 0.0f;
    }
    const double d = target - current;
    if (std::fabs(d) <= 0.001) {
        return 0.0f;
    }
    // Differences up to 0.01 either way give no step, which keeps the trim from hunting around its
    // target. A NaN target fails all these tests and also ends in 0.0.
    if (d > 0.01) {
        return static_cast<float>(-gain);
    }
    if (d < -0.01) {
        return static_cast<float>(gain);
    }
    return 0.0f;
}

namespace {

// Kept trim and autopilot values only ever take finite values.
void keepIfFinite(float &kept, float value) {
    if (std::isfinite(value)) {
        kept = value;
    }
}

}  // namespace

TrimTargets trimTargets(const FlightDataBlock &record, const FlightDataBlock &bridge,
                        int simulatorType, float gain, float userGroundHeight, TrimState &trim,
                        float apPosition) {
    TrimTargets out;
    if (bridge.apAltLight > 0.0f) {
        trim.apPitchOffset = 0.0f;
    }
    // Copied before the branches below store a new offset, so an offset set in this tick is first
    // subtracted in the next one.
    out.offset = trim.apPitchOffset;

    const float airborneHeight = allOnGroundZero(record) ? record.heightAboveGround : 0.0f;
    if (simulatorType == kSimXPlane) {
        // 0.07 is the trim reading that gives a pitch target of zero; 0.47 with gain 10 gives 0.4
        // * 0.25 * 10 = 1.0.
        out.pitch = static_cast<float>((record.elevatorTrim - 0.07) * 0.25 * gain);
        out.roll = 0.25f * record.aileronTrim * gain;
        // Any mode whose whole part is not zero forces a send on this tick; a mode that is not a
        // number becomes 0 and does not.
        out.forceSend = truncateToInt(record.autopilotMode);
        out.height = airborneHeight;
    } else if (simulatorType == kSimPrepar3d) {
        out.pitch = record.elevatorTrim / 90.0f * gain;
        out.roll = static_cast<float>(record.aileronTrim / 90.0f * gain * 0.8);
        out.height = record.heightAboveGround - userGroundHeight;
    } else {
        out.pitch = static_cast<float>(record.elevatorTrim / 360.0f * 1.4476 * gain);
        out.roll = record.aileronTrim / 360.0f * 7.0f * gain;
        out.height = airborneHeight;
        if (record.apMaster != 0.0f) {
            // The measured trim has to be stored before out.pitch is overwritten with the
            // autopilot's position; it becomes the reference once the autopilot lets go.
            keepIfFinite(trim.apPitchHold, out.pitch);
            keepIfFinite(trim.apPitchOffset, apPosition / 20.0f);
            out.pitch = apPosition / 20.0f;
            out.forceSend = 1;
        } else if (record.apAltLight > 0.0f) {
            keepIfFinite(trim.apPitchHold, out.pitch);
            keepIfFinite(trim.apPitchOffset, -apPosition / 20.0f);
            out.pitch = -apPosition / 20.0f;
            out.forceSend = 1;
        } else if (record.mcpCmdA > 0.0f || record.mcpCmdB > 0.0f) {
            // Unlike the two cases above, no reference is held here, so manual trim afterwards
            // starts from the measured value itself.
            trim.apPitchHold = 0.0f;
            keepIfFinite(trim.apPitchOffset, -apPosition / 20.0f);
            out.pitch = -apPosition / 20.0f;
            out.forceSend = 1;
        } else {
            // Manual trim counts from where the autopilot left it: a hold of 0.3 and a measured
            // 0.5 give 0.2, and an unchanged trim gives 0.0.
            out.pitch = out.pitch - trim.apPitchHold;
        }
    }
    return out;
}

TrimTick trimTick(const FlightDataBlock &record, const FlightDataBlock &bridge,
                  const TrimInputs &inputs, TrimState &trim, const AutopilotState &autopilot) {
    const TrimTargets targets = trimTargets(record, bridge, inputs.simulatorType, inputs.gain,
                                            inputs.userGroundHeight, trim, autopilot.apPosition);

    // Each change of state asks for one resend. A height of exactly 1.2 satisfies neither test and
    // keeps the state as it is.
    if (targets.height > 1.2f && trim.trimAirborne == 0.0f) {
        trim.trimAirborne = 1.0f;
        trim.trimResendRequest = 1;
    } else if (targets.height < 1.2f && trim.trimAirborne == 1.0f) {
        trim.trimAirborne = 0.0f;
        trim.trimResendRequest = 1;
    }

    TrimTick out;
    if (trim.softTrimOn == 1 || autopilot.apEngaged == 1) {
        const int g = truncateToInt(inputs.gain);
        // The position feedback is negated and scaled to the target's units, with the autopilot's
        // offset taken off for pitch: position 10 and offset 0.1 give -0.6. trimStep's inverted
        // sign goes with this negation.
        out.speed[0] = trimStep(targets.pitch, -inputs.trimPosition[0] / 20.0f - targets.offset, g);
        out.speed[1] = trimStep(targets.roll, -inputs.trimPosition[1] / 20.0f, g);
        if (std::fabs(static_cast<double>(out.speed[0]) - trim.lastTrimSpeed[0]) > 0.01 ||
            std::fabs(static_cast<double>(out.speed[1]) - trim.lastTrimSpeed[1]) > 0.01) {
            trim.trimResendRequest = 1;
            trim.lastTrimSpeed[0] = out.speed[0];
            trim.lastTrimSpeed[1] = out.speed[1];
        } else {
            // Unchanged speeds drop a pending request, even one raised by the airborne change
            // above; on this path a send therefore needs a changed speed or forceSend.
            trim.trimResendRequest = 0;
        }
        out.hardwareTrimFlag = 0;
    } else if (trim.trimGroundRule == 1) {
        // The hardware path sends no trim speed of its own.
        out.hardwareTrimFlag = trim.trimAirborne == 1.0f ? 1 : 0;
        if (out.hardwareTrimFlag != inputs.hardwareTrimFlag) {
            trim.trimResendRequest = 1;
        }
    } else {
        // With neither software trim nor the ground rule, the flag is on and a send goes out on
        // every tick.
        out.hardwareTrimFlag = 1;
        trim.trimResendRequest = 1;
    }

    if (targets.forceSend != 0 || trim.trimResendRequest == 1) {
        // The request is used up by any send, including one that forceSend caused, so it does not
        // trigger a second one.
        trim.trimResendRequest = 0;
        out.send = true;
    }
    return out;
}

AutopilotTargets autopilotTargets(const FlightDataBlock &record, int simulatorType,
                                  AutopilotState &autopilot) {
    AutopilotTargets out;
    if (simulatorType == kSimXPlane) {
        // hasTargets is true even when disengaged, so the release in autopilotStep uses the
        // record's current values if they are finite.
        out.engaged = record.autopilotMode == 2.0f;
        out.hasTargets = true;
        float pitch = -25.0f * record.elevatorTrim;
        // Pitch is limited to 10 either way (a trim of 0.5 gives -12.5, then -10); roll is not
        // limited here.
        if (std::fabs(pitch) > 10.0f) {
            pitch = pitch < 0.0f ? -10.0f : 10.0f;
        }
        out.pitch = pitch;
        out.roll = -30.0f * record.rollRatio;
        return out;
    }
    if (record.apMaster != 0.0f) {
        out.pitch = 25.0f * record.apFlightDirectorPitch;
        out.roll = 10.0f * record.apFlightDirectorBank;
    } else if (record.apDisableAileron > 0.0f) {
        out.pitch = -25.0f * record.elevatorDeflection;
        out.roll = -20.0f * record.aileronDeflection;
    } else if (record.mcpCmdA > 0.0f || record.mcpCmdB > 0.0f) {
        const float pitchSample = -25.0f * record.elevatorDeflection;
        const float rollSample = -25.0f * record.aileronDeflection;
        // A sample that is not finite stays out of the rings.
        if (std::isfinite(pitchSample) && std::isfinite(rollSample)) {
            // One index serves both rings, so a pitch sample and its roll sample stay paired and
            // replace the oldest pair.
            const int index = autopilot.apRingIndex;
            autopilot.apPitchRing[index] = pitchSample;
            autopilot.apRollRing[index] = rollSample;
            autopilot.apRingIndex = index == 9 ? 0 : index + 1;
        }
        double pitchSum = 0.0;
        double rollSum = 0.0;
        // The sum is divided by ten even before ten samples are in, so from zeroed rings the
        // target eases in: a first sample of 5 gives 0.5. The rings are not cleared here, so a
        // later engagement starts from the old samples.
        for (int i = 0; i < 10; ++i) {
            pitchSum += autopilot.apPitchRing[i];
            rollSum += autopilot.apRollRing[i];
        }
        out.pitch = pitchSum / 10.0;
        out.roll = rollSum / 10.0;
    } else {
        return out;
    }
    out.engaged = true;
    out.hasTargets = true;
    return out;
}

AutopilotFrames autopilotStep(const AutopilotTargets &targets, const FlightDataBlock &bridge,
                              float yokePosition, AutopilotState &autopilot) {
    AutopilotFrames out;
    // frames has room for two entries, and no path below adds more than one per channel; a new
    // call must keep to that.
    auto frame = [&out](int channel, int mode, double position) {
        out.frames[out.count++] = {channel, mode, static_cast<float>(position)};
    };
    if (!targets.engaged) {
        autopilot.apEngaged = 0;
        // Phase 2 means a frame has gone out since the last release. Resetting it to 0 makes the
        // release go out once and the next engagement start afresh.
        if (autopilot.apPhase == 2) {
            // A bridge whose autopilot let go names no targets, and a target
            // that is not finite is none: the yoke is released where the
            // autopilot last put it. The release always goes out.
            const bool pitchKnown = targets.hasTargets && std::isfinite(targets.pitch);
            const bool rollKnown = targets.hasTargets && std::isfinite(targets.roll);
            const double pitch = pitchKnown ? targets.pitch : autopilot.apLastPitch;
            const double roll = rollKnown ? targets.roll : autopilot.apLastRoll;
            frame(0, 2, pitch);
            autopilot.apPhase = 0;
            frame(1, 2, roll);
            autopilot.apPosition = static_cast<float>(pitch);
        }
        return out;
    }

    out.engaged = true;
    autopilot.apEngaged = 1;
    const double ap = targets.pitch;
    const double ar = targets.roll;
    const bool pitchFinite = std::isfinite(ap);
    const bool rollFinite = std::isfinite(ar);
    if (autopilot.apPhase == 0) {
        // The engaging tick sends both channels; it waits for a tick whose
        // two targets are numbers.
        if (!pitchFinite || !rollFinite) {
            return out;
        }
        // Placing the last values 0.15 away from the targets guarantees that both 0.01 tests below
        // pass on the engaging tick.
        autopilot.apLastPitch = ap - 0.15;
        autopilot.apLastRoll = ar - 0.15;
    }
    // Later, a channel whose target is not finite stays where it was put.
    if (pitchFinite && std::fabs(ap - autopilot.apLastPitch) > 0.01) {
        // In this case the full target goes out in mode 2 and apEngaged drops to 0, so the trim
        // tick no longer steps on the autopilot's behalf, although out.engaged stays true.
        if (bridge.apDisableAileron > 0.0f && bridge.apAltLight < 0.1f) {
            autopilot.apPhase = 2;
            frame(0, 2, ap);
            autopilot.apLastPitch = ap;
            autopilot.apPosition = static_cast<float>(ap);
            autopilot.apEngaged = 0;
        } else {
            const double p = yokePosition;
            double position = ap;
            // Pitch moves at most 1.0 away from the yoke's reported position: target 5.0 with the
            // yoke at 2.0 sends 3.0.
            if (std::fabs(ap - p) > 1.0) {
                position = ap > p ? p + 1.0 : p - 1.0;
            }
            // An infinite yoke position gives no step to take.
            if (std::isfinite(position)) {
                autopilot.apPhase = 2;
                frame(0, 3, position);
                // The position sent is remembered, not the target, so the remaining distance keeps
                // the 0.01 test passing until the yoke gets there.
                autopilot.apLastPitch = position;
                autopilot.apPosition = static_cast<float>(position);
            }
        }
    }
    // Roll goes to its target in one move, without the 1.0 limit that pitch has.
    if (rollFinite && std::fabs(ar - autopilot.apLastRoll) > 0.01) {
        frame(1, 3, ar);
        autopilot.apPhase = 2;
        autopilot.apLastRoll = ar;
    }
    return out;
}
