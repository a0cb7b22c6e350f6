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
};
