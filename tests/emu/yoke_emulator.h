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
//  - 0x11/0x13/0x15 store the record, 0x40 writes its slopes and breakpoints
//    into the channel's user record in use, 0x16 copies the user records in
//    use to the saved ones, 0x17 puts both back to the default user records
//    (system and factory records stay); a status other than 1
//    (setCommandStatus) is answered and changes nothing; a silent controller
//    still applies them;
//  - the default channel records hold force curves whose breakpoints lie
//    inside the drawn range of -20 to 20 device units;
//  - queues replies per handle, in order; reads deliver them when they are due;
//  - the panel device takes frames (0x44 is remembered) but answers none;
//  - 0x18 without payload restarts it into its boot loader, unanswered; the
//    boot loader answers 0x10, 0x43 (system status 3) and takes a firmware
//    image, then gives its verdict (boot_loader.h).
//
// Default paths: "emu://yoke/main/if1" and "emu://yoke/panel/if1".
//
// Every member function is safe to call from any thread (one mutex guards the
// model; reads wait with the mutex released).
//
// Sources, by concern (each holds its part of this class's members):
//   controller_records  frame constants, checksum, the payload records
//   controller_model    records in use, defaults, what set/save/reset change
//   command_dispatch    report and request checks, one handler per command
//                       family, the boot loader's dispatch
//   faults              fault switches: replies, reads, unplugging
//   hid_surface         handles, enumeration, read and write paths, hid_*
//   frame_log           the frame log and its line form
//   emulator            the instance, reset, and the road of a taken frame
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boot_loader.h"
#include "controller_records.h"

// The hidapi handle type; its definition belongs to the emulator.
struct hid_device_;

namespace yoke {

constexpr unsigned short kVendorId = 0x0483;
constexpr unsigned short kMainProductId = 0x572C;
constexpr unsigned short kPanelProductId = 0x5731;
constexpr int kYokeInterface = 1;
// Passed as a count to failReads: every read fails until cleared with 0.
constexpr int kAlways = -1;

// One entry of the device list that hid_enumerate reports.
struct DeviceEntry {
    std::string path;
    unsigned short vendorId = kVendorId;
    unsigned short productId = kMainProductId;
    int interfaceNumber = kYokeInterface;
};

enum class Direction { Out, In, Open, Close, Rejected };
const char *directionName(Direction d);

// One entry of the frame log. For frames the header fields and payload are
// decoded; open/close entries carry the path in note; rejected entries the
// reason. Out entries that were not answered say why in note.
struct LogEntry {
    int64_t timeMs = 0;  // monotonic, since the last reset
    int64_t timeUs = 0;  // absolute CLOCK_MONOTONIC time, to compare with other processes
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
    // hid_open_path fails for this path (and succeeds again with false);
    // hid_error(NULL) then tells why as hidapi's hidraw backend does for a
    // node the user may not open: "Failed to open a device with path
    // '<path>': Permission denied".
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
    // While on, every 0x30 reply first moves that channel's feedback on a
    // slow sine over its poll count (position within +-20, force within
    // +-50, trim within +-10), so position, force and trim each differ from
    // the channel's previous reply. feedback() tells the last values answered.
    void setFeedbackMotion(bool on);
    Feedback feedback(int channel) const;
    void setStatus(int channel, const Status &status);
    Status status(int channel) const;
    // Status byte answered to 0x11, 0x13, 0x15, 0x16, 0x17 or 0x18 (default
    // 1). A command answered with a status other than 1 changes nothing.
    // The effect and curve frames (0x31, 0x32, 0x40, 0x42) are taken without
    // an answer unless given a status here: then each is answered with it,
    // as a controller that acknowledges them (the measuring runs do so).
    void setCommandStatus(uint8_t command, uint8_t status);
    // 0x40 is taken without an answer unless this is on (or setCommandStatus
    // named 0x40): then it is answered with an echo, status byte 1 (or the
    // status given). Off also forgets a status given for 0x40.
    void setCurveEcho(bool on);

    std::optional<TrimSwitch> lastTrim(int channel) const;
    std::optional<ForceInput> lastForce(int channel) const;
    // The last 0x40 frame of the channel, taken or not.
    std::optional<ForceCurve> lastCurve(int channel) const;
    std::optional<Vibration> lastVibration(VibrationKind kind) const;
    std::optional<std::vector<uint8_t>> lastDeviceControl() const;  // 0x44 payload

    void setMode(Mode mode);
    Mode mode() const;

    // ---- Boot loader (firmware update) ----
    // In the application, 0x18 without payload is answered with its status
    // (setCommandStatus) and changes nothing, instead of restarting into the
    // boot loader unanswered.
    void setEnterBootAnswered(bool on);
    // The boot loader answers "ready?" with setCommandStatus(0x18, ..)
    // (default 1); silent: not at all (the transfer opens all the same).
    void setReadySilent(bool silent);
    // The verdict is due this long after the last packet (default 200 ms).
    void setVerdictSettleMs(int ms);
    // No verdict at all.
    void setVerdictsOff(bool off);
    // Tells whether a received image is invalid (verdict 2); empty: none is.
    void setImageCheck(ImageCheck invalid);
    // Every packet is answered at once with this status (default: none).
    void setPacketStatus(std::optional<uint8_t> status);
    // The packets since the last "ready?", in arrival order.
    std::vector<FirmwarePacket> firmwarePackets() const;
    // The image of the current or last transfer (kept after the verdict,
    // dropped by 0x19).
    std::vector<uint8_t> receivedImage() const;
    // The last verdict given (a due one is given first).
    std::optional<uint8_t> lastVerdict() const;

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
    // The next count requests of this command that the controller would take
    // are neither taken nor answered (the out entry's note says "ignored");
    // later ones are answered again. 0 clears it.
    void ignoreRequests(uint8_t command, int count);

    // ---- Unsolicited frames ----
    // Queues one frame on the first open handle of the main device, as if
    // the controller sent it unprompted: start byte, the given sequence
    // number and command, the controller's address, the payload (at most 57
    // bytes) and a good CRC; due at once. False when no such handle is open.
    bool queueUnsolicited(uint8_t sequence, uint8_t command,
                          const std::vector<uint8_t> &payload = {});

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
