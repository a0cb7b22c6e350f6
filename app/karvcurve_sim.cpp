// Choosing the simulator and switching the simulator link on and off.
#include "cxpdata.h"
#include "karvcurve.h"
#include "setini.h"
#include "ui_karvcurve.h"

// --- simulator selection ---

void karvcurve::on_pushButton_connect_Fsim_clicked() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    ui->pushButton_Disconnect_Fsim->setEnabled(true);
    ui->devicesComboBox_FSimSW->setEnabled(false);
    ui->pushButton_connect_Fsim->setEnabled(false);
    startXplaneTimer();
    if (yokeCoupled != 1) {
        startTxTrimTimer();
    }
    xpData->setEnabled(1);
}

void karvcurve::on_pushButton_Disconnect_Fsim_clicked() {
    ui->pushButton_Disconnect_Fsim->setEnabled(false);
    ui->pushButton_connect_Fsim->setEnabled(true);
    ui->devicesComboBox_FSimSW->setEnabled(true);
    ui->label_flightSimLed->setStyleSheet(ledYellow);
    ui->label_flightSimConState->setText(QStringLiteral("FlightSim Not Connected"));
    stopXplaneTimerIfActive();
    if (yokeCoupled != 1) {
        stopTxTrimTimerIfActive();
    }
    // The reader finishes the cycle in progress, then waits idle.
    xpData->setEnabled(0);
}

// The list's choice: the reader's transport follows it (which ends and starts
// the bridge programs), then Effect.ini keeps it.
void karvcurve::on_devicesComboBox_FSimSW_currentIndexChanged(QString text) {
    int stored = 0;
    if (text == QLatin1String("X-Plane")) {
        simulatorType = 1;
        ui->setting->hide();
    } else if (text == QLatin1String("MSFS")) {
        simulatorType = 2;
        stored = 1;
    } else if (text == QLatin1String("Prepar3D")) {
        simulatorType = 3;
        ui->setting->show();
        stored = 2;
    }
    xpData->setSimulator(simulatorType);
    xpData->simType = simulatorType;
    effectConf->writeSimulator(stored);
}
