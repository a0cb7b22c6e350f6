/*
 * Shows the buttons in effect and turns typed replacements into signals. The owner sets the key
 * fields, then calls the show routines, which put the default in place of 255 in both the field
 * and its read-only box. Save and send check the typed text against deviceTypeFlag and either emit
 * the accepted keys or warn and emit nothing.
 */
#include "remap.h"

#include <QMessageBox>

#include "ui_remap.h"

Remap::Remap(QWidget *parent) : QWidget(parent), ui(new Ui::Remap) {
    ui->setupUi(this);
    ui->read->hide();
    ui->flash->hide();
    ui->sys_up->setReadOnly(true);
    ui->sys_down->setReadOnly(true);
    ui->sys_oh->setReadOnly(true);
}

Remap::~Remap() {
    delete ui;
}

namespace {

// An unassigned key yields its default: 255 with default 3 gives 3, while 7 stays 7.
int inEffect(int key, int defaultKey) {
    return key == Remap::kUnassigned ? defaultKey : key;
}

}  // namespace

int Remap::masterKeyInEffect() const {
    return inEffect(masterKey, kDefaultMaster);
}

int Remap::trimUpKeyInEffect() const {
    return inEffect(trimUpKey, kDefaultTrimUp);
}

int Remap::trimDownKeyInEffect() const {
    return inEffect(trimDownKey, kDefaultTrimDown);
}

void Remap::showTrimKeys() {
    trimUpKey = trimUpKeyInEffect();
    trimDownKey = trimDownKeyInEffect();
    ui->sys_up->setText(QString::number(trimUpKey));
    ui->sys_down->setText(QString::number(trimDownKey));
    ui->user_up->clear();
    ui->user_down->clear();
}

void Remap::showMasterKey() {
    masterKey = masterKeyInEffect();
    ui->sys_oh->setText(QString::number(masterKey));
    ui->user_oh->clear();
}

void Remap::refuse() {
    QMessageBox::warning(this, QStringLiteral("WARNING"),
                         QStringLiteral("Button assigned is out of range"));
}

void Remap::on_save_clicked() {
    const std::optional<uint16_t> keys =
        trimKeysEntry(ui->user_up->text(), ui->user_down->text(), deviceTypeFlag);
    // A refused pair stays in the boxes to be corrected.
    if (!keys) {
        refuse();
        return;
    }
    emit saveKeySet(*keys);
}

void Remap::on_send_clicked() {
    const std::optional<uint8_t> key = masterKeyEntry(ui->user_oh->text(), deviceTypeFlag);
    if (!key) {
        refuse();
        return;
    }
    emit masterkey(*key);
}
