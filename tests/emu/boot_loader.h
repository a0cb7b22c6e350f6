// The controller's boot loader: it takes a firmware image in numbered
// packets and, once the packets have stopped for a settle time, gives its
// verdict. Plain data and decisions; the caller holds the emulator's mutex.
//
//  - "ready?" (0x18 without payload) opens a new transfer: the next packet
//    expected is number 0 and the received image is empty. It is answered
//    with the ready status (or not at all, when told to be silent).
//  - A packet (0x18 with 57 bytes) is not answered. It must carry the next
//    number of an open transfer; its 55 bytes are appended. A packet without
//    a transfer, out of order or repeated breaks the transfer. Every packet
//    is recorded.
//  - The verdict, one 0x18 reply due a settle time after the last packet:
//    0 when the transfer broke, 2 when the image is marked invalid, else 3.
//    After 3 the controller runs the application again and keeps the image;
//    after 0 or 2 it stays in the boot loader.
//  - 0x19 drops the transfer.
//  - The handle the packets came on is closed or dies (unplug) before the
//    verdict is due: the transfer breaks. No verdict comes, the controller
//    stays in the boot loader and nothing received is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "controller_records.h"

struct hid_device_;

namespace yoke {

// Image bytes a packet carries.
constexpr std::size_t kFirmwarePieceSize = 55;

// One firmware packet as the boot loader took it.
struct FirmwarePacket {
    uint16_t number = 0;
    int64_t timeUs = 0;  // arrival, absolute CLOCK_MONOTONIC time
    std::vector<uint8_t> bytes;
};

// Tells whether a received image is invalid (verdict 2).
using ImageCheck = std::function<bool(const std::vector<uint8_t> &image)>;

class BootLoader {
public:
    using Clock = std::chrono::steady_clock;

    // A verdict whose settle time is over: to be answered on the handle the
    // packets came from, echoing the last packet's sequence number.
    struct Verdict {
        hid_device_ *handle = nullptr;
        uint8_t sequence = 0;
        uint8_t status = 0;
    };

    // ---- Knobs (kept across restarts, cleared by a reset) ----
    // In the application, 0x18 without payload is answered with its status
    // and changes nothing, instead of restarting into the boot loader.
    bool enterAnswered = false;
    // "ready?" is not answered (the transfer still opens).
    bool readySilent = false;
    // No verdict at all.
    bool verdictsOff = false;
    // Every packet is answered at once with this status.
    std::optional<uint8_t> packetStatus;
    std::chrono::milliseconds settle{200};
    ImageCheck imageInvalid;

    // The controller restarts into the boot loader: no transfer is open.
    void restart();
    // "ready?": opens a new transfer. Returns the status to answer, if any.
    std::optional<uint8_t> ready(uint8_t status);
    // One packet (the 57 payload bytes) from a handle. Returns the status
    // to answer at once, if any.
    std::optional<uint8_t> packet(const uint8_t *payload, uint8_t sequence, hid_device_ *handle);
    // 0x19: the transfer is dropped, no verdict comes.
    void drop();
    // That handle is closed or dead from now on: a transfer whose packets
    // came on it breaks without a verdict. A verdict already due must be
    // taken first.
    void handleGone(hid_device_ *handle);
    // The handle the open transfer's packets came on, if any.
    hid_device_ *transferHandle() const { return open_ ? transferHandle_ : nullptr; }

    // When the pending verdict is due, if one is.
    std::optional<Clock::time_point> verdictTime() const;
    // The verdict, once, when its time has come.
    std::optional<Verdict> takeVerdict(Clock::time_point now);

    const std::vector<FirmwarePacket> &packets() const { return packets_; }
    const std::vector<uint8_t> &image() const { return image_; }
    std::optional<uint8_t> lastVerdict() const { return lastVerdict_; }

private:
    bool open_ = false;
    bool broken_ = false;
    uint16_t expected_ = 0;
    std::vector<uint8_t> image_;
    std::vector<FirmwarePacket> packets_;
    std::optional<Clock::time_point> verdictAt_;
    hid_device_ *verdictHandle_ = nullptr;
    hid_device_ *transferHandle_ = nullptr;
    uint8_t verdictSequence_ = 0;
    std::optional<uint8_t> lastVerdict_;
};

}  // namespace yoke
