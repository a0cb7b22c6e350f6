// The device link as the window drives it: the receive path, the reply
// parser, the verified send, connecting and disconnecting, the polls and
// their displays. All of it runs on the GUI thread; delayMs and the modal
// boxes run nested event loops, so timers and clicks can run in between.
#include <QDebug>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextEdit>
#include <QTime>
#include <atomic>
#include <cstring>
#include <mutex>

#include "cxpdata.h"
#include "fault_state.h"
#include "karvcurve.h"
#include "qcustomplot.h"
#include "remap.h"
#include "reply_decoder.h"
#include "serial.h"
#include "setconf.h"
#include "setini.h"
#include "ui_karvcurve.h"
#include "usbget.h"
#include "widget_updates.h"

// Set by the verified send: 1 when the controller echoed the frame.
int ackReceived = 0;
// The channel button clicked last, also when the click was refused.
int currentChannelMirror = 0;

namespace {

constexpr uint8_t kHandshakeAddress = 0x01;
constexpr int kReadTimeoutMs = 3;
constexpr int kLinkLossErrors = 20;
constexpr int kSearchTickLimit = 50;
constexpr int kVerifyPolls = 20;
constexpr int kVerifyRetries = 3;

// One latch per fault text, shared by both channels' status displays.
FaultLatches faultLatches;

QString timeNow() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

void informationBox(QWidget *parent, const char *title, const char *text) {
    QMessageBox::information(parent, QString::fromUtf8(title), QString::fromUtf8(text));
}

}  // namespace

void resetFaultLatches() {
    faultLatches = FaultLatches();
}

bool karvcurve::linkUp() const {
    return portOpen == 1 && deviceConnected == 1;
}

void karvcurve::refuseDeviceOffline() {
    QMessageBox::warning(this, QStringLiteral("WARNING"), QStringLiteral("Device Offline"));
}

int karvcurve::sendCommand(uint8_t address, uint8_t command, uint8_t length,
                           const unsigned char *payload) {
    txFrame[kFrameStart] = kFrameStartByte;
    txFrame[kFrameAddress] = address;
    txFrame[kFrameCommand] = command;
    txFrame[kFrameLength] = length;
    return sendFrame(payload);
}

void karvcurve::verifiedSend(uint8_t command, uint8_t length, unsigned char *payload) {
    sendCommand(deviceAddress, command, length, payload);
    jiaoyanchongfa(payload);
    ReciveData(0);
}

const QString &karvcurve::lampStyle(int lamp) const {
    switch (static_cast<Lamp>(lamp)) {
        case Lamp::Red:
            return ledRed;
        case Lamp::Green:
            return ledGreen;
        case Lamp::Yellow:
            break;
    }
    return ledYellow;
}

// --- receive path and reply dispatch ---

int karvcurve::ReciveData(int) {
    const QByteArray packet = receivePacket(kReadTimeoutMs);
    if (hidMode == 1 && readFailures > kLinkLossErrors) {
        readFailures = 0;
        hidMode = 0;
        stopPeriodicTimers();
        ui->label_deviceConState->setText(QStringLiteral("Device Offline"));
        for (QLabel *lamp : {ui->label_deviceLed, ui->label_faultLed_3, ui->label_faultLed,
                             ui->label_faultLed_2}) {
            lamp->setStyleSheet(ledRed);
        }
        ui->label_faultState_3->setText(QStringLiteral("Communication Lost"));
        ui->label_faultState->setText(QStringLiteral("Pitch Fault"));
        ui->label_faultState_2->setText(QStringLiteral("Roll Fault"));
        QMessageBox::warning(this, QStringLiteral("WARNING"), QStringLiteral("Connection Lost"));
        qDebug() << "Lose Connection" << timeNow();
    }
    if (!packet.isEmpty()) {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.append(packet.constData(), packet.size());
    }
    return 0;
}

void karvcurve::dealWithSerialData() {
    // Cut under the buffer's lock; shown and handled after it, since showing
    // and handling may run nested event loops (boxes, signals).
    FrameCut cut;
    DecodedReply reply;
    QString shown;
    QString whole;
    int wholeSize = 0;
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        if (receiveBuffer.isEmpty()) {
            return;
        }
        const auto *bytes = reinterpret_cast<const unsigned char *>(receiveBuffer.constData());
        cut = cutFrame(bytes, receiveBuffer.size());
        // The console gets the bytes of the one frame this tick looks at, so
        // a backlog is shown once, frame by frame, not again on every tick.
        shown = QString::fromLatin1(
            QByteArray::fromRawData(receiveBuffer.constData(), cut.size).toHex());
        if (cut.verdict == CutVerdict::BadChecksum) {
            whole = QString::fromLatin1(receiveBuffer.toHex());
            wholeSize = receiveBuffer.size();
        } else if (cut.verdict == CutVerdict::Frame) {
            decodeReply(bytes, cut.size, reply);
        }
        if (cut.verdict != CutVerdict::Waiting) {
            receiveBuffer.remove(0, cut.size);  // consumed whatever its checksum says
        }
    }
    toConsole(shown);
    if (cut.verdict == CutVerdict::Waiting) {
        return;  // the rest of the frame has not arrived yet
    }
    if (cut.verdict == CutVerdict::BadChecksum) {
        qDebug("CRC ERR");
        qDebug("dataLength %d", cut.payloadLength);
        qDebug("cRC16_data 0x%x", cut.receivedCrc);
        qDebug("cRC16 0x%x", cut.receivedCrc & 0xFF);
        qDebug("cRC16 0x%x", cut.receivedCrc >> 8);
        qDebug("sss 0x%x", cut.computedCrc);
        qDebug().noquote() << QStringLiteral("后收到：") + whole;
        qDebug().noquote() << QStringLiteral("后收到字节数：") + QString::number(wholeSize);
        return;
    }
    handleReply(reply);
    serial->clearBuffer();
}

void karvcurve::handleReply(const DecodedReply &reply) {
    switch (reply.kind) {
        case ReplyKind::SystemConfig:
            sysConfig = reply.sysConfig;
            if (sysConfig.Channels_number == 2 && deviceConnected == 0) {
                deviceConnected = 1;
                deviceAddress = reply.address;
                ui->label_deviceLed->setStyleSheet(ledGreen);
                ui->label_deviceConState->setText(QStringLiteral("Device Connected"));
                stopSearchDvTimerIfActive();
                doConfigureUpdate_chan(1);
            }
            emit sendUARTget_sys_config(&sysConfig);
            break;
        case ReplyKind::SetStatus:
            if (reply.status == 1) {
                informationBox(this, "Success", "Profile Saved");
            } else {
                informationBox(this, "Fail", "Profile Save Failed");
            }
            break;
        case ReplyKind::FactoryChannel:
            if (reply.hasChannel()) {
                factoryChanConfig[reply.channel] = reply.chanConfig;
                emit sendUARTget_config_config(reply.channel, &factoryChanConfig[reply.channel]);
            }
            break;
        case ReplyKind::UserChannel:
            if (reply.hasChannel()) {
                const uint8_t channel = reply.channel;
                UART_get_chan_config_t &record = userChanConfig[channel];
                record = reply.chanConfig;
                std::memcpy(&effectConf->chanConfig[channel], &record, sizeof record);
                hwDefaultSpeed[channel] = record.HW_default_speed;
                if (channel == 0) {
                    remapDialog->masterKey = record.master_button;
                    remapDialog->trimUpKey = record.trim_up_button;
                    remapDialog->trimDownKey = record.trim_down_button;
                } else {
                    remapDialog->rollKeys = {record.master_button, record.trim_up_button,
                                             record.trim_down_button};
                }
                std::memcpy(&confDialog->chanConfig[channel], &record,
                            sizeof(UART_set_chan_config_t));
                emit sendUARTget_config_value(channel, &record);
            }
            break;
        case ReplyKind::FactoryReset:
            if (reply.status == 1) {
                informationBox(this, "Success", "Factory Reset Successful");
                on_pushButton_closePort_clicked();
            } else {
                informationBox(this, "Fail", "Factory Reset Failed");
            }
            break;
        case ReplyKind::Firmware:
            std::memcpy(firmwareReply, reply.firmwareReply, sizeof firmwareReply);
            if (reply.status == 0) {
                firmwareState = 0;
                firmwareTicks = 0;
                QMessageBox::critical(this, QStringLiteral("ERROR"),
                                      QStringLiteral("UPgrade Failed"));
                stopUpdateFirewareTimerIfActive();
                startTxTimer();
                startTxInforTimer();
                on_pushButton_closePort_clicked();
            }
            break;
        case ReplyKind::Feedback:
            if (!reply.hasChannel()) {
                break;
            }
            if (!reply.feedbackPlausible) {
                // No yoke value comes near this: keep what is shown.
                qDebug("Feedback of channel %d ignored: a value is not finite or beyond %g",
                       reply.channel, double(kFeedbackLimit));
                break;
            }
            std::memcpy(feedback[reply.channel], reply.feedback, sizeof reply.feedback);
            showFeedback();
            break;
        case ReplyKind::DeviceStatus:
            if (reply.hasChannel()) {
                std::memcpy(deviceStatus[reply.channel], reply.deviceStatus,
                            sizeof reply.deviceStatus);
                showDeviceStatus(reply.channel);
            }
            break;
        case ReplyKind::Unhandled:
            break;  // replies nobody waits for
    }
}

void karvcurve::jiaoyan(unsigned char *payload) {
    // The header of the frame being verified: a poll running inside one of
    // the waits below rewrites txFrame, so it is put back before sending.
    unsigned char header[kFrameHeaderSize];
    std::memcpy(header, txFrame, sizeof header);

    ackReceived = 0;
    std::memset(lastTxFrame, 0, kDeviceFrameSize);
    std::memset(lastRxFrame, 0, kDeviceFrameSize);
    std::memcpy(txFrame, header, sizeof header);
    sendFrame(payload);
    delayMs(kReadTimeoutMs);
    ReciveData(0);
    for (int i = 0; i < kVerifyPolls; ++i) {
        if (lastRxFrame[kFrameSequenceNumber] == lastTxFrame[kFrameSequenceNumber]) {
            if (lastRxFrame[kFrameCommand] == lastTxFrame[kFrameCommand]) {
                ackReceived = 1;
            }
            break;
        }
        ackReceived = 0;
        ReciveData(0);
        delayMs(1);
    }
    std::memset(lastRxFrame, 0, kDeviceFrameSize);
}

void karvcurve::jiaoyanchongfa(unsigned char *payload) {
    unsigned char header[kFrameHeaderSize];
    std::memcpy(header, txFrame, sizeof header);
    jiaoyan(payload);
    for (int retry = 0; retry < kVerifyRetries && ackReceived == 0; ++retry) {
        std::memcpy(txFrame, header, sizeof header);
        jiaoyan(payload);
    }
}

// --- link life cycle and polling ---

void karvcurve::on_pushButton_openPort_clicked() {
    // Replies left from an earlier link belong to it, not to this one.
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.clear();
    }
    const int session = ++linkSession;
    readFailures = 1;
    hidMode = 1;
    yokeCoupled = 0;

    ui->comboBox_port->setEnabled(false);
    ui->pushButton_searchPort->setEnabled(false);
    ui->pushButton_openPort->setEnabled(false);
    ui->pushButton_closePort->setEnabled(true);
    ui->updatabar->hide();
    ui->ReadyUpdata->show();
    ui->ReadyUpdata->setEnabled(true);

    portOpen = 1;
    startParseTimer();

    MainDeviceOpen opening;
    const bool opened = openMainDevice(&opening);
    // A failure's reason stays in the status bar until something else
    // replaces it; an opening that works takes such a text away.
    const QString failure = openFailureText(opening);
    if (!failure.isEmpty()) {
        ui->statusbar->showMessage(failure);
    } else if (isOpenFailureText(ui->statusbar->currentMessage())) {
        ui->statusbar->clearMessage();
    }
    if (!opened) {
        portOpen = 0;
        stopParseTimer();
        refuseDeviceOffline();
        ui->pushButton_openPort->setEnabled(true);
        ui->pushButton_closePort->setEnabled(false);
        return;
    }

    startTxTimer();
    startTxInforTimer();
    startSearchDvTimer();

    // Opening handshake at the common address; the parser learns the
    // device's own address from the first two-channel reply. Each wait runs
    // the event loop: a Disconnect in one of them ends this session, and the
    // steps after it are not taken.
    const auto handshake = [&](int waitBefore, int waitAfter) {
        sendCommand(kHandshakeAddress, CMD_GET_SYS_CONFIG, PayloadLength::kGetSysConfig, nullptr);
        delayMs(waitBefore);
        if (sessionEnded(session)) {
            return false;
        }
        ReciveData(0);
        if (waitAfter > 0) {
            delayMs(waitAfter);
        }
        return !sessionEnded(session);
    };
    if (!handshake(10, 0) || !handshake(5, 5) || !handshake(5, 5) || !handshake(5, 20)) {
        return;
    }

    const unsigned char channel0 = 0;
    for (int i = 0; i < 2; ++i) {
        sendCommand(deviceAddress, CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte,
                    &channel0);
        ReciveData(0);
        if (sessionEnded(session)) {
            return;
        }
    }
    on_pushButton_channel_0_clicked();
    if (sessionEnded(session)) {
        return;
    }
    openPanelDevice();
}

void karvcurve::on_pushButton_closePort_clicked() {
    ++linkSession;
    ui->pushButton_closePort->setEnabled(false);
    on_btn_disable_clicked();
    on_pushButton_Disconnect_Fsim_clicked();
    on_pushButton_yoke_phy_disable_clicked();
    on_pushButton_yoke_HWtrim_disable_clicked();
    on_pushButton_yoke_coupled_disable_clicked();
    usbGetRunning = 0;
    serialPort->close();
    portOpen = 0;
    deviceConnected = 0;
    ui->comboBox_port->setEnabled(true);
    ui->pushButton_searchPort->setEnabled(true);
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    stopTxTrimTimerIfActive();
    // A user who disconnected gets no "Device Not Answer" afterwards, and a
    // quick reconnect gets the watch's full time.
    stopSearchDvTimerIfActive();
    for (QLabel *lamp :
         {ui->label_deviceLed, ui->label_faultLed, ui->label_faultLed_2, ui->label_faultLed_3}) {
        lamp->setStyleSheet(ledYellow);
    }
    ui->label_deviceConState->setText(QStringLiteral("Device Offline"));
    if (parseTimer.isActive()) {
        stopParseTimer();
    }
    closeDevices();
    ui->pushButton_openPort->setEnabled(true);
}

void karvcurve::slots_timeOutSearchDvTimer() {
    if (searchTicks < kSearchTickLimit) {
        ++searchTicks;
        return;
    }
    stopSearchDvTimer();
    on_pushButton_closePort_clicked();
    QMessageBox::warning(this, QStringLiteral("WARNING"), QStringLiteral("Device Not Answer"));
}

void karvcurve::selectChannel(int channel) {
    currentChannelMirror = channel;
    QPushButton *own = channel == 0 ? ui->pushButton_channel_0 : ui->pushButton_channel_1;
    QPushButton *other = channel == 0 ? ui->pushButton_channel_1 : ui->pushButton_channel_0;
    if (!linkUp()) {
        // Pitch stays checked, Roll stays unchecked while nothing is connected.
        own->setChecked(channel == 0);
        refuseDeviceOffline();
        return;
    }
    currentChannel = channel;
    other->setChecked(false);
    unsigned char payload = static_cast<unsigned char>(channel);
    verifiedSend(CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChannelByte, &payload);
}

void karvcurve::on_pushButton_channel_0_clicked() {
    selectChannel(0);
}

void karvcurve::on_pushButton_channel_1_clicked() {
    selectChannel(1);
}

void karvcurve::pollBothChannels(uint8_t command) {
    if (!linkUp()) {
        return;
    }
    for (unsigned char channel = 0; channel < 2; ++channel) {
        sendCommand(deviceAddress, command, PayloadLength::kChannelByte, &channel);
        ReciveData(0);
    }
}

void karvcurve::slots_timeOutTx() {
    pollBothChannels(CMD_GET_FEEDBACK);
}

void karvcurve::slots_timeOuttxInforTimer() {
    pollBothChannels(CMD_GET_STATUS);
}

void karvcurve::doFre_Peridic(int frequency) {
    txFrequency = qMax(1, frequency);
    if (txTimer.isActive()) {
        txTimer.setInterval(txPeriodMs());
    }
}

void karvcurve::onChannel_num_send(int on) {
    if (on != 0) {
        startTxTimer();
        startTxInforTimer();
    } else {
        stopTxTimerIfActive();
        stopTxInforTimerIfActive();
    }
}

void karvcurve::slots_errorHandler(QSerialPort::SerialPortError error) {
    switch (error) {
        case QSerialPort::DeviceNotFoundError:
            QMessageBox::information(this, tr("Device Not Found"),
                                     tr("Check if the device has been selected or connected."));
            break;
        case QSerialPort::PermissionError:
        case QSerialPort::OpenError:
            QMessageBox::information(
                this, tr("Failed To Open Device"),
                tr("Check if the device is already occupied by other software."));
            on_pushButton_closePort_clicked();
            break;
        default:
            break;
    }
}

void karvcurve::showFault(QLabel *lamp, QLabel *text, const FaultView &view) {
    // Every status poll repeats the state: only a change is drawn.
    showStyle(lamp, lampStyle(static_cast<int>(view.lamp)));
    showText(text, view.text);
    if (view.stopStatusPoll) {
        stopTxInforTimerIfActive();
    }
    if (view.showBox) {
        QMessageBox::warning(this, QStringLiteral("WARNING"), view.text);
        qDebug() << view.text << timeNow();
    }
}

void karvcurve::showDeviceStatus(int channel) {
    if (channel < 0 || channel > 1) {
        return;
    }
    const uint8_t *status = deviceStatus[channel] + kFramePayload;
    shownTemperature = double(status[1]);
    showFixed(ui->lineEdit_Temperature, *shownTemperature, 2);

    if (channel == 0) {
        const FaultView view = faultLatches.systemStatus(status[2]);
        if (view.changed) {
            if (status[2] == 0) {
                ui->ExitBoot->setEnabled(false);
            } else if (status[2] == 3) {
                confDialog->showBootMode();
                ui->ExitBoot->setEnabled(true);
            }
            showFault(ui->label_faultLed_3, ui->label_faultState_3, view);
        }
    }
    const FaultView axis = faultLatches.axisFault(channel, status[3]);
    if (axis.changed) {
        showFault(channel == 0 ? ui->label_faultLed : ui->label_faultLed_2,
                  channel == 0 ? ui->label_faultState : ui->label_faultState_2, axis);
    }
}

namespace {

// Puts an axis to the channel's view; true when that changed it.
bool showAxis(QCPAxis *axis, double limit, const QString &label) {
    const QCPRange range(-limit, limit);
    const bool changed =
        axis->range() != range || axis->label() != label || axis->ticker()->tickCount() != 11;
    if (changed) {
        axis->setRange(range);
        axis->setLabel(label);
        axis->ticker()->setTickCount(11);
    }
    return changed;
}

}  // namespace

void karvcurve::toConsole(const QString &line) {
    if (!ui->textEdit_Debug->isHidden()) {
        ui->textEdit_Debug->append(line);
        return;
    }
    consoleBacklog.append(line);
    if (consoleBacklog.size() > kConsoleMaxLines) {
        consoleBacklog.removeFirst();
    }
}

void karvcurve::showFeedbackFields(const FeedbackView &view) {
    showFixed(ui->lineEdit_pos_0, view.position, 2);
    showFixed(ui->lineEdit_com_force_0, view.force, 1);
    showFixed(ui->lineEdit_trim_pos_0, view.trim, 2);
}

void karvcurve::showFeedback() {
    const FeedbackView view = feedbackView(currentChannel, feedback, positionFactor);
    if (shownFeedback && *shownFeedback == view) {
        return;  // the other channel's reply, or the same values again
    }
    const bool channelChanged = !shownFeedback || shownFeedback->channel != view.channel;
    shownFeedback = view;
    showFeedbackFields(view);

    QCustomPlot *plot = ui->customplot1;
    bool wholePlot = false;
    if (channelChanged && plot->graphCount() > 2) {
        plot->graph(2)->setData(historyKeys, historyValues);
        wholePlot = true;
    }
    // The axes snap back to the channel's view whenever the values move.
    const bool pitch = view.channel == 0;
    wholePlot |=
        showAxis(plot->xAxis, pitch ? 83 : 90,
                 pitch ? QStringLiteral("Position（mm）") : QStringLiteral("Position（°）"));
    wholePlot |= showAxis(plot->yAxis, pitch ? 120 : 60, QStringLiteral("Force（N）"));

    // The two markers: a vertical line at the position, a horizontal one at
    // the force, on a buffered layer of their own (set up with the plot).
    bool markersMoved = false;
    if (plot->graphCount() > 5) {
        const double p = view.position;
        const double f = view.force;
        QCPGraph *vertical = plot->graph(4);
        QCPGraph *horizontal = plot->graph(5);
        markersMoved = vertical->data()->isEmpty() || horizontal->data()->isEmpty() ||
                       vertical->data()->at(0)->key != p || horizontal->data()->at(0)->value != f;
        if (markersMoved) {
            vertical->setData(QVector<double>{p, p}, QVector<double>{250, -250});
            horizontal->setData(QVector<double>{100, -100}, QVector<double>{f, f});
        }
    }
    if (wholePlot) {
        // Drawn once the event loop is free: changes within one pass draw
        // once, the markers with them.
        plotReplotQueued = true;
        plot->replot(QCustomPlot::rpQueuedReplot);
    } else if (markersMoved && !plotReplotQueued) {
        // Only the markers' layer is drawn again; the plot lays it over the
        // other layers' buffer as it stands.
        plot->graph(4)->layer()->replot();
    }
}
