// Values that are not numbers, on the plain functions: the reader's entry
// checks, the effects' kept state, the autopilot's release and the switch
// record's default speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "effect_senders.h"
#include "effects.h"
#include "flight_data.h"

namespace {

// A NaN is unequal to everything, itself included, so the tests below look for one with
// std::isfinite or compare against a finite value kept from before.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr double kNaN64 = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf64 = std::numeric_limits<double>::infinity();

// --- entry checks of the reader ---

// Dataref buffers laid out as the reader lays them out, all 0.0.
struct DatarefBuffers {
    // Each buffers entry points at the first value of its dataref inside storage, one after the
    // other without gaps, so the sizes must not add up to more than kXPlaneDatarefValues. Both
    // arrays are already zeroed when this body runs. A copied object would still point into the
    // storage of the original, so the tests build a fresh one for each case.
    DatarefBuffers() {
        float *next = storage;
        for (int i = 0; i < kXPlaneDatarefCount; ++i) {
            buffers[i] = next;
            next += kXPlaneDatarefSizes[i];
        }
    }
    float storage[kXPlaneDatarefValues] = {};
    float *buffers[kXPlaneDatarefCount] = {};
};

// Picked rows with readable names come first, then a sweep that puts a NaN into each element in
// turn, so a dataref of several values cannot pass by having only its first one checked.
TEST(EntryChecks, DatarefRepliesWithAValueThatIsNotANumberAreRefused) {
    struct Row {
        const char *what;
        // The index of the dataref, then the index of the element inside its buffer: 16, 3 is the
        // fourth engine.
        int dataref, value;
        float set;
        int unusable;  // what the check names, -1 usable
    };
    // The two finite ground speed rows bracket the overflow in the conversion to knots: the
    // largest float, about 3.4e38, leaves the float range once converted and is refused, while
    // 1e38 stays inside it and passes.
    const Row rows[] = {
        {"all zero", 0, 0, 0.0f, -1},
        {"airspeed NaN", 0, 0, kNaN, 0},
        {"vertical speed infinite", 5, 0, -kInf, 5},
        {"wind speed NaN", 6, 0, kNaN, 6},
        {"roll ratio NaN", 12, 0, kNaN, 12},
        {"pitch ratio NaN (shown)", 13, 0, kNaN, 13},
        {"autopilot mode NaN", 14, 0, kNaN, 14},
        {"engine 4 infinite", 16, 3, kInf, 16},
        {"gear leg 3 NaN", 17, 2, kNaN, 17},
        {"elevator trim NaN", 18, 0, kNaN, 18},
        {"aileron trim NaN", 19, 0, kNaN, 19},
        {"ground speed NaN", 2, 0, kNaN, 2},
        {"ground speed infinite only in knots", 2, 0, std::numeric_limits<float>::max(), 2},
        {"ground speed large but finite in knots", 2, 0, 1e38f, -1},
        {"true airspeed NaN (not in any slot)", 1, 0, kNaN, -1},
        {"Mach NaN (not in any slot)", 3, 0, kNaN, -1},
        {"crash flag NaN (read by nobody)", 15, 0, kNaN, -1},
    };
    for (const Row &row : rows) {
        DatarefBuffers reply;
        // One value per row is changed and the rest stay 0.0, which the first row shows to be
        // usable, so the index returned can only come from this value.
        reply.buffers[row.dataref][row.value] = row.set;
        EXPECT_EQ(firstUnusableDataref(reply.buffers), row.unusable) << row.what;
    }
    // Every value of every dataref a slot takes is looked at.
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        for (int k = 0; k < kXPlaneDatarefSizes[i]; ++k) {
            DatarefBuffers reply;
            reply.buffers[i][k] = kNaN;
            // These three indexes match the rows above that expect -1. If a slot starts to take
            // one of them, both this line and its row have to change.
            const bool unread = i == 1 || i == 3 || i == 15;
            EXPECT_EQ(firstUnusableDataref(reply.buffers), unread ? -1 : i)
                << "dataref " << i << " value " << k;
        }
    }
}

// The values are set before conversion and checked after it, so a row can start from a finite
// number and still be refused because scaling or narrowing to float made it infinite.
TEST(EntryChecks, BridgePacketsWithAValueThatIsNotANumberAreRefused) {
    struct Row {
        const char *what;
        int k;
        // Put into the block before convertBridgeValues, so in the units that the bridge delivers.
        double raw;
        int unusable;
    };
    // Three rows are finite doubles that fail later: 1e300 does not fit a float, 1e307 passes the
    // double range of about 1.8e308 once scaled, and 1e37 passes the float range of about 3.4e38
    // once scaled. The same 1e300 is accepted as a ground velocity, because that slot is an
    // integer and cannot hold an infinity.
    const Row rows[] = {
        {"all zero", 6, 0.0, -1},
        {"airspeed NaN", kSimVarAirspeedIndicated, kNaN64, kSimVarAirspeedIndicated},
        {"ground velocity NaN", kSimVarGroundVelocity, kNaN64, kSimVarGroundVelocity},
        {"ground velocity huge (an integer slot)", kSimVarGroundVelocity, 1e300, -1},
        {"surface type infinite", kSimVarSurfaceType, kInf64, kSimVarSurfaceType},
        {"wind infinite", kSimVarWindVelocity, -kInf64, kSimVarWindVelocity},
        {"height infinite as a float", kSimVarAltAboveGround, 1e300, kSimVarAltAboveGround},
        {"flight director pitch NaN", kSimVarFlightDirectorPitch, kNaN64,
         kSimVarFlightDirectorPitch},
        {"elevator trim infinite once scaled", kSimVarElevatorTrim, 1e307, kSimVarElevatorTrim},
        {"vertical speed infinite as a float once scaled", kSimVarVerticalSpeed, 1e37,
         kSimVarVerticalSpeed},
        {"engine 1 NaN", kSimVarEngine1Rpm, kNaN64, kSimVarEngine1Rpm},
        {"MCP CMD B NaN", kSimVarMcpCmdB, kNaN64, kSimVarMcpCmdB},
        {"autopilot available NaN (read by nobody)", kSimVarAutopilotAvailable, kNaN64, -1},
        {"latitude NaN (not in any slot)", kSimVarLatitude, kNaN64, -1},
        {"Mach NaN (not in any slot)", kSimVarMach, kNaN64, -1},
    };
    for (const Row &row : rows) {
        SimVarBlock raw;
        raw.values[row.k] = row.raw;
        SimVarBlock converted;
        // The check has to see the converted block: in the raw one, 1e307 and 1e37 are still
        // ordinary numbers.
        convertBridgeValues(raw, converted);
        EXPECT_EQ(firstUnusableBridgeValue(converted), row.unusable) << row.what;
    }
}

// --- kept state of the effects ---

TEST(NonFiniteEffects, HeldWindNeverTakesAWindThatIsNotANumber) {
    struct Row {
        const char *what;
        // Filled in the order held wind, calm ticks, restart mark: {12.0f, 5, 0} holds 12 with
        // five calm ticks counted and no restart pending.
        HeldWind before;
        float wind;
    };
    const Row rows[] = {
        {"NaN at restart", {0.0f, 0, 1}, kNaN},
        {"infinity at restart", {0.0f, 0, 1}, kInf},
        {"NaN while following", {12.0f, 5, 0}, kNaN},
        {"infinity while following", {12.0f, 5, 0}, -kInf},
    };
    for (const Row &row : rows) {
        HeldWind wind = row.before;
        // The function returns the wind now held, so a refused wind gives back the old value and
        // not the one passed in.
        EXPECT_EQ(followWind(wind, row.wind, 50), row.before.heldWindSpeed) << row.what;
        EXPECT_EQ(wind.heldWindSpeed, row.before.heldWindSpeed) << row.what;
        EXPECT_EQ(wind.calmWindTicks, row.before.calmWindTicks) << row.what;
        EXPECT_EQ(wind.turbulenceRestart, row.before.turbulenceRestart) << row.what;
        // The next wind that is a number is taken as before: at once after a
        // restart, otherwise by the sensitivity's step.
        EXPECT_EQ(followWind(wind, 20.0f, 50), 20.0f) << row.what;
        // In the two restart rows the mark stayed 1 through the bad wind, and this good wind of 20
        // is the one that uses it up.
        EXPECT_EQ(wind.turbulenceRestart, 0) << row.what;
    }
}

// The first force limit is 0 and the second 100, so the non-zero amplitudes also show that engine
// vibration is scaled by the second one.
TEST(NonFiniteEffects, EngineSlotThatIsNotANumberHidesNoOtherEngine) {
    EffectContext context{kSimXPlane, 0.0f, 100.0f};
    EffectParams params;
    params.Motor_checkBox = 1;
    params.Motor_spinBox_force = 40;
    struct Row {
        const char *what;
        float rpm[4];
        float amplitude, param1, param2, param3;
    };
    // Slot 0 is the hard place for a search for the fastest engine: a NaN taken as the first
    // maximum makes each later comparison false, and an infinity beats the real speeds. At 2800
    // rpm the expected param1 is 2800 / 70 = 40, the same as if slot 0 held 0.
    const Row rows[] = {
        {"NaN in slot 0", {kNaN, 2800.0f, 0.0f, 0.0f}, 20.0f, 40.0f, 10000.0f, 0.0f},
        {"infinity in slot 0", {kInf, 0.0f, 2800.0f, 0.0f}, 20.0f, 40.0f, 10000.0f, 0.0f},
        {"NaN in slot 0, slow engine 4", {kNaN, 0.0f, 0.0f, 300.0f}, 100.0f, 5.0f, 2.0f, 20.0f},
        {"none a number", {kNaN, kNaN, -kInf, kInf}, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Row &row : rows) {
        FlightDataBlock record;
        std::memcpy(record.engineRpm, row.rpm, sizeof row.rpm);
        const Vibration v = engineVibration(record, context, params);
        EXPECT_EQ(v.amplitude, row.amplitude) << row.what;
        EXPECT_EQ(v.param1, row.param1) << row.what;
        EXPECT_EQ(v.param2, row.param2) << row.what;
        EXPECT_EQ(v.param3, row.param3) << row.what;
    }
}

// Two values are kept between ticks and each has its own way in: the elevator trim feeds the hold,
// the autopilot position feeds the offset. The rows spoil one at a time, on the master, altitude
// light and MCP branches.
TEST(NonFiniteEffects, TrimKeepsItsAutopilotHoldAndOffsetFinite) {
    FlightDataBlock bridge;
    struct Row {
        const char *what;
        std::function<void(FlightDataBlock &)> set;
        float apPosition;
    };
    const Row rows[] = {
        {"elevator trim NaN, autopilot master",
         [](FlightDataBlock &r) {
             r.apMaster = 1.0f;
             r.elevatorTrim = kNaN;
         },
         4.0f},
        {"elevator trim infinite, altitude light",
         [](FlightDataBlock &r) {
             r.apAltLight = 1.0f;
             r.elevatorTrim = kInf;
         },
         4.0f},
        {"position NaN, autopilot master", [](FlightDataBlock &r) { r.apMaster = 1.0f; }, kNaN},
        {"position NaN, altitude light", [](FlightDataBlock &r) { r.apAltLight = 1.0f; }, kNaN},
        {"position infinite, MCP", [](FlightDataBlock &r) { r.mcpCmdA = 1.0f; }, kInf},
    };
    for (const Row &row : rows) {
        FlightDataBlock record;
        row.set(record);
        TrimState trim;
        // The kept values start finite and non-zero. Only finiteness is required afterwards, since
        // a branch may replace one of them with a good new value.
        trim.apPitchHold = 0.25f;
        trim.apPitchOffset = 0.5f;
        trimTargets(record, bridge, kSimMsfs, 4.0f, 0.0f, trim, row.apPosition);
        EXPECT_TRUE(std::isfinite(trim.apPitchHold)) << row.what;
        EXPECT_TRUE(std::isfinite(trim.apPitchOffset)) << row.what;
    }
}

// --- the autopilot ---

bool allFinite(const AutopilotState &s) {
    // The bound is the length of both averaging rings. A bad sample left in a ring would spoil the
    // average until it was overwritten, even if the last positions looked right.
    for (int i = 0; i < 10; ++i) {
        if (!std::isfinite(s.apPitchRing[i]) || !std::isfinite(s.apRollRing[i])) {
            return false;
        }
    }
    return std::isfinite(s.apPosition) && std::isfinite(s.apLastPitch) &&
           std::isfinite(s.apLastRoll);
}

// Writes each frame as (channel, mode, position) for the failure messages, so a wrong frame count
// shows which frames were sent.
std::string describe(const AutopilotFrames &frames) {
    std::string out;
    for (int i = 0; i < frames.count; ++i) {
        const SwitchFrame &f = frames.frames[i];
        out += "(" + std::to_string(f.channel) + ", " + std::to_string(f.mode) + ", " +
               std::to_string(f.position) + ") ";
    }
    return out;
}

// True for an empty result as well, so tests that need a frame also count them with framesOn.
bool framesFinite(const AutopilotFrames &frames) {
    for (int i = 0; i < frames.count; ++i) {
        if (!std::isfinite(frames.frames[i].position)) {
            return false;
        }
    }
    return true;
}

// One autopilot tick as the effect tick runs it, by default with the yoke
// at 0.0. A bridge's record is BridgeFlightData itself.
AutopilotFrames tick(const FlightDataBlock &record, int simulatorType, AutopilotState &state,
                     float yokePosition = 0.0f) {
    // The order matters because both calls work on the same state: the targets may add a sample to
    // the averaging rings, and the step then compares them with the phase and positions kept from
    // the last tick.
    const AutopilotTargets targets = autopilotTargets(record, simulatorType, state);
    const FlightDataBlock bridge = simulatorType == kSimXPlane ? FlightDataBlock() : record;
    return autopilotStep(targets, bridge, yokePosition, state);
}

// Counts instead of searching, so that an expected 1 also fails when a frame is sent twice. Each
// comparison adds 0 or 1.
int framesOn(const AutopilotFrames &frames, int channel, int mode) {
    int n = 0;
    for (int i = 0; i < frames.count; ++i) {
        n += frames.frames[i].channel == channel && frames.frames[i].mode == mode;
    }
    return n;
}

// An engaged autopilot on each simulator's own values; `poison` puts a value
// that is not a number into the one the row names.
struct EngagedCase {
    const char *what;
    int simulatorType;
    std::function<void(FlightDataBlock &)> engage;
    std::function<void(FlightDataBlock &)> poison;
    int pitchMode = 3;  // of the pitch frames while engaged
};

// The pitch targets are 0.5 in size, within one step of the yoke at 0.0, so the engaging tick
// already reaches them. A further tick with the same values then has nothing left to send.
std::vector<EngagedCase> engagedCases() {
    // The factors are -25 for the trim and -30 for the roll ratio: 0.02 gives -0.5 and 0.01 gives
    // -0.3.
    auto xplane = [](FlightDataBlock &r) {
        r.autopilotMode = 2.0f;
        r.elevatorTrim = 0.02f;  // ap -0.5
        r.rollRatio = 0.01f;     // ar -0.3
    };
    auto director = [](FlightDataBlock &r) {
        r.apMaster = 1.0f;
        r.apFlightDirectorPitch = 0.02f;  // ap 0.5
        r.apFlightDirectorBank = 0.03f;   // ar 0.3
    };
    // A deflection of 0.2 is a sample of -5. Divided over the ten places of an otherwise empty
    // ring, it makes -0.5 on the first tick.
    auto averaging = [](FlightDataBlock &r) {
        r.mcpCmdA = 1.0f;
        r.elevatorDeflection = 0.2f;
        r.aileronDeflection = 0.2f;
    };
    // The aileron-disable sign lets go of the pitch channel (mode 2).
    auto aileronDisable = [](FlightDataBlock &r) {
        r.apDisableAileron = 1.0f;
        r.elevatorDeflection = 0.02f;  // ap -0.5
        r.aileronDeflection = 0.01f;   // ar -0.2
    };
    // The rows with 1e38 start from a finite input that leaves the float range only when
    // multiplied by -30 or -25, so checking the record's fields alone would not catch them.
    return {
        {"X-Plane elevator trim", kSimXPlane, xplane,
         [](FlightDataBlock &r) { r.elevatorTrim = kNaN; }},
        {"X-Plane roll ratio", kSimXPlane, xplane, [](FlightDataBlock &r) { r.rollRatio = kNaN; }},
        {"X-Plane roll ratio overflowing", kSimXPlane, xplane,
         [](FlightDataBlock &r) { r.rollRatio = 1e38f; }},
        {"flight director pitch", kSimMsfs, director,
         [](FlightDataBlock &r) { r.apFlightDirectorPitch = kNaN; }},
        {"flight director bank", kSimPrepar3d, director,
         [](FlightDataBlock &r) { r.apFlightDirectorBank = -kInf; }},
        {"averaged elevator deflection", kSimMsfs, averaging,
         [](FlightDataBlock &r) { r.elevatorDeflection = kNaN; }},
        {"aileron-disable elevator deflection overflowing", kSimMsfs, aileronDisable,
         [](FlightDataBlock &r) { r.elevatorDeflection = 1e38f; }, 2},
    };
}

// The engaging tick carries the value: nothing is kept of it, and the next
// tick whose values are numbers engages on both channels.
TEST(NonFiniteAutopilot, EngagingTickWaitsForTargetsThatAreNumbers) {
    for (const EngagedCase &c : engagedCases()) {
        SCOPED_TRACE(c.what);
        FlightDataBlock record;
        c.engage(record);
        c.poison(record);
        AutopilotState state;
        const AutopilotFrames first = tick(record, c.simulatorType, state);
        EXPECT_TRUE(framesFinite(first)) << describe(first);
        EXPECT_TRUE(allFinite(state));

        FlightDataBlock clean;
        c.engage(clean);
        const AutopilotFrames second = tick(clean, c.simulatorType, state);
        EXPECT_EQ(framesOn(second, 0, c.pitchMode), 1) << describe(second);
        EXPECT_EQ(framesOn(second, 1, 3), 1) << describe(second);
        EXPECT_TRUE(framesFinite(second)) << describe(second);
        // Phase 2 is what a completed engagement leaves in the state, and the next test relies on
        // it as its starting point.
        EXPECT_EQ(state.apPhase, 2);
        EXPECT_TRUE(allFinite(state));
    }
}

// Engaged, then one tick with the value: the kept positions stay, and the
// release then goes out on both channels at finite positions.
TEST(NonFiniteAutopilot, EngagedTickKeepsThePositionsAndTheReleaseGoesOut) {
    for (const EngagedCase &c : engagedCases()) {
        SCOPED_TRACE(c.what);
        FlightDataBlock record;
        c.engage(record);
        AutopilotState state;
        tick(record, c.simulatorType, state);
        // The rest of the test compares with an engaged state, so it is pointless to go on without
        // one.
        ASSERT_EQ(state.apPhase, 2);
        const AutopilotState engaged = state;

        // The other channel's target is unchanged: no frame at all.
        c.poison(record);
        const AutopilotFrames during = tick(record, c.simulatorType, state);
        EXPECT_EQ(during.count, 0) << describe(during);
        EXPECT_TRUE(allFinite(state));
        EXPECT_EQ(state.apPhase, 2);
        EXPECT_EQ(state.apLastPitch, engaged.apLastPitch);
        EXPECT_EQ(state.apLastRoll, engaged.apLastRoll);
        EXPECT_EQ(state.apPosition, engaged.apPosition);

        // With a default record X-Plane still gives targets, both 0, while a bridge gives none and
        // the release falls back on the last positions. Both ways must end in finite frames.
        FlightDataBlock off;
        const AutopilotFrames release = tick(off, c.simulatorType, state);
        // Expected in the aileron-disable case too, although its pitch channel already went out in
        // mode 2 when it engaged.
        EXPECT_EQ(framesOn(release, 0, 2), 1) << describe(release);
        EXPECT_EQ(framesOn(release, 1, 2), 1) << describe(release);
        EXPECT_TRUE(framesFinite(release)) << describe(release);
        EXPECT_EQ(state.apPhase, 0);
        EXPECT_TRUE(allFinite(state));
    }
}

// A yoke position that is infinite gives no pitch step; the next tick with
// a position that is a number takes it.
TEST(NonFiniteAutopilot, InfiniteYokePositionHoldsThePitchStep) {
    FlightDataBlock record;
    record.autopilotMode = 2.0f;
    record.elevatorTrim = 0.02f;  // ap -0.5
    record.rollRatio = 0.01f;     // ar -0.3
    for (float yoke : {kInf, -kInf}) {
        SCOPED_TRACE(yoke);
        AutopilotState state;
        const AutopilotFrames first = tick(record, kSimXPlane, state, yoke);
        EXPECT_EQ(framesOn(first, 0, 3), 0) << describe(first);
        EXPECT_EQ(framesOn(first, 1, 3), 1) << describe(first);
        EXPECT_TRUE(allFinite(state));
        const AutopilotFrames second = tick(record, kSimXPlane, state, 0.0f);
        EXPECT_EQ(framesOn(second, 0, 3), 1) << describe(second);
        EXPECT_TRUE(framesFinite(second)) << describe(second);
        // The comparison can be exact: 0.02f lies slightly below 0.02, but its product with -25
        // rounds to -0.5 in float.
        EXPECT_EQ(state.apLastPitch, -0.5);
    }
}

// The autopilot lets go on a tick whose target is not a number: mode 2 on
// both channels still goes out, that channel at the position it last sent.
TEST(NonFiniteAutopilot, ReleaseWithATargetThatIsNotANumberGoesOutAtTheLastPosition) {
    struct Row {
        const char *what;
        float elevatorTrim, rollRatio;
        // Tells which channel falls back on its last position; the other must go out at its new
        // target.
        bool pitchAtLast, rollAtLast;
    };
    // The good values differ from the engaged ones on purpose: 0.04 gives -1.0 instead of -0.5,
    // and 0.02 gives -0.6 instead of -0.3, so an old position cannot pass for a new target.
    const Row rows[] = {
        {"pitch target NaN", kNaN, 0.02f, true, false},
        {"roll target NaN", 0.04f, kNaN, false, true},
        {"pitch NaN, roll infinite", kNaN, 1e38f, true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        FlightDataBlock record;
        record.autopilotMode = 2.0f;
        record.elevatorTrim = 0.02f;  // ap -0.5
        record.rollRatio = 0.01f;     // ar -0.3
        AutopilotState state;
        tick(record, kSimXPlane, state);
        ASSERT_EQ(state.apPhase, 2);
        const double lastPitch = state.apLastPitch;
        const double lastRoll = state.apLastRoll;
        ASSERT_EQ(lastPitch, -0.5);

        // Mode 0 disengages, but X-Plane keeps giving targets, so this release normally uses the
        // values of the same tick.
        record.autopilotMode = 0.0f;
        record.elevatorTrim = row.elevatorTrim;
        record.rollRatio = row.rollRatio;
        const AutopilotFrames release = tick(record, kSimXPlane, state);
        // Pitch comes first and roll second, and the indexes below depend on both being there.
        ASSERT_EQ(release.count, 2) << describe(release);
        EXPECT_EQ(release.frames[0].channel, 0);
        EXPECT_EQ(release.frames[0].mode, 2);
        EXPECT_EQ(release.frames[0].position,
                  row.pitchAtLast ? static_cast<float>(lastPitch) : -25.0f * row.elevatorTrim);
        EXPECT_EQ(release.frames[1].channel, 1);
        EXPECT_EQ(release.frames[1].mode, 2);
        EXPECT_EQ(release.frames[1].position,
                  row.rollAtLast ? static_cast<float>(lastRoll) : -30.0f * row.rollRatio);
        EXPECT_EQ(state.apPosition, release.frames[0].position);
        EXPECT_EQ(state.apPhase, 0);
        EXPECT_TRUE(allFinite(state));
    }
}

// --- the switch record's default speed ---

float floatAt(const uint8_t *payload, int offset) {
    float value;
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

// With all 32 bits set, the exponent is all ones and the fraction is not zero, which is a NaN. The
// bits are copied, since converting the integer would give a large ordinary number.
float erasedWord() {
    const std::uint32_t bits = 0xFFFFFFFFu;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// One sender runs through all steps, so their order is part of the test. The report comes once at
// the start of a run of bad speeds: step 1 reports, steps 2 to 4 stay quiet, 1.5 in step 5 ends
// the run, and step 6 reports again.
TEST(NonFiniteSwitchFrames, DefaultSpeedThatIsNotANumberGoesOutAsZero) {
    using namespace effectframes;
    SwitchFrames sw;
    uint8_t p[kSwitchPayloadSize];
    struct Step {
        const char *what;
        int chn, mode, datasource;
        float defaultSpeed;
        float sent;
        bool report;
    };
    const Step steps[] = {
        {"erased word, release channel 0", 0, 4, 1, erasedWord(), 0.0f, true},
        {"erased word, release channel 1", 1, 4, 1, erasedWord(), 0.0f, false},
        {"infinity, rest channel 0", 0, 2, 1, kInf, 0.0f, false},
        {"infinity, trim tick", 1, 0, 0, -kInf, 0.0f, false},
        {"a number again", 0, 2, 1, 1.5f, 1.5f, false},
        {"NaN, a new run", 1, 2, 1, kNaN, 0.0f, true},
    };
    for (const Step &s : steps) {
        SwitchContext context;
        context.defaultSpeedPitch = s.defaultSpeed;
        const Decision d = sw.prepare(0.0f, s.chn, s.mode, 0.0f, s.datasource, context, p);
        EXPECT_TRUE(d.due) << s.what;
        // A bad default speed does not hold the frame back. It is replaced in the payload and the
        // frame is still due.
        EXPECT_FALSE(d.heldNonFinite) << s.what;
        EXPECT_EQ(d.reportDefaultSpeed, s.report) << s.what;
        EXPECT_EQ(p[0], s.chn) << s.what;
        // The default speed is the float at byte 16 of the payload, and the channel is byte 0.
        EXPECT_EQ(floatAt(p, 16), s.sent) << s.what;
        std::uint32_t bits;
        std::memcpy(&bits, p + 16, sizeof bits);
        // -0.0f compares equal to 0.0f, so the check above would accept it. This one requires all
        // bits to be clear whenever 0 is expected, also after the step with minus infinity.
        EXPECT_TRUE(s.sent != 0.0f || bits == 0u) << s.what;
    }
    // The sender remembers the last mode of each channel: step 5 leaves 2 on channel 0 and step 6
    // leaves 2 on channel 1, after the 0 of step 4.
    EXPECT_EQ(sw.switchModeMemory[0], 2);
    EXPECT_EQ(sw.switchModeMemory[1], 2);
}

}  // namespace
