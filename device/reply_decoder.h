// The controller's replies as the 1 ms parser meets them: a compact frame
// cut from the front of the receive buffer, checked, and decoded into a
// typed reply. Plain code: the window stores, shows and emits what comes out.
#pragma once

#include <cstdint>

#include "uart_records.h"

enum class CutVerdict {
    Empty,        // nothing in the buffer
    Waiting,      // the frame at the front has not fully arrived
    BadChecksum,  // a whole frame whose checksum does not match: drop it
    Frame,        // a whole, good frame
};

struct FrameCut {
    CutVerdict verdict = CutVerdict::Empty;
    int payloadLength = 0;  // n, byte 4 (0 while fewer than 5 bytes are there)
    // Bytes of the front frame: n + 7 once it is whole (consumed whatever its
    // checksum says), or all bytes present while waiting.
    int size = 0;
    uint16_t receivedCrc = 0;  // bytes n + 5 (low) and n + 6 (high)
    uint16_t computedCrc = 0;  // CRC-16/MODBUS of bytes 0 .. n + 4
};

// Looks at the frame at the front of `size` buffered bytes; reads nothing
// past them and copies nothing.
FrameCut cutFrame(const unsigned char *buffer, int size);

enum class ReplyKind {
    SystemConfig,    // 0x10
    SetStatus,       // 0x11, 0x13, 0x16: status 1 saved
    FactoryChannel,  // 0x12
    UserChannel,     // 0x14
    FactoryReset,    // 0x17
    Firmware,        // 0x18
    Feedback,        // 0x30
    DeviceStatus,    // 0x43
    Unhandled,       // every other command: consumed silently
};

// No feedback value of a yoke comes near this (positions in controller units,
// forces in newtons, trim positions).
constexpr float kFeedbackLimit = 10000.0f;

struct DecodedReply {
    static constexpr uint8_t kNoChannel = 0xFF;

    ReplyKind kind = ReplyKind::Unhandled;
    uint8_t command = 0;
    uint8_t address = 0;
    // Payload byte 0 of channel replies (kNoChannel when the payload is
    // empty); only 0 and 1 name a channel.
    uint8_t channel = kNoChannel;
    // Payload byte 0 of set, save, reset and firmware replies; a reply
    // without one counts as failed (0).
    uint8_t status = 0;

    // Filled by kind, each copied with the short-reply rule (see
    // copyReplyRecord): the rest of a short record reads zero.
    UART_get_sys_config_t sysConfig;    // SystemConfig
    UART_get_chan_config_t chanConfig;  // FactoryChannel, UserChannel
    uint8_t firmwareReply[8];           // Firmware: the first 8 bytes
    fp32 feedback[3];                   // Feedback: position, force, trim
    bool feedbackPlausible = false;     // all three finite, within +-kFeedbackLimit
    uint8_t deviceStatus[10];           // DeviceStatus: header and status record

    bool hasChannel() const { return channel <= 1; }
};

// Decodes a whole good compact frame of `size` bytes (as cutFrame found it).
void decodeReply(const unsigned char *frame, int size, DecodedReply &out);
