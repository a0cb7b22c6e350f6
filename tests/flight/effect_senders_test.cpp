// The effect frame senders' decisions without a window: which frames are due,
// their bytes, what is remembered, and non-finite values held back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "effect_senders.h"

using namespace effectframes;

namespace {

// NaN compares unequal even to itself, so the tests below check the decision flags and the
// remembered values instead of comparing a payload float with it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Copies the bytes because payload floats start at odd offsets such as 1, 5 and 9, where reading
// through a float pointer would be misaligned. It takes the host's byte order and checks no
// bounds, so offset + 4 must stay within the payload.
float floatAt(const uint8_t *payload, int offset) {
    float value = 0;
    std::memcpy(&value, payload + offset, sizeof value);
    return value;
}

}  // namespace

// One row of distinct values pins where each source lands, per channel.
TEST(ForceFrames, PayloadTakesEachSourceFromItsPlace) {
    // The order here is crosswise to the channel numbers: channel 0 is pitch and takes index 1
    // (12), channel 1 is roll and takes index 0 (11).
    const float turbulence[2] = {11.f, 12.f};  // roll, pitch
    // Indices 0 and 1 are the pitch and roll gradients, 2 and 3 the dead zones, 4 the forward
    // force and 5 the forward amount. The payload does not follow this order: the dead zone goes
    // before the gradient, and the amount (26) before the force (25).
    const float physics[6] = {21.f, 22.f, 23.f, 24.f, 25.f, 26.f};
    ForceFrames frames;
    uint8_t p[kForcePayloadSize];

    // An assertion that stops the test, because the array starts uninitialised and its bytes mean
    // nothing unless a frame was due.
    ASSERT_TRUE(frames.prepare(0, {turbulence, physics}, p).due);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(floatAt(p, 1), 12.f);   // pitch turbulence
    EXPECT_EQ(floatAt(p, 5), 23.f);   // pitch dead zone
    EXPECT_EQ(floatAt(p, 9), 21.f);   // pitch gradient
    EXPECT_EQ(floatAt(p, 13), 26.f);  // forward amount
    EXPECT_EQ(floatAt(p, 17), 25.f);  // forward force

    ASSERT_TRUE(frames.prepare(1, {turbulence, physics}, p).due);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(floatAt(p, 1), 11.f);
    EXPECT_EQ(floatAt(p, 5), 24.f);
    EXPECT_EQ(floatAt(p, 9), 22.f);
    // Both forward values are non-zero in the input, yet the roll frame must carry zeros: they
    // belong to channel 0 alone.
    EXPECT_EQ(floatAt(p, 13), 0.f);
    EXPECT_EQ(floatAt(p, 17), 0.f);
    // prepare itself remembers the values of a due force frame, with no separate call as
    // VibrationFrames has in markSent. They are kept in payload order: turbulence, dead zone,
    // gradient.
    EXPECT_EQ(frames.lastSent0x32[1][0], 11.f);
    EXPECT_EQ(frames.lastSent0x32[1][1], 24.f);
    EXPECT_EQ(frames.lastSent0x32[1][2], 22.f);
}

TEST(ForceFrames, ThresholdsOfEachValue) {
    struct Case {
        const char *what;
        int chn;
        float turbulence[2];
        float physics[6];
        bool due;
    };
    // Empty braces zero the arrays, so each row moves only the values it lists away from a zeroed
    // memory. The force limit is strict in both directions: 0.5 is not due, 0.5001 is. With a
    // strict comparison, the row at exactly 0.1f is due only against a double 0.1, since 0.1f is
    // about 0.1000000015; changing the constant's type would flip it.
    const Case cases[] = {
        {"pitch force 0.5", 0, {0, 0.5f}, {}, false},
        {"pitch force 0.5001", 0, {0, 0.5001f}, {}, true},
        {"roll force -0.5", 1, {-0.5f, 0}, {}, false},
        {"roll force -0.5001", 1, {-0.5001f, 0}, {}, true},
        {"pitch dead zone 0.09", 0, {}, {0, 0, 0.09f, 0, 0, 0}, false},
        {"pitch dead zone 0.11", 0, {}, {0, 0, 0.11f, 0, 0, 0}, true},
        {"pitch dead zone exactly 0.1f", 0, {}, {0, 0, 0.1f, 0, 0, 0}, true},
        {"roll gradient 0.09", 1, {}, {0, 0.09f, 0, 0, 0, 0}, false},
        {"roll gradient 0.11", 1, {}, {0, 0.11f, 0, 0, 0, 0}, true},
        {"forward amount 0.1", 0, {}, {0, 0, 0, 0, 0, 0.1f}, true},
        {"forward amount -0.09", 0, {}, {0, 0, 0, 0, 0, -0.09f}, false},
        {"forward force alone", 0, {}, {0, 0, 0, 0, 50.f, 0}, false},
        {"pitch values do not move roll", 1, {0, 9.f}, {9.f, 0, 9.f, 0, 9.f, 9.f}, false},
    };
    for (const Case &c : cases) {
        // A fresh object per row, since a due frame would otherwise become the baseline for the
        // next one.
        ForceFrames frames;
        uint8_t p[kForcePayloadSize];
        EXPECT_EQ(frames.prepare(c.chn, {c.turbulence, c.physics}, p).due, c.due) << c.what;
    }
}

TEST(ForceFrames, ForwardAmountSendsOnEveryCallAndForgetSentResends) {
    const float turbulence[2] = {0, 3.f};
    // The force of 3 counts as a change on the first call only; from then on the amount of 0.2
    // alone keeps the frame due.
    const float physics[6] = {0, 0, 0, 0, 0, 0.2f};
    ForceFrames frames;
    uint8_t p[kForcePayloadSize];
    for (int call = 0; call < 3; ++call) {
        EXPECT_TRUE(frames.prepare(0, {turbulence, physics}, p).due) << call;
    }
    // With the amount at zero, nothing differs from what was remembered, so the frame rests until
    // forgetSent makes 3 a change from zero again.
    const float still[6] = {};
    EXPECT_FALSE(frames.prepare(0, {turbulence, still}, p).due);
    frames.forgetSent();
    EXPECT_TRUE(frames.prepare(0, {turbulence, still}, p).due);
}

// A NaN passes every change test; it is held back, nothing is remembered,
// and only the first of a run asks for a log line.
TEST(ForceFrames, NonFiniteValuesAreHeldBackAndReportedOncePerRun) {
    float turbulence[2] = {0, kNaN};
    float physics[6] = {1.f, 0, 0, 0, 0, 0};  // the gradient moved
    ForceFrames frames;
    uint8_t p[kForcePayloadSize];
    Decision d = frames.prepare(0, {turbulence, physics}, p);
    EXPECT_FALSE(d.due);
    EXPECT_TRUE(d.heldNonFinite);
    EXPECT_TRUE(d.reportNonFinite);
    // The gradient of 1 is finite and would be due by itself, but one bad value holds back the
    // whole frame, so not even the good ones are remembered.
    EXPECT_EQ(frames.lastSent0x32[0][2], 0.f);
    d = frames.prepare(0, {turbulence, physics}, p);
    EXPECT_TRUE(d.heldNonFinite);
    EXPECT_FALSE(d.reportNonFinite);

    // A finite frame ends the run. That is why the infinity below asks for a log line again
    // instead of counting as a repeat.
    turbulence[1] = 0;
    d = frames.prepare(0, {turbulence, physics}, p);
    EXPECT_TRUE(d.due);
    physics[0] = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(frames.prepare(0, {turbulence, physics}, p).reportNonFinite);
}

TEST(VibrationFrames, ChangeTestsOfEachFrame) {
    struct Case {
        const char *what;
        Vibration frame;
        float values[4];
        bool due;
    };
    // Limits and the treatment of equality differ by frame and by value: at exactly 1.0 engine
    // parameter 1 is due, but the engine amplitude and parameter 2 are not. Some values never
    // trigger a frame by themselves, such as rumble parameters 1 and 2 even at 50. One shared
    // limit would break these rows.
    const Case cases[] = {
        {"engine amplitude 1.0", Vibration::Engine, {1.f, 0, 0, 0}, false},
        {"engine amplitude 1.01", Vibration::Engine, {1.01f, 0, 0, 0}, true},
        {"engine parameter 1 exactly 1.0", Vibration::Engine, {0, 1.f, 0, 0}, true},
        {"engine parameter 1 0.99", Vibration::Engine, {0, 0.99f, 0, 0}, false},
        {"engine parameter 2 1.0", Vibration::Engine, {0, 0, 1.f, 0}, false},
        {"engine parameter 3 1.5", Vibration::Engine, {0, 0, 0, 1.5f}, true},
        {"rumble amplitude 1.5", Vibration::GroundRumble, {1.5f, 0, 0, 0}, true},
        {"rumble parameters 1 and 2", Vibration::GroundRumble, {0, 50.f, 50.f, 0}, false},
        {"rumble parameter 3 2.0", Vibration::GroundRumble, {0, 0, 0, 2.f}, false},
        {"rumble parameter 3 2.1", Vibration::GroundRumble, {0, 0, 0, 2.1f}, true},
        {"landing amplitude 0.001", Vibration::LandingBump, {0.001f, 0, 0, 0}, true},
        {"landing parameters", Vibration::LandingBump, {0, 9.f, 9.f, 9.f}, false},
        {"shaker parameter 1 2.0", Vibration::StickShaker, {0, 2.f, 0, 0}, false},
        {"shaker parameter 1 2.1", Vibration::StickShaker, {0, 2.1f, 0, 0}, true},
        {"shaker parameter 2 1.1", Vibration::StickShaker, {0, 0, 1.1f, 0}, true},
        {"shaker parameter 3 1.0", Vibration::StickShaker, {0, 0, 0, 1.f}, false},
    };
    for (const Case &c : cases) {
        VibrationFrames frames;
        frames.beginCall();
        uint8_t p[kVibrationPayloadSize];
        EXPECT_EQ(frames.prepare(c.frame, c.values, p).due, c.due) << c.what;
    }
}

TEST(VibrationFrames, PayloadCarriesFlagValuesAndEffectId) {
    struct Case {
        Vibration frame;
        uint8_t flag;
        float id;
    };
    // Engine and landing bump share the id 0, so only the flag byte tells their frames apart.
    const Case cases[] = {{Vibration::Engine, 1, 0.f},
                          {Vibration::GroundRumble, 0, 1.f},
                          {Vibration::LandingBump, 0, 0.f},
                          {Vibration::StickShaker, 0, 2.f}};
    const float values[4] = {40.f, 41.f, 42.f, 43.f};
    for (const Case &c : cases) {
        VibrationFrames frames;
        uint8_t p[kVibrationPayloadSize];
        // Filled with ones so that the zero check on bytes 21 to 23 proves prepare writes them,
        // rather than finding zeros already there.
        std::memset(p, 0xFF, sizeof p);
        ASSERT_TRUE(frames.prepare(c.frame, values, p).due);
        EXPECT_EQ(p[0], c.flag);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(floatAt(p, 1 + 4 * i), values[i]);
        }
        EXPECT_EQ(floatAt(p, 17), c.id);
        EXPECT_EQ(p[21] | p[22] | p[23], 0);
    }
}

// Unchanged engine values: due on calls 1, 22 and 43 of 43 when each due
// frame is sent; nothing is remembered for a frame that was not sent.
TEST(VibrationFrames, EngineRepeatsOnEveryTwentyFirstCall) {
    // Call 1 is due because these values differ from the zeroed memory. After markSent they match
    // it, so only the resend counter can make calls 22 and 43 due.
    const float engine[4] = {10.f, 5.f, 5.f, 5.f};
    VibrationFrames frames;
    std::vector<int> sentOn;
    for (int call = 1; call <= 43; ++call) {
        frames.beginCall();
        uint8_t p[kVibrationPayloadSize];
        if (frames.prepare(Vibration::Engine, engine, p).due) {
            frames.markSent(Vibration::Engine, engine);
            sentOn.push_back(call);
        }
    }
    EXPECT_EQ(sentOn, (std::vector<int>{1, 22, 43}));

    VibrationFrames unsent;
    uint8_t p[kVibrationPayloadSize];
    unsent.beginCall();
    EXPECT_TRUE(unsent.prepare(Vibration::Engine, engine, p).due);
    // prepare leaves the vibration memory alone even when the frame is due; only markSent fills
    // it, so a failed send can be tried again.
    EXPECT_EQ(unsent.lastSent0x42[0][0], 0.f);
    EXPECT_EQ(unsent.engineResendCounter, 1.f);
}

TEST(VibrationFrames, StopForgetsAllButTheLandingValuesAndTheCounter) {
    VibrationFrames frames;
    const float values[4] = {30.f, 30.f, 30.f, 30.f};
    for (Vibration f : {Vibration::Engine, Vibration::GroundRumble, Vibration::LandingBump,
                        Vibration::StickShaker}) {
        frames.markSent(f, values);
    }
    // Each beginCall adds one to the resend counter; the two calls give the 2 that must survive
    // the forgetting.
    frames.beginCall();
    frames.beginCall();
    frames.forgetSentExceptLanding();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(frames.lastSent0x42[0][i], 0.f);
        EXPECT_EQ(frames.lastSent0x42[1][i], 0.f);
        EXPECT_EQ(frames.lastSent0x42[2][i], 30.f);
        EXPECT_EQ(frames.lastSent0x42[3][i], 0.f);
    }
    EXPECT_EQ(frames.engineResendCounter, 2.f);
}

TEST(VibrationFrames, NonFiniteFrameIsHeldBack) {
    VibrationFrames frames;
    // Parameter 1 at 5 is over the shaker's limit, so the frame would be due if the amplitude were
    // finite.
    const float values[4] = {kNaN, 5.f, 0, 0};
    uint8_t p[kVibrationPayloadSize];
    const Decision d = frames.prepare(Vibration::StickShaker, values, p);
    EXPECT_FALSE(d.due);
    EXPECT_TRUE(d.reportNonFinite);
    EXPECT_FALSE(frames.prepare(Vibration::StickShaker, values, p).reportNonFinite);
}

TEST(SwitchFrames, TrimTickAndPositionCallsKeepTheirOwnMemories) {
    SwitchFrames sw;
    const SwitchContext context{1, 1, 7.5f};
    uint8_t p[kSwitchPayloadSize];
    // With the last number 1, the call stores mode 3 and position 2.0 for channel 0 and ignores
    // the speed of 99.
    ASSERT_TRUE(sw.prepare(99.f, 0, 3, 2.0f, 1, context, p).due);
    EXPECT_EQ(p[1], 3);
    EXPECT_EQ(floatAt(p, 4), 0.f);  // the remembered speed
    EXPECT_EQ(floatAt(p, 8), 2.0f);

    // With the last number 0, the roles swap: the speed of 5 is used, while mode and position come
    // from memory, not from the zeros passed here.
    ASSERT_TRUE(sw.prepare(5.0f, 0, 0, 0.0f, 0, context, p).due);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 3);
    EXPECT_EQ(p[2], 1);
    EXPECT_EQ(p[3], 1);
    EXPECT_EQ(floatAt(p, 4), 5.0f);
    EXPECT_EQ(floatAt(p, 8), 2.0f);
    EXPECT_EQ(floatAt(p, 12), 0.f);
    EXPECT_EQ(floatAt(p, 16), 7.5f);
    // Channel 1 has not been touched and still holds its starting mode 2, which its own frame
    // below carries.
    EXPECT_EQ(sw.switchModeMemory[1], 2);

    ASSERT_TRUE(sw.prepare(0.f, 1, 0, 0.f, 0, context, p).due);
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[1], 2);
    EXPECT_EQ(floatAt(p, 16), 7.5f);
}

TEST(SwitchFrames, RollPositionIsLimitedOnEveryCall) {
    struct Case {
        float stored;
        float limited;
    };
    for (const Case &c : {Case{7.f, 4.5f}, Case{-9.f, -4.5f}, Case{4.4f, 4.4f}}) {
        SwitchFrames sw;
        sw.switchPositionMemory[1] = c.stored;
        sw.switchPositionMemory[0] = 8.f;  // pitch is not limited
        uint8_t p[kSwitchPayloadSize];
        // The call is for pitch, yet the stored roll position is brought within -4.5 to 4.5 all
        // the same.
        ASSERT_TRUE(sw.prepare(0.f, 0, 0, 0.f, 0, {}, p).due);
        EXPECT_EQ(sw.switchPositionMemory[1], c.limited);
        EXPECT_EQ(floatAt(p, 8), 8.f);
    }
}

TEST(SwitchFrames, NonFiniteOrBadChannelChangesNothing) {
    SwitchFrames sw;
    uint8_t p[kSwitchPayloadSize];
    // Deliberately beyond the 4.5 limit: if a refused call still applied the limit, this would
    // turn into 4.5 and the checks below would fail.
    sw.switchPositionMemory[1] = 7.f;
    Decision d = sw.prepare(0.f, 1, 3, kNaN, 1, {}, p);
    EXPECT_FALSE(d.due);
    EXPECT_TRUE(d.reportNonFinite);
    EXPECT_EQ(sw.switchModeMemory[1], 2);
    EXPECT_EQ(sw.switchPositionMemory[1], 7.f);
    d = sw.prepare(kNaN, 0, 0, 0.f, 0, {}, p);
    EXPECT_FALSE(d.due);
    EXPECT_TRUE(d.reportNonFinite);  // a run of its own channel
    EXPECT_EQ(sw.switchSpeedMemory[0], 0.f);

    // Channel 2 is neither pitch nor roll, and must be refused before anything is stored or
    // limited.
    EXPECT_FALSE(sw.prepare(1.f, 2, 3, 1.f, 1, {}, p).due);
    EXPECT_EQ(sw.switchPositionMemory[1], 7.f);
}
