// The "Effects" tab: the effect sets of Effect.ini (Default/Custom, Save,
// Apply), the effect switches and parameters (Enable, Apply, Disable and the
// check boxes), the software-trim buttons, and the frame senders that put the
// effect outputs onto the device link. The decisions about which frame is due
// and what it carries are plain code (effect_senders.h); the slots here do the
// link test, the write and the boxes. GUI thread only.
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include "karvcurve.h"
#include "setini.h"
#include "ui_karvcurve.h"

using namespace effectframes;

namespace {

// Time the Apply button stays disabled after a click. The wait runs on each click, also when the
// effects are off and no parameter was copied.
constexpr uint16_t kApplySettleMs = 10;
// Pause after each switch record of the stop sequence: two modes on two channels make four
// records, so about 40 ms in all.
constexpr uint16_t kReleaseStepMs = 10;
// Modes of the switch record sent by the effects' stop: release, then rest.
constexpr int kModeRelease = 4;
constexpr int kModeRest = 2;

// A check box's new state as the 1/0 the switches and settings keep.
int checkedFlag(int state) {
    // Qt::Checked has the value 2, so the raw state cannot be kept as a 1/0 flag. A partially
    // checked box counts as 0.
    return state == Qt::Checked ? 1 : 0;
}

// Only the value 1 checks a box. Anything else a set may hold, such as 2 or -1, shows as
// unchecked.
Qt::CheckState checkStateOf(int member) {
    return member == 1 ? Qt::Checked : Qt::Unchecked;
}

}  // namespace

// --- effect frame senders ---

void karvcurve::logNonFiniteFrame(const char *frame, int index) {
    // Logging only: the senders call this on reportNonFinite and then test due separately, so the
    // message by itself stops no frame.
    qDebug() << "Held back" << frame << index << "frames: a value is not finite";
}

// Sender of the switch record, shared by three callers: the trim tick passes datasource 0, the
// autopilot effect and the effects' stop pass 1. trimSwitch decides first and the link is tested
// afterwards, so an offline link is complained about only when a frame really had to go out.
void karvcurve::send0x31(float speed, int chn, int state, float location, int datasource) {
    // Built anew for each call, because the trim tick rewrites hardwareTrimFlag and the coupling
    // buttons change yokeCoupled between calls.
    const SwitchContext context{hardwareTrimFlag, yokeCoupled, hwDefaultSpeed[0]};
    uint8_t payload[kSwitchPayloadSize];
    const Decision decision =
        trimSwitch.prepare(speed, chn, state, location, datasource, context, payload);
    // Both reports are handled before the due test, so a held-back value is logged even when this
    // call sends nothing.
    if (decision.reportNonFinite) {
        logNonFiniteFrame("0x31 channel", chn);
    }
    if (decision.reportDefaultSpeed) {
        qDebug() << "0x31 frames carry the default speed as 0.0: the controller's is not finite";
    }
    if (!decision.due) {
        return;
    }
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    sendCommand(deviceAddress, CMD_SET_TRIM_AP, PayloadLength::kSetTrimAp, payload);
    // Each write in the senders and in the stop sequence is followed by one ReciveData call before
    // the next write goes out.
    ReciveData(0);
}

// Last but one step of the effect tick, after the turbulence and physics steps have stored their
// forces. effectForceEnabled is the gate that Enable opens and Disable closes; while it is closed,
// forceFrames is not even asked.
void karvcurve::send0x32() {
    if (effectForceEnabled != 1) {
        return;
    }
    const ForceSources sources{turbulenceForce, physicsForce};
    for (int chn = 0; chn < 2; ++chn) {
        uint8_t payload[kForcePayloadSize];
        const Decision decision = forceFrames.prepare(chn, sources, payload);
        if (decision.reportNonFinite) {
            logNonFiniteFrame("0x32 channel", chn);
        }
        if (!decision.due) {
            // The channels are decided independently: a channel with nothing due must not keep the
            // other one from being sent, hence continue and not return.
            continue;
        }
        if (!linkUp()) {
            refuseDeviceOffline();
            continue;
        }
        sendCommand(deviceAddress, CMD_FORCE_INPUT, PayloadLength::kForceEffects, payload);
        ReciveData(0);
    }
}

// Last step of the effect tick: it offers the four vibration results to vibrationFrames one by one
// and sends those that are due. Its gate, effectVibrationEnabled, is separate from the force gate,
// though Enable and Disable set both together.
void karvcurve::send0x42() {
    if (effectVibrationEnabled != 1) {
        return;
    }
    // Once per call and ahead of the first prepare, not once per frame inside the loop.
    vibrationFrames.beginCall();
    // effectframes::Vibration names the frame; ::Vibration is the values of
    // one effect computation.
    using Frame = effectframes::Vibration;
    // The rows hold references to the window's arrays, so building the table copies no values, and
    // the array type makes the compiler reject a source that does not have exactly four floats. A
    // new vibration needs a row here as well as a step in the tick that fills its array.
    const struct {
        Frame frame;
        const float (&values)[4];
    } frames[] = {
        {Frame::Engine, engineVibration},
        {Frame::GroundRumble, groundRumble},
        {Frame::LandingBump, landingBump},
        {Frame::StickShaker, stickShaker},
    };
    for (const auto &f : frames) {
        uint8_t payload[kVibrationPayloadSize];
        const Decision decision = vibrationFrames.prepare(f.frame, f.values, payload);
        if (decision.reportNonFinite) {
            logNonFiniteFrame("0x42 frame", static_cast<int>(f.frame));
        }
        // Vibration is skipped silently while the link is down; the values
        // stay unsent, so the frame goes out once the link is back.
        if (!decision.due || !linkUp()) {
            continue;
        }
        vibrationFrames.markSent(f.frame, f.values);
        sendCommand(deviceAddress, CMD_VIBRATION, PayloadLength::kVibration, payload);
        ReciveData(0);
    }
}

// --- effect parameters and switches ---

void karvcurve::showEngineLabels(bool jet) {
    // Only captions change here; the numbers in the spin boxes are not converted for the other
    // engine type. Apply and a loaded set call this, while ticking the engine type box alone
    // leaves the captions as they are.
    ui->yoke_lable_ldle_4->setText(jet ? QStringLiteral("Engine RPM/N1")
                                       : QStringLiteral("Engine RPM"));
    ui->yoke_lable_ldle->setText(jet ? QStringLiteral("Idle engine RPM/N1")
                                     : QStringLiteral("Idle engine RPM"));
    ui->yoke_lable_mami->setText(jet ? QStringLiteral("Maximum engine RPM/N2")
                                     : QStringLiteral("Maximum engine RPM"));
}

// Copies the tab's values into the members that appliedEffectParams hands to the computations on
// each tick. Until then an edited spin box does not reach the running effects. Switches take two
// stages: a check box's slot writes the member ending in Flag, and Apply copies that to the member
// the effects read.
void karvcurve::on_btn_apply_clicked() {
    ui->btn_apply->setEnabled(false);
    // With the effects off nothing is copied. Enable therefore sets effectsRunning before it calls
    // this method.
    if (effectsRunning == 1) {
        Motor_spinBox_force = ui->Motor_spinBox_force->value();
        yoke_spinBox_force = ui->yoke_spinBox_force->value();
        yoke_spinBox_min = ui->yoke_spinBox_min->value();
        yoke_spinBox_max = ui->yoke_spinBox_max->value();
        yoke_Affect_min = ui->yoke_Affect_min->value();
        yoke_Affect_max = ui->yoke_Affect_max->value();
        Ground_precent_min = ui->Ground_precent_min->value();
        Ground_precent_max = ui->Ground_precent_max->value();
        Ground_take_speed = ui->Ground_take_speed->value();
        Ground_type = ui->Ground_type->value();
        Ground_height = static_cast<float>(ui->Ground_height->value());
        Turbulences_precent_min = ui->Turbulences_precent_min->value();
        Turbulences_precent_max = ui->Turbulences_precent_max->value();
        Turbulences_precent_Sensitivity = ui->Turbulences_precent_Sensitivity->value();
        Turbulences_precent_ramp = ui->Turbulences_precent_ramp->value();
        Stick_speed_min = ui->Stick_speed_min->value();
        Stick_speed_max = ui->Stick_speed_max->value();
        Stick_AoA_min = static_cast<float>(ui->Stick_AoA_min->value());
        Stick_AoA_max = static_cast<float>(ui->Stick_AoA_max->value());
        Stick_precent_force = ui->Stick_precent_force->value();
        Stick_overspeed = ui->Stick_overspeed->value();
        // The numbering mixes axes, as uiChange shows: dynamic_spd and dynamic_spd_3 are the
        // middle and maximum for pitch, dynamic_spd_2 and dynamic_spd_4 those for roll. For the
        // ratio and the zone, the plain name is pitch and _2 is roll.
        dynamic_spd = static_cast<float>(ui->dynamic_spd->value());
        dynamic_spd_2 = static_cast<float>(ui->dynamic_spd_2->value());
        dynamic_spd_3 = static_cast<float>(ui->dynamic_spd_3->value());
        dynamic_spd_4 = static_cast<float>(ui->dynamic_spd_4->value());
        dynamic_ratio = static_cast<float>(ui->dynamic_ratio->value());
        dynamic_ratio_2 = static_cast<float>(ui->dynamic_ratio_2->value());
        dynamic_zone = static_cast<float>(ui->dynamic_zone->value());
        dynamic_zone_2 = static_cast<float>(ui->dynamic_zone_2->value());

        trimResendRequest = 1;
        // The user's setting, never the flag the trim tick rewrites.
        trimGroundRule = effectConf->Trim_state;
        // The box's slot keeps Ground_type current, so setChecked normally changes nothing. If the
        // two did differ, the slot would write the same value back.
        const bool jet = effectConf->Ground_type == 1;
        ui->yoke_enginetype->setChecked(jet);
        showEngineLabels(jet);

        Motor_checkBox = Motor_checkBoxFlag;
        yoke_checkBox = yoke_checkBoxFlag;
        wash_checkBox = wash_checkBoxFlag;
        dynamic_state = dynamic_stateFlag;
        Ground_enable_state = Ground_enable_stateFlag;
        // The landing switch has no separate Flag member: its check box writes effectConf
        // directly, so Apply reads it from there. The landing maximum also comes from effectConf,
        // which storeEffectWidgets or a load fills.
        groundLandingEnabled = effectConf->Ground_Landing;
        groundLandingMax = effectConf->Ground_landmax;
        Turbulences_enable_state = Turbulences_enable_stateFlag;
        Stick_enable_state = Stick_enable_stateFlag;
        Stick_user_state = Stick_user_stateFlag;
        Stick_overspeed_state = Stick_overspeed_stateFlag;
        AP_enable = AP_enableFlag;
    }
    delayMs(kApplySettleMs);
    ui->btn_apply->setEnabled(true);
}

void karvcurve::on_btn_test_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    // A second click while the effects run skips the start and only sets the two sender gates
    // again.
    if (effectsRunning == 0) {
        // During a firmware update the tick waits for the update's end.
        if (firmwareState != 0) {
            // endFirmwareUpdate reads this mark and starts the timer itself, provided the link is
            // up and effectsRunning is still 1. Starting the timer here would let effect frames in
            // between the firmware packets.
            effectsPausedForUpdate = true;
        } else {
            effectTimer.start(kEffectTickMs);
        }
        // Must come before the call of on_btn_apply_clicked below, which copies the parameters
        // only when this is 1.
        effectsRunning = 1;
        ui->btn_disable->setEnabled(true);
        ui->btn_test->setEnabled(false);
        ui->btn_apply->setEnabled(true);
        on_btn_apply_clicked();
    }
    // The gates open after Apply has copied the parameters, so no force or vibration frame goes
    // out computed from the values of an earlier run.
    effectForceEnabled = 1;
    effectVibrationEnabled = 1;
}

// Also run by closing the port.
void karvcurve::on_btn_disable_clicked() {
    // The stop needs a live link for its zero and release frames. With the link down it returns
    // before touching the timer, the flags or the buttons, so a caller that closes the port has to
    // run it first.
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    if (effectsRunning == 1) {
        // Stopped before any zero frame is written, so that no later tick puts a fresh force on
        // the device behind the zeros.
        effectTimer.stop();
        effectsRunning = 0;
        ui->btn_disable->setEnabled(false);
        ui->btn_test->setEnabled(true);
        ui->btn_apply->setEnabled(false);

        // The zero frames below are written directly, past both senders, so what these remember as
        // sent would no longer match the device at the next Enable.
        forceFrames.forgetSent();
        vibrationFrames.forgetSentExceptLanding();
        turbulenceRestart = 1;

        // Every force and vibration to zero on the device.
        for (int chn = 0; chn < 2; ++chn) {
            uint8_t payload[kStopForcePayloadSize];
            fillStopForcePayload(chn, payload);
            sendCommand(deviceAddress, CMD_FORCE_INPUT, PayloadLength::kForceTest, payload);
            ReciveData(0);
        }
        const float zeros[4] = {};
        const struct {
            uint8_t flag;
            float effectId;
        } stops[] = {{1, 0.0f}, {0, 1.0f}, {0, 2.0f}, {0, 0.0f}};
        // All four rows carry zero values and differ only in flag and id. Id 0 appears twice, once
        // with flag 1 and once with flag 0, so neither row is a duplicate.
        for (const auto &stop : stops) {
            uint8_t payload[kVibrationPayloadSize];
            fillVibrationPayload(stop.flag, zeros, stop.effectId, payload);
            sendCommand(deviceAddress, CMD_VIBRATION, PayloadLength::kVibration, payload);
            ReciveData(0);
        }

        // Release the yoke on both channels, then bring it to rest.
        for (int mode : {kModeRelease, kModeRest}) {
            // The order is mode 4 on channel 0, mode 4 on channel 1, then mode 2 on channel 0 and
            // on channel 1: both channels are released before either is brought to rest.
            for (int chn = 0; chn < 2; ++chn) {
                send0x31(0.0f, chn, mode, 0.0f, 1);
                delayMs(kReleaseStepMs);
            }
        }
    }
    // Outside the block above, so with the link up the gates close and the simulator is
    // disconnected even when the effects were not running.
    effectForceEnabled = 0;
    effectVibrationEnabled = 0;
    on_pushButton_Disconnect_Fsim_clicked();
}

// The pattern of most switch slots here: one new state goes to the setting that Save stores and to
// the Flag member that Apply picks up. The running effects do not see it before Apply.
void karvcurve::on_Motor_checkBox_stateChanged(int state) {
    Motor_checkBoxFlag = effectConf->Engine_state = checkedFlag(state);
}

void karvcurve::on_yoke_checkBox_stateChanged(int state) {
    yoke_checkBoxFlag = effectConf->physics_state = checkedFlag(state);
}

void karvcurve::on_wash_checkBox_stateChanged(int state) {
    wash_checkBoxFlag = effectConf->physics_prop = checkedFlag(state);
}

void karvcurve::on_dynamic_state_stateChanged(int state) {
    dynamic_stateFlag = effectConf->Dynamic_state = checkedFlag(state);
}

void karvcurve::on_Ground_enable_state_stateChanged(int state) {
    Ground_enable_stateFlag = effectConf->Ground_state = checkedFlag(state);
}

void karvcurve::on_Turbulences_enable_state_stateChanged(int state) {
    Turbulences_enable_stateFlag = effectConf->Turbulences_state = checkedFlag(state);
}

void karvcurve::on_Stick_enable_state_stateChanged(int state) {
    Stick_enable_stateFlag = effectConf->stick_state = checkedFlag(state);
}

void karvcurve::on_Stick_user_state_stateChanged(int state) {
    Stick_user_stateFlag = effectConf->stick_user = checkedFlag(state);
}

void karvcurve::on_Stick_overspeed_state_stateChanged(int state) {
    Stick_overspeed_stateFlag = effectConf->stick_over = checkedFlag(state);
}

void karvcurve::on_AP_enable_stateChanged(int state) {
    AP_enableFlag = effectConf->ap_state = checkedFlag(state);
}

// Unlike the effect switches this acts without Apply: the next call of send0x31 reads
// hardwareTrimFlag. The trim tick may later overwrite that flag but not Trim_state, which is why
// the user's choice is kept in both places.
void karvcurve::on_Trimstate_stateChanged(int state) {
    hardwareTrimFlag = effectConf->Trim_state = checkedFlag(state);
}

void karvcurve::on_Ground_landing_stateChanged(int state) {
    effectConf->Ground_Landing = checkedFlag(state);
}

void karvcurve::on_yoke_enginetype_stateChanged(int state) {
    effectConf->Ground_type = checkedFlag(state);
}

// Despite its name this box is the software-trim switch. It sets the same two values as the Enable
// and Disable buttons, but neither raises trimResendRequest nor changes which button can be
// pressed.
void karvcurve::on_AP_enable_2_stateChanged(int state) {
    softTrimOn = effectConf->Trim_softtrim = checkedFlag(state);
}

// Per-axis switches without a widget of their own.
void karvcurve::on_yoke_Rudder_stateChanged(int state) {
    // This switch and the seven after it live in the window only. They are not written to
    // effectConf, so neither saving nor loading a set touches them.
    yoke_RudderFlag = checkedFlag(state);
}

void karvcurve::on_yoke_Elevator_stateChanged(int state) {
    yoke_ElevatorFlag = checkedFlag(state);
}

void karvcurve::on_yoke_Aileron_stateChanged(int state) {
    yoke_AileronFlag = checkedFlag(state);
}

void karvcurve::on_Ground_Elevator_state_stateChanged(int state) {
    Ground_Elevator_stateFlag = checkedFlag(state);
}

void karvcurve::on_Ground_Aileron_state_stateChanged(int state) {
    Ground_Aileron_stateFlag = checkedFlag(state);
}

void karvcurve::on_Ground_Rudder_state_stateChanged(int state) {
    Ground_Rudder_stateFlag = checkedFlag(state);
}

void karvcurve::on_Stick_Elevator_stateChanged(int state) {
    Stick_ElevatorFlag = checkedFlag(state);
}

void karvcurve::on_Stick_Rudder_stateChanged(int state) {
    Stick_RudderFlag = checkedFlag(state);
}

// --- software trim ---

void karvcurve::on_softTrim_enable_2_clicked() {
    // Counterpart of on_softTrim_disable_2_clicked: exactly one of the two buttons is left
    // enabled. uiChange calls the pair too, so that a loaded set brings flag, setting and buttons
    // into line.
    softTrimOn = 1;
    trimResendRequest = 1;
    effectConf->Trim_softtrim = 1;
    ui->softTrim_enable_2->setEnabled(false);
    ui->softTrim_disable_2->setEnabled(true);
}

void karvcurve::on_softTrim_disable_2_clicked() {
    softTrimOn = 0;
    trimResendRequest = 1;
    effectConf->Trim_softtrim = 0;
    ui->softTrim_enable_2->setEnabled(true);
    ui->softTrim_disable_2->setEnabled(false);
}

// --- effect configuration sets ---

void karvcurve::uiChange() {
    // Shows the set held in effectConf. The reference matters: check boxes changed below fire
    // their slots, and those write into this same object while it is being read. Effect parameters
    // shown here reach running effects only through Apply, whereas the hardware-trim and
    // software-trim flags change at once.
    setini &c = *effectConf;
    ui->serial->setCurrentText(QString::number(c.serial_num));

    // A Qt spin box limits a value to its own range. A number outside it is shown as the nearest
    // limit, and a later Save stores that limit.
    ui->Motor_spinBox_force->setValue(c.Engine_force_precent);
    ui->Turbulences_precent_ramp->setValue(c.Turbulences_ramp);
    ui->Turbulences_precent_min->setValue(c.Turbulences_force_precent_min);
    ui->Turbulences_precent_max->setValue(c.Turbulences_force_precent_max);
    ui->Turbulences_precent_Sensitivity->setValue(c.Turbulences_sensitivity);
    ui->Ground_precent_min->setValue(c.Ground_force_precent_min);
    ui->Ground_precent_max->setValue(c.Ground_force_precent_max);
    ui->Ground_take_speed->setValue(c.Ground_speed);
    ui->Ground_type->setValue(c.Ground_setting);
    ui->Ground_height->setValue(c.Ground_Height);
    ui->Ground_Landing_present->setValue(c.Ground_landmax);
    ui->yoke_spinBox_force->setValue(c.physics_force_precent);
    ui->yoke_spinBox_min->setValue(c.physics_speed_start);
    ui->yoke_spinBox_max->setValue(c.physics_speed_middle);
    ui->yoke_Affect_min->setValue(c.physics_rpm_idle);
    ui->yoke_Affect_max->setValue(c.physics_rpm_middle);
    ui->Stick_precent_force->setValue(c.stick_force_precent);
    ui->Stick_speed_min->setValue(c.stick_speed_min);
    ui->Stick_speed_max->setValue(c.stick_speed_max);
    ui->Stick_AoA_min->setValue(c.stick_aoa_min);
    ui->Stick_AoA_max->setValue(c.stick_aoa_max);
    ui->Stick_overspeed->setValue(c.stick_speed_over);
    ui->dynamic_spd->setValue(c.Dynamic_pitch_mid);
    ui->dynamic_ratio->setValue(c.Dynamic_pitch_ratio);
    ui->dynamic_zone->setValue(c.Dynamic_pitch_zone);
    ui->dynamic_spd_2->setValue(c.Dynamic_roll_mid);
    ui->dynamic_ratio_2->setValue(c.Dynamic_roll_ratio);
    ui->dynamic_zone_2->setValue(c.Dynamic_roll_zone);
    ui->dynamic_spd_3->setValue(c.Dynamic_pitch_max);
    ui->dynamic_spd_4->setValue(c.Dynamic_roll_max);
    ui->softTrim->setValue(c.Trim_softtrimspd);

    // A box whose state does not change emits nothing, so the switches of
    // these nine are set here as well.
    const struct {
        const int &member;
        QCheckBox *box;
        int *effectSwitch;
    } boxes[] = {
        {c.Engine_state, ui->Motor_checkBox, &Motor_checkBoxFlag},
        {c.Turbulences_state, ui->Turbulences_enable_state, &Turbulences_enable_stateFlag},
        {c.Ground_state, ui->Ground_enable_state, &Ground_enable_stateFlag},
        {c.physics_state, ui->yoke_checkBox, &yoke_checkBoxFlag},
        {c.physics_prop, ui->wash_checkBox, &wash_checkBoxFlag},
        {c.stick_state, ui->Stick_enable_state, &Stick_enable_stateFlag},
        {c.stick_user, ui->Stick_user_state, &Stick_user_stateFlag},
        {c.stick_over, ui->Stick_overspeed_state, &Stick_overspeed_stateFlag},
        {c.ap_state, ui->AP_enable, &AP_enableFlag},
        {c.Trim_state, ui->Trimstate, nullptr},
        {c.Ground_Landing, ui->Ground_landing, nullptr},
        {c.Dynamic_state, ui->dynamic_state, nullptr},
    };
    for (const auto &b : boxes) {
        // Read before the box's own slot may write the member.
        const int value = b.member;
        // Example: Engine_state is 2 and the box was checked. The box is cleared, its slot writes
        // 0 into the member, and the switch below also becomes 0. Had the box been clear already,
        // no slot would run and only the line below would set the switch.
        b.box->setCheckState(checkStateOf(value));
        if (b.effectSwitch != nullptr) {
            *b.effectSwitch = value == 1 ? 1 : 0;
        }
    }
    // A load sets the hardware-trim flag with the setting, changed box or not.
    hardwareTrimFlag = c.Trim_state == 1 ? 1 : 0;

    // Copied first because the box's slot may rewrite Trim_softtrim. One of the button slots then
    // runs on each load, so trimResendRequest is raised even when the setting did not change.
    const int softTrim = c.Trim_softtrim;
    ui->AP_enable_2->setCheckState(checkStateOf(softTrim));
    if (softTrim == 1) {
        on_softTrim_enable_2_clicked();
    } else {
        on_softTrim_disable_2_clicked();
    }
    const bool jet = c.Ground_type == 1;
    ui->yoke_enginetype->setCheckState(checkStateOf(c.Ground_type));
    showEngineLabels(jet);

    // Only the first set shown hands its ground rule to the trim directly. For sets loaded later
    // the rule waits for Apply while the effects run.
    if (!startupSetShown) {
        startupSetShown = true;
        trimGroundRule = c.Trim_state;
    }
}

// The two boxes exclude each other by driving each other's slots, and it ends because Qt emits
// stateChanged only on a real change. Checking this box clears defult_conf; that slot sets
// userConfSelected to 1 again and checks this box, which already is checked, so nothing more
// fires.
void karvcurve::on_user_conf_stateChanged(int state) {
    if (state == Qt::Checked) {
        userConfSelected = 1;
        ui->defult_conf->setChecked(false);
    } else {
        userConfSelected = 0;
        ui->defult_conf->setChecked(true);
    }
}

// The only place that switches the Save button. A click on user_conf gets here through the change
// it causes in this box, so Save is available just while the user's set is selected.
void karvcurve::on_defult_conf_stateChanged(int state) {
    if (state == Qt::Checked) {
        userConfSelected = 0;
        ui->user_conf->setChecked(false);
        ui->conf_save->setEnabled(false);
    } else {
        userConfSelected = 1;
        ui->user_conf->setChecked(true);
        ui->conf_save->setEnabled(true);
    }
}

// The reverse of uiChange for the numeric values. Check boxes are absent because their slots keep
// effectConf current. A new parameter needs a line here and in uiChange, and one in
// on_btn_apply_clicked if running effects use it.
void karvcurve::storeEffectWidgets() {
    setini &c = *effectConf;
    c.Engine_force_precent = ui->Motor_spinBox_force->value();
    c.Turbulences_ramp = ui->Turbulences_precent_ramp->value();
    c.Turbulences_force_precent_min = ui->Turbulences_precent_min->value();
    c.Turbulences_force_precent_max = ui->Turbulences_precent_max->value();
    c.Turbulences_sensitivity = ui->Turbulences_precent_Sensitivity->value();
    c.Ground_force_precent_min = ui->Ground_precent_min->value();
    c.Ground_force_precent_max = ui->Ground_precent_max->value();
    c.Ground_speed = ui->Ground_take_speed->value();
    c.Ground_setting = ui->Ground_type->value();
    c.Ground_Height = static_cast<float>(ui->Ground_height->value());
    c.Ground_landmax = ui->Ground_Landing_present->value();
    c.physics_force_precent = ui->yoke_spinBox_force->value();
    c.physics_speed_start = ui->yoke_spinBox_min->value();
    c.physics_speed_middle = ui->yoke_spinBox_max->value();
    c.physics_rpm_idle = ui->yoke_Affect_min->value();
    c.physics_rpm_middle = ui->yoke_Affect_max->value();
    c.stick_force_precent = ui->Stick_precent_force->value();
    c.stick_speed_min = ui->Stick_speed_min->value();
    c.stick_speed_max = ui->Stick_speed_max->value();
    c.stick_aoa_min = static_cast<float>(ui->Stick_AoA_min->value());
    c.stick_aoa_max = static_cast<float>(ui->Stick_AoA_max->value());
    c.stick_speed_over = ui->Stick_overspeed->value();
    c.Dynamic_pitch_mid = static_cast<float>(ui->dynamic_spd->value());
    c.Dynamic_pitch_ratio = static_cast<float>(ui->dynamic_ratio->value());
    c.Dynamic_pitch_zone = static_cast<float>(ui->dynamic_zone->value());
    c.Dynamic_roll_mid = static_cast<float>(ui->dynamic_spd_2->value());
    c.Dynamic_roll_ratio = static_cast<float>(ui->dynamic_ratio_2->value());
    c.Dynamic_roll_zone = static_cast<float>(ui->dynamic_zone_2->value());
    c.Dynamic_pitch_max = static_cast<float>(ui->dynamic_spd_3->value());
    c.Dynamic_roll_max = static_cast<float>(ui->dynamic_spd_4->value());
    c.Trim_softtrimspd = static_cast<int>(ui->softTrim->value());
}

// The file and why it could not be written.
void karvcurve::warnEffectsNotSaved() {
    // The two-argument arg fills both places in one pass, so a path that itself contains %2 is
    // shown unchanged.
    QMessageBox::warning(
        this, QStringLiteral("WARNING"),
        tr("Configuration not saved: %1: %2").arg(setini::filePath(), effectConf->lastError()));
}

// Widgets are stored into effectConf first, since saveUserConf writes from that object. The new
// values stay in memory even if the write then fails. Running effects are not updated by a save.
void karvcurve::on_conf_save_clicked() {
    storeEffectWidgets();
    const QString number = ui->serial->currentText();
    const int saved = effectConf->saveUserConf(number);
    if (saved == 0) {
        QMessageBox::warning(this, QStringLiteral("WARNING"), QStringLiteral("NO INI FILE"));
        return;
    }
    // The selection is recorded only after the set itself was written, because the right side of
    // the test is skipped on kNotWritten. The recorded value is 2 for the user's set and 1 for the
    // default one.
    if (saved == setini::kNotWritten ||
        !effectConf->writeConfSelection(number, userConfSelected == 1 ? 2 : 1)) {
        warnEffectsNotSaved();
        return;
    }
    QMessageBox::information(this, QStringLiteral("Success"),
                             QStringLiteral("Configuration Saved"));
}

// Loads the chosen set into effectConf and shows it. This is the set's Apply, not the effects':
// parameters of running effects change only with on_btn_apply_clicked.
void karvcurve::on_conf_apply_clicked() {
    const QString number = ui->serial->currentText();
    // The set is shown even when its selection could not be recorded.
    bool recorded = false;
    if (userConfSelected == 1) {
        recorded = effectConf->writeConfSelection(number, 2);
        effectConf->loadUserConf(number);
    } else {
        recorded = effectConf->writeConfSelection(number, 1);
        effectConf->loadDefaultConf();
    }
    // Has to follow the load, as it reads effectConf; called earlier it would show the previous
    // set again.
    uiChange();
    if (!recorded) {
        warnEffectsNotSaved();
        return;
    }
    QMessageBox::information(this, QStringLiteral("Success"),
                             QStringLiteral("Configuration Loaded"));
}
