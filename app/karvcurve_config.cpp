// Reading and writing the controller's configuration records: the system
// record, the factory and user channel records, the force curve, the
// factory dialog's test frames, the button assignment, the saved profile
// and the factory reset.
// Every operation that needs the device refuses with "Device Offline" when
// the link is down; composite operations refuse step by step.
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTime>
#include <cstring>

#include "channel_field.h"
#include "force_curve.h"
#include "karvcurve.h"
#include "qcustomplot.h"
#include "remap.h"
#include "setconf.h"
#include "setting.h"
#include "ui_karvcurve.h"

namespace {

QString timeNow() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

void warningBox(QWidget *parent, const QString &text) {
    QMessageBox::warning(parent, QStringLiteral("WARNING"), text);
}

// The payload of a set record: its bytes after the five header bytes.
template <class Record>
unsigned char *payloadOf(Record *record) {
    return reinterpret_cast<unsigned char *>(record) + kRecordPayloadOffset;
}

// The curve's axes for a channel: 0 pitch, anything else roll.
void setCurveAxes(QCustomPlot *plot, int channel) {
    const CurveAxes axes = curveAxes(channel);
    plot->xAxis->setRange(-axes.positionLimit, axes.positionLimit);
    plot->xAxis->setLabel(axes.degrees ? QStringLiteral("Position（°）")
                                       : QStringLiteral("Position（mm）"));
    plot->yAxis->setRange(-axes.forceLimit, axes.forceLimit);
    plot->yAxis->setLabel(QStringLiteral("Force（N）"));
    plot->xAxis->ticker()->setTickCount(11);
    plot->yAxis->ticker()->setTickCount(11);
}

// Graph 0 of the plot: the curve's points (the graph sorts them by position).
void setCurveGraph(QCustomPlot *plot, const CurveShape &shape) {
    QVector<double> positions;
    QVector<double> forces;
    for (const CurvePoint &point : shape) {
        positions << point.position;
        forces << point.force;
    }
    plot->graph(0)->setData(positions, forces);
}

}  // namespace

// --- the force curve ---

void karvcurve::showForceCurve(uint8_t channel) {
    // The editor shows the selected channel only: "Read Configure" reads
    // both, and the other channel's curve must not end up in the boxes that
    // "Send" writes to the selected one.
    if (channel > 1 || channel != currentChannel) {
        return;
    }
    QCustomPlot *plot = ui->customplot1;
    setCurveAxes(plot, channel);
    // From the last reply, not from the record shown: a loaded profile
    // reaches the tree at once and the curve with the next read-back.
    const CurveShape shape = curveShape(curveOf(userChanConfig[channel]), positionFactor[channel]);
    ui->pos2->setValue(shape[0].position);
    ui->foc2->setValue(shape[0].force);
    ui->pos3->setValue(shape[1].position);
    ui->foc3->setValue(shape[1].force);
    ui->pos4->setValue(shape[3].position);
    ui->foc4->setValue(shape[3].force);
    ui->pos5->setValue(shape[4].position);
    ui->foc5->setValue(shape[4].force);
    setCurveGraph(plot, shape);
    plotReplotQueued = true;
    plot->replot(QCustomPlot::rpQueuedReplot);
}

void karvcurve::OnFocPosWrite() {
    // All boxes are read first: the 0x14 replies parsed during the waits
    // below write the boxes again.
    const CurveEdit edit{{ui->pos2->value(), ui->foc2->value()},
                         {ui->pos3->value(), ui->foc3->value()},
                         {ui->pos5->value(), ui->foc5->value()}};
    const CurvePoint secondBreak = edit.secondBreak();
    ui->pos4->setValue(secondBreak.position);
    ui->foc4->setValue(secondBreak.force);

    const int channel = currentChannel == 1 ? 1 : 0;
    QCustomPlot *plot = ui->customplot1;
    setCurveGraph(plot, edit.shape());
    setCurveAxes(plot, channel);
    plotReplotQueued = true;
    plot->replot(QCustomPlot::rpQueuedReplot);

    writeCurve(forceCurveRecord, curveFromEdit(edit, positionFactor[channel]));
    sendForceCurve();
    on_pushButton_saveConfigure_clicked();
    doConfigureUpdate_chan(1);
    if (currentChannelMirror == 0) {
        on_pushButton_channel_0_clicked();
    } else if (currentChannelMirror == 1) {
        on_pushButton_channel_1_clicked();
    }
}

void karvcurve::sendForceCurve() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    forceCurveRecord.channel = static_cast<uint8_t>(currentChannel);
    UART_set_force_curve_t payload = forceCurveRecord;
    // The controller's answer is read, not evaluated.
    verifiedSend(CMD_SET_FORCE_CURVE, PayloadLength::kSetForceCurve, payloadOf(&payload));
}

// --- single commands ---

void karvcurve::on_pushButton_saveConfigure_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    sendCommand(deviceAddress, CMD_SAVE_CONFIG, PayloadLength::kNoPayload, nullptr);
    ReciveData(0);
}

void karvcurve::doConfigWrite_uart_u32(UART_set_sys_config_t *record) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    sendCommand(deviceAddress, CMD_SET_SYS_CONFIG, PayloadLength::kSetSysConfig, payloadOf(record));
    ReciveData(0);
}

void karvcurve::doConfigWrite_uart_chan(uint8_t channel, UART_set_chan_config_t *record) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    record->channel = channel;
    sendCommand(deviceAddress, CMD_SET_FACTORY_CHAN_CONFIG, PayloadLength::kSetChanConfig,
                payloadOf(record));
    ReciveData(0);
}

void karvcurve::doConfigWrite_uart_user_chan(uint8_t channel, UART_set_chan_config_t *record) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    record->channel = channel;
    // The verified send waits in event loops, where the parser may refresh
    // the caller's record: the frame's payload is taken now.
    UART_set_chan_config_t payload = *record;
    verifiedSend(CMD_SET_USER_CHAN_CONFIG, PayloadLength::kSetChanConfig, payloadOf(&payload));
}

void karvcurve::do_force_input(UART_set_channel_intForce_t *record) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    record->channel = static_cast<uint8_t>(currentChannel);
    sendCommand(deviceAddress, CMD_FORCE_INPUT, PayloadLength::kForceTest, payloadOf(record));
    ReciveData(0);
}

void karvcurve::do_TrimConteol_pitch(UART_set_channel_switch_t *record) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    record->channel = static_cast<uint8_t>(currentChannel);
    sendCommand(deviceAddress, CMD_SET_TRIM_AP, PayloadLength::kSetTrimAp, payloadOf(record));
    ReciveData(0);
}

// --- read-backs ---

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
    // Also when a poll had been switched off before.
    startTxTimer();
    startTxInforTimer();
}

void karvcurve::on_pushButton_loadConfigure_clicked() {
    doConfigureUpdate_chan(1);
}

// --- the tree edit ---

void karvcurve::on_pushButton_send_value_clicked() {
    if (treeParentRow == -1) {
        return;
    }
    const QString text = ui->lineEdit_send_value->text();
    if (treeParentRow == 1 || treeParentRow == 2) {
        const uint8_t channel = static_cast<uint8_t>(treeParentRow - 1);
        // An edited copy: the working record changes only with the reply
        // to the read-back.
        UART_set_chan_config_t edited = workChanConfig[channel];
        if (editChannelField(edited, treeRow, text) == FieldEdit::Refused) {
            warningBox(this, QStringLiteral("Invalid value: %1").arg(text));
            return;
        }
        if (treeRow == kHwDefaultSpeedRow) {
            hwDefaultSpeed[channel] = edited.HW_default_speed;
        }
        // Only written; storing is "Save Configure".
        emit send_uart_Config_chan(channel, &edited);
    }
    doConfigureUpdate_chan(1);
}

// --- the profile dialog ---

void karvcurve::confGet() {
    doConfigureUpdate_chan(1);
    for (int i = 0; i < 3; ++i) {
        ReciveData(0);
    }
    confDialog->showConf();
}

void karvcurve::confChange(int) {
    // Roll first, then pitch.
    doConfigWrite_uart_user_chan(1, &confDialog->chanConfig[1]);
    for (int i = 0; i < 2; ++i) {
        ReciveData(0);
    }
    doConfigWrite_uart_user_chan(0, &confDialog->chanConfig[0]);
    on_pushButton_saveConfigure_clicked();
    for (int i = 0; i < 3; ++i) {
        ReciveData(0);
    }
    confGet();
    qDebug() << "ChangeForceConf" << timeNow();
}

// --- the button assignment ---

void karvcurve::keyRemap() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    remapDialog->setParent(this, Qt::Tool);
    remapDialog->show();
    unsigned char channel = 0;
    verifiedSend(CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte, &channel);
    remapDialog->showTrimKeys();
    remapDialog->showMasterKey();
}

int karvcurve::sendKeyRemap(uint16_t key) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return 0;
    }
    const uint8_t up = static_cast<uint8_t>(key >> 8);
    const uint8_t down = static_cast<uint8_t>(key & 0xFF);
    // The buttons in effect: replies that arrive after the dialog was shown
    // may have stored 255 (not assigned) again.
    const int master = remapDialog->masterKeyInEffect();
    if (up == master) {
        warningBox(this, QStringLiteral("Trim Up conflict with button assignment"));
        return 0;
    }
    if (down == master) {
        warningBox(this, QStringLiteral("Trim Down conflict with button assignment"));
        return 0;
    }
    if (up == down) {
        warningBox(this, QStringLiteral("Remap button assignment"));
        return 0;
    }
    UART_set_chan_config_t edited = workChanConfig[0];
    edited.trim_up_button = up;
    edited.trim_down_button = down;
    emit send_uart_Config_chan(0, &edited);
    on_pushButton_saveConfigure_clicked();
    doConfigureUpdate_chan(1);
    unsigned char channel = 0;
    verifiedSend(CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte, &channel);
    remapDialog->showTrimKeys();
    return 0;
}

int karvcurve::sendRemap(uint8_t key) {
    if (!linkUp()) {
        refuseDeviceOffline();
        return 0;
    }
    // The buttons in effect, as for the trim buttons above.
    if (key == remapDialog->trimUpKeyInEffect()) {
        warningBox(this, QStringLiteral("Button assigned conflicts with trim up"));
        return 0;
    }
    if (key == remapDialog->trimDownKeyInEffect()) {
        warningBox(this, QStringLiteral("Button assigned conflicts with trim down"));
        return 0;
    }
    UART_set_chan_config_t edited = workChanConfig[0];
    edited.master_button = key;
    emit send_uart_Config_chan(0, &edited);
    on_pushButton_saveConfigure_clicked();
    doConfigureUpdate_chan(1);
    unsigned char channel = 0;
    verifiedSend(CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte, &channel);
    remapDialog->showMasterKey();
    return 0;
}

// --- factory reset and address scan ---

void karvcurve::on_pushButton_FactoryReset_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    QMessageBox question(QMessageBox::Information, QStringLiteral("Please Confirm"),
                         QStringLiteral("Confirm Factory Restore?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) {
        return;
    }
    // The question's event loop may have seen the link go.
    if (linkUp()) {
        verifiedSend(CMD_FACTORY_RESET, PayloadLength::kNoPayload, nullptr);
        on_pushButton_closePort_clicked();
    }
    qDebug() << "FactoryReset" << timeNow();
}

void karvcurve::scanDeviceAddresses() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    for (int address = 1; address <= 254; ++address) {
        sendCommand(static_cast<uint8_t>(address), CMD_GET_SYS_CONFIG, PayloadLength::kGetSysConfig,
                    nullptr);
        ReciveData(0);
    }
}

// --- idle slots: nothing connects to them ---

void karvcurve::OnConnectUDP() {}
void karvcurve::OnConnectOstrelKarv() {}
void karvcurve::onSTOP_send() {}
void karvcurve::onspare_send() {}
void karvcurve::OnChangeChannel() {
    onspare_send();
}
void karvcurve::onCommandWord_send() {
    onspare_send();
}
void karvcurve::onAftLimit_send() {
    emit sendFocPosWrite();
}
void karvcurve::onCable_send() {
    onAftLimit_send();
}
void karvcurve::onAft_send() {
    onAftLimit_send();
}
void karvcurve::onfwd_send() {
    emit sendswitchsWrite();
}
void karvcurve::onJamPos_send() {
    onfwd_send();
}
void karvcurve::doChannel_Configure_karv(int parameter, int channel, int kind, u32 value,
                                         int flag) {
    if (channel == currentChannel) {
        settingDialog->onChannel_Configure(parameter, kind, value, flag);
    }
}
void karvcurve::doChannel_Configure_karv_ask(int parameter, int channel, int kind, u32 value,
                                             int flag) {
    if (channel == currentChannel) {
        settingDialog->onChannel_Configure_ask(parameter, kind, value, flag);
    }
}
