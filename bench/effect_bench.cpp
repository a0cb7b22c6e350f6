// One whole effect tick as the window runs it every 100 ms, through the
// plain computations alone: the range check, every effect in its order, the
// autopilot, and the change tests of the force, vibration and switch frame
// senders. Airborne in a crosswind with every effect on, so no computation
// takes a shortcut. The tick must stay far below its period and allocate
// nothing; a tick that allocates, or whose first run would send no force
// frame, is reported as an error instead of a figure.
#include <benchmark/benchmark.h>

#include <thread>

#include "alloc_counter.h"
#include "effect_senders.h"
#include "effects.h"
#include "flight_data.h"

namespace {

using effectframes::Decision;
using effectframes::ForceFrames;
using effectframes::ForceSources;
using effectframes::SwitchContext;
using effectframes::SwitchFrames;
using effectframes::VibrationFrames;

FlightDataBlock airborneRecord() {
    FlightDataBlock r;
    r.indicatedAirspeed = 95.0f;
    r.engineRpmMain = 2400.0f;
    r.angleOfAttack = 14.0f;  // between the shaker's onset and max angles
    r.windSpeed = 22.0f;
    r.windDirection = 40.0f;
    r.magneticHeading = 350.0f;
    r.surfaceType = 1;
    r.stallWarning = 1;
    r.heightAboveGround = 1200.0f;
    r.groundSpeed = 70;
    r.verticalSpeed = -300.0f;
    r.autopilotMode = 2.0f;
    r.elevatorTrim = 0.3f;
    r.rollRatio = 0.1f;
    r.engineRpm[0] = 2400.0f;
    r.engineRpm[1] = 2380.0f;
    return r;
}

EffectParams everyEffectOn() {
    EffectParams p;
    p.Motor_checkBox = 1;
    p.Motor_spinBox_force = 40;
    p.yoke_checkBox = 1;
    p.wash_checkBox = 1;
    p.yoke_spinBox_force = 50;
    p.yoke_spinBox_min = 40;
    p.yoke_spinBox_max = 80;
    p.yoke_Affect_min = 800;
    p.yoke_Affect_max = 2400;
    p.dynamic_state = 1;
    p.dynamic_spd = 40.0f;
    p.dynamic_spd_2 = 40.0f;
    p.dynamic_spd_3 = 120.0f;
    p.dynamic_spd_4 = 120.0f;
    p.dynamic_ratio = 20.0f;
    p.dynamic_ratio_2 = 20.0f;
    p.dynamic_zone = 1.0f;
    p.dynamic_zone_2 = 1.0f;
    p.Ground_enable_state = 1;
    p.Ground_precent_min = 10;
    p.Ground_precent_max = 50;
    p.Ground_take_speed = 60;
    p.Ground_type = 50;
    p.groundLandingEnabled = 1;
    p.groundLandingMax = 50;
    p.Turbulences_enable_state = 1;
    p.Turbulences_precent_min = 10;
    p.Turbulences_precent_max = 50;
    p.Turbulences_precent_Sensitivity = 50;
    p.Turbulences_precent_ramp = 3;
    p.Stick_enable_state = 1;
    p.Stick_user_state = 1;
    p.Stick_overspeed_state = 1;
    p.Stick_speed_min = 80;
    p.Stick_speed_max = 60;
    p.Stick_AoA_min = 12.0f;
    p.Stick_AoA_max = 18.0f;
    p.Stick_precent_force = 50;
    p.Stick_overspeed = 200;
    return p;
}

// What the window keeps between ticks.
struct TickState {
    float washFactor = 1.0f;
    float physics[6] = {};
    float turbulence[2] = {};
    float engine[4] = {};
    float rumble[4] = {};
    float landing[4] = {};
    float shaker[4] = {};
    int stallActive = 0;
    int landingLatch = 0;
    HeldWind wind;
    AutopilotState autopilot;
    ForceFrames forceFrames;
    VibrationFrames vibrationFrames;
    SwitchFrames switchFrames;
};

struct TickResult {
    int error = 0;
    int forceFrames = 0;
    int vibrationFrames = 0;
    int switchFrames = 0;
};

// One tick: what the window's sendEffect does, with the link and the write
// left out.
TickResult effectTick(const FlightDataBlock &record, const FlightDataBlock &bridge,
                      const EffectContext &context, const EffectParams &params, float yokePosition,
                      TickState &s) {
    TickResult result;
    result.error = flightDataError(record);
    if (result.error != 0) {
        return result;
    }
    s.washFactor = propWashFactor(record, context, params);
    physicsForce(record, context, params, s.washFactor).store(s.physics);
    engineVibration(record, context, params).store(s.engine);
    const float wind = followWind(s.wind, record.windSpeed, params.Turbulences_precent_Sensitivity);
    turbulenceForce(record, context, params, wind).store(s.turbulence);
    groundRumble(record, context, params, Vibration::load(s.rumble)).store(s.rumble);
    landingBump(record, context, params, Vibration::load(s.landing), s.landingLatch)
        .store(s.landing);
    s.stallActive = stallState(record, context, params);
    stickShaker(record, context, params, s.stallActive).store(s.shaker);

    const AutopilotTargets targets = autopilotTargets(record, context.simulatorType, s.autopilot);
    const AutopilotFrames step = autopilotStep(targets, bridge, yokePosition, s.autopilot);
    const SwitchContext switchContext{1, 1, 0.0f};
    for (int i = 0; i < step.count; ++i) {
        uint8_t payload[effectframes::kSwitchPayloadSize];
        const SwitchFrame &f = step.frames[i];
        if (s.switchFrames.prepare(0.0f, f.channel, f.mode, f.position, 1, switchContext, payload)
                .due) {
            ++result.switchFrames;
        }
    }

    const ForceSources sources{s.turbulence, s.physics};
    for (int chn = 0; chn < 2; ++chn) {
        uint8_t payload[effectframes::kForcePayloadSize];
        if (s.forceFrames.prepare(chn, sources, payload).due) {
            ++result.forceFrames;
        }
    }
    s.vibrationFrames.beginCall();
    const struct {
        effectframes::Vibration frame;
        const float (&values)[4];
    } frames[] = {
        {effectframes::Vibration::Engine, s.engine},
        {effectframes::Vibration::GroundRumble, s.rumble},
        {effectframes::Vibration::LandingBump, s.landing},
        {effectframes::Vibration::StickShaker, s.shaker},
    };
    for (const auto &f : frames) {
        uint8_t payload[effectframes::kVibrationPayloadSize];
        if (s.vibrationFrames.prepare(f.frame, f.values, payload).due) {
            s.vibrationFrames.markSent(f.frame, f.values);
            ++result.vibrationFrames;
        }
    }
    return result;
}

void BM_EffectTickAirborneEveryEffectOn(benchmark::State &state) {
    const EffectContext context{kSimXPlane, 100.0f, 100.0f};
    const EffectParams params = everyEffectOn();
    FlightDataBlock records[2] = {airborneRecord(), airborneRecord()};
    // The wind swings between two directions, so the force frames are due
    // on every tick, as in gusty weather.
    records[1].windDirection = 80.0f;
    records[1].windSpeed = 30.0f;
    const FlightDataBlock bridge{};
    TickState s;

    const TickResult first = effectTick(records[0], bridge, context, params, 3.0f, s);
    if (first.error != 0 || first.forceFrames == 0 || s.turbulence[1] == 0.0f) {
        state.SkipWithError("the first airborne tick would send no force frame");
        return;
    }

    alloccount::watchedAllocations = 0;
    alloccount::watchedThread = std::this_thread::get_id();
    unsigned tick = 0;
    for (auto _ : state) {
        TickResult r = effectTick(records[++tick & 1u], bridge, context, params, 3.0f, s);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    alloccount::watchedThread = std::thread::id();
    const long allocations = alloccount::watchedAllocations.load();
    state.counters["allocations"] = static_cast<double>(allocations);
    if (allocations != 0) {
        state.SkipWithError("the effect tick allocates");
    }
}
BENCHMARK(BM_EffectTickAirborneEveryEffectOn);

}  // namespace
