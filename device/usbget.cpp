/*
 * Runs the reader thread: it sends the handshake, then passes each new frame on twice, as a signal
 * and as bytes appended to the shared receive buffer. The run flag and last sequence number are
 * program-wide, so they outlive a reader.
 */
#include "usbget.h"

#include <QDebug>

#include "uart_records.h"

std::atomic<int> usbGetRunning{1};
std::atomic<uint8_t> usbGetLastSequence{0};

namespace {

constexpr uint8_t kHandshakeAddress = 0x01;
constexpr int kHandshakeFrames = 4;
constexpr uint16_t kHandshakeGapMs = 5;
constexpr int kReadTimeoutMs = 3;
constexpr int kCounterLimit = 255;

}  // namespace

USBGET::USBGET(QObject *parent) : QThread(parent) {
    readFailures = 0;
    // sendFrame writes only in mode 1; otherwise the handshake would be completed but never sent.
    hidMode = 1;
}

// The wait must finish here, while the frame buffers that run uses still exist.
USBGET::~USBGET() {
    requestInterruption();
    wait();
}

void USBGET::run() {
    qDebug() << "这是第二个线程";
    txFrame[kFrameStart] = kFrameStartByte;
    txFrame[kFrameAddress] = kHandshakeAddress;
    txFrame[kFrameCommand] = CMD_GET_SYS_CONFIG;
    // No payload, which is why sendFrame may be given null below.
    txFrame[kFrameLength] = 0;
    for (int i = 0; i < kHandshakeFrames; ++i) {
        if (i > 0) {
            delayMs(kHandshakeGapMs);
        }
        sendFrame(nullptr);
    }

    int counter = 1;
    while (usbGetRunning.load() == 1 && !isInterruptionRequested()) {
        const QByteArray packet = receivePacketForThread(kReadTimeoutMs);
        // An empty read says nothing about sequence numbers.
        if (packet.isEmpty()) {
            continue;
        }
        const auto sequence = static_cast<uint8_t>(packet[kFrameSequenceNumber]);
        if (sequence == usbGetLastSequence.load()) {
            qDebug() << "第二线程校验失败";
            continue;
        }
        usbGetLastSequence = sequence;
        QThread::usleep(100);
        emit transdata(packet);
        {
            std::lock_guard<std::mutex> lock(receiveBufferMutex);
            // A copy of the bytes, not a share of the packet's: the buffer's
            // data must belong to the buffer alone.
            receiveBuffer.append(packet.constData(), packet.size());
        }
        qDebug() << "线程运行中";
        qDebug() << "CNT" << counter;
        // Runs from 1 to 255 and back to 1; only the log uses it.
        counter = counter >= kCounterLimit ? 1 : counter + 1;
    }
    qDebug() << "关闭线程";
}
