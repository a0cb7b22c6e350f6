/*
 * Moves 64-byte frames between the program and the HID interfaces of the controller and the panel,
 * using hidapi. A send completes the frame in an instance's own buffer, puts the report id before
 * it and writes the result; a read takes a report, checks it as a frame and hands it out in
 * compact form. Handles and report buffers are shared by all instances, while frame buffers, the
 * failure count and hidMode belong to one. A device has to be opened first: with no handle the
 * frame operations return 0.
 */
#include "usb_hid.h"

#include <hidapi.h>

#include <QDebug>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

hid_device *mainDevice = nullptr;
// openMainDevice fills the slots in listing order with a second handle per controller, and
// openPanelDevice then takes slot 0. An entry may be null, so users test it before use.
hid_device *deviceTable[kDeviceTableSize] = {};
QByteArray receiveBuffer;
std::mutex receiveBufferMutex;

namespace {

// Guards the handles, the report buffers and the frame sequence counter for
// every USB_HID instance: the GUI thread and a worker thread may both use
// them. Recursive, as operations call one another; never held across a wait
// in an event loop.
std::recursive_mutex hidLock;
using HidGuard = std::lock_guard<std::recursive_mutex>;

// One byte longer than a frame, because the report id goes first: 1 + 64 = 65. The aux pair below
// serves the slot operations, so they leave the main device's reports alone.
unsigned char outputReport[kOutputReportSize];
unsigned char inputReport[kDeviceFrameSize];
unsigned char auxOutputReport[kOutputReportSize];
unsigned char auxInputReport[kDeviceFrameSize];

QString hexBytes(const unsigned char *data, int length) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(data), length).toHex(' ').toUpper());
}

// Both texts are also what isOpenFailureText recognises, so a message built without them would no
// longer count as an opening failure.
constexpr char kNoYokeText[] = "No yoke found";
constexpr char kNotOpenedText[] = "Yoke found but not opened: ";

// Why the last hid_open_path failed, as hidapi tells it.
QString openErrorText() {
    // hidapi answers "Success" when it recorded no error.
    const wchar_t *text = hid_error(nullptr);
    // hid_error may return null; the empty string made here then falls into the unknown-error
    // case.
    const QString reason = text != nullptr ? QString::fromWCharArray(text) : QString();
    if (reason.trimmed().isEmpty() || reason == QLatin1String("Success")) {
        return QStringLiteral("unknown error");
    }
    return reason;
}

// hid_read_timeout may deliver fewer than 64 bytes; the rest of the frame
// must not carry bytes of an older report.
void clearTail(unsigned char *buffer, int received) {
    // With 40 bytes received, bytes 40 to 63 are zeroed. A full report has no tail, and a count of
    // 0 or below delivered nothing to tidy.
    if (received > 0 && received < kDeviceFrameSize) {
        std::memset(buffer + received, 0, static_cast<size_t>(kDeviceFrameSize - received));
    }
}

}  // namespace

QString openFailureText(const MainDeviceOpen &open) {
    switch (open.outcome) {
        case MainDeviceOpen::Outcome::Opened:
            break;
        case MainDeviceOpen::Outcome::NotFound:
            return QLatin1String(kNoYokeText);
        case MainDeviceOpen::Outcome::NotOpened:
            return QLatin1String(kNotOpenedText) + open.reason +
                   QLatin1String("; see packaging/udev/ in the README");
    }
    return QString();
}

// The not-opened text is matched by its beginning only, since a variable reason follows it; the
// not-found text must match whole.
bool isOpenFailureText(const QString &text) {
    return text == QLatin1String(kNoYokeText) || text.startsWith(QLatin1String(kNotOpenedText));
}

// Walks all listed controllers rather than stopping at the first, so mainDevice ends up as the
// last one that opened. When none opens, an earlier mainDevice stays as it was and the result is
// false.
bool USB_HID::openMainDevice(MainDeviceOpen *outcome) {
    HidGuard guard(hidLock);
    MainDeviceOpen result;
    hid_device_info *list = hid_enumerate(kYokeVendorId, kMainDeviceProductId);
    if (list == nullptr) {
        if (outcome != nullptr) {
            *outcome = result;
        }
        return false;
    }
    bool opened = false;
    int count = 0;
    for (hid_device_info *entry = list; entry != nullptr; entry = entry->next) {
        // hidapi lists each interface of a device as its own entry; only the one that carries the
        // frames counts as a controller.
        if (entry->interface_number != kYokeInterfaceNumber) {
            continue;
        }
        // Counts listed controllers, opened or not: if the first fails and the second opens, the
        // second still gets slot 1.
        const int slot = count++;
        hid_device *handle = hid_open_path(entry->path);
        if (handle == nullptr) {
            // Fetched at once, before another hidapi call can change the recorded error.
            result.reason = openErrorText();
            qDebug() << "open main device failed:" << entry->path << result.reason;
            continue;
        }
        // A controller listed later replaces the one opened before it.
        if (mainDevice != nullptr) {
            hid_close(mainDevice);
        }
        mainDevice = handle;
        opened = true;
        if (slot < kDeviceTableSize) {
            if (deviceTable[slot] != nullptr) {
                hid_close(deviceTable[slot]);
            }
            // A separate handle on the same path, so it is closed independently of mainDevice.
            deviceTable[slot] = hid_open_path(entry->path);
        }
    }
    // The entries own their path strings, so the list may go only after the last open.
    hid_free_enumeration(list);
    if (opened) {
        // 0 selects blocking mode, in which a plain hid_read waits for a report.
        hid_set_nonblocking(mainDevice, 0);
        result.outcome = MainDeviceOpen::Outcome::Opened;
        // Drops the reason left by another controller that failed before or after the one that
        // opened.
        result.reason.clear();
    } else if (count > 0) {
        // Entries without the wanted interface leave count at 0, and the outcome stays NotFound.
        result.outcome = MainDeviceOpen::Outcome::NotOpened;
    }
    if (outcome != nullptr) {
        *outcome = result;
    }
    return opened;
}

// Works like openMainDevice but keeps its handle in slot 0. Call it after openMainDevice, which
// would otherwise replace the panel's handle with a controller's.
bool USB_HID::openPanelDevice() {
    HidGuard guard(hidLock);
    hid_device_info *list = hid_enumerate(kYokeVendorId, kPanelDeviceProductId);
    if (list == nullptr) {
        return false;
    }
    bool opened = false;
    for (hid_device_info *entry = list; entry != nullptr; entry = entry->next) {
        if (entry->interface_number != kYokeInterfaceNumber) {
            continue;
        }
        hid_device *handle = hid_open_path(entry->path);
        qDebug() << "panel device interface" << entry->interface_number
                 << (handle != nullptr ? "opened" : "could not be opened");
        if (handle == nullptr) {
            continue;
        }
        if (deviceTable[0] != nullptr) {
            hid_close(deviceTable[0]);
        }
        deviceTable[0] = handle;
        opened = true;
    }
    hid_free_enumeration(list);
    if (opened) {
        hid_set_nonblocking(deviceTable[0], 0);
    }
    return opened;
}

// Setting the handles to null makes a repeated call harmless and turns later reads and writes into
// no-ops.
void USB_HID::closeDevices() {
    HidGuard guard(hidLock);
    if (mainDevice != nullptr) {
        hid_close(mainDevice);
        mainDevice = nullptr;
    }
    if (deviceTable[0] != nullptr) {
        hid_close(deviceTable[0]);
        deviceTable[0] = nullptr;
    }
}

// The caller fills start, address, command and length in txFrame first; payload may be null when
// the length is 0. The lock spans completing and writing, so frames of two instances go out in the
// order they were completed.
int USB_HID::sendFrame(const unsigned char *payload) {
    HidGuard guard(hidLock);
    completeFrame(txFrame, payload);
    // Copied before the mode is looked at, so it also records frames that are not written.
    std::memcpy(lastTxFrame, txFrame, kDeviceFrameSize);
    if (hidMode == 1) {
        return writeReport();
    }
    return 0;
}

// Returns hidapi's byte count, which includes the report id, or -1 on failure; 0 means there is no
// device.
int USB_HID::writeReport() {
    HidGuard guard(hidLock);
    if (mainDevice == nullptr) {
        return 0;
    }
    outputReport[0] = kOutputReportId;
    std::memcpy(outputReport + 1, txFrame, kDeviceFrameSize);
    return hid_write(mainDevice, outputReport, kOutputReportSize);
}

// The lock is held for the whole wait, so a long timeout holds up every other instance.
int USB_HID::readFrame(unsigned int timeoutMs) {
    HidGuard guard(hidLock);
    if (mainDevice == nullptr) {
        return kReadNothing;
    }
    const int received =
        hid_read_timeout(mainDevice, inputReport, kDeviceFrameSize, static_cast<int>(timeoutMs));
    // A timeout shows the device still answers, so the run of failures ends here whatever hidMode
    // is.
    if (received == 0) {
        std::memset(rxFrame, 0, kDeviceFrameSize);
        readFailures = 0;
        return kReadNothing;
    }
    if (received < 0) {
        if (hidMode == 1) {
            ++readFailures;
        }
        return kReadNothing;
    }
    if (hidMode == 1) {
        readFailures = 0;
    }
    clearTail(inputReport, received);
    std::memcpy(rxFrame, inputReport, kDeviceFrameSize);
    // Keeps the raw frame even if the check below fails and rxFrame is wiped.
    std::memcpy(lastRxFrame, inputReport, kDeviceFrameSize);
    if (frameIsGood(rxFrame)) {
        return kReadGood;
    }
    qDebug() << "USBRecive fail!";
    std::memset(rxFrame, 0, kDeviceFrameSize);
    return kReadBadFrame;
}

// Timeout, read error and bad frame all give an empty array. Clearing rxFrame afterwards means a
// frame is handed out once.
QByteArray USB_HID::receivePacket(int timeoutMs) {
    HidGuard guard(hidLock);
    if (readFrame(static_cast<unsigned int>(timeoutMs)) != kReadGood) {
        return QByteArray();
    }
    QByteArray packet = compactFrame(rxFrame);
    std::memset(rxFrame, 0, kDeviceFrameSize);
    return packet;
}

// Ignores hidMode, and completes the frame even when the slot turns out to be unusable.
int USB_HID::sendFrameTo(const unsigned char *payload, int slot) {
    HidGuard guard(hidLock);
    completeFrame(txFrameAux, payload);
    if (slot < 0 || slot >= kDeviceTableSize || deviceTable[slot] == nullptr) {
        return 0;
    }
    auxOutputReport[0] = kOutputReportId;
    std::memcpy(auxOutputReport + 1, txFrameAux, kDeviceFrameSize);
    return hid_write(deviceTable[slot], auxOutputReport, kOutputReportSize);
}

// auxRxFrame is not cleared on a timeout or a bad frame, so use it only after kReadGood.
int USB_HID::readFrameFrom(unsigned int timeoutMs, int slot) {
    HidGuard guard(hidLock);
    if (slot < 0 || slot >= kDeviceTableSize || deviceTable[slot] == nullptr) {
        return kReadNothing;
    }
    const int received = hid_read_timeout(deviceTable[slot], auxInputReport, kDeviceFrameSize,
                                          static_cast<int>(timeoutMs));
    if (received <= 0) {
        return kReadNothing;
    }
    clearTail(auxInputReport, received);
    std::memcpy(auxRxFrame, auxInputReport, kDeviceFrameSize);
    if (frameIsGood(auxRxFrame)) {
        return kReadGood;
    }
    qDebug() << "USBRecive校验失败!";
    return kReadBadFrame;
}

// Unlike readFrame, it reports a bad frame as kReadNothing and leaves readFailures alone.
int USB_HID::readFrameForThread(unsigned int timeoutMs) {
    // No device, or one whose read fails at once (unplugged): the read takes
    // its timeout all the same, so a reader loop does not spin.
    bool waitOut = false;
    {
        HidGuard guard(hidLock);
        waitOut = mainDevice == nullptr;
        if (!waitOut) {
            const int received = hid_read_timeout(mainDevice, inputReport, kDeviceFrameSize,
                                                  static_cast<int>(timeoutMs));
            waitOut = received < 0;
            if (received > 0) {
                clearTail(inputReport, received);
                std::memcpy(threadRxFrame, inputReport, kDeviceFrameSize);
                if (frameIsGood(threadRxFrame)) {
                    return kReadGood;
                }
                qDebug() << "USBRecive校验失败!";
            }
        }
        // As after a timeout or a bad frame of the main read: nothing kept.
        std::memset(threadRxFrame, 0, kDeviceFrameSize);
    }
    // Sleeps after the lock is released, so other threads can use or reopen the device meanwhile.
    if (waitOut) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
    }
    return kReadNothing;
}

QByteArray USB_HID::receivePacketForThread(int timeoutMs) {
    // threadRxFrame belongs to this instance: only the read needs the lock.
    if (readFrameForThread(static_cast<unsigned int>(timeoutMs)) != kReadGood) {
        return QByteArray();
    }
    const QByteArray packet = compactFrame(threadRxFrame);
    std::memset(threadRxFrame, 0, kDeviceFrameSize);
    qDebug() << "第二线程接收函数接收到的字符" << packet.toHex();
    return packet;
}

int USB_HID::readRaw(hid_device *device) {
    HidGuard guard(hidLock);
    if (device == nullptr) {
        return kReadNothing;
    }
    return hid_read(device, inputReport, kDeviceFrameSize);
}

// Sends whatever outputReport holds, normally the last report writeReport built.
int USB_HID::writeRaw(hid_device *device) {
    HidGuard guard(hidLock);
    if (device == nullptr) {
        return 0;
    }
    return hid_write(device, outputReport, kOutputReportSize);
}

int USB_HID::dumpInput() {
    HidGuard guard(hidLock);
    if (mainDevice == nullptr) {
        return kReadNothing;
    }
    // Reads straight into rxFrame without a frame check. The log below joins the CRC low byte
    // first: 0x34, 0x12 prints as 4660.
    const int received = hid_read(mainDevice, rxFrame, kDeviceFrameSize);
    if (received > 0) {
        clearTail(rxFrame, received);
        qDebug() << "first date" << hexBytes(rxFrame, kDeviceFrameSize)
                 << (rxFrame[kFrameCrcOffset] | (rxFrame[kFrameCrcOffset + 1] << 8))
                 << rxFrame[kFrameLength];
    }
    return received;
}

// The loop is local, so this also works in a thread that runs no event loop of its own.
void delayMs(uint16_t ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
