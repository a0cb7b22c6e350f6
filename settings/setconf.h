// The profile and firmware dialog ("Profile Settings"): damping, inertia
// and default speed of both axes, the profile and factory-reset requests,
// and the steps of a firmware update with its progress bar. Each button
// emits a bare request first and changes the buttons afterwards; the main
// window does the work and calls back to show values and progress.
#pragma once

#include <QWidget>

#include "uart_records.h"

namespace Ui {
class SetConf;
}

class SetConf : public QWidget {
    Q_OBJECT

public:
    explicit SetConf(QWidget *parent = nullptr);
    ~SetConf() override;

    // Both channels' user records as the controller last reported them.
    UART_set_chan_config_t chanConfig[2]{};
    // The controller reports boot mode: "Exit Boot Mode" on, "Enter Boot
    // Mode" off.
    void showBootMode();
    // Shows damping, inertia and default speed of both records ("%.2f").
    void showConf();

    // Progress of a firmware update.
    // Entering boot mode was refused: bar hidden at 0, "Enter Boot Mode" on.
    void resetUpdateBar();
    void setUpdateMaximum(int maximum);
    void setUpdateValue(int value);
    // The file has been sent: bar hidden, "Enter Boot Mode" shown and on,
    // "Load Firmware" on, "Start Update" off.
    void endUpdate();

    // What the progress operations were told: resets and ends counted, the
    // last maximum and value.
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

private slots:
    void on_flash_clicked();
    void on_change_clicked();
    void on_load_clicked();
    void on_save_clicked();
    void on_reset_clicked();
    void on_ready_clicked();
    void on_loadfirm_clicked();
    void on_start_clicked();
    void on_exit_clicked();

private:
    Ui::SetConf *ui;
    UpdateProgress progress;
};
