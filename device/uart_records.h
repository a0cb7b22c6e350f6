// The controller's command codes and the packed records their payloads come
// from or go into. Multi-byte fields are little-endian (the host is too).
//
// Set records begin with five bytes that mirror the frame header and are
// never sent: a payload is the n record bytes from offset 5 on. Get records
// are a received compact frame kept whole (header, payload, two CRC bytes).
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t u32;
typedef float fp32;
static_assert(sizeof(fp32) == 4, "fp32 is a 32-bit IEEE float");

enum DeviceCommand : uint8_t {
    CMD_GET_SYS_CONFIG = 0x10,
    CMD_SET_SYS_CONFIG = 0x11,
    CMD_GET_FACTORY_CHAN_CONFIG = 0x12,
    CMD_SET_FACTORY_CHAN_CONFIG = 0x13,
    CMD_GET_USER_CHAN_CONFIG = 0x14,
    CMD_SET_USER_CHAN_CONFIG = 0x15,
    CMD_SAVE_CONFIG = 0x16,
    CMD_FACTORY_RESET = 0x17,
    CMD_FIRMWARE_UPDATE = 0x18,
    CMD_EXIT_BOOT = 0x19,
    CMD_GET_FEEDBACK = 0x30,
    CMD_SET_TRIM_AP = 0x31,
    CMD_FORCE_INPUT = 0x32,
    CMD_SET_FORCE_CURVE = 0x40,
    CMD_VIBRATION = 0x42,
    CMD_GET_STATUS = 0x43,
    CMD_DEVICE_CONTROL = 0x44,
};

// Payload lengths (frame byte 4) of each command.
namespace PayloadLength {
constexpr uint8_t kGetSysConfig = 0;
constexpr uint8_t kSetSysConfig = 20;
constexpr uint8_t kChannelByte = 1;  // 0x12, 0x14, 0x30, 0x43
constexpr uint8_t kSetChanConfig = 52;
constexpr uint8_t kNoPayload = 0;  // 0x16, 0x17, 0x18 (enter update), 0x19
constexpr uint8_t kFirmwarePacket = 57;
constexpr uint8_t kSetTrimAp = 20;
constexpr uint8_t kForceTest = 13;
constexpr uint8_t kForceEffects = 21;
constexpr uint8_t kSetForceCurve = 21;
constexpr uint8_t kVibration = 24;
constexpr uint8_t kDeviceControl = 6;
// Reply payload lengths.
constexpr uint8_t kSysConfigReply = 20;
constexpr uint8_t kChanConfigReply = 52;
constexpr uint8_t kFeedbackReply = 13;
constexpr uint8_t kStatusReply = 5;
}  // namespace PayloadLength

// Offset of the first payload byte in a set or get record.
constexpr std::size_t kRecordPayloadOffset = 5;

#pragma pack(push, 1)

struct UART_set_sys_config_t {
    uint8_t header[5];
    u32 Hardware_version;
    u32 Device_version;
    u32 Serial_number;
    u32 Channels_number;
    u32 System_reserved;  // fifth system value; nothing interprets it
};

struct UART_get_sys_config_t {
    uint8_t header[5];
    u32 Hardware_version;
    u32 Device_version;
    u32 Serial_number;
    u32 Channels_number;
    u32 System_reserved;
    uint8_t crc[2];
};

// One axis channel's configuration. The comments give the row of the
// channel's branch in the parameter tree.
struct UART_set_chan_config_t {
    uint8_t header[5];
    uint8_t channel;
    uint8_t channel_param_0;  // row 0
    uint8_t motor_model;      // row 1
    uint8_t channel_param_2;  // row 2
    uint8_t channel_param_3;  // row 3
    fp32 velocity_limit;      // row 4
    fp32 force_limit;         // row 5
    fp32 range_limit;         // row 6
    fp32 slope_1;             // row 7
    fp32 slope_2;             // row 8
    fp32 slope_3;             // row 9
    fp32 point_1;             // row 10
    fp32 point_2;             // row 11
    fp32 damping_variable;    // row 12
    fp32 inertia_variable;    // row 13
    fp32 HW_default_speed;    // row 14
    uint8_t master_button;
    uint8_t trim_up_button;
    uint8_t trim_down_button;
};

struct UART_get_chan_config_t {
    uint8_t header[5];
    uint8_t channel;
    uint8_t channel_param_0;
    uint8_t motor_model;
    uint8_t channel_param_2;
    uint8_t channel_param_3;
    fp32 velocity_limit;
    fp32 force_limit;
    fp32 range_limit;
    fp32 slope_1;
    fp32 slope_2;
    fp32 slope_3;
    fp32 point_1;
    fp32 point_2;
    fp32 damping_variable;
    fp32 inertia_variable;
    fp32 HW_default_speed;
    uint8_t master_button;
    uint8_t trim_up_button;
    uint8_t trim_down_button;
    uint8_t crc[2];
};

struct UART_set_channel_intForce_t {
    uint8_t header[5];
    uint8_t channel;
    fp32 force_1;  // factory test input, or the effects' total force
    fp32 force_2;
    fp32 force_3;
    fp32 force_4;  // sent only with n 21
    fp32 force_5;  // sent only with n 21
};

struct UART_set_channel_switch_t {
    uint8_t header[5];
    uint8_t channel;
    uint8_t mode;
    uint8_t hardware_trim;
    uint8_t yoke_coupled;
    fp32 speed;
    fp32 position;
    fp32 value_3;
    fp32 value_4;
};

struct UART_set_force_curve_t {
    uint8_t header[5];
    uint8_t channel;
    fp32 slope_1;
    fp32 slope_2;
    fp32 slope_3;
    fp32 point_1;
    fp32 point_2;
};

struct UART_set_vibration_t {
    uint8_t header[5];
    uint8_t engine;  // 1 in the engine-vibration frame, 0 otherwise
    fp32 value_1;    // amplitude
    fp32 value_2;
    fp32 value_3;
    fp32 value_4;
    fp32 kind;  // 0.0 engine or landing bump, 1.0 ground rumble, 2.0 stick shaker
};

// Reply payload of 0x30.
struct UART_get_feedback_t {
    uint8_t channel;
    fp32 position;
    fp32 force;
    fp32 trim_position;
};

// Reply payload of 0x43.
struct UART_get_status_t {
    uint8_t channel;
    uint8_t temperature;
    uint8_t system_status;  // 0 ok, 1 cycle timeout, 2 self-test failed, 3 boot mode
    uint8_t axis_fault;     // 0 ok, 1 temperature, 2 speed, 3 force, 4 motor link
    uint8_t reserved;
};

// Payload of 0x18 with n 57.
struct UART_firmware_packet_t {
    uint16_t packet_number;
    uint8_t data[55];
};

// Request of the device-control thread: pending flag, then the six payload
// bytes of 0x44.
struct devicePack_t {
    uint8_t pending;
    uint8_t control_1;
    uint8_t control_2;
    fp32 control_value;
};

#pragma pack(pop)

static_assert(sizeof(UART_set_sys_config_t) == 25, "");
static_assert(sizeof(UART_get_sys_config_t) == 27, "");
static_assert(offsetof(UART_set_sys_config_t, Hardware_version) == 5, "");
static_assert(offsetof(UART_set_sys_config_t, Device_version) == 9, "");
static_assert(offsetof(UART_set_sys_config_t, Serial_number) == 13, "");
static_assert(offsetof(UART_set_sys_config_t, Channels_number) == 17, "");
static_assert(offsetof(UART_set_sys_config_t, System_reserved) == 21, "");
static_assert(offsetof(UART_get_sys_config_t, Channels_number) == 17, "");
static_assert(offsetof(UART_get_sys_config_t, crc) == 25, "");

static_assert(sizeof(UART_set_chan_config_t) == 57, "");
static_assert(sizeof(UART_get_chan_config_t) == 59, "");
static_assert(offsetof(UART_set_chan_config_t, channel) == 5, "");
static_assert(offsetof(UART_set_chan_config_t, motor_model) == 7, "");
static_assert(offsetof(UART_set_chan_config_t, velocity_limit) == 10, "");
static_assert(offsetof(UART_set_chan_config_t, force_limit) == 14, "");
static_assert(offsetof(UART_set_chan_config_t, range_limit) == 18, "");
static_assert(offsetof(UART_set_chan_config_t, slope_1) == 22, "");
static_assert(offsetof(UART_set_chan_config_t, point_1) == 34, "");
static_assert(offsetof(UART_set_chan_config_t, damping_variable) == 42, "");
static_assert(offsetof(UART_set_chan_config_t, inertia_variable) == 46, "");
static_assert(offsetof(UART_set_chan_config_t, HW_default_speed) == 50, "");
static_assert(offsetof(UART_set_chan_config_t, master_button) == 54, "");
static_assert(offsetof(UART_set_chan_config_t, trim_up_button) == 55, "");
static_assert(offsetof(UART_set_chan_config_t, trim_down_button) == 56, "");
static_assert(offsetof(UART_get_chan_config_t, HW_default_speed) == 50, "");
static_assert(offsetof(UART_get_chan_config_t, trim_down_button) == 56, "");
static_assert(offsetof(UART_get_chan_config_t, crc) == 57, "");

static_assert(sizeof(UART_set_channel_intForce_t) == 26, "");
static_assert(offsetof(UART_set_channel_intForce_t, force_1) == 6, "");
static_assert(offsetof(UART_set_channel_intForce_t, force_4) == 18, "");
static_assert(offsetof(UART_set_channel_intForce_t, force_5) == 22, "");

static_assert(sizeof(UART_set_channel_switch_t) == 25, "");
static_assert(offsetof(UART_set_channel_switch_t, mode) == 6, "");
static_assert(offsetof(UART_set_channel_switch_t, yoke_coupled) == 8, "");
static_assert(offsetof(UART_set_channel_switch_t, speed) == 9, "");
static_assert(offsetof(UART_set_channel_switch_t, position) == 13, "");
static_assert(offsetof(UART_set_channel_switch_t, value_4) == 21, "");

static_assert(sizeof(UART_set_force_curve_t) == 26, "");
static_assert(offsetof(UART_set_force_curve_t, slope_1) == 6, "");
static_assert(offsetof(UART_set_force_curve_t, point_2) == 22, "");

static_assert(sizeof(UART_set_vibration_t) == 26, "");
static_assert(offsetof(UART_set_vibration_t, value_1) == 6, "");
static_assert(offsetof(UART_set_vibration_t, kind) == 22, "");

static_assert(sizeof(UART_get_feedback_t) == 13, "");
static_assert(offsetof(UART_get_feedback_t, position) == 1, "");
static_assert(offsetof(UART_get_feedback_t, force) == 5, "");
static_assert(offsetof(UART_get_feedback_t, trim_position) == 9, "");

static_assert(sizeof(UART_get_status_t) == 5, "");
static_assert(offsetof(UART_get_status_t, axis_fault) == 3, "");

static_assert(sizeof(UART_firmware_packet_t) == 57, "");
static_assert(offsetof(UART_firmware_packet_t, data) == 2, "");

static_assert(sizeof(devicePack_t) == 7, "");
static_assert(offsetof(devicePack_t, control_value) == 3, "");
