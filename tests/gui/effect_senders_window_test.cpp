// The effect frame senders of the window over the emulated controller's frame
// log: one table of scenarios, each on fresh sender memories. The enables and
// the effect outputs are set directly, and the slots called by name, so no
// effect tick takes part.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;
using yoke::LogEntry;

// Copies the four bytes with memcpy because a float inside a payload need not be aligned, and
// reads them in the host's byte order. A payload that ends before offset + 4 gives 0 instead of a
// read past its end.
float floatAt(const std::vector<uint8_t> &payload, size_t offset) {
    float value = 0;
    if (payload.size() >= offset + sizeof value) {
        std::memcpy(&value, payload.data() + offset, sizeof value);
    }
    return value;
}

class EffectSendersWindow : public WindowTest {
protected:
    // Frames of one command written by `run`.
    static std::vector<LogEntry> framesOf(uint8_t command, const std::function<void()> &run) {
        // The emulator's log outlives a scenario, so the frames already there are counted first
        // and skipped afterwards. With 5 frames before and 7 after, the result is the last two.
        // This needs a log that only grows while `run` works. Calls for different commands can be
        // nested, since each one counts its own command.
        const size_t before = Emulator::instance().framesOut(command).size();
        run();
        const std::vector<LogEntry> all = Emulator::instance().framesOut(command);
        return std::vector<LogEntry>(all.begin() + static_cast<long>(before), all.end());
    }
    // The slot is looked up by name at run time. For a window of the calling thread the default
    // connection runs it before invokeMethod returns, which framesOf relies on when it reads the
    // log right after `run`.
    static void call(karvcurve &w, const char *slot) { QMetaObject::invokeMethod(&w, slot); }
    // The Q_ARG type names have to match the slot's signature, as the lookup happens at run time
    // and the compiler cannot check it.
    static void send0x31(karvcurve &w, float speed, int chn, int state, float location,
                         int datasource) {
        QMetaObject::invokeMethod(&w, "send0x31", Q_ARG(float, speed), Q_ARG(int, chn),
                                  Q_ARG(int, state), Q_ARG(float, location),
                                  Q_ARG(int, datasource));
    }
    // Fresh memories and outputs, both enables on, the link up.
    static void fresh(karvcurve &w) {
        // The senders judge a change against what they remember, so these memories go back to
        // their start together with the outputs below. Otherwise the last values of one scenario
        // would decide what the next one sends.
        w.trimSwitch = {};
        w.forceFrames = {};
        w.vibrationFrames = {};
        std::memset(w.engineVibration, 0, sizeof w.engineVibration);
        std::memset(w.groundRumble, 0, sizeof w.groundRumble);
        std::memset(w.landingBump, 0, sizeof w.landingBump);
        std::memset(w.stickShaker, 0, sizeof w.stickShaker);
        std::memset(w.turbulenceForce, 0, sizeof w.turbulenceForce);
        std::memset(w.physicsForce, 0, sizeof w.physicsForce);
        w.effectForceEnabled = 1;
        w.effectVibrationEnabled = 1;
        w.deviceConnected = 1;
    }
};

TEST_F(EffectSendersWindow, SendsWhatChangedEnough) {
    karvcurve &w = connected();
    quiet(w);
    // `run` gets a window that `fresh` has just reset. It has to leave no message box behind,
    // because the loop at the end counts them.
    struct Scenario {
        const char *what;
        std::function<void(karvcurve &)> run;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Scenario scenarios[] = {
        {"one force row pins every byte of both channels",
         [&](karvcurve &w) {
             // All the inputs differ, so a value taken from the wrong source or put at the wrong
             // offset shows up in the comparison below.
             w.turbulenceForce[0] = 1.5f;  // roll
             w.turbulenceForce[1] = 2.5f;  // pitch
             const float physics[6] = {3.5f, 4.5f, 5.5f, 6.5f, 7.5f, 8.5f};
             std::memcpy(w.physicsForce, physics, sizeof physics);
             const auto frames = framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); });
             ASSERT_EQ(frames.size(), 2u);
             // One channel byte and five floats of four bytes: 1 + 5 * 4 = 21.
             EXPECT_EQ(frames[0].length, 21);
             // The physics values are not sent in index order: pitch takes elements 2, 0, 5 and 4
             // after its turbulence force, roll takes 3 and 1 and fills its last two floats with
             // 0.
             const float pitch[5] = {2.5f, 5.5f, 3.5f, 8.5f, 7.5f};
             const float roll[5] = {1.5f, 6.5f, 4.5f, 0.f, 0.f};
             // Pitch is channel 0 and goes out first, although the turbulence array holds roll at
             // index 0.
             EXPECT_EQ(frames[0].payload[0], 0);
             EXPECT_EQ(frames[1].payload[0], 1);
             for (int i = 0; i < 5; ++i) {
                 EXPECT_EQ(floatAt(frames[0].payload, 1 + 4 * i), pitch[i]) << i;
                 EXPECT_EQ(floatAt(frames[1].payload, 1 + 4 * i), roll[i]) << i;
             }
         }},
        {"force 0.5 sends nothing, 0.5001 sends",
         [&](karvcurve &w) {
             // The limit itself does not count as a change. The unsent 0.5 is not remembered
             // either: 0.5001 is still measured from 0, since a step of 0.0001 from 0.5 would send
             // nothing.
             w.turbulenceForce[1] = 0.5f;
             EXPECT_TRUE(framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); }).empty());
             w.turbulenceForce[1] = 0.5001f;
             EXPECT_EQ(framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); }).size(), 1u);
         }},
        {"dead zone +0.09 sends nothing, +0.11 sends",
         [&](karvcurve &w) {
             // This element has a finer limit than the turbulence force, between 0.09 and 0.11.
             // The second value is again measured from the last one sent, which is 0, and not from
             // the silent 0.09.
             w.physicsForce[2] = 0.09f;
             EXPECT_TRUE(framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); }).empty());
             w.physicsForce[2] = 0.11f;
             EXPECT_EQ(framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); }).size(), 1u);
         }},
        {"a roll change sends channel 1 alone, bytes 13-20 zero",
         [&](karvcurve &w) {
             // A negative force shows that the size of the change counts and not its sign.
             w.turbulenceForce[0] = -3.f;
             const auto frames = framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); });
             ASSERT_EQ(frames.size(), 1u);
             EXPECT_EQ(frames[0].payload[0], 1);
             // The fourth float starts at 1 + 3 * 4 = 13, so the eight bytes from there are the
             // last two floats, which roll leaves at 0.
             EXPECT_EQ(
                 std::vector<uint8_t>(frames[0].payload.begin() + 13, frames[0].payload.end()),
                 std::vector<uint8_t>(8, 0));
         }},
        {"forward amount 0.2 sends on every call",
         [&](karvcurve &w) {
             // The value stays the same over the three calls, so frames two and three come from
             // the forward amount being there and not from a change.
             w.physicsForce[5] = 0.2f;
             const auto frames = framesOf(CMD_FORCE_INPUT, [&] {
                 for (int i = 0; i < 3; ++i) {
                     call(w, "send0x32");
                 }
             });
             EXPECT_EQ(frames.size(), 3u);
         }},
        {"engine held: calls 1, 22 and 43; link down: nothing, no box, then at once",
         [&](karvcurve &w) {
             const float engine[4] = {10.f, 5.f, 5.f, 5.f};
             std::memcpy(w.engineVibration, engine, sizeof engine);
             std::vector<int> sentOn;
             // Each call is captured on its own, so that the list holds the numbers of the calls
             // that sent something.
             for (int i = 1; i <= 43; ++i) {
                 if (!framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).empty()) {
                     sentOn.push_back(i);
                 }
             }
             // The first frame is the change from 0. After that an unchanged vibration is repeated
             // every 21 calls: 1 + 21 = 22 and 22 + 21 = 43.
             EXPECT_EQ(sentOn, (std::vector<int>{1, 22, 43}));
             w.deviceConnected = 0;
             EXPECT_TRUE(framesOf(CMD_VIBRATION, [&] {
                             // Call 43 has just sent, so 21 more calls reach the next repeat while
                             // the link is down.
                             for (int i = 0; i < 21; ++i) {
                                 call(w, "send0x42");
                             }
                         }).empty());
             // A vibration frame that cannot go out stays silent, unlike the force frame of the
             // next scenario, which brings up a box.
             EXPECT_EQ(boxes.count(), 0);
             w.deviceConnected = 1;
             // The repeat that came due without a link is kept, so the first call after the link
             // returns sends it without another 21 calls of waiting.
             const auto frames = framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); });
             ASSERT_EQ(frames.size(), 1u);
             EXPECT_EQ(frames[0].payload[0], 1);
             EXPECT_EQ(floatAt(frames[0].payload, 1), 10.f);
         }},
        {"link down: a due force frame gives its box",
         [&](karvcurve &w) {
             w.deviceConnected = 0;
             w.turbulenceForce[1] = 2.f;
             EXPECT_TRUE(framesOf(CMD_FORCE_INPUT, [&] { call(w, "send0x32"); }).empty());
             EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
             EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
             // The expected box is cleared here, or the check after each scenario would report it
             // as a stray one.
             boxes.clear();
         }},
        {"engine parameter 1 by exactly 1.0 sends, amplitude by 1.0 does not",
         [&](karvcurve &w) {
             call(w, "send0x42");  // nothing moved: only the counter
             w.engineVibration[0] = 1.f;
             EXPECT_TRUE(framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).empty());
             // The amplitude alone was silent one line earlier, so this frame is due to parameter
             // 1, whose limit of 1.0 includes the limit itself.
             w.engineVibration[1] = 1.f;
             EXPECT_EQ(framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).size(), 1u);
         }},
        {"after Disable and Enable an unchanged landing amplitude is not sent again",
         [&](karvcurve &w) {
             w.landingBump[0] = 3.f;
             EXPECT_EQ(framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).size(), 1u);
             w.ui->btn_test->click();
             w.stopTxTrimTimerIfActive();
             w.ui->btn_disable->click();
             w.ui->btn_test->click();
             // The amplitude is still 3 and was sent before the buttons were used. An empty result
             // means the sender's memory survives Disable and Enable.
             EXPECT_TRUE(framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).empty());
             w.ui->btn_disable->click();
             w.effectForceEnabled = 1;
             w.effectVibrationEnabled = 1;
         }},
        {"landing 3 then 0: two frames, then none",
         [&](karvcurve &w) {
             const auto frames = framesOf(CMD_VIBRATION, [&] {
                 w.landingBump[0] = 3.f;
                 call(w, "send0x42");
                 // The drop to 0 is a change like any other and is sent once. The third call finds
                 // 0 already sent and stays silent.
                 w.landingBump[0] = 0.f;
                 call(w, "send0x42");
                 call(w, "send0x42");
             });
             ASSERT_EQ(frames.size(), 2u);
             EXPECT_EQ(floatAt(frames[1].payload, 1), 0.f);
             EXPECT_EQ(floatAt(frames[1].payload, 17), 0.f);
             EXPECT_EQ(frames[1].payload[0], 0);
         }},
        {"a rumble change in parameters 1 or 2 only sends nothing",
         [&](karvcurve &w) {
             // A step of 40 is far above the 1.0 that is enough for the engine's parameter 1, yet
             // these two elements do not trigger a frame by themselves.
             w.groundRumble[1] = 40.f;
             w.groundRumble[2] = 40.f;
             EXPECT_TRUE(framesOf(CMD_VIBRATION, [&] { call(w, "send0x42"); }).empty());
         }},
        {"0x31: trim-tick speed with the remembered mode and position, pitch default speed",
         [&](karvcurve &w) {
             w.hwDefaultSpeed[0] = 6.25f;
             w.hwDefaultSpeed[1] = 9.75f;
             const auto frames = framesOf(CMD_SET_TRIM_AP, [&] {
                 send0x31(w, 99.f, 0, 3, 2.0f, 1);
                 // This call passes mode 0 and position 0, but its frame has to carry the 3 and
                 // 2.0 of the call before. Only the speed of 5.0 is its own.
                 send0x31(w, 5.0f, 0, 0, 0.0f, 0);
                 send0x31(w, 0.f, 1, 0, 0.f, 0);
             });
             ASSERT_EQ(frames.size(), 3u);
             EXPECT_EQ(frames[0].length, 20);
             EXPECT_EQ(frames[1].payload[1], 3);
             EXPECT_EQ(floatAt(frames[1].payload, 8), 2.0f);
             EXPECT_EQ(floatAt(frames[1].payload, 4), 5.0f);
             EXPECT_EQ(floatAt(frames[1].payload, 16), 6.25f);
             EXPECT_EQ(frames[2].payload[0], 1);
             // The frame of channel 1 also carries element 0 of the default speeds. Reading
             // element 1 would give 9.75 here.
             EXPECT_EQ(floatAt(frames[2].payload, 16), 6.25f);
         }},
        {"0x31: the stored roll position is limited by a pitch call",
         [&](karvcurve &w) {
             w.trimSwitch.switchPositionMemory[1] = 7.f;
             // A call for channel 0 also cuts the stored position of channel 1, from 7 to 4.5. The
             // next call for channel 1 then sends the cut value.
             send0x31(w, 0.f, 0, 0, 0.f, 0);
             EXPECT_EQ(w.trimSwitch.switchPositionMemory[1], 4.5f);
             const auto frames = framesOf(CMD_SET_TRIM_AP, [&] { send0x31(w, 0.f, 1, 0, 0.f, 0); });
             ASSERT_EQ(frames.size(), 1u);
             EXPECT_EQ(floatAt(frames[0].payload, 8), 4.5f);
         }},
        {"a NaN sends nothing",
         [&](karvcurve &w) {
             MessageLog log;
             w.turbulenceForce[1] = nan;
             w.physicsForce[0] = 1.f;
             w.stickShaker[0] = nan;
             const auto frames = framesOf(CMD_FORCE_INPUT, [&] {
                 // The inner capture counts vibration frames and the outer one force frames over
                 // the same four calls.
                 const auto vibration = framesOf(CMD_VIBRATION, [&] {
                     call(w, "send0x32");
                     call(w, "send0x42");
                     call(w, "send0x32");
                     send0x31(w, nan, 0, 0, 0.f, 0);
                 });
                 EXPECT_TRUE(vibration.empty());
             });
             EXPECT_TRUE(frames.empty());
             // The finite physics value of 1 belongs to the same pitch row as the NaN. Its memory
             // stays 0, so one bad value holds back the whole row and nothing of it is remembered
             // as sent.
             EXPECT_EQ(w.forceFrames.lastSent0x32[0][2], 0.f);
             // Four sender calls leave three messages, so not every refused call writes one.
             EXPECT_EQ(log.matching(QStringLiteral("not finite")).size(), 3);
         }},
    };
    for (const Scenario &s : scenarios) {
        SCOPED_TRACE(s.what);
        fresh(w);
        // A failed ASSERT inside a scenario leaves only its lambda, so the remaining scenarios
        // still run. The trace above names the one that failed.
        s.run(w);
        EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
        boxes.clear();
    }
}

TEST_F(EffectSendersWindow, NothingGoesOutWhileDisabled) {
    karvcurve &w = connected();
    quiet(w);
    // Both values are far above the limits for sending, so only the enables, which this test does
    // not set, can hold the frames back.
    w.turbulenceForce[1] = 5.f;
    w.engineVibration[0] = 50.f;
    const size_t before = Emulator::instance().framesOut().size();
    call(w, "send0x32");
    call(w, "send0x42");
    EXPECT_EQ(Emulator::instance().framesOut().size(), before);
    // A call that is turned off does not count towards the repeat either, so the counter is still
    // at its start.
    EXPECT_EQ(w.vibrationFrames.engineResendCounter, 0.f);
}

}  // namespace
