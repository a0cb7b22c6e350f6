// The effect tick (every 100 ms while the effects run), the trim tick (every
// 16 ms while the simulator link or the yoke coupling is on), the autopilot
// effect, and the buttons of the coupling and the test page. The slots only
// gather their inputs from the window's members, call the computations of
// effects.h and hand the results to the frame senders. GUI thread only.
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "cxpdata.h"
#include "effects.h"
#include "karvcurve.h"
#include "ui_karvcurve.h"
#include "widget_updates.h"

namespace {

// The record of the selected simulator. Held by reference: the engine
// step's refresh reaches every later step of the same tick.
const FlightDataBlock &recordOf(int simulatorType) {
    return simulatorType == kSimXPlane ? XPlaneFlightData : BridgeFlightData;
}

}  // namespace

EffectContext karvcurve::effectContext() const {
    return {simulatorType, workChanConfig[0].force_limit, workChanConfig[1].force_limit};
}

EffectParams karvcurve::appliedEffectParams() const {
    EffectParams p;
    p.Motor_checkBox = Motor_checkBox;
    p.Motor_spinBox_force = Motor_spinBox_force;
    p.yoke_checkBox = yoke_checkBox;
    p.wash_checkBox = wash_checkBox;
    p.yoke_spinBox_force = yoke_spinBox_force;
    p.yoke_spinBox_min = yoke_spinBox_min;
    p.yoke_spinBox_max = yoke_spinBox_max;
    p.yoke_Affect_min = yoke_Affect_min;
    p.yoke_Affect_max = yoke_Affect_max;
    p.dynamic_state = dynamic_state;
    p.dynamic_spd = dynamic_spd;
    p.dynamic_spd_2 = dynamic_spd_2;
    p.dynamic_spd_3 = dynamic_spd_3;
    p.dynamic_spd_4 = dynamic_spd_4;
    p.dynamic_ratio = dynamic_ratio;
    p.dynamic_ratio_2 = dynamic_ratio_2;
    p.dynamic_zone = dynamic_zone;
    p.dynamic_zone_2 = dynamic_zone_2;
    p.Ground_enable_state = Ground_enable_state;
    p.Ground_precent_min = Ground_precent_min;
    p.Ground_precent_max = Ground_precent_max;
    p.Ground_take_speed = Ground_take_speed;
    p.Ground_type = Ground_type;
    p.Ground_height = Ground_height;
    p.groundLandingEnabled = groundLandingEnabled;
    p.groundLandingMax = groundLandingMax;
    p.Turbulences_enable_state = Turbulences_enable_state;
    p.Turbulences_precent_min = Turbulences_precent_min;
    p.Turbulences_precent_max = Turbulences_precent_max;
    p.Turbulences_precent_Sensitivity = Turbulences_precent_Sensitivity;
    p.Turbulences_precent_ramp = Turbulences_precent_ramp;
    p.Stick_enable_state = Stick_enable_state;
    p.Stick_user_state = Stick_user_state;
    p.Stick_overspeed_state = Stick_overspeed_state;
    p.Stick_speed_min = Stick_speed_min;
    p.Stick_speed_max = Stick_speed_max;
    p.Stick_AoA_min = Stick_AoA_min;
    p.Stick_AoA_max = Stick_AoA_max;
    p.Stick_precent_force = Stick_precent_force;
    p.Stick_overspeed = Stick_overspeed;
    return p;
}

// --- effect tick ---

void karvcurve::sendEffect() {
    // Checked as the record was last refreshed; the engine step refreshes it.
    if (const int code = flightDataError(recordOf(simulatorType))) {
        qDebug("data error %d", code);
        return;
    }
    slots_EffectAffect();
    slots_EffectPhysics();
    slots_EffectEngine();
    slots_Effect_Turbulences();
    slots_Effect_Ground();
    slots_Effect_shaker();
    if (AP_enable == 1) {
        slots_Effect_AP();
    }
    send0x32();
    send0x42();
}

void karvcurve::slots_EffectAffect() {
    propWashFactor =
        ::propWashFactor(recordOf(simulatorType), effectContext(), appliedEffectParams());
}

void karvcurve::slots_EffectPhysics() {
    ::physicsForce(recordOf(simulatorType), effectContext(), appliedEffectParams(), propWashFactor)
        .store(physicsForce);
}

void karvcurve::slots_EffectEngine() {
    xpData->publishFlightData();
    simConnected = xpData->isConnected();
    ::engineVibration(recordOf(simulatorType), effectContext(), appliedEffectParams())
        .store(engineVibration);
}

void karvcurve::slots_Effect_Turbulences() {
    const FlightDataBlock &record = recordOf(simulatorType);
    // The held wind follows the simulator whether or not turbulence is on.
    const float wind = followWind(heldWind, record.windSpeed, Turbulences_precent_Sensitivity);
    ::turbulenceForce(record, effectContext(), appliedEffectParams(), wind).store(turbulenceForce);
}

void karvcurve::slots_Effect_Ground() {
    const FlightDataBlock &record = recordOf(simulatorType);
    const EffectContext context = effectContext();
    const EffectParams params = appliedEffectParams();
    ::groundRumble(record, context, params, Vibration::load(groundRumble)).store(groundRumble);
    ::landingBump(record, context, params, Vibration::load(landingBump), landingLatch)
        .store(landingBump);
}

void karvcurve::slots_Effect_shaker() {
    const FlightDataBlock &record = recordOf(simulatorType);
    const EffectContext context = effectContext();
    const EffectParams params = appliedEffectParams();
    stallActive = stallState(record, context, params);
    ::stickShaker(record, context, params, stallActive).store(stickShaker);
}

// --- trim and autopilot ---

float karvcurve::trimStep(float target, float current, int gain) {
    return ::trimStep(target, current, gain);
}

void karvcurve::slots_timeOuttxTrimTimer() {
    TrimInputs inputs;
    inputs.gain = static_cast<float>(ui->softTrim->value());
    xpData->publishFlightData();
    simConnected = xpData->isConnected();
    inputs.simulatorType = simulatorType;
    inputs.userGroundHeight = Ground_height;
    inputs.trimPosition[0] = feedback[0][2];
    inputs.trimPosition[1] = feedback[1][2];
    inputs.hardwareTrimFlag = hardwareTrimFlag;
    const TrimTick tick =
        trimTick(recordOf(simulatorType), BridgeFlightData, inputs, trim, autopilot);
    // The run-time flag only: the user's "Disable hardware trim on ground"
    // stays as chosen.
    hardwareTrimFlag = tick.hardwareTrimFlag;
    if (tick.send) {
        send0x31(tick.speed[0], 0, 0, 0.0f, 0);
        send0x31(tick.speed[1], 1, 0, 0.0f, 0);
    }
}

void karvcurve::slots_Effect_AP() {
    const AutopilotTargets targets =
        autopilotTargets(recordOf(simulatorType), simulatorType, autopilot);
    const AutopilotFrames step =
        autopilotStep(targets, BridgeFlightData, feedback[0][0], autopilot);
    showStyle(ui->AP_state, step.engaged ? ledGreen : ledYellow);
    // The speed is not used: these frames carry the remembered trim speed.
    for (int i = 0; i < step.count; ++i) {
        const SwitchFrame &frame = step.frames[i];
        send0x31(0.0f, frame.channel, frame.mode, frame.position, 1);
    }
}

// --- yoke coupling ---

void karvcurve::on_pushButton_yoke_coupled_enable_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    yokeCoupled = 1;
    if (xpData->enabled.load() != 1) {
        startTxTrimTimer();
    }
    ui->pushButton_yoke_coupled_enable->setEnabled(false);
    ui->pushButton_yoke_coupled_disable->setEnabled(true);
}

// Also run by closing the port.
void karvcurve::on_pushButton_yoke_coupled_disable_clicked() {
    if (yokeCoupled == 1) {
        slots_timeOuttxTrimTimer();
    }
    yokeCoupled = 0;
    if (xpData->enabled.load() != 1) {
        // The frames now say the coupling is off.
        slots_timeOuttxTrimTimer();
        stopTxTrimTimerIfActive();
    }
    ui->pushButton_yoke_coupled_enable->setEnabled(true);
    ui->pushButton_yoke_coupled_disable->setEnabled(false);
}

// --- test page: physics and hardware trim ---

void karvcurve::on_pushButton_yoke_phy_enable_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    yokePhyEnabled = 1;
    ui->pushButton_yoke_phy_enable->setEnabled(false);
    ui->pushButton_yoke_phy_disable->setEnabled(true);
}

void karvcurve::on_pushButton_yoke_phy_disable_clicked() {
    yokePhyEnabled = 0;
    ui->pushButton_yoke_phy_enable->setEnabled(true);
    ui->pushButton_yoke_phy_disable->setEnabled(false);
}

void karvcurve::on_pushButton_yoke_HWtrim_enable_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    hwTrimEnabled = 1;
    ui->pushButton_yoke_HWtrim_enable->setEnabled(false);
    ui->pushButton_yoke_HWtrim_disable->setEnabled(true);
}

void karvcurve::on_pushButton_yoke_HWtrim_disable_clicked() {
    hwTrimEnabled = 0;
    ui->pushButton_yoke_HWtrim_enable->setEnabled(true);
    ui->pushButton_yoke_HWtrim_disable->setEnabled(false);
}

// Text that is no number gives 0.0.
void karvcurve::on_pushButton_yoke_phy_change_clicked() {
    phyTestStartSpeed = ui->lineEdit_speed_aeroforce_start->text().toFloat();
    phyTestMiddleSpeed = ui->lineEdit_speed_at_middle->text().toFloat();
}

void karvcurve::on_pushButton_yoke_HWTrim_change_clicked() {
    hwTrimTestSpeed = ui->lineEdit_speed_HW_trim->text().toFloat();
}
