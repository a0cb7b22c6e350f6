// The effect tick, the trim tick and the autopilot effect of the window, end
// to end: the emulated X-Plane flies (ground speed in m/s, airspeed in
// knots), the emulated controller takes the frames.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cxpdata.h"
#include "flight_data.h"
#include "window_fixture.h"
#include "xplane_peer.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;
using yoke::LogEntry;

const char *const kAirspeed = "sim/flightmodel/position/indicated_airspeed";
const char *const kVerticalSpeed = "sim/flightmodel/position/vh_ind_fpm";
const char *const kEngineRpm = "sim/cockpit2/engine/indicators/engine_speed_rpm";
const char *const kOnGround = "sim/flightmodel2/gear/on_ground";
const char *const kRadioAltitude = "sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot";
const char *const kAutopilotMode = "sim/cockpit/autopilot/autopilot_mode";
const char *const kElevatorTrim = "sim/flightmodel2/controls/elevator_trim";

float floatAt(const std::vector<uint8_t> &payload, size_t offset) {
    float value = 0;
    if (payload.size() >= offset + sizeof value) {
        std::memcpy(&value, payload.data() + offset, sizeof value);
    }
    return value;
}

// Frames of one command and channel (payload byte 0) taken since `from`
// frames of that command.
std::vector<LogEntry> framesOf(uint8_t command, int channel, size_t from = 0) {
    const std::vector<LogEntry> all = Emulator::instance().framesOut(command);
    std::vector<LogEntry> out;
    for (size_t i = from; i < all.size(); ++i) {
        if (!all[i].payload.empty() && all[i].payload[0] == channel) {
            out.push_back(all[i]);
        }
    }
    return out;
}

size_t frameCount(uint8_t command) {
    return Emulator::instance().framesOut(command).size();
}

// The yoke forward amount and force of a channel-0 force frame (bytes 13-20).
bool carriesForward(const LogEntry &e, float amount, float force) {
    return floatAt(e.payload, 13) == amount && floatAt(e.payload, 17) == force;
}

class EffectTickWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        xplane.setDefaultDatarefs();
        ASSERT_TRUE(xplane.start());
        // Custom set 1, never saved: every effect value 0 (a default set
        // with absent keys gets its first-run values back at start).
        folder.writeEffectIni({{"flag/state", 2}, {"serial/num", "1"}, {"flag/simulator", 0}});
    }
    void TearDown() override {
        WindowTest::TearDown();
        xplane.stop();
    }

    // The simulator link on; returns once the X-Plane record holds the
    // airspeed the emulated X-Plane reports.
    void flyWith(karvcurve &w, float airspeed) {
        xplane.setDataref(kAirspeed, {airspeed});
        w.ui->pushButton_connect_Fsim->click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return XPlaneFlightData.indicatedAirspeed == airspeed; }, 5000));
    }
    // The yoke example: forward force 50 %, from 40 to 80 kt.
    static void setYokeForward(karvcurve &w) {
        w.ui->yoke_spinBox_min->setValue(40);
        w.ui->yoke_spinBox_max->setValue(80);
        w.ui->yoke_spinBox_force->setValue(50);
        w.ui->yoke_checkBox->setChecked(true);
    }
    static void enableEffects(karvcurve &w) {
        w.ui->btn_test->click();
        ASSERT_EQ(w.effectsRunning, 1);
    }
    // Waits until this many more feedback polls went out: the event loop
    // ran meanwhile, so the ticks due in that time have run.
    static bool pollsPass(int polls) {
        const size_t target = frameCount(CMD_GET_FEEDBACK) + static_cast<size_t>(polls);
        return QTest::qWaitFor([&] { return frameCount(CMD_GET_FEEDBACK) >= target; }, 5000);
    }

    XPlanePeer xplane;
};

// Gaps between consecutive frames in ms.
std::vector<int64_t> gaps(const std::vector<LogEntry> &frames) {
    std::vector<int64_t> out;
    for (size_t i = 1; i < frames.size(); ++i) {
        out.push_back(frames[i].timeMs - frames[i - 1].timeMs);
    }
    return out;
}

std::vector<LogEntry> carrying(const std::vector<LogEntry> &frames, float amount, float force) {
    std::vector<LogEntry> out;
    for (const LogEntry &e : frames) {
        if (carriesForward(e, amount, force)) {
            out.push_back(e);
        }
    }
    return out;
}

TEST_F(EffectTickWindow, YokeForwardFollowsTheAirspeedOnEveryTick) {
    karvcurve &w = connected();
    setYokeForward(w);
    flyWith(w, 30.0f);
    enableEffects(w);

    struct Step {
        float airspeed, amount, force;
    };
    for (const Step &s : {Step{30.0f, 20.0f, -60.0f}, Step{60.0f, 10.0f, -60.0f}}) {
        xplane.setDataref(kAirspeed, {s.airspeed});
        const size_t from = frameCount(CMD_FORCE_INPUT);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return carrying(framesOf(CMD_FORCE_INPUT, 0, from), s.amount, s.force).size() >= 6;
            },
            5000))
            << "airspeed " << s.airspeed;
        // One frame on every 100 ms tick, though the values stay (wide
        // tolerance for a loaded machine).
        for (int64_t gap : gaps(carrying(framesOf(CMD_FORCE_INPUT, 0, from), s.amount, s.force))) {
            EXPECT_GE(gap, 40) << "airspeed " << s.airspeed;
            EXPECT_LE(gap, 400) << "airspeed " << s.airspeed;
        }
    }
    w.ui->btn_disable->click();
}

TEST_F(EffectTickWindow, ImplausibleDataSkipsTheTickWithTheHighestCode) {
    karvcurve &w = connected();
    setYokeForward(w);
    flyWith(w, 30.0f);
    enableEffects(w);
    const size_t before = frameCount(CMD_FORCE_INPUT);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameCount(CMD_FORCE_INPUT) >= before + 2; }, 5000));

    MessageLog log;
    // Vertical speed first: every record on the way fails test 8.
    xplane.setDataref(kVerticalSpeed, {70000.0f});
    xplane.setDataref(kAirspeed, {2500.0f});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return XPlaneFlightData.indicatedAirspeed == 2500.0f; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log.matching("data error").isEmpty(); }, 5000));
    const size_t force = frameCount(CMD_FORCE_INPUT);
    const size_t vibration = frameCount(CMD_VIBRATION);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.matching("data error").size() >= 6; }, 5000));
    EXPECT_EQ(log.matching("data error 8").size(), log.matching("data error").size());
    EXPECT_EQ(frameCount(CMD_FORCE_INPUT), force);
    EXPECT_EQ(frameCount(CMD_VIBRATION), vibration);

    // Plausible again: the ticks send again.
    xplane.setDataref(kAirspeed, {30.0f});
    xplane.setDataref(kVerticalSpeed, {0.0f});
    EXPECT_TRUE(QTest::qWaitFor([&] { return frameCount(CMD_FORCE_INPUT) > force; }, 5000));
    w.ui->btn_disable->click();
}

bool isEngineFrame(const LogEntry &e, float amplitude) {
    return e.payload.size() == 24 && e.payload[0] == 1 && floatAt(e.payload, 1) == amplitude &&
           floatAt(e.payload, 5) == 40.0f && floatAt(e.payload, 9) == 10000.0f &&
           floatAt(e.payload, 13) == 0.0f;
}

TEST_F(EffectTickWindow, EngineVibrationRepeatsAndTakesANewForceOnlyAfterApply) {
    yoke::ChannelConfig roll = Emulator::defaultUserChannel(1);
    roll.forceLimit = 100.0f;
    Emulator::instance().setUserChannel(1, roll);
    std::vector<float> rpm(8, 0.0f);
    rpm[0] = 2800.0f;
    xplane.setDataref(kEngineRpm, rpm);

    karvcurve &w = connected();
    const float rollLimit = w.workChanConfig[1].force_limit;
    ASSERT_EQ(rollLimit, 100.0f);
    w.ui->Motor_spinBox_force->setValue(40);
    w.ui->Motor_checkBox->setChecked(true);
    flyWith(w, 0.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XPlaneFlightData.engineRpm[0] == 2800.0f; }, 5000));
    enableEffects(w);

    // Channel 1's force limit 100 at 40 %: amplitude 20, 2800 / 70 = 40.
    auto engineFrames = [](float amplitude) {
        std::vector<LogEntry> out;
        for (const LogEntry &e : Emulator::instance().framesOut(CMD_VIBRATION)) {
            if (isEngineFrame(e, amplitude)) {
                out.push_back(e);
            }
        }
        return out;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return engineFrames(20.0f).size() == 1; }, 5000));
    // Changed on the form, not applied: the repeat still carries 20.
    w.ui->Motor_spinBox_force->setValue(80);
    ASSERT_TRUE(QTest::qWaitFor([&] { return engineFrames(20.0f).size() == 2; }, 5000));
    const std::vector<LogEntry> repeats = engineFrames(20.0f);
    const int64_t period = repeats[1].timeMs - repeats[0].timeMs;
    EXPECT_GE(period, 1700);  // 21 ticks of 100 ms, about 2.1 s
    EXPECT_LE(period, 3500);
    EXPECT_TRUE(engineFrames(40.0f).empty());

    w.ui->btn_apply->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !engineFrames(40.0f).empty(); }, 2000));
    w.ui->btn_disable->click();
}

TEST_F(EffectTickWindow, HardwareTrimSendsEveryTickWhileTheGroundRuleIsOff) {
    karvcurve &w = connected();
    flyWith(w, 0.0f);
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return framesOf(CMD_SET_TRIM_AP, 0, from).size() >= 30 &&
                   framesOf(CMD_SET_TRIM_AP, 1, from).size() >= 30;
        },
        10000));
    for (int channel : {0, 1}) {
        const std::vector<LogEntry> frames = framesOf(CMD_SET_TRIM_AP, channel, from);
        for (const LogEntry &e : frames) {
            EXPECT_EQ(e.payload[2], 1) << "channel " << channel;
        }
        // About every 16 ms (wide tolerance for a loaded machine).
        const double mean =
            double(frames.back().timeMs - frames.front().timeMs) / double(frames.size() - 1);
        EXPECT_GE(mean, 10.0) << "channel " << channel;
        EXPECT_LE(mean, 60.0) << "channel " << channel;
    }
}

TEST_F(EffectTickWindow, HardwareTrimWithTheGroundRuleSendsOnlyWhenCrossingTheHeight) {
    folder.setEffectValues({{"1user_Trim/state", 1}});
    karvcurve &w = connected();
    flyWith(w, 0.0f);
    // Whatever the first tick sent, on the ground nothing follows.
    ASSERT_TRUE(pollsPass(3));
    size_t from = frameCount(CMD_SET_TRIM_AP);
    ASSERT_TRUE(pollsPass(10));
    EXPECT_EQ(frameCount(CMD_SET_TRIM_AP), from);

    struct Crossing {
        float height, onGround;
        uint8_t flag;
    };
    for (const Crossing &c : {Crossing{100.0f, 0.0f, 1}, Crossing{0.5f, 0.0f, 0}}) {
        xplane.setDataref(kOnGround, std::vector<float>(10, c.onGround));
        xplane.setDataref(kRadioAltitude, {c.height});
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameCount(CMD_SET_TRIM_AP) >= from + 2; }, 5000))
            << "height " << c.height;
        ASSERT_TRUE(pollsPass(10));
        const std::vector<LogEntry> pitch = framesOf(CMD_SET_TRIM_AP, 0, from);
        const std::vector<LogEntry> roll = framesOf(CMD_SET_TRIM_AP, 1, from);
        ASSERT_EQ(pitch.size(), 1u) << "height " << c.height;
        ASSERT_EQ(roll.size(), 1u) << "height " << c.height;
        EXPECT_EQ(pitch[0].payload[2], c.flag) << "height " << c.height;
        EXPECT_EQ(roll[0].payload[2], c.flag) << "height " << c.height;
        from = frameCount(CMD_SET_TRIM_AP);
    }
}

// Positions of consecutive channel-0 switch frames of mode 3, repeats
// folded.
std::vector<float> autopilotPath(size_t from) {
    std::vector<float> path;
    for (const LogEntry &e : framesOf(CMD_SET_TRIM_AP, 0, from)) {
        const float position = floatAt(e.payload, 8);
        if (e.payload[1] == 3 && (path.empty() || path.back() != position)) {
            path.push_back(position);
        }
    }
    return path;
}

TEST_F(EffectTickWindow, AutopilotWalksTheYokeToItsTargetAndLetsGo) {
    Emulator &emu = Emulator::instance();
    emu.setFeedback(0, {3.0f, 0.0f, 0.0f});
    xplane.setDataref(kAutopilotMode, {2.0f});
    xplane.setDataref(kElevatorTrim, {0.8f});
    karvcurve &w = connected();
    w.ui->AP_enable->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.feedback[0][0] == 3.0f; }, 5000));
    flyWith(w, 0.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return XPlaneFlightData.autopilotMode == 2.0f; }, 5000));
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    enableEffects(w);

    // -25 x 0.8 = -20, limited to -10; the yoke at 3.0 is led one unit a
    // step, each step once the yoke has followed.
    const bool reached = QTest::qWaitFor(
        [&] {
            const std::vector<float> path = autopilotPath(from);
            if (!path.empty() && emu.feedback(0).position != path.back()) {
                emu.setFeedback(0, {path.back(), 0.0f, 0.0f});
            }
            return !path.empty() && path.back() == -10.0f;
        },
        15000);
    ASSERT_TRUE(reached);
    std::vector<float> expected;
    for (int p = 2; p >= -10; --p) {
        expected.push_back(static_cast<float>(p));
    }
    EXPECT_EQ(autopilotPath(from), expected);
    EXPECT_EQ(w.ui->AP_state->styleSheet(), w.ledGreen);

    // The autopilot lets go: mode 2 on both channels, mode 3 never again.
    const size_t release = frameCount(CMD_SET_TRIM_AP);
    xplane.setDataref(kAutopilotMode, {0.0f});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !framesOf(CMD_SET_TRIM_AP, 0, release).empty() &&
                   framesOf(CMD_SET_TRIM_AP, 0, release).back().payload[1] == 2 &&
                   !framesOf(CMD_SET_TRIM_AP, 1, release).empty() &&
                   framesOf(CMD_SET_TRIM_AP, 1, release).back().payload[1] == 2;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.ui->AP_state->styleSheet() == w.ledYellow; }, 5000));
    ASSERT_TRUE(pollsPass(10));
    for (int channel : {0, 1}) {
        const std::vector<LogEntry> frames = framesOf(CMD_SET_TRIM_AP, channel, release);
        // Up to the release the trim tick repeats the autopilot's mode 3.
        size_t first = 0;
        while (first < frames.size() && frames[first].payload[1] == 3) {
            ++first;
        }
        ASSERT_LT(first, frames.size()) << "channel " << channel;
        for (size_t i = first; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].payload[1], 2) << "channel " << channel << " frame " << i;
        }
    }
    w.ui->btn_disable->click();
}

}  // namespace

namespace {

TEST_F(EffectTickWindow, CouplingSendsItsStateAndItsStopRunsTwoTrimTicks) {
    karvcurve &w = connected();
    w.ui->pushButton_yoke_coupled_enable->click();
    EXPECT_EQ(w.yokeCoupled, 1);
    // The simulator link is off: the coupling runs the trim tick itself.
    EXPECT_TRUE(w.timerNamed("txTrimTimer")->isActive());
    EXPECT_FALSE(w.ui->pushButton_yoke_coupled_enable->isEnabled());
    EXPECT_TRUE(w.ui->pushButton_yoke_coupled_disable->isEnabled());
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    ASSERT_TRUE(QTest::qWaitFor([&] { return frameCount(CMD_SET_TRIM_AP) >= from + 4; }, 5000));
    for (const LogEntry &e : framesOf(CMD_SET_TRIM_AP, 0, from)) {
        EXPECT_EQ(e.payload[3], 1);
    }

    const size_t stop = frameCount(CMD_SET_TRIM_AP);
    w.ui->pushButton_yoke_coupled_disable->click();
    const std::vector<LogEntry> all = Emulator::instance().framesOut(CMD_SET_TRIM_AP);
    ASSERT_EQ(all.size(), stop + 4);
    const uint8_t channels[] = {0, 1, 0, 1};
    const uint8_t coupled[] = {1, 1, 0, 0};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(all[stop + i].payload[0], channels[i]) << i;
        EXPECT_EQ(all[stop + i].payload[3], coupled[i]) << i;
    }
    EXPECT_EQ(w.yokeCoupled, 0);
    EXPECT_FALSE(w.timerNamed("txTrimTimer")->isActive());
    EXPECT_TRUE(w.ui->pushButton_yoke_coupled_enable->isEnabled());
    EXPECT_FALSE(w.ui->pushButton_yoke_coupled_disable->isEnabled());
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(EffectTickWindow, TestPageSwitchesNeedTheLinkToGoOn) {
    karvcurve &w = makeWindow();
    struct Switch {
        const char *what;
        QPushButton *on, *off;
        int &flag;
    };
    const Switch switches[] = {
        {"coupling", w.ui->pushButton_yoke_coupled_enable, w.ui->pushButton_yoke_coupled_disable,
         w.yokeCoupled},
        {"physics", w.ui->pushButton_yoke_phy_enable, w.ui->pushButton_yoke_phy_disable,
         w.yokePhyEnabled},
        {"hardware trim", w.ui->pushButton_yoke_HWtrim_enable, w.ui->pushButton_yoke_HWtrim_disable,
         w.hwTrimEnabled},
    };
    for (const Switch &s : switches) {
        s.on->setEnabled(true);
        s.off->setEnabled(false);
        boxes.clear();
        s.on->click();
        EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"}) << s.what;
        EXPECT_EQ(s.flag, 0) << s.what;
        EXPECT_TRUE(s.on->isEnabled()) << s.what;
    }
    // With the link the switches go on, and off again without it.
    w.portOpen = 1;
    w.deviceConnected = 1;
    boxes.clear();
    for (const Switch &s : switches) {
        s.on->click();
        EXPECT_EQ(s.flag, 1) << s.what;
        EXPECT_FALSE(s.on->isEnabled()) << s.what;
        EXPECT_TRUE(s.off->isEnabled()) << s.what;
    }
    // The coupling's trim timer would go on refusing frames while each box
    // is open.
    w.stopTxTrimTimerIfActive();
    w.deviceConnected = 0;
    for (const Switch &s : switches) {
        s.off->click();
        EXPECT_EQ(s.flag, 0) << s.what;
        EXPECT_TRUE(s.on->isEnabled()) << s.what;
        EXPECT_FALSE(s.off->isEnabled()) << s.what;
    }
    // The coupling's stop ran trim ticks whose frames the link refused.
    EXPECT_EQ(boxes.texts(), (QStringList{"Device Offline", "Device Offline", "Device Offline",
                                          "Device Offline"}));
    w.portOpen = 0;
}

TEST_F(EffectTickWindow, TestPageSpeedsTakeTheirLineEdits) {
    karvcurve &w = makeWindow();
    const struct {
        const char *start, *middle, *hwTrim;
        float startSpeed, middleSpeed, hwTrimSpeed;
    } cases[] = {
        {"12.5", "45", "7.25", 12.5f, 45.0f, 7.25f},
        {"fast", "", "-3", 0.0f, 0.0f, -3.0f},
    };
    for (const auto &c : cases) {
        w.ui->lineEdit_speed_aeroforce_start->setText(c.start);
        w.ui->lineEdit_speed_at_middle->setText(c.middle);
        w.ui->lineEdit_speed_HW_trim->setText(c.hwTrim);
        w.ui->pushButton_yoke_phy_change->click();
        w.ui->pushButton_yoke_HWTrim_change->click();
        EXPECT_EQ(w.phyTestStartSpeed, c.startSpeed) << c.start;
        EXPECT_EQ(w.phyTestMiddleSpeed, c.middleSpeed) << c.middle;
        EXPECT_EQ(w.hwTrimTestSpeed, c.hwTrimSpeed) << c.hwTrim;
    }
    EXPECT_EQ(boxes.count(), 0);
}

}  // namespace

namespace {

// --- The effect tick, row by row ---
//
// The test runs the ticks itself: the effects on as Enable leaves them but
// without their timer, and the display and trim timers stopped, so that the
// X-Plane record changes only where the test refreshes it. One tick here is
// an effect tick followed by a trim tick; the trim tick stands for the
// refreshes that happen between two effect ticks.

const char *const kGroundSpeed = "sim/flightmodel/position/groundspeed";
const char *const kSurface = "sim/flightmodel/ground/surface_texture_type";
const char *const kHeading = "sim/flightmodel/position/mag_psi";

struct Dataref {
    const char *name;
    std::vector<float> values;
};

// A stretch of flight: what the emulated X-Plane reports, then ticks.
struct Stretch {
    std::vector<Dataref> datarefs;
    int ticks;
    // Above 0: the record as its last refresh left it holds this airspeed,
    // whatever the simulator reports now.
    float staleAirspeed = 0.0f;
};

// The value a row follows: in the frames of one command whose payload byte 0
// is `first` (the channel, or a vibration frame's flag) and, for vibration
// frames, whose effect id is `effectId`, the float (or the byte) at `offset`.
struct Probe {
    uint8_t command;
    uint8_t first;
    float effectId;
    size_t offset;
    bool byte;
};

const Probe kYokeForwardAmount{CMD_FORCE_INPUT, 0, 0.0f, 13, false};
const Probe kPitchTrimSpeed{CMD_SET_TRIM_AP, 0, 0.0f, 4, false};
const Probe kPitchSwitchMode{CMD_SET_TRIM_AP, 0, 0.0f, 1, true};
const Probe kLandingAmplitude{CMD_VIBRATION, 0, 0.0f, 1, false};
const Probe kRumbleAmplitude{CMD_VIBRATION, 0, 1.0f, 1, false};

struct TickRow {
    const char *name;
    // Check boxes to check and buttons to click on the "Effects" tab.
    std::vector<const char *> switchesOn;
    // Spin boxes and the slider.
    std::vector<std::pair<const char *, double>> values;
    // Channel 0's trim position in the controller's feedback.
    float pitchTrimPosition;
    std::vector<Stretch> stretches;
    Probe probe;
    // The probed value of every such frame of the row's ticks, in order.
    std::vector<float> frames;
    int dataErrors;
};

void PrintTo(const TickRow &row, std::ostream *os) {
    *os << row.name;
}

std::vector<float> onGround(float value) {
    return std::vector<float>(10, value);
}

std::vector<float> engines(float rpm) {
    std::vector<float> out(8, 0.0f);
    out[0] = rpm;
    return out;
}

const TickRow kTickRows[] = {
    // 1600 rpm between idle 800 and maximum 2400: factor 0.8 of 20.
    {"PropWashScalesTheYokeForwardAmount",
     {"yoke_checkBox", "wash_checkBox"},
     {{"yoke_spinBox_min", 40},
      {"yoke_spinBox_max", 80},
      {"yoke_spinBox_force", 50},
      {"yoke_Affect_min", 800},
      {"yoke_Affect_max", 2400}},
     0.0f,
     {{{{kAirspeed, {30.0f}}, {kEngineRpm, engines(1600.0f)}}, 3}},
     kYokeForwardAmount,
     {16.0f, 16.0f, 16.0f},
     0},
    // FL0 100, maximum 50 %, -500 ft/min: one bump of 45.88, then zeros
    // until the aircraft has been airborne.
    {"OneLandingBumpPerTouchdown",
     {"Ground_landing"},
     {},
     0.0f,
     {{{{kOnGround, onGround(0.0f)}, {kRadioAltitude, {100.0f}}, {kVerticalSpeed, {-500.0f}}}, 2},
      {{{kOnGround, onGround(1.0f)}, {kRadioAltitude, {0.0f}}}, 3}},
     kLandingAmplitude,
     {45.88f, 0.0f},
     0},
    // Class 4 below the take-off speed: 50 % of FL0 100 x 0.8 x 0.5; a
    // surface class without a rumble of its own keeps it.
    {"RumbleKeptOnASurfaceWithoutOne",
     {"Ground_enable_state"},
     {{"Ground_precent_max", 50}, {"Ground_take_speed", 60}, {"Ground_type", 50}},
     0.0f,
     {{{{kSurface, {4.0f}}, {kGroundSpeed, {10.0f}}}, 2}, {{{kSurface, {1.0f}}}, 3}},
     kRumbleAmplitude,
     {20.0f},
     0},
    // Elevator trim 0: target -0.07; the trim at 3.0 stands at -0.15, so
    // the software trim steps by -gain.
    {"SoftTrimStepsFromTheTrimPosition",
     {"softTrim_enable_2"},
     {{"softTrim", 4}},
     3.0f,
     {{{}, 3}},
     kPitchTrimSpeed,
     {-4.0f},
     0},
    // The simulator's autopilot holds the yoke, the effect is off: only the
    // trim tick's frames with the mode at rest.
    {"AutopilotEffectOffLeavesTheYoke",
     {},
     {},
     0.0f,
     {{{{kAutopilotMode, {2.0f}}, {kElevatorTrim, {0.8f}}}, 3}},
     kPitchSwitchMode,
     {2.0f, 2.0f, 2.0f},
     0},
    // The range check reads the record as last refreshed: an implausible
    // airspeed left there skips one tick though the simulator is back at 30.
    {"RangeCheckReadsTheRecordAsLastRefreshed",
     {"yoke_checkBox"},
     {{"yoke_spinBox_min", 40}, {"yoke_spinBox_max", 80}, {"yoke_spinBox_force", 50}},
     0.0f,
     {{{{kAirspeed, {30.0f}}}, 3, 2500.0f}},
     kYokeForwardAmount,
     {20.0f, 20.0f},
     1},
};

class EffectTickTable : public EffectTickWindow, public ::testing::WithParamInterface<TickRow> {
protected:
    void SetUp() override {
        EffectTickWindow::SetUp();
        folder.setEffectValues({{"1user_Ground/landmax", 50}});
        for (int channel : {0, 1}) {
            yoke::ChannelConfig config = Emulator::defaultUserChannel(channel);
            config.forceLimit = 100.0f;
            Emulator::instance().setUserChannel(channel, config);
        }
    }

    static void setValue(QWidget *w, double value) {
        if (auto *spin = qobject_cast<QSpinBox *>(w)) {
            spin->setValue(static_cast<int>(value));
        } else if (auto *dspin = qobject_cast<QDoubleSpinBox *>(w)) {
            dspin->setValue(value);
        } else if (auto *slider = qobject_cast<QSlider *>(w)) {
            slider->setValue(static_cast<int>(value));
        } else {
            ADD_FAILURE() << "no value widget " << w->objectName().toStdString();
        }
    }

    // Sets the stretch's values, marked by a heading of its own, and
    // refreshes the record until the marked values are in.
    void fly(karvcurve &w, const Stretch &s, float marker) {
        for (const Dataref &d : s.datarefs) {
            xplane.setDataref(d.name, d.values);
        }
        // One reply carries every dataref: the marker set last comes with
        // the others.
        xplane.setDataref(kHeading, {marker});
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                w.xpData->publishFlightData();
                return XPlaneFlightData.magneticHeading == marker;
            },
            5000));
        if (s.staleAirspeed > 0.0f) {
            XPlaneFlightData.indicatedAirspeed = s.staleAirspeed;
        }
    }

    static std::vector<float> probed(const Probe &p, size_t from) {
        std::vector<float> out;
        const std::vector<LogEntry> all = Emulator::instance().framesOut(p.command);
        for (size_t i = from; i < all.size(); ++i) {
            const std::vector<uint8_t> &payload = all[i].payload;
            if (payload.size() <= p.offset || payload[0] != p.first ||
                (p.command == CMD_VIBRATION && floatAt(payload, 17) != p.effectId)) {
                continue;
            }
            out.push_back(p.byte ? payload[p.offset] : floatAt(payload, p.offset));
        }
        return out;
    }
};

TEST_P(EffectTickTable, TicksSendWhatTheRowFlies) {
    const TickRow &row = GetParam();
    karvcurve &w = connected();
    for (const char *name : row.switchesOn) {
        QAbstractButton *button = widget<QAbstractButton>(QLatin1String(name));
        ASSERT_NE(button, nullptr);
        if (button->isCheckable()) {
            button->setChecked(true);
        } else {
            button->click();
        }
    }
    for (const auto &v : row.values) {
        QWidget *value = widget<QWidget>(QLatin1String(v.first));
        ASSERT_NE(value, nullptr);
        setValue(value, v.second);
    }
    if (row.pitchTrimPosition != 0.0f) {
        Emulator::instance().setFeedback(0, {0.0f, 0.0f, row.pitchTrimPosition});
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return w.feedback[0][2] == row.pitchTrimPosition; }, 5000));
    }
    w.ui->pushButton_connect_Fsim->click();
    ASSERT_EQ(w.xpData->enabled.load(), 1);
    w.stopXplaneTimerIfActive();
    w.stopTxTrimTimerIfActive();
    // What Enable does, without starting the effect timer.
    w.effectsRunning = 1;
    QMetaObject::invokeMethod(&w, "on_btn_apply_clicked");
    w.effectForceEnabled = 1;
    w.effectVibrationEnabled = 1;

    MessageLog log;
    const size_t from = frameCount(row.probe.command);
    float marker = 1.0f;
    for (const Stretch &s : row.stretches) {
        ASSERT_NO_FATAL_FAILURE(fly(w, s, marker));
        marker += 1.0f;
        for (int i = 0; i < s.ticks; ++i) {
            QMetaObject::invokeMethod(&w, "sendEffect");
            QMetaObject::invokeMethod(&w, "slots_timeOuttxTrimTimer");
        }
    }

    const std::vector<float> frames = probed(row.probe, from);
    ASSERT_EQ(frames.size(), row.frames.size()) << ::testing::PrintToString(frames);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_NEAR(frames[i], row.frames[i], 0.01) << "frame " << i;
    }
    EXPECT_EQ(log.matching("data error").size(), row.dataErrors);
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, EffectTickTable, ::testing::ValuesIn(kTickRows),
                         [](const ::testing::TestParamInfo<TickRow> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
