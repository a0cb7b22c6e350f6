// The access-code screen in front of the factory settings dialog: a small
// frameless window where the user types the six-digit code that
// "config.ini" holds. The code is read anew at every Login and is never
// logged or shown. When no code is configured (no "config.ini", or no
// "passwd=" line with a value) an entry of six or more characters is told
// so instead of being called wrong.
#pragma once

#include <QDialog>

namespace Ui {
class lockScreenW;
}
class QRegExpValidator;

class lockScreenW : public QDialog {
    Q_OBJECT

public:
    explicit lockScreenW(QWidget *parent = nullptr);
    ~lockScreenW() override;

    // Set once a typed code was accepted.
    bool unlocked = false;

    // Clears the field at its first focus-in (while it still shows the
    // hint) and masks it from then on; never consumes the event.
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // Emitted once per accepted code, after the screen has closed.
    void sendShowSetting();

private slots:
    void on_cancelButton_clicked();
    void on_loginButton_clicked();

private:
    Ui::lockScreenW *ui;
    QRegExpValidator *validator;
};
