// The emulated controller, driven through the hidapi functions.
#include <gtest/gtest.h>
#include <hidapi.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "emu_environment.h"
#include "yoke_emulator.h"

namespace {

using yoke::Direction;
using yoke::Emulator;

using Report = std::array<uint8_t, yoke::kReportSize>;
using Frame = std::array<uint8_t, yoke::kFrameSize>;

// These are copies of the default paths, so a test that calls setDevices does not change them. The
// order matters: entry 0 is the main controller and entry 1 the panel.
const std::string kMainPath = Emulator::defaultDevices()[0].path;
const std::string kPanelPath = Emulator::defaultDevices()[1].path;

// An output report as the program builds it.
Report request(uint8_t seq, uint8_t command, std::vector<uint8_t> payload = {},
               uint8_t address = yoke::kDefaultAddress) {
    // The zero fill is part of the frame: the bytes after the payload are covered by the CRC, and
    // a reply's unused bytes are checked for zero in the same way.
    Report r{};
    r[0] = yoke::kReportId;
    r[1] = yoke::kStartByte;
    r[2] = seq;
    r[3] = address;
    r[4] = command;
    // The payload must fit between index 6 and the CRC at index 63, which leaves 57 bytes. The
    // copy below does not check this, so callers keep to that limit.
    r[5] = static_cast<uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), r.begin() + 6);
    // The CRC skips the report id and covers the 62 bytes from the start byte to the end of the
    // payload area. Tests that alter one of those bytes must recompute it, unless a bad CRC is
    // what they want.
    const uint16_t crc = yoke::crc16Modbus(r.data() + 1, 62);
    r[63] = static_cast<uint8_t>(crc & 0xFF);
    r[64] = static_cast<uint8_t>(crc >> 8);
    return r;
}

// Appends the four bytes of each float in the host's own byte order, with no swapping. Five values
// therefore add 20 bytes, which is how the payload lengths 13 and 21 arise: one channel byte plus
// three or five floats.
std::vector<uint8_t> floatBytes(std::initializer_list<float> values) {
    std::vector<uint8_t> out;
    for (float f : values) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// Copies the bytes instead of casting the pointer, since the floats of a reply start at offsets
// such as 6, which are not aligned for a float.
float floatAt(const uint8_t *p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

// A reply starts directly with the start byte, so the CRC covers indexes 0 to 61 and is stored at
// 62 and 63, low byte first. In a request the same fields sit one index higher.
bool crcGood(const Frame &f) {
    return yoke::crc16Modbus(f.data(), 62) == (f[62] | (f[63] << 8));
}

// Shared fixture. The emulator is one instance for the whole process, so state set by one test
// would leak into the next without the reset on both sides. A test that opens through openMain
// leaves the closing to TearDown.
class EmuTest : public ::testing::Test {
protected:
    void SetUp() override { Emulator::instance().reset(); }
    void TearDown() override {
        if (dev_ != nullptr) {
            hid_close(dev_);
        }
        // Comes after the close, because a reset drops the open handles and the close would then
        // meet a handle that is already gone.
        Emulator::instance().reset();
    }

    Emulator &emu() { return Emulator::instance(); }

    // Replaces dev_ without closing the handle it held before. Tests call it a second time after a
    // reset or an unplug, when the earlier handle is dead anyway.
    hid_device *openMain() {
        dev_ = hid_open_path(kMainPath.c_str());
        return dev_;
    }

    // Returns what hid_write returns: 65 for a report that was taken, -1 when the handle or the
    // device is gone. A report that is rejected for its contents also returns its full length, so
    // this value does not prove acceptance.
    int send(const Report &r) { return hid_write(dev_, r.data(), r.size()); }

    // Reads one reply; returns the byte count (0 when none within timeoutMs).
    int read(Frame &f, int timeoutMs = 0) {
        // Clears the frame first, so that after a timeout or an error the checks cannot pass on
        // bytes left from the previous reply.
        f.fill(0);
        return hid_read_timeout(dev_, f.data(), f.size(), timeoutMs);
    }

    hid_device *dev_ = nullptr;
};

// Reduces an enumeration to product id and interface number, in list order, and frees the list
// before returning. As in hidapi itself, 0 for vid or pid matches any value. No match gives an
// empty vector.
std::vector<std::pair<unsigned short, int>> listed(unsigned short vid, unsigned short pid) {
    std::vector<std::pair<unsigned short, int>> out;
    hid_device_info *list = hid_enumerate(vid, pid);
    for (hid_device_info *e = list; e != nullptr; e = e->next) {
        out.emplace_back(e->product_id, e->interface_number);
    }
    hid_free_enumeration(list);
    return out;
}

// ---------------------------------------------------------------------------

TEST(EmuCrc, CheckValues) {
    // The nine ASCII digits are the customary check input for CRC algorithms, and 0x4B37 is the
    // result of the MODBUS variant.
    const char *digits = "123456789";
    EXPECT_EQ(yoke::crc16Modbus(reinterpret_cast<const uint8_t *>(digits), 9), 0x4B37);
    // An empty range leaves the register at its start value. The null pointer is fine here because
    // nothing is read from it.
    EXPECT_EQ(yoke::crc16Modbus(nullptr, 0), 0xFFFF);
    // The feedback request of channel 0, address 1, sequence 0.
    uint8_t frame[62] = {0xAE, 0x00, 0x01, 0x30, 0x01, 0x00};
    // The whole 62 bytes count, including the 56 zeros after the header. A CRC over the six header
    // bytes alone would be a different value.
    EXPECT_EQ(yoke::crc16Modbus(frame, 62), 0x9667);
}

// Checks filtering by vendor and product, the wildcard 0, and a device list set by the test. Order
// and duplicates must survive: the second list has interface 1 twice, and both entries are
// expected at their own places.
TEST_F(EmuTest, EnumeratesTheChosenDeviceList) {
    using L = std::vector<std::pair<unsigned short, int>>;
    EXPECT_EQ(listed(yoke::kVendorId, yoke::kMainProductId), (L{{0x572C, 1}}));
    EXPECT_EQ(listed(yoke::kVendorId, yoke::kPanelProductId), (L{{0x5731, 1}}));
    EXPECT_EQ(listed(0, 0), (L{{0x572C, 1}, {0x5731, 1}}));
    EXPECT_EQ(listed(0x1234, 0), L{});

    emu().setDevices({{"a0", yoke::kVendorId, yoke::kMainProductId, 0},
                      {"a1", yoke::kVendorId, yoke::kMainProductId, 1},
                      {"a2", yoke::kVendorId, yoke::kMainProductId, 2},
                      {"b1", yoke::kVendorId, yoke::kMainProductId, 1}});
    EXPECT_EQ(listed(yoke::kVendorId, yoke::kMainProductId),
              (L{{0x572C, 0}, {0x572C, 1}, {0x572C, 2}, {0x572C, 1}}));
    hid_device_info *list = hid_enumerate(yoke::kVendorId, yoke::kMainProductId);
    ASSERT_NE(list, nullptr);
    // The fourth entry, which tells the two devices with interface 1 apart by path.
    EXPECT_STREQ(list->next->next->next->path, "b1");
    // Each list handed out is counted until it is freed, so a test can detect a caller that leaks
    // one. The helper listed() has freed its lists already, which is why the count is 1 here.
    EXPECT_EQ(emu().liveEnumerations(), 1);
    hid_free_enumeration(list);
    EXPECT_EQ(emu().liveEnumerations(), 0);

    emu().setDevices({});
    // With no devices the result is a null pointer, not an empty list object.
    EXPECT_EQ(hid_enumerate(yoke::kVendorId, yoke::kMainProductId), nullptr);
}

// Two opens of one path must give two handles, because the emulator counts handles and not paths.
// The three rejected entries at the end are the unknown path, the forced open failure and the
// second close of a, in that order.
TEST_F(EmuTest, OpensGiveDistinctHandlesAndTheLogCountsThem) {
    hid_device *a = hid_open_path(kMainPath.c_str());
    hid_device *b = hid_open_path(kMainPath.c_str());
    hid_device *panel = hid_open_path(kPanelPath.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(emu().openHandles(kMainPath), 2);  // a double open shows
    // openHandles counts what is open now, while openCount counts the opens made so far. They
    // agree here because nothing has been closed yet.
    EXPECT_EQ(emu().openCount(kMainPath), 2);
    EXPECT_EQ(hid_open_path("no/such/path"), nullptr);

    emu().setOpenFails(kPanelPath);
    EXPECT_EQ(hid_open_path(kPanelPath.c_str()), nullptr);
    emu().setOpenFails(kPanelPath, false);

    hid_close(a);
    hid_close(a);  // second close: logged, not counted, no crash
    hid_close(b);
    hid_close(panel);
    // Four calls were made, but the second close of a does not count: a, b and panel give 3.
    EXPECT_EQ(emu().closeCount(), 3);
    EXPECT_EQ(emu().openHandles(), 0);
    const auto rejected = emu().rejected();
    ASSERT_EQ(rejected.size(), 3u);
    EXPECT_NE(rejected[0].note.find("open failed: no/such/path"), std::string::npos);
    EXPECT_NE(rejected[1].note.find("open failed"), std::string::npos);
    EXPECT_NE(rejected[2].note.find("close of a closed handle"), std::string::npos);
    // Calls on a closed handle fail.
    const Report r = request(0, 0x10);
    uint8_t buf[64];
    EXPECT_EQ(hid_write(a, r.data(), r.size()), -1);
    EXPECT_EQ(hid_read_timeout(a, buf, 64, 0), -1);
}

// Each case breaks one rule of the report format and keeps the others intact, so the reason in the
// log can be matched to that rule. The write itself still reports success, as the transport does
// not judge the contents.
TEST_F(EmuTest, BadReportsAreRejectedAndNotAnswered) {
    ASSERT_NE(openMain(), nullptr);
    struct Case {
        const char *name;
        Report report;
        std::size_t length;
        const char *reason;
    };
    Report badId = request(1, 0x10);
    badId[0] = 0x00;
    Report badStart = request(1, 0x10);
    badStart[1] = 0xAF;
    {  // recompute the CRC so only the start byte is wrong
        const uint16_t crc = yoke::crc16Modbus(badStart.data() + 1, 62);
        badStart[63] = crc & 0xFF;
        badStart[64] = crc >> 8;
    }
    Report longLength = request(1, 0x10);
    // A frame has room for 57 payload bytes, so 58 is the smallest length that is too long.
    longLength[5] = 58;
    {
        const uint16_t crc = yoke::crc16Modbus(longLength.data() + 1, 62);
        longLength[63] = crc & 0xFF;
        longLength[64] = crc >> 8;
    }
    Report badCrc = request(1, 0x10);
    // The CRC is left as it was, so the flipped bit is what makes the checksum wrong. Index 40
    // lies beyond the empty payload, which shows that the fill is covered too.
    badCrc[40] ^= 0x01;  // a flipped bit in the zero fill
    const Case cases[] = {
        {"short report", request(1, 0x10), 64, "report length 64"},
        {"report id", badId, 65, "report id 0x00"},
        {"start byte", badStart, 65, "start byte 0xAF"},
        {"length byte", longLength, 65, "length byte 58"},
        {"crc", badCrc, 65, "crc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log, so that exactly one rejected entry is expected per case. It also kills
        // the open handle, hence the new open on the next line.
        emu().reset();
        ASSERT_NE(openMain(), nullptr);
        EXPECT_EQ(hid_write(dev_, c.report.data(), c.length), static_cast<int>(c.length));
        Frame f;
        EXPECT_EQ(read(f, 5), 0);
        EXPECT_TRUE(emu().framesOut().empty());
        const auto rejected = emu().rejected();
        ASSERT_EQ(rejected.size(), 1u);
        EXPECT_NE(rejected[0].note.find(c.reason), std::string::npos) << rejected[0].note;
    }
}

// Runs one well-formed request per row and checks the whole reply: header, sequence, address,
// length, CRC and fill. Rows with -1 are frames that are taken without an answer. The payload
// lengths matter, since a wrong length is also left unanswered and would make such a row pass for
// another reason.
TEST_F(EmuTest, EachRequestGetsItsReplyWithEchoedSequenceAndCommand) {
    ASSERT_NE(openMain(), nullptr);
    const std::vector<uint8_t> chanRecord = Emulator::defaultUserChannel(1).toPayload();
    struct Case {
        uint8_t command;
        std::vector<uint8_t> payload;
        int replyLength;  // -1: no reply
    };
    const Case cases[] = {
        {0x10, {}, 20},
        {0x11, Emulator::defaultSystemConfig().toPayload(), 1},
        {0x12, {0}, 52},
        {0x12, {1}, 52},
        {0x13, Emulator::defaultFactoryChannel(1).toPayload(), 1},
        {0x14, {0}, 52},
        {0x15, chanRecord, 1},
        {0x16, {}, 1},
        {0x17, {}, 1},
        {0x30, {1}, 13},
        {0x43, {0}, 5},
        {0x31, std::vector<uint8_t>(20, 0), -1},
        {0x32, std::vector<uint8_t>(13, 0), -1},
        {0x32, std::vector<uint8_t>(21, 0), -1},
        {0x40, std::vector<uint8_t>(21, 0), -1},
        {0x42, std::vector<uint8_t>(24, 0), -1},
        {0x44, std::vector<uint8_t>(6, 0), -1},
    };
    // Starts near the top so that the numbers wrap during the run: 251, 252, 253, 254, then 0. The
    // modulus 255 keeps the value 255 out of use.
    uint8_t seq = 250;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(c.command));
        seq = static_cast<uint8_t>((seq + 1) % 255);
        ASSERT_EQ(send(request(seq, c.command, c.payload)), 65);
        Frame f;
        if (c.replyLength < 0) {
            EXPECT_EQ(read(f, 2), 0);
            continue;
        }
        ASSERT_EQ(read(f, 100), 64);
        EXPECT_EQ(f[0], yoke::kStartByte);
        EXPECT_EQ(f[1], seq);
        EXPECT_EQ(f[2], yoke::kDefaultAddress);
        EXPECT_EQ(f[3], c.command);
        EXPECT_EQ(f[4], c.replyLength);
        EXPECT_TRUE(crcGood(f));
        if (c.replyLength == 1) {
            EXPECT_EQ(f[5], 1);  // success
        }
        if (c.replyLength == 52 || c.replyLength == 13 || c.replyLength == 5) {
            // These replies begin with the channel that was asked for, so the data proper starts
            // at f[6].
            EXPECT_EQ(f[5], c.payload[0]);  // channel byte
        }
        // From the first byte after the payload up to the CRC at index 62. For a 20-byte reply
        // that is index 25 to 61.
        for (int i = 5 + c.replyLength; i < 62; ++i) {
            ASSERT_EQ(f[i], 0) << "zero fill at " << i;
        }
    }
    // Eleven of the rows expect a reply. The outgoing count covers all rows, because unanswered
    // requests are logged as well.
    EXPECT_EQ(emu().framesIn().size(), 11u);
    EXPECT_EQ(emu().framesOut().size(), std::size(cases));
}

// The effect and curve frames are silent by default (the table above); given
// a status they are acknowledged with it, while the panel's 0x44 never is.
TEST_F(EmuTest, EffectFramesGivenAStatusAreAcknowledged) {
    ASSERT_NE(openMain(), nullptr);
    const std::pair<uint8_t, int> frames[] = {{0x31, 20}, {0x32, 21}, {0x40, 21}, {0x42, 24}};
    for (const auto &[command, length] : frames) {
        // One command gets 3 and the others 1, which shows that the status is kept per command and
        // is not one shared setting.
        emu().setCommandStatus(command, command == 0x42 ? 3 : 1);
    }
    emu().setCommandStatus(0x44, 1);
    uint8_t seq = 10;
    for (const auto &[command, length] : frames) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(command));
        ++seq;
        ASSERT_EQ(send(request(seq, command, std::vector<uint8_t>(size_t(length), 0))), 65);
        Frame f;
        ASSERT_EQ(read(f, 100), 64);
        EXPECT_EQ(f[1], seq);
        EXPECT_EQ(f[3], command);
        EXPECT_EQ(f[4], 1);
        EXPECT_EQ(f[5], command == 0x42 ? 3 : 1);
        EXPECT_TRUE(crcGood(f));
    }
    ASSERT_EQ(send(request(++seq, 0x44, std::vector<uint8_t>(6, 0))), 65);
    Frame f;
    EXPECT_EQ(read(f, 2), 0);
    // The force frame was still taken.
    ASSERT_TRUE(emu().lastForce(0).has_value());
}

// Sets values in the model and expects them byte for byte in the replies, then sends four requests
// that must stay unanswered. The feedback numbers have exact binary forms, so no rounding enters
// the comparison.
TEST_F(EmuTest, RepliesCarryTheModelsValues) {
    ASSERT_NE(openMain(), nullptr);
    // From here the controller listens to 0x22 and to the handshake address. Its default address
    // 0x05 becomes a foreign one, which the first unanswered request below relies on.
    emu().setDeviceAddress(0x22);
    emu().setFeedback(1, {12.5f, -40.0f, 3.25f});
    emu().setStatus(0, {45, 3, 4, 9});
    yoke::SystemConfig sys = Emulator::defaultSystemConfig();
    sys.channelsNumber = 1;
    emu().setSystemConfig(sys);
    Frame f;

    // Handshake address 0x01 is answered with the controller's own address.
    send(request(7, 0x10, {}, yoke::kHandshakeAddress));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[2], 0x22);
    EXPECT_EQ(yoke::SystemConfig::fromPayload(f.data() + 5), sys);
    // Payload starts at index 5 and this field is at payload offset 12. The probe program prints
    // the same byte.
    EXPECT_EQ(f[5 + 12], 1);  // Channels_number

    send(request(8, 0x30, {1}, 0x22));
    ASSERT_EQ(read(f, 100), 64);
    // Index 5 holds the channel, so the three floats follow at 6, 10 and 14.
    EXPECT_FLOAT_EQ(floatAt(&f[6]), 12.5f);
    EXPECT_FLOAT_EQ(floatAt(&f[10]), -40.0f);
    EXPECT_FLOAT_EQ(floatAt(&f[14]), 3.25f);

    send(request(9, 0x43, {0}, 0x22));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ((std::vector<uint8_t>(f.begin() + 5, f.begin() + 10)),
              (std::vector<uint8_t>{0, 45, 3, 4, 9}));

    send(request(10, 0x12, {1}, 0x22));
    ASSERT_EQ(read(f, 100), 64);
    const yoke::ChannelConfig factory = yoke::ChannelConfig::fromPayload(f.data() + 5);
    EXPECT_EQ(factory, Emulator::defaultFactoryChannel(1));
    EXPECT_GT(factory.forceLimit, 0.0f);
    EXPECT_GT(factory.point2, factory.point1);
    // Guards the test itself: if the factory and user defaults were equal, a reply with the wrong
    // record would pass unnoticed.
    EXPECT_NE(factory, Emulator::defaultUserChannel(1));

    // Other addresses, unknown commands, wrong lengths and channels: no reply.
    send(request(11, 0x10, {}, 0x05));
    send(request(12, 0x55, {}, 0x22));
    send(request(13, 0x12, {0, 0}, 0x22));
    send(request(14, 0x14, {2}, 0x22));
    // One read is enough for all four requests, since a reply to any of them would be waiting in
    // the queue.
    EXPECT_EQ(read(f, 5), 0);
    const auto out = emu().framesOut();
    // Four answered requests come first, so the unanswered ones are entries 4 to 7.
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[4].note, "not answered: addressed to 0x05");
    EXPECT_EQ(out[5].note, "not answered: unknown command");
    EXPECT_EQ(out[6].note, "not answered: length 2, expected 1");
    EXPECT_EQ(out[7].note, "not answered: channel 2");
}

// With motion on, two polls of a channel in a row must differ in all three values and stay within
// fixed bounds. The channels are polled in turn, 200 times each, and compared with their own
// previous values.
TEST_F(EmuTest, MovingFeedbackChangesEveryValueOnEveryPoll) {
    ASSERT_NE(openMain(), nullptr);
    emu().setFeedbackMotion(true);
    Frame f;
    // Taken before the first poll, so that the first poll too has to show a change.
    yoke::Feedback previous[2] = {emu().feedback(0), emu().feedback(1)};
    bool moved[2] = {};
    for (int i = 0; i < 400; ++i) {
        const uint8_t channel = static_cast<uint8_t>(i % 2);
        send(request(static_cast<uint8_t>(i % 255), 0x30, {channel}));
        ASSERT_EQ(read(f, 100), 64);
        ASSERT_EQ(f[5], channel);
        const yoke::Feedback now{floatAt(&f[6]), floatAt(&f[10]), floatAt(&f[14])};
        SCOPED_TRACE(testing::Message() << "poll " << i);
        EXPECT_NE(now.position, previous[channel].position);
        EXPECT_NE(now.force, previous[channel].force);
        EXPECT_NE(now.trimPosition, previous[channel].trimPosition);
        EXPECT_LE(std::abs(now.position), 20.0f);
        EXPECT_LE(std::abs(now.force), 50.0f);
        EXPECT_LE(std::abs(now.trimPosition), 10.0f);
        // Remembers whether the position ever passed 10, half of the allowed 20. Without it, tiny
        // changes around one value would satisfy the checks above.
        moved[channel] = moved[channel] || std::abs(now.position) > 10.0f;
        previous[channel] = now;
    }
    EXPECT_TRUE(moved[0] && moved[1]);  // a swing, not a jitter near one value
    // The model's getter returns the value of the last poll. Reading it through the control
    // interface does not advance the motion.
    EXPECT_FLOAT_EQ(emu().feedback(1).force, previous[1].force);

    // Switched off, the yoke stays where it was.
    emu().setFeedbackMotion(false);
    for (int i = 0; i < 2; ++i) {
        send(request(static_cast<uint8_t>(i), 0x30, {0}));
        ASSERT_EQ(read(f, 100), 64);
        EXPECT_FLOAT_EQ(floatAt(&f[6]), previous[0].position);
    }
}

// Follows a user record through its two copies: the one in use, changed by 0x15, and the saved
// one, changed by a successful 0x16. It ends with a factory reset, which puts both copies back to
// the defaults but leaves the system and factory records as written.
TEST_F(EmuTest, RemembersWhatWasSetAndSaved) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    yoke::ChannelConfig edited = Emulator::defaultUserChannel(0);
    edited.trimUpButton = 7;
    edited.hwDefaultSpeed = 2.5f;
    send(request(1, 0x15, edited.toPayload()));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(emu().userChannel(0), edited);
    // Setting a record does not save it, so the saved copy still has the default.
    EXPECT_EQ(emu().savedUserChannel(0), Emulator::defaultUserChannel(0));

    // A read-back shows the record in use.
    send(request(2, 0x14, {0}));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(yoke::ChannelConfig::fromPayload(f.data() + 5), edited);

    // A failing save answers its status and stores nothing.
    emu().setCommandStatus(0x16, 2);
    send(request(3, 0x16));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[5], 2);
    EXPECT_EQ(emu().saveCount(), 0);
    EXPECT_EQ(emu().savedUserChannel(0), Emulator::defaultUserChannel(0));

    emu().setCommandStatus(0x16, 1);
    send(request(4, 0x16));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(emu().saveCount(), 1);
    EXPECT_EQ(emu().savedUserChannel(0), edited);

    yoke::SystemConfig sys = Emulator::defaultSystemConfig();
    sys.serialNumber = yoke::packSerialNumber(1, 23, 5, 12, 200);
    send(request(5, 0x11, sys.toPayload()));
    yoke::ChannelConfig factory = Emulator::defaultFactoryChannel(1);
    factory.forceLimit = 99.0f;
    send(request(6, 0x13, factory.toPayload()));
    send(request(7, 0x17));
    // The three requests above were sent without reading in between, so their replies have queued
    // up. Each must report success before the records are compared.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(read(f, 100), 64);
        EXPECT_EQ(f[5], 1);
    }
    // The system and factory records were written before the reset and must survive it.
    EXPECT_EQ(emu().systemConfig(), sys);
    EXPECT_EQ(emu().factoryChannel(1), factory);
    EXPECT_EQ(emu().factoryResetCount(), 1);
    EXPECT_EQ(emu().userChannel(0), Emulator::defaultUserChannel(0));
    // The edited record had been saved earlier, so this shows that the reset also replaces the
    // saved copy.
    EXPECT_EQ(emu().savedUserChannel(0), Emulator::defaultUserChannel(0));
}

// Sends one frame of each effect type to one channel or kind and reads back the decoded fields.
// The lookups that must be empty show that a frame for one channel does not appear under another.
TEST_F(EmuTest, RemembersTheLastEffectFramesPerChannel) {
    ASSERT_NE(openMain(), nullptr);
    // Four single bytes, then four floats, 20 bytes in all. The first byte is the channel and the
    // second comes back as the mode.
    std::vector<uint8_t> trim = {1, 3, 1, 0};
    const auto trimFloats = floatBytes({4.0f, -12.5f, 0.0f, 1.5f});
    trim.insert(trim.end(), trimFloats.begin(), trimFloats.end());
    send(request(1, 0x31, trim));

    // The channel byte and five floats make 21 bytes, from which a count of 5 is expected. A
    // 13-byte frame would carry three.
    std::vector<uint8_t> force = {0};
    const auto forceFloats = floatBytes({10.0f, 1.0f, 2.0f, 3.0f, 4.0f});
    force.insert(force.end(), forceFloats.begin(), forceFloats.end());
    send(request(2, 0x32, force));

    std::vector<uint8_t> curve = {1};
    const auto curveFloats = floatBytes({0.5f, 1.0f, 2.0f, 10.0f, 40.0f});
    curve.insert(curve.end(), curveFloats.begin(), curveFloats.end());
    send(request(3, 0x40, curve));

    std::vector<uint8_t> shaker = {0};
    const auto shakerFloats = floatBytes({5.0f, 6.0f, 7.0f, 8.0f, 2.0f});
    shaker.insert(shaker.end(), shakerFloats.begin(), shakerFloats.end());
    // Pads 21 bytes to the 24 that this command has. A frame of another length would not be taken
    // and the lookup below would find nothing.
    shaker.resize(24, 0);
    send(request(4, 0x42, shaker));

    const auto t = emu().lastTrim(1);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->mode, 3);
    EXPECT_FLOAT_EQ(t->position, -12.5f);
    EXPECT_FLOAT_EQ(t->value4, 1.5f);
    EXPECT_FALSE(emu().lastTrim(0).has_value());

    const auto fi = emu().lastForce(0);
    ASSERT_TRUE(fi.has_value());
    EXPECT_EQ(fi->count, 5);
    EXPECT_FLOAT_EQ(fi->force[4], 4.0f);

    const auto c = emu().lastCurve(1);
    ASSERT_TRUE(c.has_value());
    EXPECT_FLOAT_EQ(c->point2, 40.0f);

    const auto v = emu().lastVibration(yoke::VibrationKind::StickShaker);
    ASSERT_TRUE(v.has_value());
    EXPECT_FLOAT_EQ(v->value[3], 8.0f);
    EXPECT_FALSE(emu().lastVibration(yoke::VibrationKind::Engine).has_value());
    // None of these commands has a status set, so they must leave no reply behind.
    EXPECT_EQ(emu().pendingReplies(), 0u);
}

// ---------------------------------------------------------------------------
// Fault switches

TEST_F(EmuTest, SilenceAndReadErrors) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().setSilent(true);
    send(request(1, 0x10));
    EXPECT_EQ(read(f, 5), 0);
    EXPECT_EQ(emu().framesOut()[0].note, "not answered: silent");
    emu().setSilent(false);

    // Counts reads, not replies: the next two reads fail and the third one gets the reply to
    // request 2.
    emu().failReads(2);
    send(request(2, 0x10));
    EXPECT_EQ(read(f), -1);
    EXPECT_EQ(read(f), -1);
    EXPECT_EQ(read(f, 100), 64);  // the reply was kept
    EXPECT_EQ(f[1], 2);

    emu().failReads(yoke::kAlways);
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(read(f), -1);
    }
    EXPECT_STRNE(hid_error(dev_), L"Success");
    // Ends the endless failure. The queue is empty by now, so the result is 0 for no data and no
    // longer -1.
    emu().failReads(0);
    EXPECT_EQ(read(f), 0);
}

// Two ways to be late. The time delay suits code that waits, the delay by reads suits a test that
// needs an exact number of empty polls without depending on the clock.
TEST_F(EmuTest, LateRepliesByTimeAndByReads) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().setReplyDelayMs(300);
    send(request(1, 0x10));
    EXPECT_EQ(read(f, 0), 0);
    EXPECT_EQ(read(f, 2000), 64);  // arrives within a generous wait
    EXPECT_EQ(f[1], 1);
    // Switched off before the second part, otherwise both delays would act on the same reply.
    emu().setReplyDelayMs(0);

    emu().setReplyDelayReads(2);
    send(request(2, 0x10));
    EXPECT_EQ(read(f, 1), 0);
    EXPECT_EQ(read(f, 1), 0);
    // With a delay of 2, two reads come back empty and the third one delivers.
    EXPECT_EQ(read(f, 1), 64);
    EXPECT_EQ(f[1], 2);
}

TEST_F(EmuTest, AReadWithNothingQueuedWaitsItsTimeout) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(f, 20), 0);
    // The limit is 5 ms below the requested 20, which leaves some room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(15));

    // hid_read follows the blocking mode: non-blocking returns at once.
    ASSERT_EQ(hid_set_nonblocking(dev_, 1), 0);
    EXPECT_EQ(hid_read(dev_, f.data(), f.size()), 0);
    ASSERT_EQ(hid_set_nonblocking(dev_, 0), 0);
    // The request must go out before the blocking read. With nothing queued, that read would have
    // no timeout to end it.
    send(request(3, 0x10));
    EXPECT_EQ(hid_read(dev_, f.data(), f.size()), 64);
}

// Each fault spoils one property and leaves the rest valid, so a receiver that drops the reply
// does so because of the intended check. The counted faults end by themselves after one reply,
// while the short payload stays until it is set to -1.
TEST_F(EmuTest, MalformedRepliesFailOnlyTheirOwnCheck) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().corruptCrc(1);
    send(request(1, 0x10));
    send(request(2, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    // Just the checksum is wrong: the length byte still has its normal value 20.
    EXPECT_FALSE(crcGood(f));
    EXPECT_EQ(f[4], 20);
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_TRUE(crcGood(f));

    emu().overlongLength(1);
    send(request(3, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_TRUE(crcGood(f));
    // 58 is one more than a frame can hold. The CRC is computed over the altered byte and
    // therefore matches.
    EXPECT_EQ(f[4], 58);

    emu().setShortPayload(0x10, 10);
    send(request(4, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_TRUE(crcGood(f));
    EXPECT_EQ(f[4], 10);
    // Ten payload bytes fill indexes 5 to 14, so 15 is the first one after them.
    EXPECT_EQ(f[15], 0);  // nothing past the short payload
    emu().setShortPayload(0x10, -1);
    send(request(5, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[4], 20);

    // The log tells which fault shaped each reply.
    std::vector<std::string> notes;
    for (const auto &e : emu().framesIn()) {
        notes.push_back(e.note);
    }
    EXPECT_EQ(notes, (std::vector<std::string>{"fault: crc", "", "fault: length byte",
                                               "fault: short payload", ""}));
}

// A duplicated reply comes twice with the same sequence number, as one extra queue entry. A stale
// reply is valid in every other respect but carries the number of the request before.
TEST_F(EmuTest, DuplicateAndStaleSequenceNumbers) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().duplicateReplies(1);
    send(request(40, 0x30, {0}));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[1], 40);
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[1], 40);
    EXPECT_EQ(read(f, 2), 0);

    emu().staleSequence(1);
    send(request(41, 0x30, {0}));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[1], 40);  // the previous request's number
    EXPECT_EQ(f[3], 0x30);
    EXPECT_TRUE(crcGood(f));
}

// The first requests of a command are dropped as if they had not arrived, and later ones work. For
// 0x10 with 2 ignored, four attempts go out as 10 to 13, and 12 and 13 are answered.
TEST_F(EmuTest, IgnoredRequestsAreNeitherTakenNorAnswered) {
    struct Case {
        uint8_t command;
        std::vector<uint8_t> payload;
        int ignored;
    };
    const Case cases[] = {
        {0x10, {}, 2},   // a verified read answered on the third attempt
        {0x16, {}, 1},   // a save: the ignored one is not applied
        {0x30, {1}, 4},  // a poll
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "command 0x" << std::hex << int(c.command));
        emu().reset();
        ASSERT_NE(openMain(), nullptr);
        emu().ignoreRequests(c.command, c.ignored);
        Frame f;
        // A frame the controller would not take does not count.
        send(request(1, c.command, c.payload, 0x33));
        // Two more than are ignored, so that the answers are seen to continue and not just to
        // start.
        const int attempts = c.ignored + 2;
        for (int i = 0; i < attempts; ++i) {
            send(request(static_cast<uint8_t>(10 + i), c.command, c.payload));
            // Other commands are answered meanwhile.
            send(request(static_cast<uint8_t>(100 + i), 0x43, {0}));
        }
        std::vector<int> answered;
        // Drains the queue until a read stays empty for 5 ms. The replies to 0x43 are mixed in and
        // are sorted out by their command byte.
        while (read(f, 5) == 64) {
            if (f[3] == c.command) {
                answered.push_back(f[1]);
            } else {
                EXPECT_EQ(f[3], 0x43);
            }
        }
        std::vector<int> expected;
        for (int i = c.ignored; i < attempts; ++i) {
            expected.push_back(10 + i);
        }
        EXPECT_EQ(answered, expected);
        const auto out = emu().framesOut(c.command);
        // One more than the attempts, because the frame to the foreign address is logged too. It
        // is entry 0, which explains the i + 1 below.
        ASSERT_EQ(out.size(), static_cast<std::size_t>(attempts + 1));
        for (int i = 0; i < attempts; ++i) {
            EXPECT_EQ(out[i + 1].note, i < c.ignored ? "not answered: ignored" : "") << i;
        }
        if (c.command == 0x16) {
            // For the save, three attempts with one ignored must give two saves. An ignored
            // request has no effect at all, not merely no answer.
            EXPECT_EQ(emu().saveCount(), attempts - c.ignored);
        }
    }
}

// An unplug ends the existing handles for good and hides the device from enumeration and open.
// Plugging it back in restores the device, but a caller has to open it again.
TEST_F(EmuTest, UnplugMakesEveryLaterCallFail) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    send(request(1, 0x10));  // a reply that is lost with the device
    emu().unplug();
    EXPECT_EQ(send(request(2, 0x10)), -1);
    // The reply to request 1 was waiting in the queue, yet the read fails, since the loss of the
    // device comes before queued data.
    EXPECT_EQ(read(f), -1);
    EXPECT_EQ(hid_read(dev_, f.data(), f.size()), -1);
    EXPECT_EQ(hid_set_nonblocking(dev_, 0), -1);
    EXPECT_EQ(hid_enumerate(yoke::kVendorId, yoke::kMainProductId), nullptr);
    EXPECT_EQ(hid_open_path(kMainPath.c_str()), nullptr);

    emu().replug();
    EXPECT_EQ(listed(yoke::kVendorId, yoke::kMainProductId).size(), 1u);
    EXPECT_EQ(send(request(3, 0x10)), -1);  // old handles stay dead
    hid_close(dev_);
    // Closing a dead handle still counts, so a test can check that the caller cleans up after a
    // disconnect.
    EXPECT_EQ(emu().closeCount(), 1);
    ASSERT_NE(openMain(), nullptr);
    EXPECT_EQ(send(request(4, 0x10)), 65);
    EXPECT_EQ(read(f, 100), 64);
}

// Both triggers act without a further call from the test. With a limit of 2 frames the second
// write still succeeds and the third fails.
TEST_F(EmuTest, UnplugMidRunAfterFramesOrTime) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().unplugAfterFrames(2);
    EXPECT_EQ(send(request(1, 0x10)), 65);
    EXPECT_EQ(send(request(2, 0x10)), 65);
    EXPECT_EQ(send(request(3, 0x10)), -1);
    EXPECT_TRUE(emu().unplugged());

    emu().reset();
    ASSERT_NE(openMain(), nullptr);
    emu().unplugAfterMs(20);
    // A read that waits past the moment fails.
    EXPECT_EQ(read(f, 5000), -1);
    EXPECT_TRUE(emu().unplugged());
}

// A read without a timeout waits in one thread while the main thread uses the control functions
// and then writes. It shows that a waiting read does not block the other calls, and that the write
// wakes it.
TEST_F(EmuTest, BlockingReadWakesWhenAnotherThreadWrites) {
    ASSERT_NE(openMain(), nullptr);
    // -2 is not a result of the read, so an unset value cannot be mistaken for an error (-1) or
    // for no data (0).
    std::atomic<int> result{-2};
    Frame f{};
    // Calls hidapi directly with -1, which means wait without limit. The frame belongs to the
    // reader until the join.
    std::thread reader([&] { result = hid_read_timeout(dev_, f.data(), f.size(), -1); });
    // Poke the control API meanwhile; then write.
    for (int i = 0; i < 50; ++i) {
        emu().setFeedback(0, {static_cast<float>(i), 0, 0});
        (void)emu().log();
    }
    // Must not be an ASSERT: leaving the test here would destroy a thread that has not been
    // joined, which terminates the process.
    EXPECT_EQ(send(request(9, 0x30, {0})), 65);
    reader.join();
    EXPECT_EQ(result.load(), 64);
    EXPECT_EQ(f[1], 9);
    // The loop ran from 0 to 49 and the request came afterwards, so the reply carries the last
    // value.
    EXPECT_FLOAT_EQ(floatAt(&f[6]), 49.0f);
}

// One open, one request, its reply and one close give four entries, the same in memory and in the
// file. The test then checks the limit and what a reset leaves behind.
TEST_F(EmuTest, LogEntriesAndLogFile) {
    // A file of this run's own: runs of two checkouts share the folder.
    std::string path = ::testing::TempDir() + "emu_frame_log_XXXXXX";
    // mkstemp replaces the X characters in the string itself, so path then holds the real name.
    // The file is closed and removed again because just the unique name is wanted; the log creates
    // its own file.
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    std::remove(path.c_str());
    ASSERT_TRUE(emu().setLogFile(path));
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    send(request(3, 0x14, {1}));
    ASSERT_EQ(read(f, 100), 64);
    hid_close(dev_);
    // Closed by the test to get the Close entry, so TearDown must not close it a second time.
    dev_ = nullptr;

    const auto log = emu().log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].direction, Direction::Open);
    EXPECT_EQ(log[1].direction, Direction::Out);
    EXPECT_EQ(log[1].sequence, 3);
    EXPECT_EQ(log[1].command, 0x14);
    EXPECT_EQ(log[1].payload, std::vector<uint8_t>{1});
    EXPECT_EQ(log[2].direction, Direction::In);
    EXPECT_EQ(log[2].length, 52);
    // The logged payload is as long as the length byte says, without the zero fill.
    EXPECT_EQ(log[2].payload.size(), 52u);
    EXPECT_EQ(log[3].direction, Direction::Close);
    EXPECT_LE(log[0].timeMs, log[3].timeMs);

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u);
    // Pins the text format: numbers in hex with two digits, except the count n, and the handle as
    // h1.
    EXPECT_NE(lines[1].find(" out h1 start=AE seq=03 addr=05 cmd=14 n=1 payload=01"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(" in h1 "), std::string::npos);

    // A limit keeps the newest entries.
    emu().setLogLimit(2);
    EXPECT_EQ(emu().log().size(), 2u);
    // The limit also trims entries that are already there. Of open, out, in and close, the last
    // two remain.
    EXPECT_EQ(emu().log()[0].direction, Direction::In);
    emu().setLogLimit(0);

    // reset() clears the log and queues and closes the file.
    ASSERT_NE(openMain(), nullptr);
    send(request(4, 0x10));
    emu().reset();
    EXPECT_TRUE(emu().log().empty());
    EXPECT_EQ(emu().pendingReplies(), 0u);
    // dev_ still points to the old handle, and a read on it fails instead of waiting.
    EXPECT_EQ(read(f), -1);  // handles from before the reset are gone
    std::remove(path.c_str());
}

// Brackets the run with the test's own clock readings, so the log's timeUs can be compared with
// times taken elsewhere from CLOCK_MONOTONIC. The five entries are open, request, reply, request,
// reply; the empty read is not logged.
TEST_F(EmuTest, LogEntriesCarryTheMonotonicClockInMicroseconds) {
    auto monotonicUs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
    };
    const int64_t before = monotonicUs();
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    send(request(1, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(read(f, 30), 0);  // some time passes
    send(request(2, 0x10));
    ASSERT_EQ(read(f, 100), 64);
    const int64_t after = monotonicUs();

    const auto log = emu().log();
    ASSERT_EQ(log.size(), 5u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "entry " << i);
        EXPECT_GE(log[i].timeUs, before);
        EXPECT_LE(log[i].timeUs, after);
        if (i > 0) {
            EXPECT_GE(log[i].timeUs, log[i - 1].timeUs);
            // Both clocks count the same time.
            const int64_t us = log[i].timeUs - log[0].timeUs;
            const int64_t ms = log[i].timeMs - log[0].timeMs;
            // timeMs has whole milliseconds, so a difference of two such values may be off by up
            // to 1 ms from the microsecond figure.
            EXPECT_NEAR(static_cast<double>(us) / 1000.0, static_cast<double>(ms), 1.0);
        }
    }
    // Entry 2 is the first reply and entry 3 the second request, with the 30 ms empty read between
    // them. The limit of 25 ms leaves a margin.
    EXPECT_GE(log[3].timeUs - log[2].timeUs, 25000);
}

// In boot loader mode the configuration read 0x14 is ignored, while status 0x43 and the commands
// 0x18 and 0x19 work. The last one brings the application back.
TEST_F(EmuTest, BootLoaderModeAnswersOnlyItsCommands) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    emu().setMode(yoke::Mode::BootLoader);
    send(request(1, 0x14, {0}));
    EXPECT_EQ(read(f, 2), 0);
    send(request(2, 0x43, {0}));
    ASSERT_EQ(read(f, 100), 64);
    // Index 7 is payload offset 2, after the channel and the first status value.
    EXPECT_EQ(f[7], 3);  // system status: boot mode
    send(request(3, 0x18));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[5], 1);  // ready
    send(request(4, 0x19));
    EXPECT_EQ(emu().mode(), yoke::Mode::Application);
}

// ---------------------------------------------------------------------------
// The boot loader

// A firmware packet: the number little-endian, then 55 bytes.
Report packet(uint8_t seq, uint16_t number, uint8_t fill) {
    // 57 bytes is the full payload: two for the number and 55 of data. An 0x18 with a payload is a
    // packet, while an empty one is the question "ready?".
    std::vector<uint8_t> payload(57, fill);
    payload[0] = static_cast<uint8_t>(number & 0xFF);
    payload[1] = static_cast<uint8_t>(number >> 8);
    return request(seq, 0x18, payload);
}

// Fixture for a controller that is already in boot loader mode, with the main device open. The
// verdict is not requested: it comes by itself once no packet has arrived for the settle time, so
// the tests send their packets and then wait.
class EmuBootLoader : public EmuTest {
protected:
    void SetUp() override {
        EmuTest::SetUp();
        ASSERT_NE(openMain(), nullptr);
        emu().setMode(yoke::Mode::BootLoader);
        // Short, to keep the tests quick. Waits that must prove the absence of a verdict have to
        // be clearly longer than this.
        emu().setVerdictSettleMs(20);
    }

    // "ready?", answered with the ready status.
    void ready() {
        Frame f;
        // In boot loader mode this also opens a transfer. Packets sent without it end in verdict
        // 0. A failed ASSERT in here leaves just this helper, and the test goes on.
        send(request(1, 0x18));
        ASSERT_EQ(read(f, 100), 64);
        ASSERT_EQ(f[3], 0x18);
        ASSERT_EQ(f[5], 1);
    }

    // The verdict's status byte, or -1 when none comes in time.
    int verdict(int timeoutMs = 1000) {
        Frame f;
        if (read(f, timeoutMs) != 64) {
            return -1;
        }
        // EXPECT is used because ASSERT returns without a value and would not compile in a
        // function that returns int.
        EXPECT_EQ(f[3], 0x18);
        EXPECT_EQ(f[4], 1);
        return f[5];
    }
};

// In application mode the same empty 0x18 means something else: restart into the boot loader. By
// default it gets no answer, as the log note tells.
TEST_F(EmuTest, EnterBootModeRestartsIntoTheBootLoaderUnanswered) {
    ASSERT_NE(openMain(), nullptr);
    Frame f;
    send(request(1, 0x18));
    EXPECT_EQ(read(f, 20), 0);
    EXPECT_EQ(emu().mode(), yoke::Mode::BootLoader);
    EXPECT_EQ(emu().framesOut(0x18)[0].note, "not answered: restarts into the boot loader");

    // A test may still have it answered with a status, for the parser.
    emu().reset();
    ASSERT_NE(openMain(), nullptr);
    emu().setEnterBootAnswered(true);
    // Status 0 shows a refusal: the answer goes out and the mode does not change, as checked
    // below.
    emu().setCommandStatus(0x18, 0);
    send(request(2, 0x18));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[5], 0);
    EXPECT_EQ(emu().mode(), yoke::Mode::Application);
}

// The normal course: ready, packets numbered from 0, silence for the settle time, then verdict 3.
// The different fill bytes show that the data is joined in the right order and without the packet
// numbers.
TEST_F(EmuBootLoader, WholeImageIsKeptAndTheApplicationRunsAgain) {
    ready();
    for (uint16_t n = 0; n < 3; ++n) {
        send(packet(static_cast<uint8_t>(10 + n), n, static_cast<uint8_t>(0xA0 + n)));
    }
    EXPECT_EQ(emu().pendingReplies(), 0u);  // no answer per packet
    Frame f;
    ASSERT_EQ(read(f, 1000), 64);
    EXPECT_EQ(f[1], 12);  // echoes the last packet
    EXPECT_EQ(f[5], 3);
    EXPECT_EQ(emu().mode(), yoke::Mode::Application);

    std::vector<uint8_t> expected;
    for (uint8_t fill : {0xA0, 0xA1, 0xA2}) {
        // Three times 55 data bytes, 165 in all.
        expected.insert(expected.end(), 55, fill);
    }
    EXPECT_EQ(emu().receivedImage(), expected);
    const auto packets = emu().firmwarePackets();
    ASSERT_EQ(packets.size(), 3u);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].number, i);
        EXPECT_EQ(packets[i].bytes, std::vector<uint8_t>(55, static_cast<uint8_t>(0xA0 + i)));
        if (i > 0) {
            EXPECT_GE(packets[i].timeUs, packets[i - 1].timeUs);
        }
    }
    EXPECT_EQ(emu().lastVerdict(), std::optional<uint8_t>(3));
}

// A transfer is good when it was opened and its numbers run from 0 without gap or repeat. Anything
// else gives 0. The image check matters just for an unbroken transfer and gives 2, so a row that
// is both broken and invalid expects 0.
TEST_F(EmuBootLoader, VerdictsOfBrokenAndInvalidTransfers) {
    struct Case {
        const char *what;
        bool ready;
        std::vector<uint16_t> numbers;
        bool invalid;
        int verdict;
    };
    const Case cases[] = {
        {"in order", true, {0, 1}, false, 3},       {"no transfer", false, {0, 1}, false, 0},
        {"out of order", true, {0, 2}, false, 0},   {"repeated", true, {0, 0, 1}, false, 0},
        {"not starting at 0", true, {1}, false, 0}, {"invalid image", true, {0, 1}, true, 2},
        {"broken and invalid", true, {1}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in each round, since verdict 3 puts the controller back into the application. The
        // row without ready() also relies on no transfer being open from the row before.
        emu().setMode(yoke::Mode::BootLoader);
        emu().setImageCheck(c.invalid ? yoke::ImageCheck([](const std::vector<uint8_t> &image) {
            // Returning true marks the image as invalid. Two packets give 2 * 55 = 110 bytes, so
            // the check also proves that it was handed the complete image.
            return image.size() == 110;
        })
                                      : yoke::ImageCheck());
        if (c.ready) {
            ready();
        }
        uint8_t seq = 20;
        for (uint16_t n : c.numbers) {
            send(packet(seq++, n, 0x55));
        }
        EXPECT_EQ(verdict(), c.verdict);
        // After 3 the application runs again; after 0 or 2 the boot loader stays.
        EXPECT_EQ(emu().mode(), c.verdict == 3 ? yoke::Mode::Application : yoke::Mode::BootLoader);
        Frame f;
        // Twice the settle time, long enough for a second verdict to show up.
        EXPECT_EQ(read(f, 40), 0) << "one verdict only";
    }
}

// The settle time runs from the latest packet. Here the second packet goes out about 20 ms after
// the first. If the 60 ms ran from the first, the verdict would come about 40 ms after the second
// and miss the limit of 55.
TEST_F(EmuBootLoader, EachPacketPostponesTheVerdict) {
    emu().setVerdictSettleMs(60);
    ready();
    send(packet(2, 0, 1));
    Frame f;
    EXPECT_EQ(read(f, 20), 0);
    const auto sent = std::chrono::steady_clock::now();
    send(packet(3, 1, 1));
    ASSERT_EQ(read(f, 1000), 64);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(55));
    EXPECT_EQ(f[5], 3);
}

// Goes through the switches for unusual boot loaders in one run. Verdict 3 ends the first part in
// the application, so the mode has to be set again for the second.
TEST_F(EmuBootLoader, Knobs) {
    Frame f;
    // Silence to "ready?": the transfer opens all the same.
    emu().setReadySilent(true);
    send(request(1, 0x18));
    EXPECT_EQ(read(f, 20), 0);
    send(packet(2, 0, 1));
    EXPECT_EQ(verdict(), 3);

    // Another ready status.
    emu().setMode(yoke::Mode::BootLoader);
    emu().setReadySilent(false);
    emu().setCommandStatus(0x18, 0);
    send(request(3, 0x18));
    ASSERT_EQ(read(f, 100), 64);
    EXPECT_EQ(f[5], 0);

    // Every packet answered with a status; no verdict at all.
    emu().setCommandStatus(0x18, 1);
    emu().setVerdictsOff(true);
    emu().setPacketStatus(1);
    ready();
    send(packet(4, 0, 1));
    send(packet(5, 1, 1));
    for (uint8_t seq : {4, 5}) {
        ASSERT_EQ(read(f, 100), 64);
        EXPECT_EQ(f[1], seq);
        EXPECT_EQ(f[5], 1);
    }
    // Five times the settle time without a verdict. With no verdict there is no restart either, so
    // the mode stays.
    EXPECT_EQ(read(f, 100), 0);
    EXPECT_EQ(emu().mode(), yoke::Mode::BootLoader);
}

// Leaving the boot loader before the settle time is over cancels the pending verdict. The packet
// that had arrived is discarded and does not become the received image.
TEST_F(EmuBootLoader, ExitDropsTheTransferUnanswered) {
    ready();
    send(packet(2, 0, 1));
    send(request(3, 0x19));
    EXPECT_EQ(emu().mode(), yoke::Mode::Application);
    EXPECT_EQ(verdict(100), -1);
    EXPECT_TRUE(emu().receivedImage().empty());
    EXPECT_FALSE(emu().lastVerdict().has_value());
}

TEST(EmuEnvironment, BootLoaderVariables) {
    // This test has no fixture, so it resets the shared emulator itself, before each row and at
    // the end.
    Emulator &emu = Emulator::instance();
    struct Case {
        const char *name;
        const char *value;
        bool good;
    };
    const Case cases[] = {
        {"VORNIX_EMU_READY", "0", true},      {"VORNIX_EMU_READY", "none", true},
        {"VORNIX_EMU_READY", "300", false},   {"VORNIX_EMU_VERDICT", "auto", true},
        {"VORNIX_EMU_VERDICT", "none", true}, {"VORNIX_EMU_VERDICT", "invalid", true},
        {"VORNIX_EMU_VERDICT", "2", false},   {"VORNIX_EMU_SETTLE_MS", "x", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        emu.reset();
        emu.setMode(yoke::Mode::BootLoader);
        const auto errors = yoke::applyEnvironment(emu, [&](const char *name) -> const char * {
            // Shortens the settle time for the rows that test other variables, so the verdict
            // comes soon. The row that tests this variable gets its bad value instead.
            if (std::string(name) == "VORNIX_EMU_SETTLE_MS" && std::string(c.name) != name) {
                return "10";
            }
            return std::string(name) == c.name ? c.value : nullptr;
        });
        // A bad value gives one error naming the variable, a good one none. 300 is bad because a
        // status is a single byte.
        ASSERT_EQ(errors.size(), c.good ? 0u : 1u);
        if (!c.good) {
            EXPECT_NE(errors[0].find(c.name), std::string::npos);
        }
        // "ready?" and one packet: the answers show what the variable set.
        hid_device *dev = hid_open_path(kMainPath.c_str());
        ASSERT_NE(dev, nullptr);
        for (const Report &r : {request(1, 0x18), packet(2, 0, 1)}) {
            hid_write(dev, r.data(), r.size());
        }
        std::vector<int> statuses;
        Frame f;
        // Good rows wait 300 ms, far beyond the settle time of 10, to collect the verdict too. Bad
        // rows check just the first answer, so a short wait will do.
        while (hid_read_timeout(dev, f.data(), f.size(), c.good ? 300 : 50) == 64) {
            statuses.push_back(f[5]);
        }
        hid_close(dev);
        const std::string v = c.good ? std::string(c.name) + "=" + c.value : "";
        // Each list holds the answer to "ready?" and then the verdict. With READY=none the first
        // is missing, with VERDICT=none the second.
        const std::map<std::string, std::vector<int>> expected = {
            {"VORNIX_EMU_READY=0", {0, 3}},         {"VORNIX_EMU_READY=none", {3}},
            {"VORNIX_EMU_VERDICT=auto", {1, 3}},    {"VORNIX_EMU_VERDICT=none", {1}},
            {"VORNIX_EMU_VERDICT=invalid", {1, 2}},
        };
        if (c.good) {
            EXPECT_EQ(statuses, expected.at(v));
        } else {
            EXPECT_FALSE(statuses.empty());
            // The default ready status, which shows that the bad value changed nothing there.
            EXPECT_EQ(statuses[0], 1);
        }
    }
    emu.reset();
}

// The panel accepts writes and its control frame is remembered, but even the handshake request
// brings no reply.
TEST_F(EmuTest, PanelDeviceTakesFramesButAnswersNone) {
    dev_ = hid_open_path(kPanelPath.c_str());
    ASSERT_NE(dev_, nullptr);
    Frame f;
    EXPECT_EQ(send(request(1, 0x10, {}, yoke::kHandshakeAddress)), 65);
    // The last four bytes are 1.0 as a little-endian float. The emulator is expected to return the
    // payload unchanged.
    const std::vector<uint8_t> control = {1, 2, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(send(request(2, 0x44, control, yoke::kHandshakeAddress)), 65);
    EXPECT_EQ(read(f, 5), 0);
    EXPECT_EQ(emu().framesOut().size(), 2u);
    ASSERT_TRUE(emu().lastDeviceControl().has_value());
    EXPECT_EQ(*emu().lastDeviceControl(), control);
}

TEST(EmuEnvironment, AppliesGoodValuesAndReportsBadOnes) {
    Emulator &emu = Emulator::instance();
    emu.reset();
    // Good and bad values are mixed on purpose, so a bad one must not stop the others from being
    // applied. A device entry is vendor, product and interface, with an optional path, and
    // commands are written in hex.
    const std::map<std::string, std::string> env = {
        {"VORNIX_EMU_DEVICES", "0483:572C:0;0483:572C:1:my/path;0483:5731:1"},
        {"VORNIX_EMU_ADDRESS", "0x21"},
        {"VORNIX_EMU_FEEDBACK1", "1.5,-2,0.25"},
        {"VORNIX_EMU_STATUS0", "40,0,3"},
        {"VORNIX_EMU_CMD_STATUS", "16=2,17=0"},
        {"VORNIX_EMU_SHORT", "10=10"},
        {"VORNIX_EMU_READ_ERRORS", "all"},
        {"VORNIX_EMU_CHANNELS", "two"},       // bad
        {"VORNIX_EMU_STATUS1", "1,2"},        // bad
        {"VORNIX_EMU_REPLY_DELAY_MS", "-5"},  // bad
    };
    const auto errors = yoke::applyEnvironment(emu, [&](const char *name) -> const char * {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    });
    ASSERT_EQ(errors.size(), 3u);
    // The errors follow the order in which applyEnvironment looks the variables up, not that of
    // the map, where REPLY_DELAY_MS sorts before STATUS1.
    EXPECT_NE(errors[0].find("VORNIX_EMU_CHANNELS"), std::string::npos);
    EXPECT_NE(errors[1].find("VORNIX_EMU_STATUS1"), std::string::npos);
    EXPECT_NE(errors[2].find("VORNIX_EMU_REPLY_DELAY_MS"), std::string::npos);

    const auto devices = emu.devices();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].interfaceNumber, 0);
    EXPECT_EQ(devices[1].path, "my/path");
    EXPECT_EQ(devices[2].productId, yoke::kPanelProductId);
    EXPECT_EQ(emu.deviceAddress(), 0x21);
    EXPECT_FLOAT_EQ(emu.feedback(1).force, -2.0f);
    EXPECT_EQ(emu.status(0).axisFault, 3);
    // "1,2" has one value too few, and the whole variable is dropped: no part of it is stored.
    EXPECT_EQ(emu.status(1).axisFault, 0);
    EXPECT_EQ(emu.systemConfig().channelsNumber, 2u);

    hid_device *dev = hid_open_path("my/path");
    ASSERT_NE(dev, nullptr);
    uint8_t buf[64];
    // Opening worked, so the -1 comes from READ_ERRORS=all.
    EXPECT_EQ(hid_read_timeout(dev, buf, 64, 0), -1);
    hid_close(dev);
    emu.reset();
}

TEST(EmuEnvironment, IgnoreAndMotionVariables) {
    Emulator &emu = Emulator::instance();
    struct Case {
        const char *name;
        const char *value;
        bool good;
    };
    // The entries are command in hex, then count. A missing count, a name that is not hex and a
    // negative count are all errors, and MOTION does not take "yes".
    const Case cases[] = {
        {"VORNIX_EMU_IGNORE", "10=2,16=1", true}, {"VORNIX_EMU_IGNORE", "10", false},
        {"VORNIX_EMU_IGNORE", "zz=1", false},     {"VORNIX_EMU_IGNORE", "10=-1", false},
        {"VORNIX_EMU_MOTION", "1", true},         {"VORNIX_EMU_MOTION", "yes", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        emu.reset();
        const auto errors = yoke::applyEnvironment(emu, [&](const char *name) -> const char * {
            return std::string(name) == c.name ? c.value : nullptr;
        });
        ASSERT_EQ(errors.size(), c.good ? 0u : 1u);
        if (!c.good) {
            EXPECT_NE(errors[0].find(c.name), std::string::npos);
        }
        // What the variable set shows in the answers to two requests of each kind.
        hid_device *dev = hid_open_path(kMainPath.c_str());
        ASSERT_NE(dev, nullptr);
        for (uint8_t seq = 0; seq < 2; ++seq) {
            for (const auto &r :
                 {request(seq, 0x10), request(seq, 0x16), request(seq, 0x30, {0})}) {
                hid_write(dev, r.data(), r.size());
            }
        }
        const bool ignoring = c.good && std::string(c.name) == "VORNIX_EMU_IGNORE";
        const bool moving = c.good && std::string(c.name) == "VORNIX_EMU_MOTION";
        // With "10=2,16=1" both 0x10 requests are ignored, but just the first 0x16. With the other
        // rows the notes must be empty.
        EXPECT_EQ(emu.framesOut(0x10)[1].note, ignoring ? "not answered: ignored" : "");
        EXPECT_EQ(emu.framesOut(0x16)[0].note, ignoring ? "not answered: ignored" : "");
        EXPECT_EQ(emu.framesOut(0x16)[1].note, "");
        Frame f;
        std::vector<float> positions;
        while (hid_read_timeout(dev, f.data(), f.size(), 5) == 64) {
            if (f[3] == 0x30) {
                positions.push_back(floatAt(&f[6]));
            }
        }
        // 0x30 is not in the ignore list, so both polls are answered in each row. Their positions
        // differ when motion is on and are equal otherwise.
        ASSERT_EQ(positions.size(), 2u);
        EXPECT_EQ(positions[0] != positions[1], moving);
        hid_close(dev);
    }
    emu.reset();
}

}  // namespace
