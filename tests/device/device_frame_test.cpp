/*
 * Pins down the byte layout of a device frame and its checksum. Most tests build a header with
 * txHeader, let completeFrame add the sequence number, payload, zero fill and CRC, then inspect
 * the bytes or pass them to frameIsGood. completeFrame draws its numbers from the shared
 * frameSequence, so the fixture resets that counter before each of its tests. The last test
 * shortens a completed frame with compactFrame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device_frame.h"

namespace {

uint16_t crcOf(const std::vector<unsigned char> &bytes) {
    return crc16Modbus(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// A transmit frame with the header the senders fill (bytes 0, 2, 3, 4).
std::vector<unsigned char> txHeader(uint8_t address, uint8_t command, uint8_t length) {
    // The 0xCC filler makes any byte that completeFrame fails to write show up as non-zero,
    // including the sequence number and CRC, which are left unset here.
    std::vector<unsigned char> frame(kDeviceFrameSize, 0xCC);
    frame[kFrameStart] = kFrameStartByte;
    frame[kFrameAddress] = address;
    frame[kFrameCommand] = command;
    frame[kFrameLength] = length;
    return frame;
}

class FrameTest : public ::testing::Test {
protected:
    // The CRC covers the sequence number, so the fixed checksum bytes of the worked example hold
    // only when counting starts at 0.
    void SetUp() override { frameSequence = 0; }
};

TEST(Crc16Modbus, CheckValues) {
    struct Case {
        std::vector<unsigned char> bytes;
        uint16_t crc;
    };
    // The first value is the standard check value of CRC-16/MODBUS; no input at all leaves the
    // initial 0xFFFF.
    const Case cases[] = {
        {{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x4B37},
        {{}, 0xFFFF},
        {{0x00}, 0x40BF},
        {{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0xCDC5},  // a classic MODBUS read request
    };
    for (const Case &c : cases) {
        EXPECT_EQ(crcOf(c.bytes), c.crc) << c.bytes.size() << " bytes";
    }
}

TEST_F(FrameTest, WorkedExampleFeedbackRequest) {
    std::vector<unsigned char> frame = txHeader(0x01, 0x30, 1);
    const unsigned char channel = 0;
    completeFrame(frame.data(), &channel);

    const unsigned char head[] = {0xAE, 0x00, 0x01, 0x30, 0x01, 0x00};
    EXPECT_EQ(0, std::memcmp(frame.data(), head, sizeof head));
    for (int i = 6; i < kFrameCrcOffset; ++i) {
        ASSERT_EQ(frame[i], 0) << "offset " << i;
    }
    // The CRC is stored low byte first: 0x9667 becomes 67 96.
    EXPECT_EQ(frame[62], 0x67);
    EXPECT_EQ(frame[63], 0x96);
    EXPECT_TRUE(frameIsGood(frame.data()));
}

TEST_F(FrameTest, ZeroFillFollowsPayloadLength) {
    std::vector<unsigned char> payload(kMaxPayloadLength, 0x5A);

    std::vector<unsigned char> empty = txHeader(2, 0x10, 0);
    // The payload pointer is valid but the length is 0, so none of the 0x5A bytes may be copied.
    completeFrame(empty.data(), payload.data());
    for (int i = kFramePayload; i < kFrameCrcOffset; ++i) {
        ASSERT_EQ(empty[i], 0) << "offset " << i;
    }

    // The longest payload, 57 bytes from offset 5, ends at offset 61, right before the CRC, and
    // leaves nothing to zero.
    std::vector<unsigned char> full = txHeader(2, 0x18, kMaxPayloadLength);
    completeFrame(full.data(), payload.data());
    for (int i = kFramePayload; i < kFrameCrcOffset; ++i) {
        ASSERT_EQ(full[i], 0x5A) << "offset " << i;
    }
    EXPECT_TRUE(frameIsGood(full.data()));
}

TEST_F(FrameTest, SequenceWrapsFrom254ToZeroAndNeverUses255) {
    std::vector<int> seen;
    for (int i = 0; i < 600; ++i) {
        std::vector<unsigned char> frame = txHeader(1, 0x43, 0);
        completeFrame(frame.data(), nullptr);
        seen.push_back(frame[kFrameSequenceNumber]);
    }
    for (int i = 0; i < 600; ++i) {
        ASSERT_NE(seen[i], 255);
        // 600 frames cross the wrap twice, at i = 255 and i = 510; the last, i = 599, carries 89.
        ASSERT_EQ(seen[i], i % 255) << "frame " << i;
    }
    EXPECT_EQ(seen[254], 254);
    EXPECT_EQ(seen[255], 0);  // the 256th frame
}

TEST_F(FrameTest, FrameCheck) {
    std::vector<unsigned char> good = txHeader(5, 0x30, 13);
    std::vector<unsigned char> payload(13, 0x11);
    completeFrame(good.data(), payload.data());
    ASSERT_TRUE(frameIsGood(good.data()));

    // One flipped bit anywhere makes it bad.
    for (int byte = 0; byte < kDeviceFrameSize; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<unsigned char> bad = good;
            bad[byte] ^= static_cast<unsigned char>(1u << bit);
            ASSERT_FALSE(frameIsGood(bad.data())) << "byte " << byte << " bit " << bit;
        }
    }

    // Only the checksum decides: non-zero bytes past n with a right checksum pass.
    std::vector<unsigned char> dirty = good;
    // The 13 payload bytes end at offset 17, so offset 40 lies in the zero fill.
    dirty[40] = 0x77;
    const uint16_t crc = crc16Modbus(dirty.data(), kFrameCrcOffset);
    dirty[62] = static_cast<unsigned char>(crc & 0xFF);
    dirty[63] = static_cast<unsigned char>(crc >> 8);
    EXPECT_TRUE(frameIsGood(dirty.data()));

    // A length byte above 57 is bad even with a right checksum.
    for (int length : {58, 64, 255}) {
        // With the CRC recomputed, only the length check can reject the frame. Already at 58 the
        // payload would run into the CRC at offset 62.
        std::vector<unsigned char> longFrame = good;
        longFrame[kFrameLength] = static_cast<unsigned char>(length);
        const uint16_t c = crc16Modbus(longFrame.data(), kFrameCrcOffset);
        longFrame[62] = static_cast<unsigned char>(c & 0xFF);
        longFrame[63] = static_cast<unsigned char>(c >> 8);
        EXPECT_FALSE(frameIsGood(longFrame.data())) << "length " << length;
    }
}

TEST_F(FrameTest, CompactFrameCarriesFreshChecksum) {
    std::vector<unsigned char> frame = txHeader(5, 0x43, 5);
    const unsigned char payload[] = {0, 36, 0, 0, 9};
    completeFrame(frame.data(), payload);

    const CompactFrame compact = compactFrame(frame.data());
    // 5 header bytes, 5 payload bytes and 2 CRC bytes.
    ASSERT_EQ(compact.size(), 12);
    EXPECT_EQ(0, std::memcmp(compact.constData(), frame.data(), 10));
    // The compact CRC covers just these 10 bytes, not the zero fill, so it can't be copied from
    // the full frame.
    const uint16_t crc =
        crc16Modbus(reinterpret_cast<const unsigned char *>(compact.constData()), 10);
    // Without the cast, a signed char of 0x80 or more would compare as negative.
    EXPECT_EQ(static_cast<unsigned char>(compact[10]), crc & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(compact[11]), crc >> 8);
}

}  // namespace
