// Choosing the simulator and switching the simulator link on and off.
#include "cxpdata.h"
#include "karvcurve.h"
#include "setini.h"
#include "ui_karvcurve.h"

// --- simulator selection ---

void karvcurve::on_pushButton_connect_Fsim_clicked() {}
void karvcurve::on_pushButton_Disconnect_Fsim_clicked() {}

// The list's choice; switching the reader's transport (CXpData::setSimulator)
// and starting the bridge program land with the simulator selection code.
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
    xpData->simType = simulatorType;
    effectConf->writeSimulator(stored);
}
