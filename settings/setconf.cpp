/*
 * Edits three float fields of both channel records and relays the dialog's other buttons as
 * signals. The owner fills chanConfig and calls showConf; the change button parses all six texts,
 * stores them back into chanConfig and only then emits confSend. The update routines drive the bar
 * and the buttons and note what they were told in progress, which updateProgress() hands out.
 */
#include "setconf.h"

#include <QMessageBox>
#include <cstddef>
#include <cstring>

#include "dialog_entries.h"
#include "ui_setconf.h"

namespace {

// Offsets of the three fields the dialog edits, each shown in one line edit
// per channel. The record is packed: its floats are copied byte by byte.
const std::size_t kFields[] = {offsetof(UART_set_chan_config_t, damping_variable),
                               offsetof(UART_set_chan_config_t, inertia_variable),
                               offsetof(UART_set_chan_config_t, HW_default_speed)};

// The index picks an entry of kFields: 0 damping, 1 inertia, 2 default speed. The columns of the
// edits tables below follow the same order, so a reordering must change all three.
fp32 fieldOf(const UART_set_chan_config_t &record, int field) {
    fp32 value = 0.0f;
    std::memcpy(&value, reinterpret_cast<const unsigned char *>(&record) + kFields[field],
                sizeof value);
    return value;
}

void setField(UART_set_chan_config_t &record, int field, fp32 value) {
    std::memcpy(reinterpret_cast<unsigned char *>(&record) + kFields[field], &value, sizeof value);
}

}  // namespace

SetConf::SetConf(QWidget *parent) : QWidget(parent), ui(new Ui::SetConf) {
    ui->setupUi(this);
    ui->bar->hide();
}

SetConf::~SetConf() {
    delete ui;
}

void SetConf::showConf() {
    QLineEdit *const edits[2][3] = {{ui->pitch_dam, ui->pitch_ine, ui->pitch_spd},
                                    {ui->roll_dam, ui->roll_ine, ui->roll_spd}};
    for (int channel = 0; channel < 2; ++channel) {
        for (int field = 0; field < 3; ++field) {
            const fp32 value = fieldOf(chanConfig[channel], field);
            // on_change_clicked reads these texts back, so a field shown as 1.23 for 1.234 is
            // stored as 1.23 even when the user did not touch it.
            edits[channel][field]->setText(QString::asprintf("%.2f", double(value)));
        }
    }
}

void SetConf::showBootMode() {
    ui->exit->setEnabled(true);
    ui->ready->setEnabled(false);
}

void SetConf::resetUpdateBar() {
    ++progress.resets;
    progress.value = 0;
    ui->bar->hide();
    ui->bar->setValue(0);
    ui->ready->setEnabled(true);
}

void SetConf::setUpdateMaximum(int maximum) {
    progress.maximum = maximum;
    ui->bar->setMaximum(maximum);
}

void SetConf::setUpdateValue(int value) {
    progress.value = value;
    ui->bar->setValue(value);
}

void SetConf::endUpdate() {
    ++progress.ends;
    ui->bar->hide();
    ui->ready->show();
    ui->ready->setEnabled(true);
    ui->loadfirm->setEnabled(true);
    ui->start->setEnabled(false);
}

void SetConf::on_flash_clicked() {
    emit confGet();
}

void SetConf::on_change_clicked() {
    const QLineEdit *const edits[2][3] = {{ui->pitch_dam, ui->pitch_ine, ui->pitch_spd},
                                          {ui->roll_dam, ui->roll_ine, ui->roll_spd}};
    // Every field is checked before any is stored.
    fp32 values[2][3] = {};
    for (int channel = 0; channel < 2; ++channel) {
        for (int field = 0; field < 3; ++field) {
            const QString text = edits[channel][field]->text();
            const std::optional<fp32> value = floatEntry(text);
            if (!value) {
                QMessageBox::warning(this, QStringLiteral("WARNING"),
                                     QStringLiteral("Invalid value: %1").arg(text));
                // The first bad field ends the attempt: both records stay as they were and nothing
                // is emitted.
                return;
            }
            values[channel][field] = *value;
        }
    }
    // The signal carries no values, so both records must be complete before it goes out.
    for (int channel = 0; channel < 2; ++channel) {
        for (int field = 0; field < 3; ++field) {
            setField(chanConfig[channel], field, values[channel][field]);
        }
    }
    emit confSend(1);
}

void SetConf::on_load_clicked() {
    emit loadProfile();
}

void SetConf::on_save_clicked() {
    emit saveProfile();
}

void SetConf::on_reset_clicked() {
    emit factoryreset();
}

// A callback made during the emit is overridden by the lines after it: the bar ends shown at 0 and
// the button off.
void SetConf::on_ready_clicked() {
    emit readyupdate();
    ui->bar->setValue(0);
    ui->bar->show();
    ui->ready->setEnabled(false);
}

void SetConf::on_loadfirm_clicked() {
    emit loadFirmware();
    ui->start->setEnabled(true);
    // Within this class only endUpdate turns this button on again.
    ui->loadfirm->setEnabled(false);
    ui->bar->show();
}

void SetConf::on_start_clicked() {
    emit startUpdate();
}

void SetConf::on_exit_clicked() {
    emit exitbootmode();
    ui->exit->setEnabled(false);
    ui->ready->setEnabled(true);
}
