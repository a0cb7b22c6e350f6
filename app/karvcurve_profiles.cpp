// Configuration profiles: the system record and both channels' user records
// saved to and loaded from a small text file (ProfileCsv). A loaded profile
// is shown, written to the controller's channels (not stored there: that is
// "Save Configure") and the selected channel is read back.
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QTime>
#include <cstring>

#include "file_dialogs.h"
#include "karvcurve.h"
#include "profile_csv.h"
#include "ui_karvcurve.h"

namespace {

static_assert(sizeof(UART_set_sys_config_t) == ProfileCsv::kSysBytes, "system part of a profile");
static_assert(sizeof(UART_set_chan_config_t) == ProfileCsv::kChanBytes,
              "channel part of a profile");

QString timeNow() {
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}

}  // namespace

void karvcurve::on_pushButton_saveProfile_clicked() {
    const QString path = FileDialogs::getSaveFileName(this, QStringLiteral("Save File"), QString(),
                                                      QStringLiteral("Files (*.csv);;All (*.*)"),
                                                      ProfileCsv::fileSuffix());
    // A cancelled dialog: nothing happens.
    if (path.isEmpty()) {
        return;
    }
    // What the window last received or loaded; the controller is not asked.
    ProfileCsv::Bytes bytes{};
    std::memcpy(bytes.data(), &workSysConfig, ProfileCsv::kSysBytes);
    std::memcpy(bytes.data() + ProfileCsv::kChan0Offset, &workChanConfig[0],
                ProfileCsv::kChanBytes);
    std::memcpy(bytes.data() + ProfileCsv::kChan1Offset, &workChanConfig[1],
                ProfileCsv::kChanBytes);
    // Whole or not at all: an earlier profile is never left half written.
    QString error;
    if (!ProfileCsv::save(path, bytes, &error)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        qWarning().noquote()
            << QStringLiteral("Profile file not written: %1 (%2)").arg(absolute, error);
        QMessageBox::warning(this, QStringLiteral("WARNING"),
                             tr("Profile file not written: %1").arg(absolute));
        return;
    }
    ui->statusbar->showMessage(tr("creat profile success:%1").arg(path));
}

void karvcurve::on_pushButton_loadProfile_clicked() {
    const QString path = FileDialogs::getOpenFileName(
        this, tr("Excel file"), QCoreApplication::applicationDirPath(), tr("Files (*.csv)"));
    qDebug() << "feile" << path;
    qDebug() << "loadProfile" << timeNow();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "Open Excel file failed!";
        return;
    }
    // A file far larger than a profile is refused unread.
    const ProfileCsv::Result profile = ProfileCsv::fromFile(file);
    file.close();
    if (!profile.good) {
        QMessageBox::warning(this, QStringLiteral("WARNING"),
                             tr("Invalid profile: %1").arg(QFileInfo(path).absoluteFilePath()));
        return;
    }
    const uint8_t *bytes = profile.bytes.data();

    // Only shown: the system part is never sent.
    std::memcpy(&sysConfig, bytes, ProfileCsv::kSysBytes);
    onUARTget_sys_config(&sysConfig);

    // Whole received-form records, check bytes 0: the display reads nothing
    // beyond the file's bytes.
    for (int channel = 0; channel < 2; ++channel) {
        profileChanConfig[channel] = UART_get_chan_config_t{};
        std::memcpy(&profileChanConfig[channel],
                    bytes + (channel == 0 ? ProfileCsv::kChan0Offset : ProfileCsv::kChan1Offset),
                    ProfileCsv::kChanBytes);
    }
    onUARTget_channel_config(0, &profileChanConfig[0]);
    onUARTget_channel_config(1, &profileChanConfig[1]);

    QMessageBox::information(this, tr("Success"), tr("Profile Loaded"));

    // Written, not stored. Each write gets a copy: the first one's waits may
    // bring replies that change the working records.
    UART_set_chan_config_t records[2];
    for (int channel = 0; channel < 2; ++channel) {
        std::memcpy(&workChanConfig[channel], &profileChanConfig[channel], ProfileCsv::kChanBytes);
        records[channel] = workChanConfig[channel];
    }
    emit send_uart_Config_chan(0, &records[0]);
    emit send_uart_Config_chan(1, &records[1]);

    // Reads the selected channel back, which draws its curve again.
    if (currentChannelMirror == 0) {
        on_pushButton_channel_0_clicked();
    } else if (currentChannelMirror == 1) {
        on_pushButton_channel_1_clicked();
    }
}
