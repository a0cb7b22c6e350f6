#include "karvcurve.h"

karvcurve::karvcurve(QWidget *parent) : QMainWindow(parent) {
    readFailures = 0;
    hidMode = 1;
    setWindowTitle(QStringLiteral("Vornix V2.2.8"));
}

karvcurve::~karvcurve() { closeDevices(); }
