/*
 * Decides which effect frames are due and packs their values into raw byte payloads. Each prepare
 * method gathers its floats, passes them through a NonFiniteRun and fills the payload only when
 * the frame is due, so a caller must test due before using the bytes. Force and vibration frames
 * also have to differ enough from what was last sent, while a switch frame is due whenever its
 * values pass. Switch and force memories change inside prepare; the vibration memory changes only
 * in markSent, which the caller runs after the write.
 */
#include "effect_senders.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace effectframes {

namespace {

// Copies bytes because offsets such as payload + 1 are not aligned for a float; the value goes out
// in the host's byte order.
void putFloat(uint8_t *at, float value) {
    std::memcpy(at, &value, sizeof value);
}

bool allFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) {
            return false;
        }
    }
    return true;
}

// The 0.1 tests compare the single-precision difference widened to double,
// so a difference of exactly 0.1f is above 0.1.
bool movedBeyondTenth(float now, float last) {
    return static_cast<double>(std::fabs(now - last)) > 0.1;
}

// A NaN fails both comparisons and comes back unchanged, so a finite check made afterwards still
// catches it.
float limited(float value, float limit) {
    return value > limit ? limit : (value < -limit ? -limit : value);
}

// The table below is indexed by the numeric value of Vibration, so its rows must keep the enum's
// order.
struct VibrationFrameKind {
    uint8_t flag;
    float effectId;
};

// Engine and landing bump share effect id 0.0; the flag tells them apart.
constexpr VibrationFrameKind kVibrationKinds[kVibrationFrames] = {
    {1, 0.0f},  // engine
    {0, 1.0f},  // ground rumble
    {0, 0.0f},  // landing bump
    {0, 2.0f},  // stick shaker
};

bool vibrationMoved(Vibration frame, const float (&now)[4], const float (&last)[4],
                    float engineCounter) {
    float d[4];
    for (int i = 0; i < 4; ++i) {
        d[i] = std::fabs(now[i] - last[i]);
    }
    switch (frame) {
        case Vibration::Engine:
            // Value 1 counts at a change of exactly 1.0; the others need more. With one beginCall
            // per round, the counter first passes 20 on the 21st call after a send.
            return d[0] > 1.0f || d[1] >= 1.0f || d[2] > 1.0f || d[3] > 1.0f ||
                   engineCounter > kEngineResendCalls;
        case Vibration::GroundRumble:
            // Values 1 and 2 are sent with the frame, but a change in them alone does not make it
            // due.
            return d[0] > 1.0f || d[3] > 2.0f;
        case Vibration::LandingBump:
            return now[0] != last[0];
        case Vibration::StickShaker:
            return d[0] > 1.0f || d[1] > 2.0f || d[2] > 1.0f || d[3] > 1.0f;
    }
    return false;
}

}  // namespace

// Checks of bad, bad, good, bad report on the first and the last: a finite check ends the run.
Decision NonFiniteRun::check(bool finite) {
    Decision decision;
    if (finite) {
        inRun_ = false;
        return decision;
    }
    decision.heldNonFinite = true;
    decision.reportNonFinite = !inRun_;
    inRun_ = true;
    return decision;
}

// --- 0x31 ---

Decision SwitchFrames::prepare(float speed, int chn, int state, float location, int datasource,
                               const SwitchContext &context,
                               uint8_t (&payload)[kSwitchPayloadSize]) {
    if (chn != 0 && chn != 1) {
        return {};
    }
    // Worked out on copies: a frame held back leaves every memory as it was.
    int modes[2] = {switchModeMemory[0], switchModeMemory[1]};
    float speeds[2] = {switchSpeedMemory[0], switchSpeedMemory[1]};
    float positions[2] = {switchPositionMemory[0], switchPositionMemory[1]};
    if (datasource == 0) {
        speeds[chn] = speed;
    } else {
        modes[chn] = state;
        positions[chn] = location;
    }
    positions[1] = limited(positions[1], kRollPositionLimit);

    // The roll position is checked for channel 0 too, because the loop below stores both channels.
    Decision decision = runs_[chn].check(allFinite({speeds[chn], positions[chn], positions[1]}));
    if (decision.heldNonFinite) {
        return decision;
    }
    // An erased controller configuration reads 0xFFFFFFFF, a NaN: the yoke's
    // release must still go out.
    const Decision speedCheck = defaultSpeedRun_.check(std::isfinite(context.defaultSpeedPitch));
    decision.reportDefaultSpeed = speedCheck.reportNonFinite;
    const float defaultSpeed = speedCheck.heldNonFinite ? 0.f : context.defaultSpeedPitch;
    for (int i = 0; i < 2; ++i) {
        switchModeMemory[i] = modes[i];
        switchSpeedMemory[i] = speeds[i];
        switchPositionMemory[i] = positions[i];
    }
    std::memset(payload, 0, sizeof payload);
    payload[0] = static_cast<uint8_t>(chn);
    payload[1] = static_cast<uint8_t>(modes[chn]);
    payload[2] = static_cast<uint8_t>(context.hardwareTrimFlag);
    payload[3] = static_cast<uint8_t>(context.yokeCoupled);
    putFloat(payload + 4, speeds[chn]);
    putFloat(payload + 8, positions[chn]);
    putFloat(payload + 16, defaultSpeed);
    // There is no change test here, so repeating the same values sends the frame again.
    decision.due = true;
    return decision;
}

// --- 0x32 ---

Decision ForceFrames::prepare(int chn, const ForceSources &sources,
                              uint8_t (&payload)[kForcePayloadSize]) {
    if (chn != 0 && chn != 1) {
        return {};
    }
    const bool pitch = chn == 0;
    // The arrays are ordered differently: turbulence holds roll first, physics holds pitch first.
    const float force = sources.turbulence[pitch ? 1 : 0];
    const float deadZone = sources.physics[pitch ? 2 : 3];
    const float gradient = sources.physics[pitch ? 0 : 1];
    const float forwardAmount = pitch ? sources.physics[5] : 0.f;
    const float forwardForce = pitch ? sources.physics[4] : 0.f;

    Decision decision =
        runs_[chn].check(allFinite({force, deadZone, gradient, forwardAmount, forwardForce}));
    if (decision.heldNonFinite) {
        return decision;
    }
    float(&last)[3] = lastSent0x32[chn];
    // Differences are taken from the last due values, not the previous call, so slow drift adds
    // up: from 0, a force of 0.3 waits and 0.6 goes out. The forward amount is tested by size, so
    // pitch stays due on every call while it is beyond the limit.
    const bool due = std::fabs(force - last[0]) > 0.5f || movedBeyondTenth(deadZone, last[1]) ||
                     movedBeyondTenth(gradient, last[2]) ||
                     (pitch && static_cast<double>(std::fabs(forwardAmount)) > 0.1);
    if (!due) {
        return decision;
    }
    last[0] = force;
    last[1] = deadZone;
    last[2] = gradient;
    std::memset(payload, 0, sizeof payload);
    payload[0] = static_cast<uint8_t>(chn);
    putFloat(payload + 1, force);
    putFloat(payload + 5, deadZone);
    putFloat(payload + 9, gradient);
    putFloat(payload + 13, forwardAmount);
    putFloat(payload + 17, forwardForce);
    decision.due = true;
    return decision;
}

// A force still at 3.0 is therefore due again on the next prepare, while one at 0.4 needs another
// value to move.
void ForceFrames::forgetSent() {
    std::memset(lastSent0x32, 0, sizeof lastSent0x32);
}

void fillStopForcePayload(int chn, uint8_t (&payload)[kStopForcePayloadSize]) {
    std::memset(payload, 0, sizeof payload);
    payload[0] = static_cast<uint8_t>(chn);
}

// --- 0x42 ---

Decision VibrationFrames::prepare(Vibration frame, const float (&values)[4],
                                  uint8_t (&payload)[kVibrationPayloadSize]) {
    const int index = static_cast<int>(frame);
    Decision decision = runs_[index].check(allFinite({values[0], values[1], values[2], values[3]}));
    if (decision.heldNonFinite ||
        !vibrationMoved(frame, values, lastSent0x42[index], engineResendCounter)) {
        return decision;
    }
    fillVibrationPayload(vibrationFlag(frame), values, vibrationEffectId(frame), payload);
    decision.due = true;
    return decision;
}

// Pass the values given to prepare. Without this call after a failed write, the change stays due
// and the engine count keeps running.
void VibrationFrames::markSent(Vibration frame, const float (&values)[4]) {
    std::memcpy(lastSent0x42[static_cast<int>(frame)], values, sizeof values);
    if (frame == Vibration::Engine) {
        engineResendCounter = 0.f;
    }
}

void VibrationFrames::forgetSentExceptLanding() {
    // Landing bump is left out because any change of its first value makes it due: zeroing its
    // memory would send an unchanged nonzero value again.
    for (Vibration frame : {Vibration::Engine, Vibration::GroundRumble, Vibration::StickShaker}) {
        std::memset(lastSent0x42[static_cast<int>(frame)], 0, sizeof lastSent0x42[0]);
    }
}

void fillVibrationPayload(uint8_t flag, const float (&values)[4], float effectId,
                          uint8_t (&payload)[kVibrationPayloadSize]) {
    std::memset(payload, 0, sizeof payload);
    payload[0] = flag;
    for (int i = 0; i < 4; ++i) {
        // The four values start at bytes 1, 5, 9 and 13, and the effect id fills 17 to 20.
        putFloat(payload + 1 + 4 * i, values[i]);
    }
    putFloat(payload + 17, effectId);
}

uint8_t vibrationFlag(Vibration frame) {
    return kVibrationKinds[static_cast<int>(frame)].flag;
}

float vibrationEffectId(Vibration frame) {
    return kVibrationKinds[static_cast<int>(frame)].effectId;
}

}  // namespace effectframes
