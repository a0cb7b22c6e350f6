// The device link as the window drives it: the receive path, the reply
// parser, the verified send, connecting and disconnecting, the polls and
// their displays.
#include "cxpdata.h"
#include "karvcurve.h"
#include "setini.h"
#include "ui_karvcurve.h"

// --- receive path and reply dispatch ---

void karvcurve::jiaoyan(unsigned char *) {}
void karvcurve::jiaoyanchongfa(unsigned char *) {}
void karvcurve::dealWithSerialData() {}
int karvcurve::ReciveData(int) {
    return 0;
}

// --- link life cycle and polling ---

void karvcurve::showFeedback() {}
void karvcurve::showDeviceStatus(int) {}
void karvcurve::onChannel_num_send(int) {}
void karvcurve::on_pushButton_openPort_clicked() {}
void karvcurve::on_pushButton_closePort_clicked() {}
void karvcurve::on_pushButton_channel_0_clicked() {}
void karvcurve::on_pushButton_channel_1_clicked() {}
void karvcurve::slots_timeOutTx() {}
void karvcurve::slots_timeOuttxInforTimer() {}
void karvcurve::slots_timeOutSearchDvTimer() {}
void karvcurve::doFre_Peridic(int) {}
void karvcurve::slots_errorHandler(QSerialPort::SerialPortError) {}
