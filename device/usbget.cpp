#include "usbget.h"

USBGET::USBGET(QObject *parent) : QThread(parent) {
    readFailures = 0;
    hidMode = 1;
}

std::atomic<int> usbGetRunning{0};

void USBGET::run() {}
