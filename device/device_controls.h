// The device-control writer thread: sends a pending device-control packet
// (command 0x44) to device-table slot 0 and reads that handle in a loop. No
// path of the program constructs it.
#pragma once

#include <QThread>
#include <atomic>
#include <mutex>

#include "uart_records.h"
#include "usb_hid.h"

class deviceControls : public QThread, public USB_HID {
    Q_OBJECT

public:
    explicit deviceControls(QObject *parent = nullptr);
    // Asks the loop to end and waits for it.
    ~deviceControls() override;

    // Sends the packet as a 0x44 frame and clears its pending flag.
    void sendPending();
    // sendPending when the pending flag is 1.
    void sendIfPending();

    // 1 lets the loop send and read.
    std::atomic<int> enabled{0};

    // A copy of the packet waiting to be sent.
    devicePack_t pendingPacket() const;
    // True once run has cleared the pending flag and entered its loop.
    bool looping() const { return inLoop.load(); }

signals:
    void sendMsg(int);

public slots:
    // Copies the 7 bytes of the given packet; a pending flag of 1 has the
    // running loop send it once.
    void Analysis(devicePack_t *request);

protected:
    // Clears the pending flag, then until interruption is asked for: when
    // enabled, sends a pending packet and reads slot 0 once (3 ms); waits 1 ms.
    void run() override;

private:
    std::atomic<bool> inLoop{false};
    mutable std::mutex packetLock;
    devicePack_t packet{};
    // Bytes 1 to 6 of the packet as they go into the frame.
    unsigned char payload[6] = {};
};
