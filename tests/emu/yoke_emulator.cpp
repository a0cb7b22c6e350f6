// The emulated yoke controller: model, frame log and the hidapi entry points.
#include "yoke_emulator.h"

#include <hidapi.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;

// A reply waiting in a handle's input queue.
struct Reply {
    std::array<uint8_t, yoke::kFrameSize> bytes{};
    // Earliest moment a read may deliver the reply; it applies together with readsLeft, so both
    // must be satisfied.
    Clock::time_point due;
    // Reads that must still come back without this reply. It is counted down only while the reply
    // is at the front of its queue.
    int readsLeft = 0;
    std::string fault;  // the faults that shaped it, for the log
};

}  // namespace

// One open of a device path. Handle objects live as long as the process, so
// a call on a closed or forgotten handle is detected instead of touching
// freed memory.
struct hid_device_ {
    int id = 0;
    std::string path;
    // Copied from the device entry at open, so later changes to the device list do not alter what
    // an open handle talks to.
    unsigned short productId = 0;
    bool open = true;
    bool dead = false;       // unplugged or forgotten by reset()
    bool forgotten = false;  // opened before the last reset()
    // Selects how hid_read waits; hid_read_timeout ignores it.
    bool blocking = true;
    std::deque<Reply> queue;
    // Last failure text of this handle. Successful calls do not clear it.
    std::wstring error;
};

namespace yoke {

// ---------------------------------------------------------------------------
// Byte helpers

namespace {

// Appends the lowest byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34
// 12.
void putU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void putF32(std::vector<uint8_t> &out, float f) {
    uint32_t v;
    // Copies the bit pattern instead of converting the value, which is the permitted way to view a
    // float as an integer; 1.0f becomes 0x3F800000.
    std::memcpy(&v, &f, sizeof v);
    putU32(out, v);
}

// Reads four bytes without alignment needs, the inverse of putU32. Each byte is widened before its
// shift so that bit 31 is not shifted into a signed int.
uint32_t getU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

float getF32(const uint8_t *p) {
    const uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Two uppercase digits per byte, high half first and without separators; a length of 0 gives an
// empty string.
std::string hex(const uint8_t *data, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 0x0F]);
    }
    return s;
}

std::string hexByte(unsigned v) {
    char buf[8];
    // The mask keeps the value to two digits, so the text fits the buffer for any input.
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

}  // namespace

// Bitwise CRC-16 with the Modbus parameters: start value 0xFFFF and reflected polynomial 0xA001,
// lowest bit first. The ASCII text "123456789" gives 0x4B37, and an empty input returns the start
// value. Replies and checked reports both run it over the first 62 bytes of a frame.
uint16_t crc16Modbus(const uint8_t *data, std::size_t length) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// ---------------------------------------------------------------------------
// Records

std::vector<uint8_t> SystemConfig::toPayload() const {
    std::vector<uint8_t> out;
    out.reserve(20);
    putU32(out, hardwareVersion);
    putU32(out, deviceVersion);
    putU32(out, serialNumber);
    putU32(out, channelsNumber);
    putU32(out, reserved);
    return out;
}

// Reads 20 bytes without a length check, so the caller must have checked the length; dispatch does
// so before calling it.
SystemConfig SystemConfig::fromPayload(const uint8_t *p) {
    SystemConfig c;
    c.hardwareVersion = getU32(p);
    c.deviceVersion = getU32(p + 4);
    c.serialNumber = getU32(p + 8);
    c.channelsNumber = getU32(p + 12);
    c.reserved = getU32(p + 16);
    return c;
}

bool SystemConfig::operator==(const SystemConfig &o) const {
    // Compares the encoded form, so two records are equal exactly when they would look the same on
    // the wire.
    return toPayload() == o.toPayload();
}

// Layout: 5 single bytes, 11 floats and 3 button bytes, 5 + 44 + 3 = 52. The float list must keep
// the order of the pointer table in fromPayload, or values would silently change places.
std::vector<uint8_t> ChannelConfig::toPayload() const {
    std::vector<uint8_t> out;
    out.reserve(52);
    out.push_back(channel);
    out.push_back(param0);
    out.push_back(motorModel);
    out.push_back(param2);
    out.push_back(param3);
    for (float f : {velocityLimit, forceLimit, rangeLimit, slope1, slope2, slope3, point1, point2,
                    damping, inertia, hwDefaultSpeed}) {
        putF32(out, f);
    }
    out.push_back(masterButton);
    out.push_back(trimUpButton);
    out.push_back(trimDownButton);
    return out;
}

ChannelConfig ChannelConfig::fromPayload(const uint8_t *p) {
    ChannelConfig c;
    c.channel = p[0];
    c.param0 = p[1];
    c.motorModel = p[2];
    c.param2 = p[3];
    c.param3 = p[4];
    // Table of destinations in wire order, so one loop can fill the fields. Float i starts at byte
    // 5 + 4 * i: the first at 5, the last at 45, which leaves 49 to 51 for the buttons.
    float *floats[] = {&c.velocityLimit, &c.forceLimit, &c.rangeLimit,    &c.slope1,
                       &c.slope2,        &c.slope3,     &c.point1,        &c.point2,
                       &c.damping,       &c.inertia,    &c.hwDefaultSpeed};
    // The bound must match the number of pointers in the table.
    for (int i = 0; i < 11; ++i) {
        *floats[i] = getF32(p + 5 + 4 * i);
    }
    c.masterButton = p[49];
    c.trimUpButton = p[50];
    c.trimDownButton = p[51];
    return c;
}

bool ChannelConfig::operator==(const ChannelConfig &o) const {
    // A bytewise comparison of floats: equal NaN patterns compare equal, while 0.0 and -0.0
    // differ.
    return toPayload() == o.toPayload();
}

// These words appear in the log file's lines, so changing one changes the format for whatever
// reads the file.
const char *directionName(Direction d) {
    switch (d) {
        case Direction::Out:
            return "out";
        case Direction::In:
            return "in";
        case Direction::Open:
            return "open";
        case Direction::Close:
            return "close";
        case Direction::Rejected:
            return "rejected";
    }
    // Reached only for a value outside the enumerators; leaving default out of the switch lets the
    // compiler warn when an enumerator is added.
    return "?";
}

// Builds a line such as "12 out h1 start=AE seq=05 addr=05 cmd=10 n=0 payload=", followed by the
// note if there is one. No newline is added; append does that.
std::string LogEntry::toLine() const {
    char head[160];
    std::snprintf(head, sizeof head, "%lld %s h%d", static_cast<long long>(timeMs),
                  directionName(direction), handle);
    std::string line = head;
    // Opens and closes carry no frame, so only their note is printed. A rejected write prints its
    // header when one was decoded, which keeps bad reports readable in the log.
    if (direction == Direction::Out || direction == Direction::In ||
        (direction == Direction::Rejected && (start != 0 || !payload.empty()))) {
        char frame[96];
        std::snprintf(frame, sizeof frame, " start=%02X seq=%02X addr=%02X cmd=%02X n=%u", start,
                      sequence, address, command, static_cast<unsigned>(length));
        line += frame;
        // The payload may be shorter than n says, because n is the frame's length byte as sent and
        // the payload holds only the bytes that were there.
        line += " payload=" + hex(payload.data(), payload.size());
    }
    if (!note.empty()) {
        line += " " + note;
    }
    return line;
}

// ---------------------------------------------------------------------------
// Model state

struct Emulator::State {
    // Guards everything in this struct. The member functions below do not lock, so their callers
    // must already hold it.
    mutable std::mutex mutex;
    // Notified when a reply is queued, a handle is closed, the controller is unplugged or the
    // emulator is reset; hidRead waits on it with the mutex.
    std::condition_variable wake;
    Clock::time_point epoch = Clock::now();

    // Devices and handles.
    std::vector<DeviceEntry> devices;
    std::set<std::string> failingPaths;
    std::vector<std::unique_ptr<hid_device_>> handles;  // never shrinks
    // Addresses of all handles ever opened, so that a pointer from the program can be checked
    // without dereferencing it.
    std::set<const hid_device_ *> known;
    // Heads of enumeration lists handed out and not yet freed.
    std::set<const hid_device_info *> liveLists;
    int nextHandleId = 1;
    int opens = 0;
    int closes = 0;
    int inits = 0;
    int exits = 0;
    bool unplugged = false;
    // Accepted frames left until the unplug; 0 means none is planned.
    int framesUntilUnplug = 0;
    Clock::time_point unplugAt{};
    // unplugAt has a meaning only while this is true.
    bool unplugTimed = false;
    std::wstring globalError;

    // Controller.
    Mode mode = Mode::Application;
    uint8_t address = kDefaultAddress;
    SystemConfig system;
    ChannelConfig factory[kChannels];
    ChannelConfig user[kChannels];
    // Copy of the user settings as of the last successful save command; it lets a test tell
    // changed settings from saved ones.
    ChannelConfig saved[kChannels];
    Feedback feedback[kChannels];
    Status status[kChannels];
    // Overrides of the status byte by command; a command without an entry is answered with 1.
    std::map<uint8_t, uint8_t> commandStatus;
    int saves = 0;
    int factoryResets = 0;
    std::optional<TrimSwitch> trim[kChannels];
    std::optional<ForceInput> force[kChannels];
    std::optional<ForceCurve> curve[kChannels];
    // One slot for each VibrationKind, indexed by the enumerator's value.
    std::optional<Vibration> vibration[4];
    std::optional<std::vector<uint8_t>> deviceControl;
    // Sequence byte of the frame before the current one, which the stale sequence fault echoes.
    uint8_t previousSequence = 0xFF;
    int firmwarePackets = 0;

    // Faults.
    bool silent = false;
    int readFailures = 0;  // kAlways: every read
    int replyDelayMs = 0;
    int replyDelayReads = 0;
    int corruptCount = 0;
    int overlongCount = 0;
    std::map<uint8_t, int> shortPayload;
    int duplicateCount = 0;
    int staleCount = 0;
    int blockingLimitMs = 5000;

    // Log.
    std::deque<LogEntry> log;
    std::size_t logLimit = 0;  // 0: keep everything
    std::FILE *logFile = nullptr;

    int64_t nowMs() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - epoch).count();
    }

    // Puts settings, counters, faults and the log back to their start state. It leaves handles,
    // known, liveLists and logLimit alone: the program may still hold those pointers, and the
    // limit is meant to outlive a reset. Called from the constructor and from reset.
    void defaults() {
        devices = defaultDevices();
        failingPaths.clear();
        unplugged = false;
        framesUntilUnplug = 0;
        unplugTimed = false;
        opens = closes = inits = exits = 0;
        // Ids start again at 1, so a handle from before the reset may have the same id as a new
        // one; lookups by id therefore skip forgotten handles.
        nextHandleId = 1;
        globalError.clear();
        mode = Mode::Application;
        address = kDefaultAddress;
        system = defaultSystemConfig();
        for (int c = 0; c < kChannels; ++c) {
            factory[c] = defaultFactoryChannel(c);
            user[c] = defaultUserChannel(c);
            // Taken from user, so it has to follow the assignment above; the controller starts
            // with nothing unsaved.
            saved[c] = user[c];
            feedback[c] = Feedback{};
            status[c] = Status{};
            trim[c].reset();
            force[c].reset();
            curve[c].reset();
        }
        // Set after the loop, which has just cleared both channels. The two differ, so a test can
        // notice swapped channels.
        feedback[0] = Feedback{2.5f, 12.0f, 1.0f};
        feedback[1] = Feedback{-3.0f, -6.5f, 0.0f};
        for (auto &v : vibration) {
            v.reset();
        }
        deviceControl.reset();
        commandStatus.clear();
        saves = factoryResets = 0;
        previousSequence = 0xFF;
        firmwarePackets = 0;
        silent = false;
        readFailures = 0;
        replyDelayMs = replyDelayReads = 0;
        corruptCount = overlongCount = duplicateCount = staleCount = 0;
        shortPayload.clear();
        blockingLimitMs = 5000;
        log.clear();
        if (logFile != nullptr) {
            std::fclose(logFile);
            logFile = nullptr;
        }
        // Log times count from here, so the first entries after a reset are close to 0 ms.
        epoch = Clock::now();
    }

    // Stamps the entry, writes it to the file if there is one and then stores it. The file
    // receives every entry, while the memory copy is trimmed from the old end when a limit is set.
    void append(LogEntry entry) {
        entry.timeMs = nowMs();
        if (logFile != nullptr) {
            // The text is made before the entry is moved into the queue, since a moved-from entry
            // would have lost its note and payload.
            const std::string line = entry.toLine();
            std::fprintf(logFile, "%s\n", line.c_str());
            std::fflush(logFile);
        }
        log.push_back(std::move(entry));
        if (logLimit != 0 && log.size() > logLimit) {
            log.pop_front();
        }
    }

    // For events without a frame. The frame fields keep their defaults, so toLine prints little
    // more than the text.
    void note(Direction d, int handle, std::string text) {
        LogEntry e;
        e.direction = d;
        e.handle = handle;
        e.note = std::move(text);
        append(std::move(e));
    }

    // Kills the open handles for good: replug does not revive them, so the program has to open the
    // path again. Pending replies are lost, and both planned unplugs are cancelled so that neither
    // strikes again after a replug.
    void doUnplug() {
        unplugged = true;
        unplugTimed = false;
        framesUntilUnplug = 0;
        for (auto &h : handles) {
            if (h->open) {
                h->dead = true;
                h->queue.clear();
            }
        }
        // A read that is waiting wakes up, finds its handle dead and returns -1 instead of sitting
        // out its timeout.
        wake.notify_all();
    }

    // There is no timer thread. A timed unplug takes effect when some call gets here after its
    // time has passed, which is why the entry points that depend on the device's presence call
    // this first.
    void checkTimedEvents() {
        if (unplugTimed && Clock::now() >= unplugAt) {
            doUnplug();
        }
    }

    // Checks a handle for a call; sets the error text and returns false when
    // the call must fail.
    bool usable(hid_device_ *h) {
        // The known test comes before any access to the handle's fields. An invalid handle cannot
        // store its own text, so the error becomes the global one.
        if (h == nullptr || known.count(h) == 0) {
            globalError = L"invalid device handle";
            return false;
        }
        if (!h->open) {
            h->error = L"device handle is closed";
            return false;
        }
        if (h->dead) {
            h->error = L"device disconnected";
            return false;
        }
        return true;
    }

    uint8_t statusFor(uint8_t command) const {
        auto it = commandStatus.find(command);
        return it == commandStatus.end() ? 1 : it->second;
    }

    // Collects the faults in one text: the first gets the prefix "fault: ", further ones a comma,
    // as in "fault: stale sequence, crc".
    static void addFault(Reply &r, const char *what) {
        r.fault += r.fault.empty() ? "fault: " : ", ";
        r.fault += what;
    }

    // Builds the reply frame for a request and queues it on the handle.
    void queueReply(hid_device_ *h, uint8_t sequence, uint8_t command,
                    const std::vector<uint8_t> &payload) {
        Reply r;
        auto &f = r.bytes;
        std::size_t n = std::min<std::size_t>(payload.size(), kMaxPayload);
        auto shortIt = shortPayload.find(command);
        if (shortIt != shortPayload.end()) {
            // Can only shorten the payload: a rule of 30 on a 20-byte reply leaves 20. The length
            // byte is set from n, so the frame stays consistent in itself.
            n = std::min<std::size_t>(n, static_cast<std::size_t>(shortIt->second));
            addFault(r, "short payload");
        }
        f[0] = kStartByte;
        f[1] = sequence;
        if (staleCount > 0) {
            --staleCount;
            f[1] = previousSequence;
            addFault(r, "stale sequence");
        }
        // Carries the controller's own address even when the request went to the handshake
        // address, so the program can learn it from the reply.
        f[2] = address;
        f[3] = command;
        f[4] = static_cast<uint8_t>(n);
        if (overlongCount > 0) {
            --overlongCount;
            // Only the length byte is changed, to one more than a frame can carry; the payload
            // copied below keeps its real size.
            f[4] = kMaxPayload + 1;
            addFault(r, "length byte");
        }
        std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n), f.begin() + 5);
        // Covers the header, the payload and the zero padding, everything before the two CRC
        // bytes.
        uint16_t crc = crc16Modbus(f.data(), 62);
        if (corruptCount > 0) {
            --corruptCount;
            // Inverts the low byte, so the result is certain to differ: 0x4B37 becomes 0x4BC8.
            crc ^= 0x00FF;
            addFault(r, "crc");
        }
        // Low byte first, the order in which hidWrite reads it back from a request.
        f[62] = static_cast<uint8_t>(crc & 0xFF);
        f[63] = static_cast<uint8_t>(crc >> 8);
        r.due = Clock::now() + std::chrono::milliseconds(replyDelayMs);
        r.readsLeft = replyDelayReads;
        h->queue.push_back(r);
        // The second copy is marked only after the first was queued, so just the repeated one
        // shows "duplicate" in the log. It carries its own readsLeft and is held back again when
        // it reaches the front.
        if (duplicateCount > 0) {
            --duplicateCount;
            addFault(r, "duplicate");
            h->queue.push_back(r);
        }
        wake.notify_all();
    }

    // Handles one accepted frame; returns why it was not answered (empty
    // when a reply was queued or none is due for the command).
    std::string dispatch(hid_device_ *h, const uint8_t *frame);
    std::string dispatchBootLoader(hid_device_ *h, const uint8_t *frame, bool &answered);
};

namespace {

// Payload length of each request the controller knows; 0xFF: two forms.
int expectedLength(uint8_t command, uint8_t n) {
    switch (command) {
        case 0x10:
        case 0x16:
        case 0x17:
        case 0x19:
            return 0;
        case 0x11:
            return 20;
        case 0x12:
        case 0x14:
        case 0x30:
        case 0x43:
            return 1;
        case 0x13:
        case 0x15:
            return 52;
        case 0x18:
            // Both an empty request and a 57-byte packet are valid, so a matching n is returned
            // unchanged. Any other length yields 57, and n = 10 is reported as "length 10,
            // expected 57".
            return (n == 0 || n == 57) ? n : 57;
        case 0x31:
            return 20;
        case 0x32:
            // One channel byte with three floats (13) or five (21).
            return (n == 13 || n == 21) ? n : 21;
        case 0x40:
            return 21;
        case 0x42:
            return 24;
        case 0x44:
            return 6;
        default:
            return -1;
    }
}

// Commands whose first payload byte indexes the channel arrays. 0x42 is left out because its first
// byte is the engine. A new command that uses p[0] as a channel must be added here, or it would
// escape the range check in dispatch.
bool hasChannelByte(uint8_t command) {
    switch (command) {
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x30:
        case 0x31:
        case 0x32:
        case 0x40:
        case 0x43:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Filters the frame by device, address, length and channel, lets the boot loader take over if that
// mode is active, and then runs the command. Cases that answer fill reply and set answered; cases
// that only record something return directly with an empty text. The caller has already checked
// the report's size, length byte and CRC.
std::string Emulator::State::dispatch(hid_device_ *h, const uint8_t *frame) {
    const uint8_t sequence = frame[1];
    const uint8_t to = frame[2];
    const uint8_t command = frame[3];
    const uint8_t n = frame[4];
    const uint8_t *p = frame + 5;

    // Stores the sequence when dispatch returns, by whichever path. Assigning it at the start
    // would be too early: queueReply still needs the sequence of the frame before.
    struct SequenceKeeper {
        State &s;
        uint8_t seq;
        ~SequenceKeeper() { s.previousSequence = seq; }
    } keeper{*this, sequence};

    // The panel never replies. Only its 0x44 frame is recorded, and that happens before the
    // address check, so the panel accepts any address.
    if (h->productId != kMainProductId) {
        if (command == 0x44 && n == 6) {
            deviceControl = std::vector<uint8_t>(p, p + 6);
        }
        return "not answered: panel device";
    }
    // The handshake address is accepted next to the configured one, so a program that does not
    // know the address yet can still get a reply.
    if (to != address && to != kHandshakeAddress) {
        return "not answered: addressed to " + hexByte(to);
    }
    const int expected = expectedLength(command, n);
    if (expected < 0) {
        return "not answered: unknown command";
    }
    if (n != expected) {
        return "not answered: length " + std::to_string(n) + ", expected " +
               std::to_string(expected);
    }
    const uint8_t channel = n > 0 ? p[0] : 0;
    // Stops a channel that would index past the arrays. Commands without a channel byte may hold
    // any value there, so they are exempt.
    if (hasChannelByte(command) && channel >= kChannels) {
        return "not answered: channel " + std::to_string(channel);
    }

    bool answered = false;
    std::vector<uint8_t> reply;
    if (mode == Mode::BootLoader) {
        std::string why = dispatchBootLoader(h, frame, answered);
        // For the one command the boot loader passes on, answered comes back true with an empty
        // text and the switch below makes the reply. All others end here.
        if (!why.empty() || !answered) {
            return why;
        }
    }

    auto statusReply = [&](uint8_t status) {
        // Prepares the one-byte reply and reports whether the status means success. Callers change
        // the state only then: with status 2 set for 0x16 the program is answered 2, and nothing
        // is saved.
        reply.assign(1, status);
        answered = true;
        return status == 1;
    };

    switch (command) {
        case 0x10:
            reply = system.toPayload();
            answered = true;
            break;
        case 0x11:
            if (statusReply(statusFor(command))) {
                system = SystemConfig::fromPayload(p);
            }
            break;
        case 0x12:
            reply = factory[channel].toPayload();
            // The stored record may have been set with a different channel byte, so the reply is
            // forced to name the channel that was asked for.
            reply[0] = channel;
            answered = true;
            break;
        case 0x13:
            if (statusReply(statusFor(command))) {
                factory[channel] = ChannelConfig::fromPayload(p);
            }
            break;
        case 0x14:
            reply = user[channel].toPayload();
            reply[0] = channel;
            answered = true;
            break;
        case 0x15:
            if (statusReply(statusFor(command))) {
                user[channel] = ChannelConfig::fromPayload(p);
            }
            break;
        case 0x16:
            if (statusReply(statusFor(command))) {
                // Saves both channels at once; the command has no payload to choose one.
                for (int c = 0; c < kChannels; ++c) {
                    saved[c] = user[c];
                }
                ++saves;
            }
            break;
        case 0x17:
            if (statusReply(statusFor(command))) {
                for (int c = 0; c < kChannels; ++c) {
                    // Restores the built-in user defaults, not the stored factory records, and
                    // saves them in the same step. The factory records stay as they are.
                    user[c] = defaultUserChannel(c);
                    saved[c] = user[c];
                }
                ++factoryResets;
            }
            break;
        case 0x18:
            // In boot mode 0x18 has been handled before this switch, so only application mode gets
            // here: the empty form gets a status reply and the packet form is refused.
            if (n != 0) {
                return "not answered: firmware packet outside boot mode";
            }
            statusReply(statusFor(command));
            break;
        case 0x19:
            return {};
        case 0x30: {
            // Reply layout: channel byte and three floats, 13 bytes in all.
            const Feedback &fb = feedback[channel];
            reply.push_back(channel);
            putF32(reply, fb.position);
            putF32(reply, fb.force);
            putF32(reply, fb.trimPosition);
            answered = true;
            break;
        }
        case 0x43: {
            const Status &st = status[channel];
            reply = {channel, st.temperature, st.systemStatus, st.axisFault, st.reserved};
            answered = true;
            break;
        }
        case 0x31: {
            TrimSwitch t;
            t.channel = p[0];
            t.mode = p[1];
            t.hardwareTrim = p[2];
            t.yokeCoupled = p[3];
            t.speed = getF32(p + 4);
            t.position = getF32(p + 8);
            t.value3 = getF32(p + 12);
            t.value4 = getF32(p + 16);
            // Only the latest frame is kept for each channel, and the command gets no reply, so
            // the empty text returned here means accepted.
            trim[channel] = t;
            return {};
        }
        case 0x32: {
            ForceInput f;
            f.channel = p[0];
            // The length tells the two forms apart; it was checked above, so anything but 21 is
            // 13.
            f.count = n == 21 ? 5 : 3;
            for (int i = 0; i < f.count; ++i) {
                f.force[i] = getF32(p + 1 + 4 * i);
            }
            force[channel] = f;
            return {};
        }
        case 0x40: {
            ForceCurve c;
            c.channel = p[0];
            c.slope1 = getF32(p + 1);
            c.slope2 = getF32(p + 5);
            c.slope3 = getF32(p + 9);
            c.point1 = getF32(p + 13);
            c.point2 = getF32(p + 17);
            curve[channel] = c;
            return {};
        }
        case 0x42: {
            Vibration v;
            v.engine = p[0];
            for (int i = 0; i < 4; ++i) {
                v.value[i] = getF32(p + 1 + 4 * i);
            }
            v.kind = getF32(p + 17);
            std::copy(p + 21, p + 24, v.tail);
            // The slot is derived from the frame: engine 1 wins over everything, then the kind
            // value decides, with 2.0 as StickShaker, 1.0 as GroundRumble and 0.0 as LandingBump.
            // Limits halfway between the numbers avoid comparing floats for equality.
            VibrationKind kind = VibrationKind::LandingBump;
            if (v.engine == 1) {
                kind = VibrationKind::Engine;
            } else if (v.kind > 1.5f) {
                kind = VibrationKind::StickShaker;
            } else if (v.kind > 0.5f) {
                kind = VibrationKind::GroundRumble;
            }
            vibration[static_cast<int>(kind)] = v;
            return {};
        }
        case 0x44:
            deviceControl = std::vector<uint8_t>(p, p + 6);
            return {};
        default:
            return "not answered: unknown command";
    }

    if (!answered) {
        return {};
    }
    // Tested after the command has run, so a silent controller still applies settings and counts
    // saves; just the reply is withheld.
    if (silent) {
        return "not answered: silent";
    }
    queueReply(h, sequence, command, reply);
    return {};
}

// The boot loader's part of the dispatch. Sets answered when the normal
// dispatch should go on with the frame; otherwise handles it here.
std::string Emulator::State::dispatchBootLoader(hid_device_ *h, const uint8_t *frame,
                                                bool &answered) {
    const uint8_t command = frame[3];
    const uint8_t n = frame[4];
    switch (command) {
        // Identity requests work in both modes; the reply itself is made by the normal dispatch.
        case 0x10:
            answered = true;  // identity stays readable
            return {};
        case 0x18:
            // The packet form gets no reply; the empty form falls through to a status reply.
            if (n == 57) {
                // Packets are counted only; checking and flashing the image
                // belong to a fuller boot-loader model.
                ++firmwarePackets;
                return {};
            }
            if (silent) {
                return "not answered: silent";
            }
            queueReply(h, frame[1], command, {statusFor(command)});
            return {};
        case 0x19:
            // Leaves boot mode without a reply, so the next frame is handled by the normal
            // dispatch.
            mode = Mode::Application;
            return {};
        case 0x43: {
            // Already range-checked by dispatch, which calls this only after its length and
            // channel tests.
            const uint8_t channel = frame[5];
            const Status &st = status[channel];
            if (silent) {
                return "not answered: silent";
            }
            queueReply(h, frame[1], command,
                       {channel, st.temperature, uint8_t{3}, st.axisFault, st.reserved});
            return {};
        }
        default:
            return "not answered: boot loader";
    }
}

// ---------------------------------------------------------------------------
// Emulator

Emulator &Emulator::instance() {
    // Never destroyed: the program may still close handles during exit.
    static Emulator *emulator = new Emulator;
    return *emulator;
}

Emulator::Emulator() : state_(new State) {
    state_->defaults();
}

Emulator::~Emulator() {
    delete state_;
}

// Handles are marked before the defaults are restored and stay allocated, so a program still
// holding one gets an error instead of a crash. Waiting reads are woken and return -1.
void Emulator::reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (auto &h : state_->handles) {
        h->dead = true;
        h->forgotten = true;
        h->queue.clear();
    }
    state_->defaults();
    state_->wake.notify_all();
}

std::vector<DeviceEntry> Emulator::defaultDevices() {
    return {DeviceEntry{"emu://yoke/main/if1", kVendorId, kMainProductId, kYokeInterface},
            DeviceEntry{"emu://yoke/panel/if1", kVendorId, kPanelProductId, kYokeInterface}};
}

void Emulator::setDevices(const std::vector<DeviceEntry> &devices) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->devices = devices;
}

std::vector<DeviceEntry> Emulator::devices() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->devices;
}

void Emulator::setOpenFails(const std::string &path, bool fails) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (fails) {
        state_->failingPaths.insert(path);
    } else {
        state_->failingPaths.erase(path);
    }
}

void Emulator::unplug() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->doUnplug();
}

// Only new enumerations and opens succeed again; handles that died stay dead.
void Emulator::replug() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unplugged = false;
}

bool Emulator::unplugged() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Applies a timed unplug that has become due, so the answer is right even if no hidapi call
    // has happened since.
    state_->checkTimedEvents();
    return state_->unplugged;
}

void Emulator::unplugAfterFrames(int frames) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Negative counts are treated as 0, which switches the planned unplug off.
    state_->framesUntilUnplug = std::max(frames, 0);
}

void Emulator::unplugAfterMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Zero or a negative time cancels a planned unplug.
    state_->unplugTimed = ms > 0;
    state_->unplugAt = Clock::now() + std::chrono::milliseconds(ms);
}

int Emulator::openHandles(const std::string &path) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    int count = 0;
    for (const auto &h : state_->handles) {
        // Unplugged handles do not count as open, although the program still has to close them.
        if (h->open && !h->dead && (path.empty() || h->path == path)) {
            ++count;
        }
    }
    return count;
}

int Emulator::openCount(const std::string &path) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (path.empty()) {
        return state_->opens;
    }
    int count = 0;
    // The count for one path is taken from the log and so covers only entries still kept there;
    // the total above is a separate counter.
    for (const auto &e : state_->log) {
        if (e.direction == Direction::Open && e.note == path) {
            ++count;
        }
    }
    return count;
}

int Emulator::closeCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->closes;
}

int Emulator::liveEnumerations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return static_cast<int>(state_->liveLists.size());
}

int Emulator::initCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->inits;
}

int Emulator::exitCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->exits;
}

bool Emulator::isBlocking(int handle) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    for (const auto &h : state_->handles) {
        // A handle from before the last reset may carry the same id, so it is skipped. Unknown ids
        // give false, the same as a nonblocking handle.
        if (h->id == handle && !h->forgotten) {
            return h->blocking;
        }
    }
    return false;
}

void Emulator::setDeviceAddress(uint8_t address) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->address = address;
}

uint8_t Emulator::deviceAddress() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->address;
}

SystemConfig Emulator::defaultSystemConfig() {
    SystemConfig c;
    // Version numbers are packed one part per byte with the first part lowest, so the device
    // version below is 0x080202.
    c.hardwareVersion = 1u | (2u << 8) | (0u << 16);  // V 1.2.0
    c.deviceVersion = 2u | (2u << 8) | (8u << 16);    // V 2.2.8
    c.serialNumber = packSerialNumber(1, 24, 3, 15, 7);
    c.channelsNumber = 2;
    c.reserved = 0;
    return c;
}

// The two channels differ in motor and limits, so mixing them up shows in a comparison.
ChannelConfig Emulator::defaultFactoryChannel(int channel) {
    ChannelConfig c;
    c.channel = static_cast<uint8_t>(channel);
    c.param0 = 1;
    c.motorModel = channel == 0 ? 3 : 2;
    c.param2 = 10;
    c.param3 = 1;
    c.velocityLimit = channel == 0 ? 400.0f : 480.0f;
    c.forceLimit = channel == 0 ? 150.0f : 80.0f;
    c.rangeLimit = channel == 0 ? 83.0f : 90.0f;
    c.slope1 = 1.0f;
    c.slope2 = 1.5f;
    c.slope3 = 2.5f;
    c.point1 = 15.0f;
    c.point2 = 50.0f;
    c.damping = 0.6f;
    c.inertia = 0.3f;
    c.hwDefaultSpeed = 2.0f;
    c.masterButton = 1;
    c.trimUpButton = 3;
    c.trimDownButton = 4;
    return c;
}

// Starts from the factory record and replaces the tuning values, so the parameters, motor and
// buttons stay equal. The user limits lie below the factory ones, for example force 120 against
// 150 on channel 0.
ChannelConfig Emulator::defaultUserChannel(int channel) {
    ChannelConfig c = defaultFactoryChannel(channel);
    c.velocityLimit = channel == 0 ? 300.0f : 360.0f;
    c.forceLimit = channel == 0 ? 120.0f : 60.0f;
    c.rangeLimit = channel == 0 ? 80.0f : 85.0f;
    c.slope1 = 0.8f;
    c.slope2 = 1.2f;
    c.slope3 = 2.0f;
    c.point1 = 20.0f;
    c.point2 = 60.0f;
    c.damping = 0.5f;
    c.inertia = 0.2f;
    c.hwDefaultSpeed = 1.5f;
    return c;
}

SystemConfig Emulator::systemConfig() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->system;
}

void Emulator::setSystemConfig(const SystemConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->system = config;
}

namespace {
// Maps anything but 1 to channel 0, so a wrong index from a caller stays inside the two-element
// arrays.
int clampChannel(int channel) {
    return channel == 1 ? 1 : 0;
}
}  // namespace

ChannelConfig Emulator::factoryChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->factory[clampChannel(channel)];
}

void Emulator::setFactoryChannel(int channel, const ChannelConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->factory[clampChannel(channel)] = config;
}

// Returns a copy of the settings now in use, which may be newer than the saved ones.
ChannelConfig Emulator::userChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->user[clampChannel(channel)];
}

void Emulator::setUserChannel(int channel, const ChannelConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->user[clampChannel(channel)] = config;
}

ChannelConfig Emulator::savedUserChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->saved[clampChannel(channel)];
}

int Emulator::saveCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->saves;
}

int Emulator::factoryResetCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->factoryResets;
}

void Emulator::setFeedback(int channel, const Feedback &feedback) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->feedback[clampChannel(channel)] = feedback;
}

Feedback Emulator::feedback(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->feedback[clampChannel(channel)];
}

void Emulator::setStatus(int channel, const Status &status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->status[clampChannel(channel)] = status;
}

Status Emulator::status(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->status[clampChannel(channel)];
}

void Emulator::setCommandStatus(uint8_t command, uint8_t status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Any value other than 1 makes the set, save and reset commands answer without taking effect.
    state_->commandStatus[command] = status;
}

// Empty until the first such frame arrives after a start or reset; the same holds for the queries
// below.
std::optional<TrimSwitch> Emulator::lastTrim(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->trim[clampChannel(channel)];
}

std::optional<ForceInput> Emulator::lastForce(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->force[clampChannel(channel)];
}

std::optional<ForceCurve> Emulator::lastCurve(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->curve[clampChannel(channel)];
}

std::optional<Vibration> Emulator::lastVibration(VibrationKind kind) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->vibration[static_cast<int>(kind)];
}

std::optional<std::vector<uint8_t>> Emulator::lastDeviceControl() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->deviceControl;
}

void Emulator::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Switches at once and leaves handles and queued replies as they are.
    state_->mode = mode;
}

Mode Emulator::mode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->mode;
}

void Emulator::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->silent = silent;
}

void Emulator::failReads(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // All negative counts become the one marker kAlways, and 0 ends the fault.
    state_->readFailures = count < 0 ? kAlways : count;
}

void Emulator::setReplyDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->replyDelayMs = std::max(ms, 0);
}

void Emulator::setReplyDelayReads(int reads) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // With 2, a reply is held back for two reads and delivered by the third.
    state_->replyDelayReads = std::max(reads, 0);
}

void Emulator::corruptCrc(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->corruptCount = std::max(count, 0);
}

void Emulator::overlongLength(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->overlongCount = std::max(count, 0);
}

void Emulator::setShortPayload(uint8_t command, int length) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A negative length removes the rule, while 0 is a real setting: replies without payload.
    if (length < 0) {
        state_->shortPayload.erase(command);
    } else {
        state_->shortPayload[command] = std::min(length, kMaxPayload);
    }
}

void Emulator::duplicateReplies(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->duplicateCount = std::max(count, 0);
}

void Emulator::staleSequence(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->staleCount = std::max(count, 0);
}

std::vector<LogEntry> Emulator::log() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return std::vector<LogEntry>(state_->log.begin(), state_->log.end());
}

namespace {
// A negative command matches all commands. The entries are copied in the order they were logged.
std::vector<LogEntry> select(const std::deque<LogEntry> &log, Direction d, int command) {
    std::vector<LogEntry> out;
    for (const auto &e : log) {
        if (e.direction == d && (command < 0 || e.command == command)) {
            out.push_back(e);
        }
    }
    return out;
}
}  // namespace

std::vector<LogEntry> Emulator::framesOut(int command) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return select(state_->log, Direction::Out, command);
}

std::vector<LogEntry> Emulator::framesIn(int command) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return select(state_->log, Direction::In, command);
}

std::vector<LogEntry> Emulator::rejected() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return select(state_->log, Direction::Rejected, -1);
}

std::size_t Emulator::pendingReplies() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::size_t count = 0;
    for (const auto &h : state_->handles) {
        count += h->queue.size();
    }
    return count;
}

bool Emulator::setLogFile(const std::string &path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The old file is closed before the new one is opened, so a failed open ends file logging and
    // returns false. An empty path is the way to stop it on purpose.
    if (state_->logFile != nullptr) {
        std::fclose(state_->logFile);
        state_->logFile = nullptr;
    }
    if (path.empty()) {
        return true;
    }
    state_->logFile = std::fopen(path.c_str(), "a");
    return state_->logFile != nullptr;
}

void Emulator::setLogLimit(std::size_t entries) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->logLimit = entries;
    // Lowering the limit may have to drop many entries, so this loops; a limit of 0 keeps them
    // all.
    while (entries != 0 && state_->log.size() > entries) {
        state_->log.pop_front();
    }
}

void Emulator::setBlockingReadLimitMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->blockingLimitMs = std::max(ms, 0);
}

// ---------------------------------------------------------------------------
// hidapi entry points

int Emulator::hidInit() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->inits;
    return 0;
}

int Emulator::hidExit() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    ++state_->exits;
    return 0;
}

namespace {

wchar_t *wideCopy(const wchar_t *text) {
    const std::size_t n = std::wcslen(text);
    // One extra element for the terminator, which the copy below includes.
    wchar_t *out = new wchar_t[n + 1];
    std::wmemcpy(out, text, n + 1);
    return out;
}

// Matches the new[] allocations of hidEnumerate; the strings belong to their entry.
void freeEntry(hid_device_info *e) {
    delete[] e->path;
    delete[] e->serial_number;
    delete[] e->manufacturer_string;
    delete[] e->product_string;
    delete e;
}

}  // namespace

void *Emulator::hidEnumerate(unsigned short vendorId, unsigned short productId) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->checkTimedEvents();
    if (state_->unplugged) {
        return nullptr;
    }
    hid_device_info *head = nullptr;
    // Always the address of the link to fill next, which keeps the device list's order and needs
    // no special case for the first match. The value-initialised entry has a null next, so the
    // list is ended at every step.
    hid_device_info **tail = &head;
    for (const auto &d : state_->devices) {
        // An id of 0 stands for any vendor or product, as hidapi defines it.
        if ((vendorId != 0 && d.vendorId != vendorId) ||
            (productId != 0 && d.productId != productId)) {
            continue;
        }
        auto *e = new hid_device_info{};
        e->path = new char[d.path.size() + 1];
        std::memcpy(e->path, d.path.c_str(), d.path.size() + 1);
        e->vendor_id = d.vendorId;
        e->product_id = d.productId;
        e->serial_number = wideCopy(L"EMU0001");
        e->release_number = 0x0200;
        e->manufacturer_string = wideCopy(L"Emulated Yoke");
        e->product_string = wideCopy(d.productId == kPanelProductId ? L"Yoke Panel" : L"Yoke");
        e->usage_page = 0xFF00;
        e->usage = 0x0001;
        e->interface_number = d.interfaceNumber;
        e->bus_type = HID_API_BUS_USB;
        *tail = e;
        tail = &e->next;
    }
    if (head != nullptr) {
        state_->liveLists.insert(head);
    }
    return head;
}

void Emulator::hidFreeEnumeration(void *list) {
    auto *head = static_cast<hid_device_info *>(list);
    if (head == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Looked up before the list is read, so freeing it twice or passing a pointer from the middle
    // ends in a log entry.
    if (state_->liveLists.erase(head) == 0) {
        state_->note(Direction::Rejected, 0, "free of an unknown device list");
        return;
    }
    while (head != nullptr) {
        hid_device_info *next = head->next;
        freeEntry(head);
        head = next;
    }
}

hid_device_ *Emulator::hidOpenPath(const char *path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    const std::string p = path != nullptr ? path : "";
    const DeviceEntry *entry = nullptr;
    for (const auto &d : s.devices) {
        if (d.path == p) {
            entry = &d;
            break;
        }
    }
    // An unplugged controller, an unlisted path and a refused one all fail with the same text; the
    // log entry names the path.
    if (s.unplugged || entry == nullptr || s.failingPaths.count(p) != 0) {
        s.globalError = L"cannot open device";
        s.note(Direction::Rejected, 0, "open failed: " + p);
        return nullptr;
    }
    auto h = std::make_unique<hid_device_>();
    h->id = s.nextHandleId++;
    h->path = p;
    h->productId = entry->productId;
    hid_device_ *raw = h.get();
    s.handles.push_back(std::move(h));
    // Only an address entered here passes usable, which is what makes the handle valid for later
    // calls.
    s.known.insert(raw);
    ++s.opens;
    s.note(Direction::Open, raw->id, p);
    return raw;
}

int Emulator::hidSetNonblocking(hid_device_ *h, int nonblock) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->checkTimedEvents();
    if (!state_->usable(h)) {
        return -1;
    }
    h->blocking = nonblock == 0;
    return 0;
}

int Emulator::hidRead(hid_device_ *h, uint8_t *data, std::size_t length, int timeoutMs,
                      bool useMode) {
    std::unique_lock<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    if (!s.usable(h)) {
        return -1;
    }
    if (data == nullptr) {
        h->error = L"no buffer";
        return -1;
    }
    // Taken before the queue is looked at, so a failed read does not use up a reply. Only positive
    // counts go down.
    if (s.readFailures != 0) {
        if (s.readFailures > 0) {
            --s.readFailures;
        }
        h->error = L"read error";
        return -1;
    }
    // hid_read derives the timeout from the handle's mode, hid_read_timeout passes its own. A
    // negative result means waiting up to blockingLimitMs, so a blocking read can return 0 here.
    const int timeout = useMode ? (h->blocking ? -1 : 0) : timeoutMs;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(timeout < 0 ? s.blockingLimitMs : timeout);
    // A reply delayed by reads cannot be delivered by this read.
    bool heldByReads = false;
    // Decided once, before the loop: each read counts down by one however often it is woken. The
    // read that takes readsLeft to 0 still comes back empty.
    if (!h->queue.empty() && h->queue.front().readsLeft > 0) {
        --h->queue.front().readsLeft;
        heldByReads = true;
    }
    for (;;) {
        s.checkTimedEvents();
        // Checked again after every wait, because the mutex is free while waiting and another
        // thread may close or unplug the handle.
        if (!h->open || h->dead) {
            h->error = L"device disconnected";
            return -1;
        }
        const auto now = Clock::now();
        auto wakeAt = deadline;
        if (!heldByReads && !h->queue.empty() && h->queue.front().readsLeft == 0) {
            const Reply &r = h->queue.front();
            // Delivery comes before the deadline test, so a timeout of 0 still fetches a reply
            // that is due.
            if (now >= r.due) {
                const std::size_t n = std::min(length, kFrameSize);
                std::memcpy(data, r.bytes.data(), n);
                LogEntry e;
                e.direction = Direction::In;
                e.handle = h->id;
                e.start = r.bytes[0];
                e.sequence = r.bytes[1];
                e.address = r.bytes[2];
                e.command = r.bytes[3];
                e.length = r.bytes[4];
                // The length byte may be one too large on purpose, so the copy is limited to the
                // payload area.
                const std::size_t shown = std::min<std::size_t>(e.length, kMaxPayload);
                e.payload.assign(r.bytes.begin() + 5,
                                 r.bytes.begin() + 5 + static_cast<std::ptrdiff_t>(shown));
                // Copied before the pop, because r refers to the element that the pop destroys.
                e.note = r.fault;
                h->queue.pop_front();
                s.append(std::move(e));
                return static_cast<int>(n);
            }
            wakeAt = std::min(wakeAt, r.due);
        }
        if (now >= deadline) {
            return 0;
        }
        if (s.unplugTimed) {
            // Without this the read would sleep to its deadline: with a 5000 ms limit and an
            // unplug in 1000 ms it now fails after about 1000.
            wakeAt = std::min(wakeAt, s.unplugAt);
        }
        s.wake.wait_until(lock, wakeAt);
    }
}

int Emulator::hidWrite(hid_device_ *h, const uint8_t *data, std::size_t length) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    s.checkTimedEvents();
    if (!s.usable(h)) {
        return -1;
    }
    if (data == nullptr) {
        h->error = L"no data";
        return -1;
    }
    LogEntry e;
    e.handle = h->id;
    const uint8_t *frame = data + 1;
    // The report id and five header bytes must be present before they are read. It also keeps the
    // subtraction below from wrapping: a 10-byte write has 10 - 6 = 4 payload bytes.
    if (length >= 6) {
        e.start = frame[0];
        e.sequence = frame[1];
        e.address = frame[2];
        e.command = frame[3];
        e.length = frame[4];
        const std::size_t available = std::min(length, kReportSize) - 6;
        const std::size_t shown =
            std::min<std::size_t>(std::min<std::size_t>(e.length, kMaxPayload), available);
        e.payload.assign(frame + 5, frame + 5 + shown);
    }
    std::string reason;
    // The length test must come first, since the later tests read up to frame[63].
    if (length != kReportSize) {
        reason = "report length " + std::to_string(length);
    } else if (data[0] != kReportId) {
        reason = "report id " + hexByte(data[0]);
    } else if (frame[0] != kStartByte) {
        reason = "start byte " + hexByte(frame[0]);
    } else if (frame[4] > kMaxPayload) {
        reason = "length byte " + std::to_string(frame[4]);
    } else {
        const uint16_t expected = crc16Modbus(frame, 62);
        const uint16_t got = static_cast<uint16_t>(frame[62] | (frame[63] << 8));
        if (expected != got) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "crc 0x%04X, expected 0x%04X", got, expected);
            reason = buf;
        }
    }
    if (!reason.empty()) {
        e.direction = Direction::Rejected;
        e.note = "rejected: " + reason;
        s.append(std::move(e));
        // Reports the caller's length as written, so the program notices nothing; tests find the
        // refusal through rejected().
        return static_cast<int>(length);
    }
    e.direction = Direction::Out;
    // Runs before the entry is stored because its result becomes the note. The mutex is held, so
    // the request is logged ahead of its reply.
    e.note = s.dispatch(h, frame);
    s.append(std::move(e));
    // Only accepted frames count. The last one is still processed and its write succeeds, but the
    // unplug drops the reply it queued.
    if (s.framesUntilUnplug > 0 && --s.framesUntilUnplug == 0) {
        s.doUnplug();
    }
    return static_cast<int>(kReportSize);
}

void Emulator::hidClose(hid_device_ *h) {
    if (h == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    if (s.known.count(h) == 0) {
        s.note(Direction::Rejected, 0, "close of an unknown handle");
        return;
    }
    if (!h->open) {
        s.note(Direction::Rejected, h->id, "close of a closed handle");
        return;
    }
    h->open = false;
    // Replies not yet read are discarded, so pendingReplies does not count them for a closed
    // handle.
    h->queue.clear();
    if (h->forgotten) {
        return;  // belongs to the time before the last reset: not counted
    }
    ++s.closes;
    s.note(Direction::Close, h->id, h->path);
    // A read waiting on this handle in another thread wakes and returns -1.
    s.wake.notify_all();
}

const wchar_t *Emulator::hidError(hid_device_ *h) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A null or unknown handle gets the global text, which is where failed opens are reported. The
    // pointer refers to the stored string and is valid only until that text changes.
    if (h == nullptr || state_->known.count(h) == 0) {
        return state_->globalError.empty() ? L"Success" : state_->globalError.c_str();
    }
    return h->error.empty() ? L"Success" : h->error.c_str();
}

}  // namespace yoke

// ---------------------------------------------------------------------------
// The hidapi functions the program calls.

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    return yoke::Emulator::instance().hidInit();
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    return yoke::Emulator::instance().hidExit();
}

struct hid_device_info HID_API_EXPORT *HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
    return static_cast<hid_device_info *>(
        yoke::Emulator::instance().hidEnumerate(vendor_id, product_id));
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info *devs) {
    yoke::Emulator::instance().hidFreeEnumeration(devs);
}

HID_API_EXPORT hid_device *HID_API_CALL hid_open_path(const char *path) {
    return yoke::Emulator::instance().hidOpenPath(path);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device *dev, int nonblock) {
    return yoke::Emulator::instance().hidSetNonblocking(dev, nonblock);
}

// Passes the caller's timeout and ignores the handle's mode.
int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device *dev, unsigned char *data,
                                                 size_t length, int milliseconds) {
    return yoke::Emulator::instance().hidRead(dev, data, length, milliseconds, false);
}

// The timeout argument is a placeholder, since useMode makes hidRead go by the handle's mode.
int HID_API_EXPORT HID_API_CALL hid_read(hid_device *dev, unsigned char *data, size_t length) {
    return yoke::Emulator::instance().hidRead(dev, data, length, -1, true);
}

int HID_API_EXPORT HID_API_CALL hid_write(hid_device *dev, const unsigned char *data,
                                          size_t length) {
    return yoke::Emulator::instance().hidWrite(dev, data, length);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device *dev) {
    yoke::Emulator::instance().hidClose(dev);
}

HID_API_EXPORT const wchar_t *HID_API_CALL hid_error(hid_device *dev) {
    return yoke::Emulator::instance().hidError(dev);
}

}  // extern "C"
