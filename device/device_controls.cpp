/*
 * Hands the latest device-control packet from other threads to a loop that writes it to the
 * device. Analysis stores a packet under packetLock; run polls its pending flag, and sendPending
 * copies the payload, clears the flag and sends. There is one slot and no queue, so a packet
 * stored before the last one went out replaces it.
 */
#include "device_controls.h"

#include <cstring>

namespace {

constexpr uint8_t kControlAddress = 0x01;
constexpr uint8_t kControlLength = 6;
constexpr int kControlSlot = 0;
constexpr unsigned int kReadTimeoutMs = 3;
constexpr uint16_t kLoopWaitMs = 1;

}  // namespace

deviceControls::deviceControls(QObject *parent) : QThread(parent) {
    readFailures = 0;
    hidMode = 1;
}

// The wait must happen here, while the lock and packet that run uses still exist.
deviceControls::~deviceControls() {
    requestInterruption();
    wait();
}

devicePack_t deviceControls::pendingPacket() const {
    std::lock_guard<std::mutex> lock(packetLock);
    return packet;
}

void deviceControls::Analysis(devicePack_t *request) {
    std::lock_guard<std::mutex> lock(packetLock);
    std::memcpy(&packet, request, sizeof packet);
}

void deviceControls::sendPending() {
    {
        // Copying and clearing under one lock keeps a packet stored just afterwards pending for
        // the next pass.
        std::lock_guard<std::mutex> lock(packetLock);
        std::memcpy(payload, reinterpret_cast<const unsigned char *>(&packet) + 1, sizeof payload);
        packet.pending = 0;
    }
    txFrameAux[kFrameStart] = kFrameStartByte;
    txFrameAux[kFrameAddress] = kControlAddress;
    txFrameAux[kFrameCommand] = CMD_DEVICE_CONTROL;
    txFrameAux[kFrameLength] = kControlLength;
    sendFrameTo(payload, kControlSlot);
}

void deviceControls::sendIfPending() {
    bool pending = false;
    {
        std::lock_guard<std::mutex> lock(packetLock);
        pending = packet.pending == 1;
    }
    if (pending) {
        sendPending();
    }
}

// A packet stored before the loop starts is dropped.
void deviceControls::run() {
    {
        std::lock_guard<std::mutex> lock(packetLock);
        packet.pending = 0;
    }
    inLoop = true;
    while (!isInterruptionRequested()) {
        if (enabled.load() == 1) {
            sendIfPending();
            readFrameFrom(kReadTimeoutMs, kControlSlot);
        }
        delayMs(kLoopWaitMs);
    }
    inLoop = false;
}
