/*
 * Builds outgoing 64-byte frames and checks and shortens received ones. completeFrame numbers,
 * pads and signs a frame; frameIsGood tests a received one, and compactFrame then cuts it down.
 */
#include "device_frame.h"

#include <cstring>

uint8_t frameSequence = 0;

uint8_t takeFrameSequence() {
    // 254 is handed out and leaves 255; the next call returns 0 and leaves 1.
    if (frameSequence == 255) {
        frameSequence = 1;
        return 0;
    }
    return frameSequence++;
}

void completeFrame(unsigned char *frame, const unsigned char *payload) {
    int n = frame[kFrameLength];
    if (n > kMaxPayloadLength) {
        n = kMaxPayloadLength;
    }
    frame[kFrameSequenceNumber] = takeFrameSequence();
    if (n > 0 && payload != nullptr) {
        // memmove allows a payload that already lies inside the frame.
        std::memmove(frame + kFramePayload, payload, static_cast<size_t>(n));
    }
    std::memset(frame + kFramePayload + n, 0,
                static_cast<size_t>(kFrameCrcOffset - kFramePayload - n));
    // Must come last, as the checksum covers the sequence number and the padding.
    const uint16_t crc = crc16Modbus(frame, kFrameCrcOffset);
    frame[kFrameCrcOffset] = static_cast<unsigned char>(crc & 0xFF);
    frame[kFrameCrcOffset + 1] = static_cast<unsigned char>(crc >> 8);
}

bool frameIsGood(const unsigned char *frame) {
    if (frame[kFrameLength] > kMaxPayloadLength) {
        return false;
    }
    const uint16_t received =
        static_cast<uint16_t>(frame[kFrameCrcOffset] + 256 * frame[kFrameCrcOffset + 1]);
    return crc16Modbus(frame, kFrameCrcOffset) == received;
}

CompactFrame compactFrame(const unsigned char *frame) {
    int n = frame[kFrameLength];
    if (n > kMaxPayloadLength) {
        n = kMaxPayloadLength;
    }
    CompactFrame out(reinterpret_cast<const char *>(frame), kFrameHeaderSize + n);
    // The received checksum covers 62 bytes, so the shorter form needs its own: n = 6 gives 11
    // bytes plus 2.
    const uint16_t crc = crc16Modbus(reinterpret_cast<const unsigned char *>(out.constData()),
                                     static_cast<unsigned int>(out.size()));
    out.append(static_cast<char>(crc & 0xFF));
    out.append(static_cast<char>(crc >> 8));
    return out;
}
