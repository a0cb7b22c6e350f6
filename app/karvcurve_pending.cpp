// Slots and members of the window that other parts of the program fill in.
// Each block is replaced by the code of its area as that lands; until then
// the slots do nothing, so the wiring and the form can be built and tested.
#include "cxpdata.h"
#include "karvcurve.h"
#include "setini.h"
#include "ui_karvcurve.h"

// --- force curve editing ---

void karvcurve::sendForceCurve() {}
void karvcurve::OnFocPosWrite() {}

// --- effect frame senders ---

void karvcurve::send0x32() {}
void karvcurve::send0x42() {}
void karvcurve::send0x31(float, int, int, float, int) {}

// --- firmware update ---

void karvcurve::updata_start() {}
void karvcurve::on_pushButton_loadFireware_clicked() {}
void karvcurve::on_pushButton_startUpdate_clicked() {}
void karvcurve::slots_timeOutUpdateFireware() {}
void karvcurve::on_ReadyUpdata_clicked() {}
void karvcurve::ExitMode() {}
void karvcurve::on_ExitBoot_clicked() {}

// --- effect tick, engine and yoke physics ---

void karvcurve::slots_EffectEngine() {}
void karvcurve::slots_EffectPhysics() {}
void karvcurve::slots_EffectAffect() {}
void karvcurve::sendEffect() {}

// --- ground, turbulence and stall effects ---

void karvcurve::slots_Effect_Ground() {}
void karvcurve::slots_Effect_Turbulences() {}
void karvcurve::slots_Effect_shaker() {}

// --- trim and autopilot ---

void karvcurve::on_pushButton_yoke_phy_change_clicked() {}
void karvcurve::on_pushButton_yoke_HWTrim_change_clicked() {}
void karvcurve::on_pushButton_yoke_coupled_enable_clicked() {}
void karvcurve::on_pushButton_yoke_coupled_disable_clicked() {}
void karvcurve::on_pushButton_yoke_phy_enable_clicked() {}
void karvcurve::on_pushButton_yoke_phy_disable_clicked() {}
void karvcurve::on_pushButton_yoke_HWtrim_enable_clicked() {}
void karvcurve::on_pushButton_yoke_HWtrim_disable_clicked() {}
void karvcurve::slots_timeOuttxTrimTimer() {}
void karvcurve::slots_Effect_AP() {}
void karvcurve::on_softTrim_enable_2_clicked() {}
void karvcurve::on_softTrim_disable_2_clicked() {}

// --- effect parameters and switches ---

void karvcurve::on_Motor_checkBox_stateChanged(int) {}
void karvcurve::on_yoke_checkBox_stateChanged(int) {}
void karvcurve::on_wash_checkBox_stateChanged(int) {}
void karvcurve::on_yoke_Rudder_stateChanged(int) {}
void karvcurve::on_yoke_Elevator_stateChanged(int) {}
void karvcurve::on_yoke_Aileron_stateChanged(int) {}
void karvcurve::on_btn_test_clicked() {}
void karvcurve::on_Ground_enable_state_stateChanged(int) {}
void karvcurve::on_AP_enable_stateChanged(int) {}
void karvcurve::on_Ground_Elevator_state_stateChanged(int) {}
void karvcurve::on_Ground_Aileron_state_stateChanged(int) {}
void karvcurve::on_Ground_Rudder_state_stateChanged(int) {}
void karvcurve::on_Turbulences_enable_state_stateChanged(int) {}
void karvcurve::on_Stick_enable_state_stateChanged(int) {}
void karvcurve::on_Stick_overspeed_state_stateChanged(int) {}
void karvcurve::on_Stick_Elevator_stateChanged(int) {}
void karvcurve::on_Stick_Rudder_stateChanged(int) {}
void karvcurve::on_Stick_user_state_stateChanged(int) {}
// Stopping the effects needs the device; the rest lands with the effects.
void karvcurve::on_btn_disable_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
}
void karvcurve::on_btn_apply_clicked() {}
void karvcurve::on_Trimstate_stateChanged(int) {}
void karvcurve::on_Ground_landing_stateChanged(int) {}
void karvcurve::on_yoke_enginetype_stateChanged(int) {}
void karvcurve::on_dynamic_state_stateChanged(int) {}
void karvcurve::on_AP_enable_2_stateChanged(int) {}

// --- profile files ---

void karvcurve::on_pushButton_loadProfile_clicked() {}
void karvcurve::on_pushButton_saveProfile_clicked() {}

// --- effect configuration sets ---

void karvcurve::uiChange() {}
void karvcurve::on_user_conf_stateChanged(int) {}
void karvcurve::on_defult_conf_stateChanged(int) {}
void karvcurve::on_conf_save_clicked() {}
void karvcurve::on_conf_apply_clicked() {}
