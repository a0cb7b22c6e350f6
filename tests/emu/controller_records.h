// The controller's frame constants, checksum and payload records, as the
// emulated controller and the tests that drive it see them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace yoke {

constexpr std::size_t kFrameSize = 64;
constexpr std::size_t kReportSize = 65;
constexpr unsigned char kReportId = 0x81;
constexpr unsigned char kStartByte = 0xAE;
constexpr int kMaxPayload = 57;
constexpr uint8_t kHandshakeAddress = 0x01;
constexpr uint8_t kDefaultAddress = 0x05;
constexpr int kChannels = 2;

// CRC-16/MODBUS, computed bit by bit (init 0xFFFF, reflected poly 0xA001).
uint16_t crc16Modbus(const uint8_t *data, std::size_t length);

// Serial-number word from its five parts (device type in bits 0..7).
constexpr uint32_t packSerialNumber(uint32_t type, uint32_t p2, uint32_t p3, uint32_t p4,
                                    uint32_t p5) {
    return (type & 0xFF) | ((p2 & 0x7F) << 8) | ((p3 & 0x0F) << 15) | ((p4 & 0x1F) << 19) |
           ((p5 & 0xFF) << 24);
}

// The system record (payload of the 0x10 reply and of 0x11), 20 bytes.
struct SystemConfig {
    uint32_t hardwareVersion = 0;
    uint32_t deviceVersion = 0;
    uint32_t serialNumber = 0;
    uint32_t channelsNumber = 0;
    uint32_t reserved = 0;

    std::vector<uint8_t> toPayload() const;
    static SystemConfig fromPayload(const uint8_t *data);  // 20 bytes
    bool operator==(const SystemConfig &o) const;
    bool operator!=(const SystemConfig &o) const { return !(*this == o); }
};

// One axis channel's configuration (payload of 0x12/0x14 replies and of
// 0x13/0x15), 52 bytes.
struct ChannelConfig {
    uint8_t channel = 0;
    uint8_t param0 = 0;
    uint8_t motorModel = 0;
    uint8_t param2 = 0;
    uint8_t param3 = 0;
    float velocityLimit = 0;
    float forceLimit = 0;
    float rangeLimit = 0;
    float slope1 = 0;
    float slope2 = 0;
    float slope3 = 0;
    float point1 = 0;
    float point2 = 0;
    float damping = 0;
    float inertia = 0;
    float hwDefaultSpeed = 0;
    uint8_t masterButton = 0;
    uint8_t trimUpButton = 0;
    uint8_t trimDownButton = 0;

    std::vector<uint8_t> toPayload() const;
    static ChannelConfig fromPayload(const uint8_t *data);  // 52 bytes
    bool operator==(const ChannelConfig &o) const;
    bool operator!=(const ChannelConfig &o) const { return !(*this == o); }
};

// Values of the 0x30 reply of one channel.
struct Feedback {
    float position = 0;
    float force = 0;
    float trimPosition = 0;
};

// Values of the 0x43 reply of one channel.
struct Status {
    uint8_t temperature = 32;
    uint8_t systemStatus = 0;  // 0 ok, 1 cycle timeout, 2 self-test failed, 3 boot mode
    uint8_t axisFault = 0;     // 0 ok, 1 temperature, 2 speed, 3 force, 4 motor link
    uint8_t reserved = 0;
};

// Last 0x31 frame of a channel.
struct TrimSwitch {
    uint8_t channel = 0;
    uint8_t mode = 0;
    uint8_t hardwareTrim = 0;
    uint8_t yokeCoupled = 0;
    float speed = 0;
    float position = 0;
    float value3 = 0;
    float value4 = 0;
};

// Last 0x32 frame of a channel; count is 3 (n 13) or 5 (n 21).
struct ForceInput {
    uint8_t channel = 0;
    int count = 0;
    float force[5] = {};
};

// Last 0x40 frame of a channel.
struct ForceCurve {
    uint8_t channel = 0;
    float slope1 = 0;
    float slope2 = 0;
    float slope3 = 0;
    float point1 = 0;
    float point2 = 0;
};

// The four vibration frames (0x42), told apart by the engine byte and kind.
enum class VibrationKind { Engine, LandingBump, GroundRumble, StickShaker };
struct Vibration {
    uint8_t engine = 0;
    float value[4] = {};
    float kind = 0;
    uint8_t tail[3] = {};  // payload bytes 21..23 (zero in a sound frame)
};

// Controller mode. The boot loader (firmware update) takes only 0x10, 0x18,
// 0x19 and 0x43 so far (command_dispatch.cpp).
enum class Mode { Application, BootLoader };

}  // namespace yoke
