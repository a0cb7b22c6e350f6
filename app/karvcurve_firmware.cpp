// The firmware update as the window drives it: entering and leaving the
// controller's boot loader, loading the image, and the firmware timer's tick
// that waits for acceptance, sends the image and waits for the result. What
// a tick decides lives in FirmwareUpdate; here it is read, sent and shown.
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTime>
#include <cstring>

#include "file_dialogs.h"
#include "karvcurve.h"
#include "setconf.h"
#include "ui_karvcurve.h"

uint16_t firmwarePacketNumber = 0;

namespace {

constexpr uint16_t kLoadWaitMs = 1000;
constexpr uint16_t kStartWaitMs = 100;
constexpr uint16_t kPacketWaitMs = 5;

QString timeNow() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

void karvcurve::on_pushButton_loadFireware_clicked() {
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    stopTxTrimTimerIfActive();
    delayMs(kLoadWaitMs);

    const QString path =
        FileDialogs::getOpenFileName(this, tr("Select Update file"),
                                     QCoreApplication::applicationDirPath(), tr("Files (*.bin)"));
    qDebug() << "UpdateFeile" << path;
    QFile probe(path);
    if (!probe.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Open Excel file failed!";
        ui->statusbar->setStyleSheet(QStringLiteral("color:red"));
        ui->statusbar->showMessage(tr("Load Failed"));
        return;
    }
    probe.close();

    firmwareFile.close();
    firmwareFile.setFileName(path);
    firmwareFile.open(QIODevice::ReadOnly);
    firmwareUpdate.imageLoaded();

    const QString name = QFileInfo(path).fileName();
    QMessageBox::information(this, QStringLiteral("File Loaded Successfully"),
                             FirmwareUpdate::loadedText(name, firmwareFile.size()));
    qDebug() << "name" << name;
    qDebug() << "File Loaded Successfully" << timeNow();

    ui->pushButton_startUpdate->setEnabled(true);
    ui->pushButton_loadFireware->setEnabled(false);
    ui->updatabar->show();
    ui->updatabar->setValue(0);
}

void karvcurve::on_ReadyUpdata_clicked() {
    if (QMessageBox::information(
            this, QStringLiteral("Please Confirm"), QStringLiteral("Please Confirm"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes) {
        return;
    }
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    stopTxTrimTimerIfActive();
    delayMs(kLoadWaitMs);
    on_btn_disable_clicked();

    if (!linkUp()) {
        refuseDeviceOffline();
        confDialog->resetUpdateBar();
        return;
    }
    // The controller restarts into its boot loader: no reply comes.
    sendCommand(deviceAddress, CMD_FIRMWARE_UPDATE, PayloadLength::kNoPayload, nullptr);
    ui->ReadyUpdata->setEnabled(false);
    QMessageBox::information(this, QStringLiteral("Success"),
                             QStringLiteral("Please restart the device!"));
    qDebug() << "Ready TO Update" << timeNow();
    on_pushButton_closePort_clicked();
}

void karvcurve::on_pushButton_startUpdate_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    stopPeriodicTimers();
    // No effect frame may go out until the update ends. A Start while an
    // update runs finds the tick already paused by the first one: its end
    // still brings the tick back.
    const bool updateRunning = firmwareUpdate.state() != FirmwareUpdate::State::Idle;
    effectsPausedForUpdate = effectTimer.isActive() || (updateRunning && effectsPausedForUpdate);
    effectTimer.stop();
    delayMs(kStartWaitMs);
    ui->devicesComboBox_FSimSW->setEnabled(true);
    ui->pushButton_Disconnect_Fsim->setEnabled(true);
    ui->pushButton_connect_Fsim->setEnabled(true);

    // A reply kept from an earlier update is no answer to this one's "ready?".
    std::memset(firmwareReply, 0, sizeof firmwareReply);
    updata_start();
    firmwareUpdate.start(lastTxFrame[kFrameSequenceNumber]);
    startUpdateFirewareTimer();
    ui->pushButton_startUpdate->setEnabled(false);
    ui->pushButton_loadFireware->setEnabled(true);
}

void karvcurve::updata_start() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    sendCommand(deviceAddress, CMD_FIRMWARE_UPDATE, PayloadLength::kNoPayload, nullptr);
    ReciveData(0);
}

void karvcurve::slots_timeOutUpdateFireware() {
    using State = FirmwareUpdate::State;
    uint8_t &replyStatus = firmwareReply[kFramePayload];
    ReciveData(0);
    ReciveData(0);
    switch (firmwareUpdate.state()) {
        case State::WaitingForAcceptance:
            ReciveData(0);
            dealWithSerialData();
            switch (
                firmwareUpdate.acceptanceTick(replyStatus, firmwareReply[kFrameSequenceNumber])) {
                case FirmwareUpdate::Acceptance::TimedOut:
                    QMessageBox::critical(this, QStringLiteral("ERROR"),
                                          QStringLiteral("Response Timeout"));
                    qDebug() << "Update—Device Not Answer" << timeNow();
                    endFirmwareUpdate();
                    return;
                case FirmwareUpdate::Acceptance::Accepted:
                    ReciveData(0);
                    break;
                case FirmwareUpdate::Acceptance::Waiting:
                    break;
            }
            break;
        case State::Sending:
            ReciveData(0);
            dealWithSerialData();
            sendFirmwareImage();
            break;
        case State::WaitingForResult: {
            ReciveData(0);
            dealWithSerialData();
            if (firmwareUpdate.resultTickTimedOut()) {
                endFirmwareUpdate();
                replyStatus = FirmwareUpdate::kStatusFailed;
            }
            ReciveData(0);
            dealWithSerialData();
            const FirmwareUpdate::Verdict verdict = firmwareUpdate.verdict(replyStatus);
            if (verdict == FirmwareUpdate::Verdict::Invalid) {
                QMessageBox::critical(this, QStringLiteral("ERROR"),
                                      QStringLiteral("Invalid Firmware"));
                qDebug() << "Update——File is invalid" << timeNow();
                endFirmwareUpdate();
                replyStatus = FirmwareUpdate::kStatusFailed;
            }
            ReciveData(0);
            if (verdict == FirmwareUpdate::Verdict::Success) {
                QMessageBox::information(this, QStringLiteral("Success"),
                                         QStringLiteral("Upgrade Successful"));
                qDebug() << "Update-Device Update Success" << timeNow();
                endFirmwareUpdate();
                replyStatus = FirmwareUpdate::kStatusFailed;
            }
            ReciveData(0);
            ReciveData(0);
            break;
        }
        case State::Idle:
            break;
    }
}

// The sending pass, all within one tick. It sends the bytes it read at its
// start; it stops once something else ended the update (the parser, which
// said why), or once no packet can go out: the link closed, or a write went
// nowhere (an unplugged controller, or a link lost to read errors, leaves the
// link flags as they were: only the write's result tells).
void karvcurve::sendFirmwareImage() {
    if (firmwareUpdate.state() != FirmwareUpdate::State::Sending) {
        return;  // the parser ended the update in this tick's reads
    }
    if (firmwareUpdate.loads() == 0) {
        firmwareUpdate.stop();
        QMessageBox::critical(this, QStringLiteral("ERROR"), QStringLiteral("Upgrade Failed"));
        qDebug() << "Update—loading File is Error" << timeNow();
        endFirmwareUpdate();
        return;
    }
    firmwarePacketNumber = 0;
    const int loadsAtStart = firmwareUpdate.loads();
    const QByteArray image = firmwareFile.readAll();
    const int size = image.size();
    const int packets = FirmwareUpdate::packetCount(size);
    // A "Load Firmware" during the pass has put another image in place:
    // that one stays open.
    const auto closeImageRead = [&] {
        if (firmwareUpdate.loads() == loadsAtStart) {
            firmwareFile.close();
        }
    };
    bool written = true;
    for (int index = 0;; ++index) {
        switch (firmwareUpdate.passCheck(written && linkUp())) {
            case FirmwareUpdate::PassCheck::Go:
                break;
            case FirmwareUpdate::PassCheck::LeftSending:
                closeImageRead();
                return;
            case FirmwareUpdate::PassCheck::Failed:
                qDebug() << "Update—packet not sent" << firmwarePacketNumber << timeNow();
                endFirmwareProgress();
                closeImageRead();
                QMessageBox::critical(this, QStringLiteral("ERROR"),
                                      QStringLiteral("Upgrade Failed"));
                endFirmwareUpdate();
                return;
        }
        if (index == packets) {
            break;
        }
        UART_firmware_packet_t packet = FirmwareUpdate::packet(image, index, firmwarePacketNumber);
        written = sendCommand(deviceAddress, CMD_FIRMWARE_UPDATE, PayloadLength::kFirmwarePacket,
                              reinterpret_cast<const unsigned char *>(&packet)) > 0;
        if (!written) {
            continue;  // the check above ends the pass: no later packet
        }
        delayMs(kPacketWaitMs);
        std::memset(&packet, 0, sizeof packet);
        ++firmwarePacketNumber;
        const int offset = index * FirmwareUpdate::kPieceSize;
        ui->updatabar->setMaximum(size);
        ui->updatabar->setValue(offset);
        confDialog->setUpdateMaximum(size);
        confDialog->setUpdateValue(offset);
    }
    ui->updatabar->setValue(size);
    endFirmwareProgress();
    closeImageRead();
    firmwareUpdate.passDone();
}

void karvcurve::endFirmwareProgress() {
    ui->updatabar->hide();
    ui->ReadyUpdata->show();
    ui->ReadyUpdata->setEnabled(true);
    confDialog->endUpdate();
}

// The polls come back only on a link that is still up: after a Disconnect
// nothing would answer them.
void karvcurve::endFirmwareUpdate() {
    stopUpdateFirewareTimerIfActive();
    const bool resumeEffects = effectsPausedForUpdate;
    effectsPausedForUpdate = false;
    if (linkUp()) {
        startTxTimer();
        startTxInforTimer();
        startTxTrimTimer();
        // The effect tick comes back only when the effects are still on.
        if (resumeEffects && effectsRunning == 1) {
            effectTimer.start(kEffectTickMs);
        }
    }
}

void karvcurve::ExitMode() {
    // No link test: on a closed link the transport writes nothing.
    sendCommand(deviceAddress, CMD_EXIT_BOOT, PayloadLength::kNoPayload, nullptr);
    ui->ExitBoot->setEnabled(false);
    qDebug() << "ExitBootMode" << timeNow();
}

void karvcurve::on_ExitBoot_clicked() {
    ExitMode();
}
