/*
 * Follows a controller reply from received bytes to what the user is shown. A frame is cut from
 * the front of the buffer and its checksum compared, its bytes are copied into a fixed-size record
 * or decoded into a kind with channel and status, and fault codes become a lamp, a text and
 * perhaps a message box. Test frames come from one helper that uses the program's own frame
 * functions, so an error in those would reach most tests here. Replies shorter than their record
 * recur throughout, and the missing part must read as zero.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "device_frame.h"
#include "fault_state.h"
#include "reply_decoder.h"
#include "reply_record.h"
#include "uart_records.h"

namespace {

// The compact frame the controller's reply becomes in the receive buffer.
QByteArray reply(uint8_t command, const std::vector<unsigned char> &payload) {
    // Byte 2 is the address, which the decoding test expects back as 5, byte 3 the command and
    // byte 4 the payload length. The compact form has a header of 5 bytes, then the payload, then
    // 2 bytes of checksum, so a payload of 5 gives 12 bytes.
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 0, 5, command,
                                             static_cast<unsigned char>(payload.size())};
    completeFrame(frame, payload.data());
    return compactFrame(frame);
}

// Rising values make a shifted or missing byte visible. The start value also sets the first
// payload byte, which the decoding test expects as channel and status.
std::vector<unsigned char> counting(int n, unsigned char from = 1) {
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(from + i);
    }
    return bytes;
}

TEST(ReplyRecord, FullRepliesFillTheWholeRecord) {
    const QByteArray sys = reply(CMD_GET_SYS_CONFIG, counting(20));
    UART_get_sys_config_t config;
    // The record is filled with 0xEE first, so a byte the copy does not write cannot pass as a
    // correct one.
    std::memset(&config, 0xEE, sizeof config);
    copyReplyRecord(&config, sizeof config, sys, true);
    // The comparison runs over the whole record, checksum included: 20 payload bytes make a
    // compact frame of 27 bytes.
    EXPECT_EQ(0, std::memcmp(&config, sys.constData(), sizeof config));

    const QByteArray chan = reply(CMD_GET_USER_CHAN_CONFIG, counting(52));
    UART_get_chan_config_t user;
    copyReplyRecord(&user, sizeof user, chan, true);
    EXPECT_EQ(0, std::memcmp(&user, chan.constData(), sizeof user));
}

TEST(ReplyRecord, ShortRepliesLeaveTheRestZero) {
    struct Case {
        uint8_t command;
        int payload;
        size_t recordSize;
        bool withChecksum;
    };
    // The lengths cover a payload cut in the middle, one that is a single byte short (19 of 20),
    // and none at all. In the status row 3 bytes fill offsets 5 to 7, leaving 8 and 9 of the
    // 10-byte record to be zeroed.
    const Case cases[] = {
        {CMD_GET_SYS_CONFIG, 10, sizeof(UART_get_sys_config_t), true},
        {CMD_GET_SYS_CONFIG, 19, sizeof(UART_get_sys_config_t), true},
        {CMD_GET_USER_CHAN_CONFIG, 30, sizeof(UART_get_chan_config_t), true},
        {CMD_GET_STATUS, 3, 10, false},
        {CMD_FIRMWARE_UPDATE, 0, 8, false},
    };
    for (const Case &c : cases) {
        const QByteArray compact = reply(c.command, counting(c.payload, 0x41));
        std::vector<unsigned char> record(c.recordSize, 0xEE);
        copyReplyRecord(record.data(), record.size(), compact, c.withChecksum);
        const size_t used = kFrameHeaderSize + static_cast<size_t>(c.payload);
        EXPECT_EQ(0, std::memcmp(record.data(), compact.constData(), used))
            << "command " << int(c.command) << " n " << c.payload;
        // This also holds for the rows with the checksum flag set. The checksum of a short reply
        // sits right behind its payload, and copying it along would make it look like the next
        // fields of the record.
        for (size_t i = used; i < record.size(); ++i) {
            ASSERT_EQ(record[i], 0) << "command " << int(c.command) << " offset " << i;
        }
    }
}

TEST(ReplyRecord, FeedbackFloatsPastThePayloadReadAsZero) {
    std::vector<unsigned char> payload(13, 0);
    // The first payload byte is not part of a float. With the 5 header bytes before it, the three
    // floats start at offsets 6, 10 and 14 of the frame.
    payload[0] = 1;
    const float values[3] = {12.5f, -40.25f, 3.0f};
    std::memcpy(payload.data() + 1, values, sizeof values);
    const QByteArray full = reply(CMD_GET_FEEDBACK, payload);
    EXPECT_FLOAT_EQ(replyFloat(full, 6), 12.5f);
    EXPECT_FLOAT_EQ(replyFloat(full, 10), -40.25f);
    EXPECT_FLOAT_EQ(replyFloat(full, 14), 3.0f);

    payload.resize(7);  // position complete, force cut after two bytes
    const QByteArray cut = reply(CMD_GET_FEEDBACK, payload);
    EXPECT_FLOAT_EQ(replyFloat(cut, 6), 12.5f);
    float partial;
    // The force has two real bytes, at offsets 10 and 11. Offsets 12 and 13 of the cut frame hold
    // its checksum, which must not be taken for the rest of the float, so zeros are expected
    // there.
    const unsigned char bytes[4] = {payload[5], payload[6], 0, 0};
    std::memcpy(&partial, bytes, 4);
    EXPECT_FLOAT_EQ(replyFloat(cut, 10), partial);
    EXPECT_FLOAT_EQ(replyFloat(cut, 14), 0.0f);
}

const unsigned char *bytesOf(const QByteArray &bytes) {
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

TEST(FrameCut, CutsOnlyTheFrontFrameAndWaitsForTheRest) {
    const QByteArray status = reply(CMD_GET_STATUS, counting(5));  // 12 bytes
    QByteArray bad = status;
    // One flipped payload bit, with the stored checksum left alone, gives a frame that is complete
    // but does not match.
    bad[6] = static_cast<char>(bad[6] ^ 0x10);
    // The checksum covers header and payload, 5 + 5 bytes, and not its own two bytes at the end.
    const uint16_t crc = crc16Modbus(bytesOf(status), 10);
    struct Case {
        const char *name;
        QByteArray buffer;
        CutVerdict verdict;
        int size;
        int payloadLength;
    };
    // The length is in byte 4, so with three bytes the payload length is still reported as 0, and
    // with five it is known to be 5. While waiting, the size is the number of bytes on hand; for a
    // cut frame it is the frame's own size, 12, even if more follows.
    const Case cases[] = {
        {"empty", QByteArray(), CutVerdict::Empty, 0, 0},
        {"three bytes: length unknown", status.left(3), CutVerdict::Waiting, 3, 0},
        {"header only", status.left(5), CutVerdict::Waiting, 5, 5},
        {"one byte short", status.left(11), CutVerdict::Waiting, 11, 5},
        {"whole", status, CutVerdict::Frame, 12, 5},
        {"two frames: the first", status + reply(CMD_GET_FEEDBACK, counting(13)), CutVerdict::Frame,
         12, 5},
        {"bad checksum: consumed all the same", bad + status, CutVerdict::BadChecksum, 12, 5},
    };
    for (const Case &c : cases) {
        const FrameCut cut = cutFrame(bytesOf(c.buffer), c.buffer.size());
        EXPECT_EQ(cut.verdict, c.verdict) << c.name;
        // A bad frame still reports size 12. A caller that drops that many bytes arrives at the
        // good frame behind it, while a size of 0 would leave it on the same bad bytes.
        EXPECT_EQ(cut.size, c.size) << c.name;
        EXPECT_EQ(cut.payloadLength, c.payloadLength) << c.name;
    }
    const FrameCut good = cutFrame(bytesOf(status), status.size());
    EXPECT_EQ(good.receivedCrc, crc);
    EXPECT_EQ(good.computedCrc, crc);
    const FrameCut dropped = cutFrame(bytesOf(bad), bad.size());
    EXPECT_EQ(dropped.receivedCrc, crc);
    EXPECT_NE(dropped.computedCrc, crc);
}

TEST(DecodeReply, ChannelAndStatusBytesAndTheKindOfEachCommand) {
    struct Case {
        uint8_t command;
        std::vector<unsigned char> payload;
        ReplyKind kind;
        uint8_t channel;
        uint8_t status;
    };
    // Channel and status are both read from the first payload byte, whatever the command, so they
    // are equal wherever there is a payload. Without one they are kNoChannel and 0, not the
    // checksum byte that then sits in that place. The last two rows show that an unhandled command
    // still has both filled in.
    const Case cases[] = {
        {CMD_GET_SYS_CONFIG, counting(20), ReplyKind::SystemConfig, 1, 1},
        {CMD_SET_SYS_CONFIG, {2}, ReplyKind::SetStatus, 2, 2},
        {CMD_SET_FACTORY_CHAN_CONFIG, {1}, ReplyKind::SetStatus, 1, 1},
        {CMD_SAVE_CONFIG, {}, ReplyKind::SetStatus, DecodedReply::kNoChannel, 0},
        {CMD_GET_FACTORY_CHAN_CONFIG, counting(52, 0), ReplyKind::FactoryChannel, 0, 0},
        {CMD_GET_USER_CHAN_CONFIG, counting(52, 2), ReplyKind::UserChannel, 2, 2},
        {CMD_FACTORY_RESET, {1}, ReplyKind::FactoryReset, 1, 1},
        {CMD_FIRMWARE_UPDATE, {0, 7}, ReplyKind::Firmware, 0, 0},
        {CMD_GET_STATUS, counting(5, 0), ReplyKind::DeviceStatus, 0, 0},
        {CMD_VIBRATION, {9}, ReplyKind::Unhandled, 9, 9},
        {0x15, {1}, ReplyKind::Unhandled, 1, 1},
    };
    for (const Case &c : cases) {
        const QByteArray frame = reply(c.command, c.payload);
        DecodedReply out;
        decodeReply(bytesOf(frame), frame.size(), out);
        EXPECT_EQ(out.kind, c.kind) << int(c.command);
        EXPECT_EQ(out.command, c.command);
        EXPECT_EQ(out.address, 5);
        EXPECT_EQ(out.channel, c.channel) << int(c.command);
        EXPECT_EQ(out.status, c.status) << int(c.command);
        // Only 0 and 1 count as channels. The vibration row decodes a 9 as its channel, yet
        // reports that it has none.
        EXPECT_EQ(out.hasChannel(), c.channel <= 1) << int(c.command);
    }

    // Records come out as copyReplyRecord makes them, short replies zero-filled.
    const QByteArray user = reply(CMD_GET_USER_CHAN_CONFIG, counting(30, 1));
    DecodedReply out;
    decodeReply(bytesOf(user), user.size(), out);
    UART_get_chan_config_t expected;
    copyReplyRecord(&expected, sizeof expected, user, true);
    EXPECT_EQ(0, std::memcmp(&out.chanConfig, &expected, sizeof expected));
    // This field lies behind the 30 bytes that were sent, so it has to be zero and not a leftover
    // or a checksum byte.
    EXPECT_FLOAT_EQ(out.chanConfig.HW_default_speed, 0.0f);
}

TEST(DecodeReply, FeedbackBeyondAnyYokeValueIsNotPlausible) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float position, force, trim;
        bool plausible;
    };
    // Each of the three values is tested, with 10000 still allowed in both directions and 10000.5
    // not. NaN needs care in the comparison: it is false against any bound, so a check written as
    // "too large or too small" would let it through.
    const Case cases[] = {
        {12.5f, -40.0f, 3.0f, true},   {10000.0f, -10000.0f, 0.0f, true},
        {nan, 1.0f, 1.0f, false},      {1.0f, inf, 1.0f, false},
        {1.0f, 1.0f, -inf, false},     {10000.5f, 0.0f, 0.0f, false},
        {0.0f, -1.0e30f, 0.0f, false}, {0.0f, 0.0f, 3.4e38f, false},
    };
    for (const Case &c : cases) {
        std::vector<unsigned char> payload(13, 0);
        payload[0] = 1;
        const float values[3] = {c.position, c.force, c.trim};
        std::memcpy(payload.data() + 1, values, sizeof values);
        const QByteArray frame = reply(CMD_GET_FEEDBACK, payload);
        DecodedReply out;
        decodeReply(bytesOf(frame), frame.size(), out);
        EXPECT_EQ(out.kind, ReplyKind::Feedback);
        EXPECT_EQ(out.feedbackPlausible, c.plausible)
            << c.position << " " << c.force << " " << c.trim;
        // The decoded number is compared for plausible frames alone; for the others the flag is
        // what this test relies on.
        if (c.plausible) {
            EXPECT_FLOAT_EQ(out.feedback[1], c.force);
        }
    }
}

TEST(FaultLatches, SystemStatusRaisesOneBoxPerFaultUntilCleared) {
    FaultLatches latches;
    struct Step {
        uint8_t status;
        Lamp lamp;
        const char *text;
        bool stop;
        bool box;
    };
    // The steps share one object, so their order matters. A fault shows its box the first time and
    // stays silent when repeated, but another fault still gets its own box: 1, 1, 2 gives box,
    // none, box. Status 0 clears the latches, which is why the final 1 shows a box again.
    const Step steps[] = {
        {1, Lamp::Red, "Communication Cycle Timeout", true, true},
        {1, Lamp::Red, "Communication Cycle Timeout", true, false},
        {2, Lamp::Red, "Self Test Failed", true, true},
        {3, Lamp::Yellow, "System In BootMode", false, true},
        {3, Lamp::Yellow, "System In BootMode", false, false},
        {0, Lamp::Green, "System No Fault", false, false},
        {1, Lamp::Red, "Communication Cycle Timeout", true, true},
    };
    for (const Step &s : steps) {
        const FaultView view = latches.systemStatus(s.status);
        // This is true for a repeated status too. It says that the code is a known one, not that
        // it differs from the last, and the unknown 7 below gives false.
        EXPECT_TRUE(view.changed);
        EXPECT_EQ(view.lamp, s.lamp) << s.text;
        EXPECT_EQ(view.text, QString::fromLatin1(s.text));
        // Stopping the poll follows the status and not the latch: the repeated 1 asks for it again
        // although its box is held back.
        EXPECT_EQ(view.stopStatusPoll, s.stop) << s.text;
        EXPECT_EQ(view.showBox, s.box) << s.text;
    }
    EXPECT_FALSE(latches.systemStatus(7).changed);
}

TEST(FaultLatches, AxisFaultsLatchPerChannel) {
    FaultLatches latches;
    const char *const pitch[] = {"Pitch No Fault", "Pitch Over Temptuature", "Pitch Over Speed",
                                 "Pitch Over Force", "Pitch Motor Comm Failure"};
    const char *const roll[] = {"Roll No Fault", "Roll Over Temptuature", "Roll Over Speed",
                                "Roll Over Force", "Roll Motor Comm Failure"};
    // The fault code is the index into both text arrays, so their order is that of the codes 0 to
    // 4.
    for (uint8_t fault = 0; fault <= 4; ++fault) {
        EXPECT_EQ(latches.axisFault(0, fault).text, QString::fromLatin1(pitch[fault]));
        EXPECT_EQ(latches.axisFault(1, fault).text, QString::fromLatin1(roll[fault]));
    }
    // Pitch latches do not silence roll, and a 0 clears only its own channel.
    FaultLatches fresh;
    // A new object is needed because the loop above has already raised faults 1 to 4 on both
    // channels, which would hold back these boxes.
    EXPECT_TRUE(fresh.axisFault(0, 3).showBox);
    EXPECT_FALSE(fresh.axisFault(0, 3).showBox);
    EXPECT_TRUE(fresh.axisFault(1, 3).showBox);
    EXPECT_EQ(fresh.axisFault(1, 0).lamp, Lamp::Green);
    // The 0 on roll left the pitch latch standing, so pitch stays quiet while the same roll fault
    // may show its box again.
    EXPECT_TRUE(fresh.axisLatched(0, 3));
    EXPECT_FALSE(fresh.axisLatched(1, 3));
    EXPECT_TRUE(fresh.axisFault(1, 3).showBox);
    // Fault 5 and channel 2 are just past the valid ranges and must leave the display unchanged.
    EXPECT_FALSE(fresh.axisFault(0, 5).changed);
    EXPECT_FALSE(fresh.axisFault(2, 1).changed);
}

}  // namespace
