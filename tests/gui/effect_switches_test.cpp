// Enable, Apply and Disable of the effects and the effect check boxes,
// against the emulated controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <cstring>
#include <vector>

#include "cxpdata.h"
#include "setini.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;
using yoke::LogEntry;

// The device log also holds other traffic, such as feedback polls, so the tests pick out these
// three commands before they count frames or index into them.
bool isEffectFrame(const LogEntry &e) {
    return e.command == CMD_SET_TRIM_AP || e.command == CMD_FORCE_INPUT ||
           e.command == CMD_VIBRATION;
}

// Copies the bytes because a payload float need not be aligned: a vibration frame has its id at
// bytes 17 to 20. A payload too short for the read gives 0, which looks the same as a real zero,
// so the frame length has to be checked separately.
float floatAt(const std::vector<uint8_t> &payload, size_t offset) {
    float value = 0;
    if (payload.size() >= offset + sizeof value) {
        std::memcpy(&value, payload.data() + offset, sizeof value);
    }
    return value;
}

// Tests take a mark in the frame log, act on the window, then look at the effect frames written
// after the mark.
class EffectSwitches : public WindowTest {
protected:
    // Effect frames written since `from` entries of the frame log.
    static std::vector<LogEntry> effectFramesSince(size_t from) {
        const std::vector<LogEntry> out = Emulator::instance().framesOut();
        std::vector<LogEntry> frames;
        // The mark counts entries of the whole log, before filtering. It has to come from
        // framesSoFar(); a count of effect frames alone would start too early.
        for (size_t i = from; i < out.size(); ++i) {
            if (isEffectFrame(out[i])) {
                frames.push_back(out[i]);
            }
        }
        return frames;
    }
    static size_t framesSoFar() { return Emulator::instance().framesOut().size(); }
    // Gives a connected window with the effects running. The check inside is an EXPECT because
    // gtest's ASSERT macros need a function that returns void, so a failed Enable is reported but
    // the test goes on.
    karvcurve &enabled() {
        karvcurve &w = connected();
        quiet(w);
        w.ui->btn_test->click();
        EXPECT_EQ(w.effectsRunning, 1);
        return w;
    }
};

TEST_F(EffectSwitches, DisableSendsTheStopSequenceAndSwitchesOff) {
    karvcurve &w = enabled();
    // The trim tick writes CMD_SET_TRIM_AP frames too. Left running, it could slip some in after
    // the mark and upset the exact count and order checked below.
    w.stopTxTrimTimerIfActive();
    const size_t from = framesSoFar();
    w.ui->btn_disable->click();

    const std::vector<LogEntry> frames = effectFramesSince(from);
    // Two force, four vibration and four trim frames. This must be an ASSERT, since the loops
    // below index up to frames[9].
    ASSERT_EQ(frames.size(), 10u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(frames[i].command, CMD_FORCE_INPUT);
        EXPECT_EQ(frames[i].length, 13);
        // Byte 0 carries the channel, 0 then 1, and the other 12 bytes must be zero, so each
        // channel's force input is cleared.
        std::vector<uint8_t> zeros(13, 0);
        zeros[0] = static_cast<uint8_t>(i);
        EXPECT_EQ(frames[i].payload, zeros);
    }
    // Expected byte 0 and effect id of frames 2 to 5, in sending order. Id 0 comes twice, first
    // with flag 1 and last with flag 0, so the order matters as well as the set.
    const struct {
        uint8_t flag;
        float id;
    } vibrations[] = {{1, 0.f}, {0, 1.f}, {0, 2.f}, {0, 0.f}};
    for (int i = 0; i < 4; ++i) {
        const LogEntry &e = frames[2 + i];
        EXPECT_EQ(e.command, CMD_VIBRATION) << i;
        EXPECT_EQ(e.length, 24) << i;
        EXPECT_EQ(e.payload[0], vibrations[i].flag) << i;
        EXPECT_EQ(floatAt(e.payload, 17), vibrations[i].id) << i;
        // The four floats between the flag and the id; all are zero in a stop frame.
        for (size_t at : {1u, 5u, 9u, 13u}) {
            EXPECT_EQ(floatAt(e.payload, at), 0.f) << i;
        }
    }
    // Channels alternate through i % 2, so both channels get mode 4 before either gets mode 2.
    const int modes[] = {4, 4, 2, 2};
    for (int i = 0; i < 4; ++i) {
        const LogEntry &e = frames[6 + i];
        EXPECT_EQ(e.command, CMD_SET_TRIM_AP) << i;
        EXPECT_EQ(e.payload[0], i % 2) << i;
        EXPECT_EQ(e.payload[1], modes[i]) << i;
        EXPECT_EQ(floatAt(e.payload, 8), 0.f) << i;
        // Only gaps within the trim group are checked: i = 1 compares frames[7] with frames[6].
        // For i = 0 the predecessor would be the last vibration frame.
        if (i > 0) {
            EXPECT_GE(e.timeMs - frames[5 + i].timeMs, 10) << i;
        }
    }
    EXPECT_FALSE(w.timerNamed("effectTimer")->isActive());
    EXPECT_EQ(w.effectsRunning, 0);
    EXPECT_EQ(w.effectForceEnabled, 0);
    EXPECT_EQ(w.effectVibrationEnabled, 0);
    EXPECT_TRUE(w.ui->btn_test->isEnabled());
    EXPECT_FALSE(w.ui->btn_disable->isEnabled());
    EXPECT_FALSE(w.ui->btn_apply->isEnabled());
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

TEST_F(EffectSwitches, DisableSwitchesTheSimulatorLinkOff) {
    karvcurve &w = enabled();
    w.ui->pushButton_connect_Fsim->click();
    ASSERT_EQ(w.xpData->enabled.load(), 1);
    w.ui->btn_disable->click();
    EXPECT_EQ(w.xpData->enabled.load(), 0);
    EXPECT_TRUE(w.ui->pushButton_connect_Fsim->isEnabled());
    EXPECT_FALSE(w.timerNamed("xplaneTimer")->isActive());
}

TEST_F(EffectSwitches, OfflineDisableIsRefusedAndTheEffectsRunOn) {
    karvcurve &w = enabled();
    // Only the window's own flag changes; the emulator stays up and would still log a frame that
    // got through.
    w.deviceConnected = 0;
    const size_t from = framesSoFar();
    w.ui->btn_disable->click();
    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
    // Neither the stop sequence nor a tick may have reached the controller while the window
    // counted as offline.
    EXPECT_TRUE(effectFramesSince(from).empty());
    EXPECT_TRUE(w.timerNamed("effectTimer")->isActive());
    EXPECT_EQ(w.effectsRunning, 1);
    EXPECT_EQ(w.effectForceEnabled, 1);
    w.deviceConnected = 1;
}

TEST_F(EffectSwitches, OfflineEnableStartsNothing) {
    karvcurve &w = makeWindow();
    // Invoked by name because click() does nothing on a disabled button; this way the slot's own
    // refusal is tested whatever the button's state.
    QMetaObject::invokeMethod(&w, "on_btn_test_clicked");
    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
    EXPECT_FALSE(w.timerNamed("effectTimer")->isActive());
    EXPECT_EQ(w.effectsRunning, 0);
    EXPECT_EQ(w.effectForceEnabled, 0);
}

// The widgets reach the applied parameters only through Apply while the
// effects run; a second Enable only sets the frame enables again.
TEST_F(EffectSwitches, OnlyApplyWhileRunningTakesTheWidgets) {
    karvcurve &w = connected();
    QSpinBox *motor = widget<QSpinBox>(QStringLiteral("Motor_spinBox_force"));
    motor->setValue(33);
    // The effects are not running yet, so this Apply must leave the applied values at 0 although
    // the box shows 33.
    QMetaObject::invokeMethod(&w, "on_btn_apply_clicked");
    EXPECT_EQ(w.Motor_spinBox_force, 0);
    EXPECT_EQ(w.Motor_checkBox, 0);

    w.ui->btn_test->click();
    EXPECT_EQ(w.Motor_spinBox_force, 33);
    EXPECT_EQ(w.Motor_checkBox, 1);
    EXPECT_EQ(w.groundLandingMax, 50);
    EXPECT_TRUE(w.timerNamed("effectTimer")->isActive());
    EXPECT_EQ(w.timerNamed("effectTimer")->interval(), 100);
    EXPECT_FALSE(w.ui->btn_test->isEnabled());
    EXPECT_TRUE(w.ui->btn_disable->isEnabled());
    EXPECT_TRUE(w.ui->btn_apply->isEnabled());

    motor->setValue(44);
    widget<QCheckBox>(QStringLiteral("Motor_checkBox"))->setChecked(false);
    // Cleared by hand so that the 1 expected below can only come from the second Enable.
    w.effectForceEnabled = 0;
    // The first Enable disabled the button, so a click would not reach the slot. The applied force
    // must stay 33, not become the 44 now in the box.
    QMetaObject::invokeMethod(&w, "on_btn_test_clicked");
    EXPECT_EQ(w.Motor_spinBox_force, 33);
    EXPECT_EQ(w.Motor_checkBox, 1);
    EXPECT_EQ(w.effectForceEnabled, 1);

    w.ui->btn_apply->click();
    EXPECT_EQ(w.Motor_spinBox_force, 44);
    EXPECT_EQ(w.Motor_checkBox, 0);
    EXPECT_TRUE(w.ui->btn_apply->isEnabled());
    EXPECT_EQ(boxes.count(), 0);
}

// Landing enable and maximum come from the settings, not the widgets; the
// Jet Engine setting checks its box and relabels on Apply.
TEST_F(EffectSwitches, ApplyTakesLandingAndEngineTypeFromTheSettings) {
    karvcurve &w = enabled();
    // The box now shows 80, yet the applied maximum must still be 50 after Apply.
    widget<QSpinBox>(QStringLiteral("Ground_Landing_present"))->setValue(80);
    w.effectConf->Ground_Landing = 0;
    // Ground_type is the setting behind the yoke_enginetype box, as the table in
    // CheckBoxesWriteTheirSwitchesAndSettings shows.
    w.effectConf->Ground_type = 1;
    w.ui->btn_apply->click();
    EXPECT_EQ(w.groundLandingMax, 50);
    EXPECT_EQ(w.groundLandingEnabled, 0);
    EXPECT_TRUE(widget<QCheckBox>(QStringLiteral("yoke_enginetype"))->isChecked());
    EXPECT_EQ(w.ui->yoke_lable_mami->text(), QStringLiteral("Maximum engine RPM/N2"));
}

// The "Disable hardware trim on ground" setting is the user's: the run-time
// flag the trim tick leaves changes neither the applied rule nor the saved set.
TEST_F(EffectSwitches, HardwareTrimSettingIsNotTheRunTimeFlag) {
    karvcurve &w = connected();
    quiet(w);
    QCheckBox *trimState = widget<QCheckBox>(QStringLiteral("Trimstate"));
    ASSERT_TRUE(trimState->isChecked());
    widget<QCheckBox>(QStringLiteral("user_conf"))->click();
    w.hardwareTrimFlag = 0;  // as the trim tick leaves it on the ground
    // Starts at the opposite of the expected value, so the 1 after Enable proves that the rule was
    // taken from the setting.
    w.trimGroundRule = 0;
    w.ui->btn_test->click();
    EXPECT_EQ(w.trimGroundRule, 1);
    w.ui->conf_save->click();
    EXPECT_EQ(folder.effectValue("1user_Trim/state").toInt(), 1);
    // Sends a trim frame at once instead of waiting for a tick. Its hardware trim byte must follow
    // the run-time flag, 0, even though the applied rule is 1.
    QMetaObject::invokeMethod(&w, "send0x31", Q_ARG(float, 0.f), Q_ARG(int, 0), Q_ARG(int, 0),
                              Q_ARG(float, 0.f), Q_ARG(int, 0));
    ASSERT_TRUE(Emulator::instance().lastTrim(0).has_value());
    EXPECT_EQ(Emulator::instance().lastTrim(0)->hardwareTrim, 0);

    trimState->setChecked(false);
    EXPECT_EQ(w.hardwareTrimFlag, 0);
    // The reverse case: flag 1 against setting 0. Both the saved value and the applied rule must
    // come out 0.
    w.hardwareTrimFlag = 1;  // as a hardware-path tick leaves it
    w.ui->conf_save->click();
    EXPECT_EQ(folder.effectValue("1user_Trim/state").toInt(), 0);
    w.ui->btn_apply->click();
    EXPECT_EQ(w.trimGroundRule, 0);
}

// Each box writes its switch and its setting; the eight without a widget
// set their switch alone.
TEST_F(EffectSwitches, CheckBoxesWriteTheirSwitchesAndSettings) {
    karvcurve &w = makeWindow();
    setini &c = *w.effectConf;
    // Holds pointers to the live variables, so each check reads the value after the toggle. A null
    // effectSwitch marks a box for which only the setting is checked.
    struct Case {
        const char *box;
        int *effectSwitch;
        int *setting;
    };
    const Case cases[] = {
        {"Motor_checkBox", &w.Motor_checkBoxFlag, &c.Engine_state},
        {"yoke_checkBox", &w.yoke_checkBoxFlag, &c.physics_state},
        {"wash_checkBox", &w.wash_checkBoxFlag, &c.physics_prop},
        {"dynamic_state", &w.dynamic_stateFlag, &c.Dynamic_state},
        {"Ground_enable_state", &w.Ground_enable_stateFlag, &c.Ground_state},
        {"Turbulences_enable_state", &w.Turbulences_enable_stateFlag, &c.Turbulences_state},
        {"Stick_enable_state", &w.Stick_enable_stateFlag, &c.stick_state},
        {"Stick_user_state", &w.Stick_user_stateFlag, &c.stick_user},
        {"Stick_overspeed_state", &w.Stick_overspeed_stateFlag, &c.stick_over},
        {"AP_enable", &w.AP_enableFlag, &c.ap_state},
        {"Trimstate", &w.hardwareTrimFlag, &c.Trim_state},
        {"Ground_landing", nullptr, &c.Ground_Landing},
        {"yoke_enginetype", nullptr, &c.Ground_type},
        {"AP_enable_2", &w.softTrimOn, &c.Trim_softtrim},
    };
    for (const Case &k : cases) {
        QCheckBox *b = widget<QCheckBox>(QLatin1String(k.box));
        // A check box signals only when its state changes. If it starts checked, the first step
        // does nothing, but the next two are real changes in both directions.
        for (bool on : {true, false, true}) {
            b->setChecked(on);
            EXPECT_EQ(*k.setting, on ? 1 : 0) << k.box << on;
            if (k.effectSwitch != nullptr) {
                EXPECT_EQ(*k.effectSwitch, on ? 1 : 0) << k.box << on;
            }
        }
    }
    const struct {
        const char *slot;
        int *effectSwitch;
    } axes[] = {
        {"on_yoke_Rudder_stateChanged", &w.yoke_RudderFlag},
        {"on_yoke_Elevator_stateChanged", &w.yoke_ElevatorFlag},
        {"on_yoke_Aileron_stateChanged", &w.yoke_AileronFlag},
        {"on_Ground_Elevator_state_stateChanged", &w.Ground_Elevator_stateFlag},
        {"on_Ground_Aileron_state_stateChanged", &w.Ground_Aileron_stateFlag},
        {"on_Ground_Rudder_state_stateChanged", &w.Ground_Rudder_stateFlag},
        {"on_Stick_Elevator_stateChanged", &w.Stick_ElevatorFlag},
        {"on_Stick_Rudder_stateChanged", &w.Stick_RudderFlag},
    };
    for (const auto &a : axes) {
        // Qt passes 0 for unchecked, 1 for partially checked and 2 for checked. Only 2 may turn
        // the switch on, so a plain non-zero test in the slot would fail here.
        for (int state : {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked}) {
            QMetaObject::invokeMethod(&w, a.slot, Q_ARG(int, state));
            EXPECT_EQ(*a.effectSwitch, state == Qt::Checked ? 1 : 0) << a.slot << state;
        }
    }
}

TEST_F(EffectSwitches, SoftTrimButtons) {
    karvcurve &w = makeWindow();
    // Reset before each click so that the 1 read afterwards shows that this very click asked for
    // the trim to be sent again.
    w.trimResendRequest = 0;
    w.ui->softTrim_enable_2->click();
    EXPECT_EQ(w.softTrimOn, 1);
    EXPECT_EQ(w.trimResendRequest, 1);
    EXPECT_EQ(w.effectConf->Trim_softtrim, 1);
    // The two buttons swap: the one just used is disabled and the other enabled, which the second
    // click relies on.
    EXPECT_FALSE(w.ui->softTrim_enable_2->isEnabled());
    EXPECT_TRUE(w.ui->softTrim_disable_2->isEnabled());
    w.trimResendRequest = 0;
    w.ui->softTrim_disable_2->click();
    EXPECT_EQ(w.softTrimOn, 0);
    EXPECT_EQ(w.trimResendRequest, 1);
    EXPECT_EQ(w.effectConf->Trim_softtrim, 0);
    EXPECT_TRUE(w.ui->softTrim_enable_2->isEnabled());
    EXPECT_FALSE(w.ui->softTrim_disable_2->isEnabled());
}

}  // namespace
