// The USB reader thread: performs the opening handshake and then reads
// frames in a loop into the receive buffer. The main window creates one and
// never starts it: all live device traffic runs on the GUI thread.
#pragma once

#include <QByteArray>
#include <QThread>
#include <atomic>
#include <cstdint>

#include "usb_hid.h"

// Run flag of the reader loop (1 at start); cleared when the link closes.
extern std::atomic<int> usbGetRunning;
// Sequence number of the last frame the reader took (0 at start).
extern std::atomic<uint8_t> usbGetLastSequence;

class USBGET : public QThread, public USB_HID {
    Q_OBJECT

public:
    explicit USBGET(QObject *parent = nullptr);
    // Asks a running reader to end and waits for it.
    ~USBGET() override;

signals:
    void transdata(QByteArray);

protected:
    // Handshake (four 0x10 frames 5 ms apart), then reads frames while
    // usbGetRunning is 1 and no interruption is asked for. A frame whose
    // sequence number equals the last one taken is dropped as a repeat.
    void run() override;
};
