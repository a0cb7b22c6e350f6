// Emulated yoke controller behind the hidapi functions.
//
// The library defines hid_init, hid_exit, hid_enumerate, hid_free_enumeration,
// hid_open_path, hid_set_nonblocking, hid_read, hid_read_timeout, hid_write,
// hid_close and hid_error with the signatures of <hidapi.h>. Tests link
// `yoke_emu` in place of hidapi and steer the controller through
// yoke::Emulator::instance(); the shared form (libyoke_emu.so) is preloaded
// into the real program and configured from the environment (see
// yoke_emu_preload.cpp).
//
// What the controller does:
//  - lists the main device (0483:572C) and the panel device (0483:5731), both
//    on interface 1, unless a test sets another list;
//  - checks every output report (65 bytes, report id 0x81, start byte 0xAE,
//    length byte <= 57, CRC-16/MODBUS over frame bytes 0..61); a bad report is
//    logged as rejected and not answered;
//  - answers frames addressed to its device address or to 0x01 (the address
//    of the opening handshake) with one 64-byte reply frame that echoes the
//    request's sequence number and command and carries its own address;
//  - answers nothing (the out entry's note says why) to another address, an
//    unknown command, a payload length the command does not have, or a
//    channel byte above 1;
//  - 0x11/0x13/0x15 store the record, 0x16 copies the user records in use to
//    the saved ones, 0x17 puts both back to the default user records (system
//    and factory records stay); a status other than 1 (setCommandStatus)
//    is answered and changes nothing; a silent controller still applies them;
//  - queues replies per handle, in order; reads deliver them when they are due;
//  - the panel device takes frames (0x44 is remembered) but answers none.
//
// Default paths: "emu://yoke/main/if1" and "emu://yoke/panel/if1".
//
// Every member function is safe to call from any thread (one mutex guards the
// model; reads wait with the mutex released).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The hidapi handle type; its definition belongs to the emulator.
struct hid_device_;

namespace yoke {

constexpr unsigned short kVendorId = 0x0483;
constexpr unsigned short kMainProductId = 0x572C;
constexpr unsigned short kPanelProductId = 0x5731;
constexpr int kYokeInterface = 1;
constexpr std::size_t kFrameSize = 64;
constexpr std::size_t kReportSize = 65;
constexpr unsigned char kReportId = 0x81;
constexpr unsigned char kStartByte = 0xAE;
constexpr int kMaxPayload = 57;
constexpr uint8_t kHandshakeAddress = 0x01;
constexpr uint8_t kDefaultAddress = 0x05;
constexpr int kChannels = 2;
// Passed as a count to failReads: every read fails until cleared with 0.
constexpr int kAlways = -1;

// CRC-16/MODBUS, computed bit by bit (init 0xFFFF, reflected poly 0xA001).
uint16_t crc16Modbus(const uint8_t *data, std::size_t length);

// Serial-number word from its five parts (device type in bits 0..7).
constexpr uint32_t packSerialNumber(uint32_t type, uint32_t p2, uint32_t p3, uint32_t p4,
                                    uint32_t p5) {
    return (type & 0xFF) | ((p2 & 0x7F) << 8) | ((p3 & 0x0F) << 15) | ((p4 & 0x1F) << 19) |
           ((p5 & 0xFF) << 24);
}

// One entry of the device list that hid_enumerate reports.
struct DeviceEntry {
    std::string path;
    unsigned short vendorId = kVendorId;
    unsigned short productId = kMainProductId;
    int interfaceNumber = kYokeInterface;
};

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

enum class Direction { Out, In, Open, Close, Rejected };
const char *directionName(Direction d);

// One entry of the frame log. For frames the header fields and payload are
// decoded; open/close entries carry the path in note; rejected entries the
// reason. Out entries that were not answered say why in note.
struct LogEntry {
    int64_t timeMs = 0;  // monotonic, since the last reset
    Direction direction = Direction::Out;
    int handle = 0;  // 0 when no handle applies
    uint8_t start = 0;
    uint8_t sequence = 0;
    uint8_t address = 0;
    uint8_t command = 0;
    uint8_t length = 0;
    std::vector<uint8_t> payload;
    std::string note;

    // One line: "<ms> <dir> h<handle> start=AE seq=.. addr=.. cmd=.. n=.. payload=<hex> [note]".
    std::string toLine() const;
};

// Controller mode. The boot loader (firmware update) answers only 0x18, 0x19
// and 0x43 so far.
enum class Mode { Application, BootLoader };

class Emulator {
public:
    static Emulator &instance();

    // Defaults back, log and queues cleared, fault switches off, handles
    // forgotten (calls on old handles fail; their close is not counted),
    // handle ids start at 1 again, log file closed.
    void reset();

    // ---- Devices ----
    static std::vector<DeviceEntry> defaultDevices();  // main + panel device, interface 1
    void setDevices(const std::vector<DeviceEntry> &devices);
    std::vector<DeviceEntry> devices() const;
    // hid_open_path fails for this path (and succeeds again with false).
    void setOpenFails(const std::string &path, bool fails = true);
    // Every open handle dies (write/read -1), enumeration lists nothing and
    // opens fail, until replug(). Handles opened before stay dead.
    void unplug();
    void replug();
    bool unplugged() const;
    // Unplug after this many more accepted frames (0 = off).
    void unplugAfterFrames(int frames);
    // Unplug once this many ms have passed from now (0 = off).
    void unplugAfterMs(int ms);

    int openHandles(const std::string &path = {}) const;  // currently open
    int openCount(const std::string &path = {}) const;    // successful opens since reset
    int closeCount() const;                               // closes of open handles
    int liveEnumerations() const;                         // lists handed out and not freed yet
    int initCount() const;
    int exitCount() const;
    bool isBlocking(int handle) const;  // hid_set_nonblocking state of a handle id

    // ---- Identity and records ----
    void setDeviceAddress(uint8_t address);
    uint8_t deviceAddress() const;
    static SystemConfig defaultSystemConfig();
    static ChannelConfig defaultFactoryChannel(int channel);
    static ChannelConfig defaultUserChannel(int channel);
    SystemConfig systemConfig() const;
    void setSystemConfig(const SystemConfig &config);
    ChannelConfig factoryChannel(int channel) const;
    void setFactoryChannel(int channel, const ChannelConfig &config);
    // The user record in use (answered by 0x14, set by 0x15).
    ChannelConfig userChannel(int channel) const;
    void setUserChannel(int channel, const ChannelConfig &config);
    // The stored user record (copied from the one in use by 0x16).
    ChannelConfig savedUserChannel(int channel) const;
    int saveCount() const;          // accepted 0x16
    int factoryResetCount() const;  // accepted 0x17

    // ---- Live values ----
    void setFeedback(int channel, const Feedback &feedback);
    Feedback feedback(int channel) const;
    void setStatus(int channel, const Status &status);
    Status status(int channel) const;
    // Status byte answered to 0x11, 0x13, 0x15, 0x16, 0x17 or 0x18 (default
    // 1). A command answered with a status other than 1 changes nothing.
    void setCommandStatus(uint8_t command, uint8_t status);

    std::optional<TrimSwitch> lastTrim(int channel) const;
    std::optional<ForceInput> lastForce(int channel) const;
    std::optional<ForceCurve> lastCurve(int channel) const;
    std::optional<Vibration> lastVibration(VibrationKind kind) const;
    std::optional<std::vector<uint8_t>> lastDeviceControl() const;  // 0x44 payload

    void setMode(Mode mode);
    Mode mode() const;

    // ---- Faults ----
    void setSilent(bool silent);         // requests are logged, never answered
    void failReads(int count);           // next count reads return -1; kAlways: all
    void setReplyDelayMs(int ms);        // a reply is due ms after its request
    void setReplyDelayReads(int reads);  // a reply is due after that many reads
    void corruptCrc(int count);          // next count replies carry a wrong CRC
    void overlongLength(int count);      // next count replies: length byte 58, CRC good
    // Replies to this command carry only length payload bytes (CRC good);
    // a negative length restores the full reply.
    void setShortPayload(uint8_t command, int length);
    void duplicateReplies(int count);  // next count replies are queued twice
    void staleSequence(int count);     // next count replies echo the previous sequence

    // ---- Log ----
    std::vector<LogEntry> log() const;
    std::vector<LogEntry> framesOut(int command = -1) const;  // accepted writes
    std::vector<LogEntry> framesIn(int command = -1) const;   // delivered replies
    std::vector<LogEntry> rejected() const;
    std::size_t pendingReplies() const;  // queued on all handles, not read yet
    // Appends every later log entry as one line to this file (flushed per
    // line); an empty path stops it. False when the file cannot be opened.
    bool setLogFile(const std::string &path);
    // Keeps only the newest entries in memory (0: all, the default). The
    // log file, when set, still gets every entry. Kept by reset().
    void setLogLimit(std::size_t entries);
    // A blocking read (hid_read in blocking mode, or timeout -1) that nothing
    // answers gives up after this long and returns 0, so no test hangs.
    void setBlockingReadLimitMs(int ms);

    // ---- hidapi entry points (called by the hid_* functions) ----
    // timeoutMs -1 waits for a reply (bounded by the blocking-read limit);
    // useMode: hid_read, whose wait follows hid_set_nonblocking.
    int hidInit();
    int hidExit();
    void *hidEnumerate(unsigned short vendorId, unsigned short productId);
    void hidFreeEnumeration(void *list);
    hid_device_ *hidOpenPath(const char *path);
    int hidSetNonblocking(hid_device_ *handle, int nonblock);
    int hidRead(hid_device_ *handle, uint8_t *data, std::size_t length, int timeoutMs,
                bool useMode);
    int hidWrite(hid_device_ *handle, const uint8_t *data, std::size_t length);
    void hidClose(hid_device_ *handle);
    const wchar_t *hidError(hid_device_ *handle);

    Emulator(const Emulator &) = delete;
    Emulator &operator=(const Emulator &) = delete;

private:
    Emulator();
    ~Emulator();
    struct State;
    State *state_;
};

}  // namespace yoke
