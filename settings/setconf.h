// The profile and firmware dialog ("Profile Settings"). Its form lands with
// the dialog's own code; until then it carries the nine requests that the
// main window connects to its slots.
#pragma once

#include <QWidget>

#include "uart_records.h"

class SetConf : public QWidget {
    Q_OBJECT

public:
    explicit SetConf(QWidget *parent = nullptr);

    // Both channels' user records as the controller last reported them.
    UART_set_chan_config_t chanConfig[2]{};
    // The controller reports boot mode.
    void showBootMode();
    // Shows damping, inertia and default speed of both records.
    void showConf();

    // Progress of a firmware update.
    void resetUpdateBar();
    void setUpdateMaximum(int maximum);
    void setUpdateValue(int value);
    void endUpdate();

    // What the progress operations were last told, until the form shows it.
    struct UpdateProgress {
        int resets = 0;
        int ends = 0;
        int maximum = 0;
        int value = 0;
    };
    const UpdateProgress &updateProgress() const { return progress; }

signals:
    void confGet();
    void confSend(int);
    void loadProfile();
    void saveProfile();
    void factoryreset();
    void readyupdate();
    void loadFirmware();
    void startUpdate();
    void exitbootmode();

private:
    UpdateProgress progress;
};
