#include "lockscreenw.h"

#include <QEvent>
#include <QFile>
#include <QFont>
#include <QRegExpValidator>

#include "dialog_entries.h"
#include "ui_lockscreenw.h"

namespace {

// The access code of "config.ini" in the working folder; empty when the
// file is missing or holds none.
QString configuredCode() {
    QFile file(QStringLiteral("config.ini"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return QString();
    }
    return accessCodeOf(file.readAll());
}

}  // namespace

lockScreenW::lockScreenW(QWidget *parent)
    : QDialog(parent),
      ui(new Ui::lockScreenW),
      validator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{6}")))) {
    // The form's family is a Windows one. Where it is missing, the wide
    // default face would cut the longer messages; the condensed DejaVu face
    // keeps them within the label.
    QFont::insertSubstitution(QStringLiteral("宋体"), QStringLiteral("DejaVu Sans Condensed"));
    ui->setupUi(this);
    setWindowModality(Qt::WindowModal);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    ui->lineEdit->installEventFilter(this);
    // After the hint text: the hint itself is not validated.
    ui->lineEdit->setValidator(validator);
}

lockScreenW::~lockScreenW() {
    delete ui;
    delete validator;
}

bool lockScreenW::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui->lineEdit && event->type() == QEvent::FocusIn) {
        if (ui->lineEdit->echoMode() == QLineEdit::Normal) {
            ui->lineEdit->clear();
        }
        ui->lineEdit->setEchoMode(QLineEdit::Password);
    }
    return QObject::eventFilter(watched, event);
}

void lockScreenW::on_cancelButton_clicked() {
    close();
}

void lockScreenW::on_loginButton_clicked() {
    const QString typed = ui->lineEdit->text();
    const QString code = configuredCode();
    const Login result = checkLogin(typed, code);
    if (result == Login::Accepted) {
        close();
        unlocked = true;
        emit sendShowSetting();
        return;
    }
    ui->infoLabel->setStyleSheet(QStringLiteral("color:red"));
    switch (result) {
        case Login::Empty:
            ui->infoLabel->setText(tr("Password cannot be empty!"));
            break;
        case Login::Wrong:
            // Without a code no entry can be right: say so, not "wrong".
            ui->infoLabel->setText(code.isEmpty() ? tr("No access code configured (config.ini)")
                                                  : tr("Password error,please re-enter."));
            ui->lineEdit->clear();
            break;
        case Login::TooShort:
            ui->infoLabel->setText(tr("Password is less than 6-digit!"));
            ui->lineEdit->clear();
            break;
        case Login::Accepted:
            break;
    }
}
