#include "usbget.h"

USBGET::USBGET(QObject *parent) : QThread(parent) {
    readFailures = 0;
    hidMode = 1;
}

void USBGET::run() {}
