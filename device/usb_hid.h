// HID transport to the yoke controller (main device 0483:572C) and the panel
// device (0483:5731). The handles and report buffers are program-wide, so
// every USB_HID instance talks to the same devices. Every operation that
// touches them (or the frame sequence counter) takes one program-wide lock,
// so the GUI thread and a worker thread may each use an instance of their
// own; an instance's frames belong to the thread that uses it.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <mutex>

#include "device_frame.h"

struct hid_device_;
typedef struct hid_device_ hid_device;

constexpr unsigned short kYokeVendorId = 0x0483;
constexpr unsigned short kMainDeviceProductId = 0x572C;
constexpr unsigned short kPanelDeviceProductId = 0x5731;
constexpr int kYokeInterfaceNumber = 1;
constexpr int kDeviceTableSize = 12;
constexpr int kOutputReportSize = 65;
constexpr unsigned char kOutputReportId = 0x81;

// Results of USB_HID::readFrame.
constexpr int kReadGood = 1;
constexpr int kReadBadFrame = 0xAA;
constexpr int kReadNothing = 0;

// Program-wide handles: the main device (every live write and read) and the
// table whose slot 0 ends up holding the panel device.
extern hid_device *mainDevice;
extern hid_device *deviceTable[kDeviceTableSize];

// The one buffer of received compact frames (the read path appends, the
// window's 1 ms parser cuts frames from its front) and the lock that every append to it and every
// cut from it takes: the reader thread appends to it too.
extern QByteArray receiveBuffer;
extern std::mutex receiveBufferMutex;

// What an opening of the main device came to. A controller that is listed
// but cannot be opened (on Linux usually: no permission on its hidraw node)
// is told apart from none at all, with hidapi's reason.
struct MainDeviceOpen {
    enum class Outcome { Opened, NotFound, NotOpened };
    Outcome outcome = Outcome::NotFound;
    QString reason;  // hid_error's text for NotOpened, else empty
};

// The status-bar text for an opening that failed; empty when it opened.
QString openFailureText(const MainDeviceOpen &open);
// Whether a text is one that openFailureText gives.
bool isOpenFailureText(const QString &text);

class USB_HID {
public:
    // Consecutive read errors of the main device while hidMode is 1.
    int readFailures = 0;
    // 1: frames are written and read errors counted; otherwise neither.
    int hidMode = 0;
    unsigned char txFrame[kDeviceFrameSize] = {};
    unsigned char lastTxFrame[kDeviceFrameSize] = {};
    unsigned char txFrameAux[kDeviceFrameSize] = {};
    unsigned char rxFrame[kDeviceFrameSize] = {};
    unsigned char lastRxFrame[kDeviceFrameSize] = {};
    unsigned char threadRxFrame[kDeviceFrameSize] = {};
    unsigned char auxRxFrame[kDeviceFrameSize] = {};

    // True when a listed controller was opened; outcome, when given, tells
    // why not.
    bool openMainDevice(MainDeviceOpen *outcome = nullptr);
    bool openPanelDevice();
    void closeDevices();

    int sendFrame(const unsigned char *payload);
    int writeReport();
    int readFrame(unsigned int timeoutMs);
    QByteArray receivePacket(int timeoutMs);

    // Not used on any live path.
    int sendFrameTo(const unsigned char *payload, int slot);
    int readFrameFrom(unsigned int timeoutMs, int slot);
    int readFrameForThread(unsigned int timeoutMs);
    QByteArray receivePacketForThread(int timeoutMs);
    int readRaw(hid_device *device);
    int writeRaw(hid_device *device);
    int dumpInput();
};

// Waits the given milliseconds in a local event loop: timers, replies and
// user input are processed meanwhile.
void delayMs(uint16_t ms);
