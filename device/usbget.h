// The USB reader thread. The main window creates one and never starts it:
// all live device traffic runs on the GUI thread.
#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>

#include "usb_hid.h"

// Run flag of the reader loop; cleared when the link closes.
extern std::atomic<int> usbGetRunning;

class USBGET : public QThread, public USB_HID {
    Q_OBJECT

public:
    explicit USBGET(QObject *parent = nullptr);

signals:
    void transdata(QByteArray);

protected:
    // The reader loop shares the HID handles and the receive buffer with the
    // GUI thread without a lock, so it must not run until those are guarded;
    // until then the thread body returns at once.
    void run() override;
};
