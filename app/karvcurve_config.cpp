// Reading and writing the controller's configuration records.
#include "karvcurve.h"
#include "ui_karvcurve.h"

// --- configuration exchange ---

void karvcurve::scanDeviceAddresses() {}
void karvcurve::OnConnectUDP() {}
void karvcurve::OnConnectOstrelKarv() {}
void karvcurve::onSTOP_send() {}
void karvcurve::onspare_send() {}
void karvcurve::onfwd_send() {}
void karvcurve::onAftLimit_send() {}
void karvcurve::onCommandWord_send() {}
void karvcurve::onJamPos_send() {}
void karvcurve::OnChangeChannel() {}
void karvcurve::onCable_send() {}
void karvcurve::onAft_send() {}
void karvcurve::keyRemap() {}
int karvcurve::sendKeyRemap(uint16_t) {
    return 0;
}
int karvcurve::sendRemap(uint8_t) {
    return 0;
}
void karvcurve::confGet() {}
void karvcurve::confChange(int) {}
void karvcurve::on_pushButton_loadConfigure_clicked() {}
void karvcurve::on_pushButton_send_value_clicked() {}
void karvcurve::on_pushButton_saveConfigure_clicked() {}
void karvcurve::on_pushButton_FactoryReset_clicked() {}
void karvcurve::doConfigureUpdate(int mode) {
    if (portOpen != 1) {
        refuseDeviceOffline();
        return;
    }
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    if (mode == 3) {
        sendCommand(deviceAddress, CMD_FACTORY_RESET, PayloadLength::kNoPayload, nullptr);
    } else {
        sendCommand(deviceAddress, CMD_GET_SYS_CONFIG, PayloadLength::kGetSysConfig, nullptr);
        ReciveData(0);
        delayMs(5);
        for (unsigned char channel = 0; channel < 2; ++channel) {
            sendCommand(deviceAddress, CMD_GET_FACTORY_CHAN_CONFIG, PayloadLength::kChannelByte,
                        &channel);
            if (channel == 0) {
                ReciveData(0);
                delayMs(5);
            }
        }
    }
    ReciveData(0);
    startTxTimer();
    startTxInforTimer();
}
void karvcurve::doConfigureUpdate_chan(int) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    for (unsigned char channel = 0; channel < 2; ++channel) {
        verifiedSend(CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte, &channel);
    }
    verifiedSend(CMD_GET_SYS_CONFIG, PayloadLength::kGetSysConfig, nullptr);
    startTxTimer();
    startTxInforTimer();
}
void karvcurve::do_force_input(UART_set_channel_intForce_t *) {}
void karvcurve::do_TrimConteol_pitch(UART_set_channel_switch_t *) {}
void karvcurve::doConfigWrite_uart_u32(UART_set_sys_config_t *) {}
void karvcurve::doConfigWrite_uart_chan(uint8_t, UART_set_chan_config_t *) {}
void karvcurve::doConfigWrite_uart_user_chan(uint8_t, UART_set_chan_config_t *) {}
void karvcurve::doChannel_Configure_karv(int, int, int, u32, int) {}
void karvcurve::doChannel_Configure_karv_ask(int, int, int, u32, int) {}
