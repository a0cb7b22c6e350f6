// What the effect frame senders decide before anything is written: which
// force (0x32), vibration (0x42) and trim/autopilot switch (0x31) frames are
// due, their payload bytes, and what each sender remembers between calls.
//
// Qt-free and allocation-free: the window calls these on every effect tick
// and trim tick, then does the link test and the write itself.
//
// No frame carries a float that is not finite. A frame (or force channel)
// with such a value is held back, nothing it would remember changes, and the
// first call of each run of such values asks for one log line. One value is
// replaced instead: the controller's default speed of the switch record
// goes out as 0.0, so that the yoke's release is never held back.
#pragma once

#include <cstdint>

namespace effectframes {

constexpr int kSwitchPayloadSize = 20;     // 0x31
constexpr int kForcePayloadSize = 21;      // 0x32 of the effect tick
constexpr int kStopForcePayloadSize = 13;  // 0x32 of the effects' stop
constexpr int kVibrationPayloadSize = 24;  // 0x42
// The yoke's roll position is kept within this many units of centre.
constexpr float kRollPositionLimit = 4.5f;

// What one check decided.
struct Decision {
    bool due = false;              // the payload is filled: send it (after the link test)
    bool heldNonFinite = false;    // held back: a value is NaN or infinite
    bool reportNonFinite = false;  // first call of such a run: log it once
    // 0x31 only: the default speed was not finite and went out as 0.0; the
    // first frame of such a run asks for one log line.
    bool reportDefaultSpeed = false;
};

// Remembers whether the previous check of one frame was held back for a
// non-finite value, so a run of them is reported once.
class NonFiniteRun {
public:
    // Decision for a check whose values are (or are not) all finite.
    Decision check(bool finite);

private:
    bool inRun_ = false;
};

// --- 0x31: trim and autopilot switch record -------------------------------

// Values of the window that every switch frame carries.
struct SwitchContext {
    int hardwareTrimFlag = 0;       // byte 2
    int yokeCoupled = 0;            // byte 3
    float defaultSpeedPitch = 0.f;  // bytes 16-19 for both channels
};

class SwitchFrames {
public:
    // datasource 0 (the trim tick): stores speed, sends the remembered mode
    // and position. Otherwise (autopilot, the effects' stop): stores mode and
    // position, sends the remembered speed. The roll position is limited on
    // every call. A channel other than 0 or 1 changes nothing and is not due.
    // A default speed that is not finite goes out as 0.0 (reportDefaultSpeed
    // on the first frame of such a run); it never holds a frame back.
    Decision prepare(float speed, int chn, int state, float location, int datasource,
                     const SwitchContext &context, uint8_t (&payload)[kSwitchPayloadSize]);

    int switchModeMemory[2] = {2, 2};
    float switchSpeedMemory[2] = {0.f, 0.f};
    float switchPositionMemory[2] = {0.f, 0.f};

private:
    NonFiniteRun runs_[2];
    NonFiniteRun defaultSpeedRun_;
};

// --- 0x32: force inputs per channel ----------------------------------------

// The effect outputs a force frame is made of.
struct ForceSources {
    const float (&turbulence)[2];  // roll (channel 1), pitch (channel 0)
    // pitch gradient, roll gradient, pitch dead zone, roll dead zone,
    // yoke forward force, yoke forward amount
    const float (&physics)[6];
};

class ForceFrames {
public:
    // Due when the channel's force moved by more than 0.5, its dead zone or
    // gradient by more than 0.1, or (pitch only) the yoke forward amount is
    // beyond +-0.1. A due channel is remembered as sent at once, whether or
    // not the link then takes it.
    Decision prepare(int chn, const ForceSources &sources, uint8_t (&payload)[kForcePayloadSize]);
    // The effects' stop: every force counts as last sent at 0.
    void forgetSent();

    // Per channel: force, dead zone, gradient.
    float lastSent0x32[2][3] = {};

private:
    NonFiniteRun runs_[2];
};

// The effects' stop frame of a channel: the channel byte, twelve zeros.
void fillStopForcePayload(int chn, uint8_t (&payload)[kStopForcePayloadSize]);

// --- 0x42: vibration frames ------------------------------------------------

// In the order of every call.
enum class Vibration { Engine = 0, GroundRumble = 1, LandingBump = 2, StickShaker = 3 };
constexpr int kVibrationFrames = 4;
// The engine frame goes out again after this many calls without a send.
constexpr float kEngineResendCalls = 20.f;

class VibrationFrames {
public:
    // Start of every call while vibration is on: counts towards the
    // engine frame's repeat.
    void beginCall() { engineResendCounter += 1.0f; }
    // Due when the frame's change test holds; the payload is then filled.
    // Nothing is remembered until markSent.
    Decision prepare(Vibration frame, const float (&values)[4],
                     uint8_t (&payload)[kVibrationPayloadSize]);
    // The frame was written: its values are the last sent; the engine
    // frame's repeat count starts again.
    void markSent(Vibration frame, const float (&values)[4]);
    // The effects' stop: engine, rumble and shaker count as last sent at 0;
    // the landing values and the repeat count stay.
    void forgetSentExceptLanding();

    float lastSent0x42[kVibrationFrames][4] = {};
    float engineResendCounter = 0.f;

private:
    NonFiniteRun runs_[kVibrationFrames];
};

// Byte 0 the flag, then amplitude and three parameters, the effect id, zeros.
void fillVibrationPayload(uint8_t flag, const float (&values)[4], float effectId,
                          uint8_t (&payload)[kVibrationPayloadSize]);
// Flag and effect id of each frame of a call.
uint8_t vibrationFlag(Vibration frame);
float vibrationEffectId(Vibration frame);

}  // namespace effectframes
