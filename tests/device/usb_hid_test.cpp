// The HID transport against the emulated controller.
#include <gtest/gtest.h>

#include <QObject>
#include <cstring>
#include <string>
#include <vector>

#include "uart_records.h"
#include "usb_hid.h"
#include "yoke_emulator.h"

namespace {

using yoke::DeviceEntry;
using yoke::Direction;
using yoke::Emulator;

// Runs the HID link against an in-process controller emulator and checks both ends: the link's
// frame buffers, counters and handles, and the emulator's log of opens, frames and closes.
// mainDevice, deviceTable and frameSequence are globals outside the link, so the fixture puts them
// in a known state before a test. Nothing is written or read without an open main device, so the
// tests of traffic open it first, then call send and fetch the reply with readFrame or
// receivePacket. Faults are armed in the emulator ahead of the call they are to hit.
const std::string kMainPath = "emu://yoke/main/if1";

class UsbHidTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The emulator is one instance for the whole process, so what an earlier test armed or
        // logged has to go first.
        emu().reset();
        mainDevice = nullptr;
        // The pointers are only forgotten here; the handles behind them were closed by the
        // TearDown of the test before.
        for (hid_device *&slot : deviceTable) {
            slot = nullptr;
        }
        // Tests that check sequence numbers count from here: the first frame sent carries 0 and
        // leaves frameSequence at 1.
        frameSequence = 0;
        link.readFailures = 0;
        // Mode 1 is the one in which frames are written and read errors are counted; tests of mode
        // 0 switch over after opening.
        link.hidMode = 1;
    }
    // Runs after a failed ASSERT too. A test that has already closed the devices is no problem,
    // since a second close finds no handles left.
    void TearDown() override { link.closeDevices(); }

    static Emulator &emu() { return Emulator::instance(); }

    // Handle ids of the opens of a path, in order.
    static std::vector<int> opensOf(const std::string &path) {
        // The link opens a main path twice, so the position matters: index 0 is the handle that
        // frames are written on.
        std::vector<int> ids;
        for (const yoke::LogEntry &e : emu().log()) {
            if (e.direction == Direction::Open && e.note == path) {
                ids.push_back(e.handle);
            }
        }
        return ids;
    }

    // Sends one command with a payload taken from a record's offset 5 on.
    void send(uint8_t command, uint8_t length, const void *payload = nullptr,
              uint8_t address = 0x05) {
        link.txFrame[kFrameStart] = kFrameStartByte;
        link.txFrame[kFrameAddress] = address;
        link.txFrame[kFrameCommand] = command;
        link.txFrame[kFrameLength] = length;
        // The sequence number and the CRC are not set above, so they are left to sendFrame. The
        // payload pointer is null for commands of length 0.
        link.sendFrame(static_cast<const unsigned char *>(payload));
    }

    USB_HID link;
};

TEST_F(UsbHidTest, NoControllerLeavesHandlesUntouched) {
    emu().setDevices({});
    EXPECT_FALSE(link.openMainDevice());
    EXPECT_EQ(mainDevice, nullptr);

    // A controller that is listed but cannot be opened is not found either.
    emu().setDevices(Emulator::defaultDevices());
    emu().setOpenFails(kMainPath);
    EXPECT_FALSE(link.openMainDevice());
    EXPECT_EQ(mainDevice, nullptr);

    // Nothing is written to or read from the missing handle, and no failure counts.
    emu().failReads(yoke::kAlways);
    send(CMD_GET_SYS_CONFIG, 0);
    EXPECT_EQ(link.readFrame(3), kReadNothing);
    // Reads are armed to fail, so a count of 0 shows that no read was even tried without a handle.
    EXPECT_EQ(link.readFailures, 0);
    EXPECT_TRUE(emu().framesOut().empty());
    EXPECT_EQ(frameSequence, 1);  // the frame still took its number
}

TEST_F(UsbHidTest, OpensMainDeviceTwiceOnItsInterfaceOnly) {
    // Three interfaces share the main product id, and the panel shares interface number 1. Only
    // the entry that matches in both product and interface may be opened.
    emu().setDevices({{"emu://main/if0", yoke::kVendorId, yoke::kMainProductId, 0},
                      {kMainPath, yoke::kVendorId, yoke::kMainProductId, 1},
                      {"emu://main/if2", yoke::kVendorId, yoke::kMainProductId, 2},
                      {"emu://yoke/panel/if1", yoke::kVendorId, yoke::kPanelProductId, 1}});
    ASSERT_TRUE(link.openMainDevice());
    EXPECT_EQ(emu().openCount(kMainPath), 2);
    EXPECT_EQ(emu().openCount("emu://main/if0"), 0);
    EXPECT_EQ(emu().openCount("emu://main/if2"), 0);
    // A device list from an enumeration must be freed by whoever asked for it; a count above 0
    // would be a leak.
    EXPECT_EQ(emu().liveEnumerations(), 0);
    const std::vector<int> ids = opensOf(kMainPath);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_TRUE(emu().isBlocking(ids[0]));
    EXPECT_NE(deviceTable[0], nullptr);
    EXPECT_NE(deviceTable[0], mainDevice);

    // The panel takes slot 0; the main device's second handle there is closed.
    EXPECT_TRUE(link.openPanelDevice());
    EXPECT_EQ(emu().openCount("emu://yoke/panel/if1"), 1);
    EXPECT_EQ(emu().openHandles(kMainPath), 1);
}

TEST_F(UsbHidTest, LastListedControllerBecomesMainDevice) {
    const std::string second = "emu://yoke/main-b/if1";
    emu().setDevices({{kMainPath, yoke::kVendorId, yoke::kMainProductId, 1},
                      {second, yoke::kVendorId, yoke::kMainProductId, 1}});
    ASSERT_TRUE(link.openMainDevice());
    send(CMD_GET_SYS_CONFIG, 0);
    const std::vector<yoke::LogEntry> out = emu().framesOut();
    ASSERT_EQ(out.size(), 1u);
    // The search does not stop at the first match: the later controller takes over as main device,
    // so the frame goes out on its first handle.
    EXPECT_EQ(out[0].handle, opensOf(second)[0]);
    // The first controller's main handle is not left open behind the second.
    EXPECT_EQ(emu().openHandles(kMainPath), 1);  // its table slot only
}

TEST_F(UsbHidTest, WritesOneReportPerFrameOnlyInMode1) {
    ASSERT_TRUE(link.openMainDevice());
    const unsigned char channel = 1;
    send(CMD_GET_FEEDBACK, 1, &channel);
    std::vector<yoke::LogEntry> out = emu().framesOut(CMD_GET_FEEDBACK);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(emu().rejected().empty());
    EXPECT_EQ(out[0].sequence, 0);
    EXPECT_EQ(out[0].payload, std::vector<uint8_t>({1}));
    // lastTxFrame is a copy of the whole frame, kept so that a reply can be compared with its
    // request.
    EXPECT_EQ(0, std::memcmp(link.lastTxFrame, link.txFrame, kDeviceFrameSize));

    link.hidMode = 0;
    send(CMD_GET_FEEDBACK, 1, &channel);
    // Still the one frame from mode 1. In mode 0 the frame is built, numbered 1 and copied to
    // lastTxFrame all the same, and only the write is left out.
    EXPECT_EQ(emu().framesOut(CMD_GET_FEEDBACK).size(), 1u);
    EXPECT_EQ(link.lastTxFrame[kFrameSequenceNumber], 1);
    EXPECT_EQ(frameSequence, 2);
}

TEST_F(UsbHidTest, RecordPayloadsLandInTheControllersFields) {
    ASSERT_TRUE(link.openMainDevice());
    // The braces zero the record, so fields that are not set below go out as 0. The values set are
    // all different, which would expose two swapped fields.
    UART_set_chan_config_t config{};
    config.channel = 1;
    config.motor_model = 3;
    config.velocity_limit = 120.5f;
    config.force_limit = 44.0f;
    config.slope_2 = 1.25f;
    config.point_2 = 60.0f;
    config.HW_default_speed = 30.0f;
    config.master_button = 7;
    config.trim_down_button = 9;
    // The record begins with the frame header, which send fills by itself. Skipping
    // kRecordPayloadOffset bytes makes the channel the first payload byte.
    send(CMD_SET_USER_CHAN_CONFIG, PayloadLength::kSetChanConfig,
         reinterpret_cast<const unsigned char *>(&config) + kRecordPayloadOffset);
    const yoke::ChannelConfig stored = emu().userChannel(1);
    EXPECT_EQ(stored.motorModel, 3);
    EXPECT_FLOAT_EQ(stored.velocityLimit, 120.5f);
    EXPECT_FLOAT_EQ(stored.forceLimit, 44.0f);
    EXPECT_FLOAT_EQ(stored.slope2, 1.25f);
    EXPECT_FLOAT_EQ(stored.point2, 60.0f);
    EXPECT_FLOAT_EQ(stored.hwDefaultSpeed, 30.0f);
    EXPECT_EQ(stored.masterButton, 7);
    EXPECT_EQ(stored.trimDownButton, 9);

    // And the controller's reply fills the get record at the same offsets.
    while (link.readFrame(5) != kReadNothing) {
        // the status reply to the set, if any
    }
    const unsigned char channel = 1;
    send(CMD_GET_USER_CHAN_CONFIG, 1, &channel);
    // Takes a single frame, which is why the status reply to the set had to be drained first: it
    // would turn up here in place of the record.
    ASSERT_EQ(link.readFrame(50), kReadGood);
    ASSERT_EQ(link.rxFrame[kFrameCommand], CMD_GET_USER_CHAN_CONFIG);
    UART_get_chan_config_t reply;
    // Copied from the start of the frame and not from its payload, because the record includes the
    // header. memcpy also avoids reading the byte buffer through a pointer to another type.
    std::memcpy(&reply, link.rxFrame, sizeof reply);
    EXPECT_EQ(reply.channel, 1);
    EXPECT_FLOAT_EQ(reply.force_limit, 44.0f);
    EXPECT_EQ(reply.master_button, 7);
}

TEST_F(UsbHidTest, ReadResultsAndFailureCounting) {
    ASSERT_TRUE(link.openMainDevice());

    // 21 errors in a row count to 21; a timeout in between starts again.
    emu().failReads(21);
    for (int i = 0; i < 21; ++i) {
        // A read error and an empty queue give the same result; readFailures is what tells them
        // apart.
        EXPECT_EQ(link.readFrame(1), kReadNothing);
    }
    EXPECT_EQ(link.readFailures, 21);
    emu().failReads(5);
    for (int i = 0; i < 5; ++i) {
        link.readFrame(1);
    }
    // The count goes on from 21 to 26 because no timeout came between the two runs of errors.
    EXPECT_EQ(link.readFailures, 26);
    EXPECT_EQ(link.readFrame(1), kReadNothing);  // nothing queued: a timeout
    EXPECT_EQ(link.readFailures, 0);

    // In mode 0 errors are not counted.
    link.hidMode = 0;
    emu().failReads(3);
    for (int i = 0; i < 3; ++i) {
        link.readFrame(1);
    }
    EXPECT_EQ(link.readFailures, 0);
    link.hidMode = 1;

    // A good reply is delivered once; an error right after it delivers nothing.
    send(CMD_GET_SYS_CONFIG, 0, nullptr, 0x01);
    const QByteArray packet = link.receivePacket(50);
    ASSERT_EQ(packet.size(), 27);
    EXPECT_EQ(static_cast<uint8_t>(packet[kFrameCommand]), CMD_GET_SYS_CONFIG);
    emu().failReads(1);
    EXPECT_TRUE(link.receivePacket(3).isEmpty());
}

TEST_F(UsbHidTest, BadRepliesAreRefusedButKeptForTheVerifiedSend) {
    ASSERT_TRUE(link.openMainDevice());
    struct Case {
        const char *name;
        void (*inject)(Emulator &);
    };
    // The payload lies between byte 5 and the CRC at byte 62, so it has room for 57 bytes and a
    // length of 58 must be refused even if the CRC is right.
    const Case cases[] = {
        {"corrupt crc", [](Emulator &e) { e.corruptCrc(1); }},
        {"length 58", [](Emulator &e) { e.overlongLength(1); }},
    };
    for (const Case &c : cases) {
        // Armed before the request, because the fault applies to the reply that the request brings
        // about.
        c.inject(emu());
        send(CMD_GET_SYS_CONFIG, 0, nullptr, 0x01);
        EXPECT_EQ(link.readFrame(50), kReadBadFrame) << c.name;
        EXPECT_EQ(link.lastRxFrame[kFrameCommand], CMD_GET_SYS_CONFIG) << c.name;
        EXPECT_EQ(link.lastRxFrame[kFrameSequenceNumber], link.lastTxFrame[kFrameSequenceNumber])
            << c.name;
        // The refused data must not be left in rxFrame, where it would look like a reply;
        // lastRxFrame alone keeps it, so that command and sequence number can still be matched.
        const unsigned char zero[kDeviceFrameSize] = {};
        EXPECT_EQ(0, std::memcmp(link.rxFrame, zero, kDeviceFrameSize)) << c.name;
    }
}

TEST_F(UsbHidTest, ClosingTwiceClosesEachHandleOnce) {
    ASSERT_TRUE(link.openMainDevice());
    ASSERT_TRUE(link.openPanelDevice());
    // Taken after both opens, because opening the panel itself closes the main device's second
    // handle in slot 0. Two handles remain, the main one and the panel's, hence the + 2.
    const int before = emu().closeCount();
    link.closeDevices();
    EXPECT_EQ(emu().closeCount(), before + 2);
    link.closeDevices();
    EXPECT_EQ(emu().closeCount(), before + 2);
    EXPECT_EQ(mainDevice, nullptr);
    EXPECT_EQ(deviceTable[0], nullptr);
}

TEST_F(UsbHidTest, UnpluggedControllerFailsEveryCall) {
    ASSERT_TRUE(link.openMainDevice());
    emu().unplug();
    send(CMD_GET_SYS_CONFIG, 0, nullptr, 0x01);
    EXPECT_EQ(link.readFrame(1), kReadNothing);
    // The handle is still set after the unplug, so the read is tried and counts as a failure,
    // unlike a read without any handle.
    EXPECT_EQ(link.readFailures, 1);
    EXPECT_TRUE(emu().framesOut().empty());
    link.closeDevices();
    EXPECT_FALSE(link.openMainDevice());
}

TEST(DelayMs, ProcessesPendingEventsEvenForZero) {
    for (const uint16_t ms : {0, 3}) {
        QObject receiver;
        bool ran = false;
        // Queued, so the lambda runs only once events are processed; a direct call would set ran
        // at once and prove nothing about delayMs.
        QMetaObject::invokeMethod(
            &receiver, [&] { ran = true; }, Qt::QueuedConnection);
        delayMs(ms);
        EXPECT_TRUE(ran) << ms << " ms";
    }
}

}  // namespace
