/*
 * Backs a settings form that shows the controller's system record and two channel records in a
 * tree, edits one field at a time and sends the whole record back. The two onUARTget slots fill
 * the kept copies and their filled flags. Sending a field or saving a profile needs those flags,
 * so a record must have arrived or a profile been loaded first. Sending never talks to the port
 * directly: each request leaves as a signal. Loading a profile feeds its bytes through the same
 * receive slots and then emits all three records.
 */
#include "setting.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <cstring>

#include "dialog_entries.h"
#include "file_dialogs.h"
#include "profile_csv.h"
#include "tree_model.h"
#include "ui_setting.h"

setting::setting(QWidget *parent) : QWidget(parent), ui(new Ui::setting) {
    ui->setupUi(this);
    initTree();
    // -1 means that no row has been picked yet; onSendConfigure returns at once on a parent row of
    // -1.
    treeParentRow = -1;
    treeRow = -1;
    // setModel in initTree gives the view its selection model, so this connection has to come
    // after initTree. A later setModel would install another selection model and leave this
    // connection behind.
    connect(ui->view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &setting::updateActions);
    // Connected here, not by name: these three slots are not named after
    // their buttons.
    connect(ui->pushButton_loadConfigure, &QPushButton::clicked, this, &setting::onLoadConfigure);
    connect(ui->pushButton_eraseConfigure, &QPushButton::clicked, this, &setting::onEraseConfigure);
    connect(ui->pushButton_send_value, &QPushButton::clicked, this, &setting::onSendConfigure);
}

setting::~setting() {
    // The view lets go of a model that goes first.
    delete model;
    // This frees only the struct of widget pointers. The widgets are children of this form and go
    // with the QWidget base, after the model.
    delete ui;
}

void setting::initTree() {
    ui->statusbar->showMessage(tr("Position: "));
    ui->view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    model = loadTreeModel();
    ui->view->setModel(model);
    for (int column = 0; column < model->columnCount(); ++column) {
        ui->view->resizeColumnToContents(column);
    }
    ui->view->expandAll();
    const int widths[] = {200, 90, 140, 60, 60};
    // The fixed widths replace the content widths of columns 0 to 4; a column past those would
    // keep the width fitted to its content.
    for (int column = 0; column < 5; ++column) {
        ui->view->setColumnWidth(column, widths[column]);
    }
    // A click records the row that onSendConfigure later edits, while selection changes go to
    // updateActions, which only refreshes the status bar.
    connect(ui->view, &QTreeView::clicked, this, &setting::on_currentChanged);
}

void setting::onChannel_Configure(int, int, u32, int) {}

void setting::onChannel_Configure_ask(int, int, u32, int) {}

// --- texts of the controller's words ---

QString setting::formatVersion(u32 word) {
    return DeviceText::formatVersion(word);
}

QString setting::formatSerialNumber(u32 word) {
    return DeviceText::formatSerialNumber(word);
}

std::optional<u32> setting::parseVersion(const QString &text) {
    return DeviceText::parseVersion(text);
}

std::optional<u32> setting::parseSerialNumber(const QString &text) {
    return DeviceText::parseSerialNumber(text);
}

QString setting::formatDotted(u32 word) {
    return DeviceText::formatDotted(word);
}

std::optional<u32> setting::parseDotted(const QString &text) {
    return DeviceText::parseDotted(text);
}

// --- the tree ---

void setting::on_currentChanged() {
    // Keeps the position as two row numbers, the parent's and the row below it. Parent row 0
    // stands for the system record, 1 and 2 for channels 0 and 1.
    const QModelIndex current = ui->view->selectionModel()->currentIndex();
    treeParentRow = treeParentRowOf(current);
    treeRow = current.row();
}

void setting::updateActions() {
    ui->statusbar->setStyleSheet(QStringLiteral("color:black"));
    const QModelIndex current = ui->view->selectionModel()->currentIndex();
    if (!current.isValid()) {
        return;
    }
    ui->view->closePersistentEditor(current);
    ui->statusbar->showMessage(treePositionText(current));
}

void setting::onUARTget_sys_config(UART_get_sys_config_t *record) {
    // Copies the full size of sysConfig, so the caller must pass a complete record, but it may
    // release the record as soon as this returns.
    std::memcpy(&sysConfig, record, sizeof sysConfig);
    sysConfigFilled = true;
    // The texts go to the children of top row 0 in order, the same order as the fields array in
    // onSendConfigure. Only the low byte of the channel count is shown: 0x0302 appears as 2.
    model->setChildValues(
        0, {formatVersion(sysConfig.Hardware_version), formatVersion(sysConfig.Device_version),
            formatSerialNumber(sysConfig.Serial_number),
            QString::number(sysConfig.Channels_number & 0xFFu)});
}

void setting::onUARTget_channel_config(uint8_t channel, UART_get_chan_config_t *record) {
    // The kept copies and flags have two entries, so a higher channel number is dropped before it
    // can index past them.
    if (channel > 1) {
        return;
    }
    UART_get_chan_config_t &kept = factoryChanConfig[channel];
    std::memcpy(&kept, record, sizeof kept);
    factoryChanFilled[channel] = true;
    // Top row 0 belongs to the system record, so channel 0 goes to row 1 and channel 1 to row 2.
    // onSendConfigure subtracts the same 1.
    model->setChildValues(channel + 1,
                          channelFieldTexts(reinterpret_cast<const unsigned char *>(&kept)));
}

// --- requests ---

void setting::onLoadConfigure() {
    // The three request slots differ only in the number they emit: 1 to load, 2 to save, 3 to
    // erase.
    emit send_Configure_COM(1);
}

void setting::onSaveConfigure() {
    emit send_Configure_COM(2);
}

void setting::onEraseConfigure() {
    emit send_Configure_COM(3);
}

void setting::onset_config_ask(int ok) {
    // Any value other than 0 counts as success.
    ui->statusbar->showMessage(ok != 0 ? tr("Set Succeed") : tr("Set Fail"));
}

void setting::refuse(const QString &text) {
    QMessageBox::warning(this, QStringLiteral("WARNING"), text);
}

// Changes one field in a copy of the last received record and sends the whole copy. The kept
// record and the tree stay as they were until a new record arrives through the receive slots. A
// parent row above 2 sends nothing.
void setting::onSendConfigure() {
    if (treeParentRow == -1) {
        return;
    }
    const QString text = ui->lineEdit_send_value->text();
    const QString unfilled = QStringLiteral("Press Update Configure first");
    const QString invalid = QStringLiteral("Invalid value: %1").arg(text);
    if (treeParentRow == 0) {
        if (!sysConfigFilled) {
            refuse(unfilled);
            return;
        }
        UART_set_sys_config_t record{};
        // The size is that of the outgoing type, so it must be no larger than the received type
        // and share its layout from the first byte.
        std::memcpy(&record, &sysConfig, sizeof record);
        const FieldEdit edit = editSystemField(record, treeRow, text);
        if (edit == FieldEdit::Refused) {
            refuse(invalid);
            return;
        }
        // Only a stored edit is logged; any other result that is not a refusal still sends the
        // copy. The array has four entries, so Stored must come only for rows 0 to 3.
        if (edit == FieldEdit::Stored) {
            const u32 fields[] = {record.Hardware_version, record.Device_version,
                                  record.Serial_number, record.Channels_number};
            qDebug("type: 0x%x\n", fields[treeRow]);
        }
        // The record lives on this stack frame. Receivers must copy it during the emit; a queued
        // connection would get a pointer to an object that no longer exists. The same holds for
        // the other record signals.
        emit send_uart_Config_u32(&record);
    } else if (treeParentRow == 1 || treeParentRow == 2) {
        // Parent row 2, for example, gives channel 1, whose record and flag are then used.
        const int channel = treeParentRow - 1;
        if (!factoryChanFilled[channel]) {
            refuse(unfilled);
            return;
        }
        UART_set_chan_config_t record{};
        std::memcpy(&record, &factoryChanConfig[channel], sizeof record);
        if (editChannelField(record, treeRow, text) == FieldEdit::Refused) {
            refuse(invalid);
            return;
        }
        emit send_uart_Config_chan(static_cast<uint8_t>(channel), &record);
    }
}

// setupUi connects slots named on_<object>_<signal> by name, so renaming this slot alone drops the
// connection without a compile error.
void setting::on_pushButton_SendFre_clicked() {
    // Not a number gives 0, which the window takes as 1 Hz.
    emit send_Fre_Peridic(ui->lineEdit_SendFre->text().toInt());
}

void setting::on_pushButton_channel_num_clicked() {
    // A checkable button changes state before it emits clicked, so this is the new state: 1 after
    // the click that checks it.
    emit send_Peridic_switch(ui->pushButton_channel_num->isChecked() ? 1 : 0);
}

void setting::on_pushButton_force_input_clicked() {
    fp32 values[3] = {};
    const QLineEdit *fields[] = {ui->lineEdit_force_input, ui->lineEdit_aero_offset,
                                 ui->lineEdit_aero_gradient};
    // All three entries are parsed before anything is emitted; the first invalid one is named in
    // the warning and nothing is sent.
    for (int i = 0; i < 3; ++i) {
        const std::optional<fp32> value = floatEntry(fields[i]->text());
        if (!value) {
            refuse(QStringLiteral("Invalid value: %1").arg(fields[i]->text()));
            return;
        }
        values[i] = *value;
    }
    UART_set_channel_intForce_t record{};
    record.force_1 = values[0];
    record.force_2 = values[1];
    record.force_3 = values[2];
    emit send_uart_force_input(&record);
}

void setting::on_pushButton_Trim_Control_0_clicked() {
    uint8_t switches[3] = {};
    const QLineEdit *switchFields[] = {ui->lineEdit_switch_0, ui->lineEdit_switch_hw_trim,
                                       ui->lineEdit_switch_coupled};
    for (int i = 0; i < 3; ++i) {
        const std::optional<uint8_t> value = byteEntry(switchFields[i]->text());
        if (!value) {
            refuse(QStringLiteral("Invalid value: %1").arg(switchFields[i]->text()));
            return;
        }
        switches[i] = *value;
    }
    fp32 floats[4] = {};
    // The order of the arrays, not the names, ties an entry to its member: lineEdit_Trim_2 ends up
    // in speed and lineEdit_ap_vel_0 in position.
    const QLineEdit *floatFields[] = {ui->lineEdit_Trim_2, ui->lineEdit_ap_vel_0,
                                      ui->lineEdit_Trim_init, ui->lineEdit_switch_hw_trim_vel};
    for (int i = 0; i < 4; ++i) {
        const std::optional<fp32> value = floatEntry(floatFields[i]->text());
        if (!value) {
            refuse(QStringLiteral("Invalid value: %1").arg(floatFields[i]->text()));
            return;
        }
        floats[i] = *value;
    }
    UART_set_channel_switch_t record{};
    record.mode = switches[0];
    record.hardware_trim = switches[1];
    record.yoke_coupled = switches[2];
    record.speed = floats[0];
    record.position = floats[1];
    record.value_3 = floats[2];
    record.value_4 = floats[3];
    emit send_uart_trimAP_switch(&record);
    qDebug() << "feile";
}

// --- profile files ---

bool setting::recordsFilled() const {
    // The receive slots set these flags, and loading a profile calls those slots too, so a loaded
    // profile also counts as filled.
    return sysConfigFilled && factoryChanFilled[0] && factoryChanFilled[1];
}

void setting::on_pushButton_saveProfile_clicked() {
    if (!recordsFilled()) {
        refuse(QStringLiteral("Press Update Configure first"));
        return;
    }
    const QString path = FileDialogs::getSaveFileName(this, QStringLiteral("Save File"), QString(),
                                                      QStringLiteral("Files (*.csv);;All (*.*)"),
                                                      ProfileCsv::fileSuffix());
    // An empty path means the dialog was cancelled, which ends the slot without a message.
    if (path.isEmpty()) {
        return;
    }
    ProfileCsv::Bytes bytes{};
    // The file holds the raw bytes of the three records at fixed offsets, so their memory layout
    // is part of the format. Loading uses the same offsets and sizes; change both together.
    std::memcpy(bytes.data(), &sysConfig, ProfileCsv::kSysBytes);
    std::memcpy(bytes.data() + ProfileCsv::kChan0Offset, &factoryChanConfig[0],
                ProfileCsv::kChanBytes);
    std::memcpy(bytes.data() + ProfileCsv::kChan1Offset, &factoryChanConfig[1],
                ProfileCsv::kChanBytes);
    profileLines.clear();
    for (int i = 0; i < ProfileCsv::kBytes; ++i) {
        // Each byte adds four list entries: a first byte of 17 gives "0", ",", "17" and a newline.
        // The save below takes the byte array, not this list.
        profileLines << QString::number(i) << QStringLiteral(",")
                     << QString::number(bytes[static_cast<size_t>(i)]) << QStringLiteral("\n");
    }
    // Written whole or not at all.
    QString error;
    if (!ProfileCsv::save(path, bytes, &error)) {
        const QString absolute = QFileInfo(path).absoluteFilePath();
        qWarning().noquote()
            << QStringLiteral("Profile file not written: %1 (%2)").arg(absolute, error);
        refuse(QStringLiteral("Profile file not written: %1").arg(absolute));
        return;
    }
    ui->statusbar->showMessage(tr("creat profile success:%1").arg(path));
}

void setting::on_pushButton_loadProfile_clicked() {
    const QString path = FileDialogs::getOpenFileName(
        this, tr("Excel file"), QCoreApplication::applicationDirPath(), tr("Files (*.csv)"));
    qDebug() << "feile" << path;
    QFile file(path);
    // A cancelled dialog gives an empty path, which cannot be opened, so it ends here with only a
    // debug line.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Open Excel file failed!";
        return;
    }
    // A file far larger than a profile is refused unread, so it neither
    // stalls the dialog nor floods the log with its lines.
    const ProfileCsv::Result profile = ProfileCsv::fromFile(file);
    file.close();
    for (int line = 0; line < profile.lineCount; ++line) {
        qDebug() << line;
    }
    if (!profile.tooLarge && profile.lineCount != ProfileCsv::kBytes) {
        qDebug() << "字节数" << profile.lineCount - 1;
    }
    // Nothing has been changed or emitted up to here, so a refused profile leaves the tree and the
    // kept records as they were.
    if (!profile.good) {
        refuse(QStringLiteral("Invalid profile: %1").arg(QFileInfo(path).absoluteFilePath()));
        return;
    }
    // Each part into a zeroed record of full size: the display copies the
    // whole received form.
    const uint8_t *bytes = profile.bytes.data();
    UART_get_sys_config_t shownSys{};
    std::memcpy(&shownSys, bytes, ProfileCsv::kSysBytes);
    UART_get_chan_config_t shownChan[2]{};
    std::memcpy(&shownChan[0], bytes + ProfileCsv::kChan0Offset, ProfileCsv::kChanBytes);
    std::memcpy(&shownChan[1], bytes + ProfileCsv::kChan1Offset, ProfileCsv::kChanBytes);
    // Going through the receive slots updates the tree, the kept records and the filled flags
    // together, so later edits and saves start from the profile's values.
    onUARTget_sys_config(&shownSys);
    onUARTget_channel_config(0, &shownChan[0]);
    onUARTget_channel_config(1, &shownChan[1]);

    // The outgoing records are separate types, filled from the same bytes; any part the profile
    // does not cover stays zero.
    UART_set_sys_config_t sentSys{};
    std::memcpy(&sentSys, bytes, ProfileCsv::kSysBytes);
    UART_set_chan_config_t sentChan[2]{};
    std::memcpy(&sentChan[0], bytes + ProfileCsv::kChan0Offset, ProfileCsv::kChanBytes);
    std::memcpy(&sentChan[1], bytes + ProfileCsv::kChan1Offset, ProfileCsv::kChanBytes);
    // The system record goes first, then channels 0 and 1. Nothing here waits for an answer, so
    // the tree already shows the profile whatever the outcome.
    emit send_uart_Config_u32(&sentSys);
    emit send_uart_Config_chan(0, &sentChan[0]);
    emit send_uart_Config_chan(1, &sentChan[1]);
}
