// The 64-byte frame exchanged with the yoke controller (its checksum is the
// catalogue's crc16Modbus), the program-wide sequence counter and the compact
// form that the receive buffer holds.
#pragma once

#include <QByteArray>
#include <cstdint>

#include "crc_catalogue.h"

constexpr int kDeviceFrameSize = 64;
constexpr int kFrameHeaderSize = 5;
constexpr int kMaxPayloadLength = 57;
constexpr int kFrameCrcOffset = 62;
constexpr unsigned char kFrameStartByte = 0xAE;

// Offsets of the header fields in a DeviceFrame (and in a CompactFrame).
enum DeviceFrameField : int {
    kFrameStart = 0,
    kFrameSequenceNumber = 1,
    kFrameAddress = 2,
    kFrameCommand = 3,
    kFrameLength = 4,
    kFramePayload = 5,
};

// One DeviceFrame as it travels in a report: start byte, sequence number,
// device address, command, payload length n, n payload bytes zero-padded to
// offset 61, CRC-16/MODBUS of bytes 0..61 (low byte at 62, high at 63).
struct DeviceFrame {
    unsigned char bytes[kDeviceFrameSize];
};
static_assert(sizeof(DeviceFrame) == kDeviceFrameSize, "DeviceFrame is 64 bytes");

// A received frame cut to its length: 5 header bytes, n payload bytes and the
// CRC-16/MODBUS of those n + 5 bytes, low byte first (n + 7 bytes in all).
// Stored as a QByteArray in the receive buffer.
using CompactFrame = QByteArray;

// The one sequence counter of all frames: 0..254, then 0 again; never reset.
extern uint8_t frameSequence;

// Returns the sequence number for the next completed frame and advances the
// counter (255 is never handed out).
uint8_t takeFrameSequence();

// Completes a transmit frame whose bytes 0, 2, 3 and 4 are filled: sequence
// number, payload copy (n from byte 4, at most 57), zero fill, checksum.
void completeFrame(unsigned char *frame, const unsigned char *payload);

// A received frame is good when its length byte is at most 57 and the
// checksum over bytes 0..61 matches bytes 62 (low) and 63 (high).
bool frameIsGood(const unsigned char *frame);

// The CompactFrame of a good frame.
CompactFrame compactFrame(const unsigned char *frame);
