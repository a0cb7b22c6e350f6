// The receive path on any bytes. The first byte chooses:
//   bit 0 clear: the rest is the receive buffer's contents, cut, checked and
//                decoded frame by frame as the parser does until the buffer
//                is empty or waits for the rest of a frame;
//   bit 0 set:   the rest is one input report (at most 64 bytes, the tail
//                zero as the read path leaves it) through the read path's
//                check and compaction, and the compact frame then through
//                the parser.
//   bit 1 set:   checksums are made to match first (the frame's own bytes
//                are kept), so the decoding behind the checks is reached.
#include <QByteArray>
#include <cstring>
#include <mutex>

#include "device_frame.h"
#include "fuzz_support.h"
#include "reply_decoder.h"
#include "usb_hid.h"

namespace {

void sealCompact(unsigned char *frame, int size) {
    if (size < kFrameHeaderSize) {
        return;
    }
    const int n = frame[kFrameLength];
    if (size < n + kFrameHeaderSize + 2) {
        return;
    }
    const uint16_t crc = crc16Modbus(frame, static_cast<unsigned int>(n + kFrameHeaderSize));
    frame[n + 5] = static_cast<unsigned char>(crc & 0xFF);
    frame[n + 6] = static_cast<unsigned char>(crc >> 8);
}

// The parser over the receive buffer until it is empty or waiting.
void parseAll(bool seal) {
    std::lock_guard<std::mutex> lock(receiveBufferMutex);
    for (;;) {
        if (receiveBuffer.isEmpty()) {
            return;
        }
        auto *bytes = reinterpret_cast<unsigned char *>(receiveBuffer.data());
        const int size = receiveBuffer.size();
        if (seal) {
            sealCompact(bytes, size);
        }
        const FrameCut cut = cutFrame(bytes, size);
        FUZZ_CHECK(cut.verdict != CutVerdict::Empty);
        FUZZ_CHECK(cut.size >= 1 && cut.size <= size);
        if (cut.verdict == CutVerdict::Waiting) {
            FUZZ_CHECK(cut.size == size);
            return;
        }
        FUZZ_CHECK(cut.size == cut.payloadLength + kFrameHeaderSize + 2);
        if (cut.verdict == CutVerdict::Frame) {
            DecodedReply reply;
            decodeReply(bytes, cut.size, reply);
            FUZZ_CHECK(reply.command == bytes[kFrameCommand]);
            if (reply.kind == ReplyKind::Feedback && reply.feedbackPlausible) {
                for (float value : reply.feedback) {
                    FUZZ_CHECK(value >= -kFeedbackLimit && value <= kFeedbackLimit);
                }
            }
        }
        receiveBuffer.remove(0, cut.size);
    }
}

void readReport(const uint8_t *data, size_t size, bool seal) {
    unsigned char frame[kDeviceFrameSize] = {};
    std::memcpy(frame, data, size < sizeof frame ? size : sizeof frame);
    if (seal) {
        const uint16_t crc = crc16Modbus(frame, kFrameCrcOffset);
        frame[kFrameCrcOffset] = static_cast<unsigned char>(crc & 0xFF);
        frame[kFrameCrcOffset + 1] = static_cast<unsigned char>(crc >> 8);
    }
    if (!frameIsGood(frame)) {
        return;
    }
    const CompactFrame packet = compactFrame(frame);
    FUZZ_CHECK(packet.size() == frame[kFrameLength] + kFrameHeaderSize + 2);
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.append(packet.constData(), packet.size());
    }
    // A frame the read path let through is whole and good for the parser.
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        const FrameCut cut =
            cutFrame(reinterpret_cast<const unsigned char *>(receiveBuffer.constData()),
                     receiveBuffer.size());
        FUZZ_CHECK(cut.verdict == CutVerdict::Frame && cut.size == packet.size());
    }
    parseAll(false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) {
        return 0;
    }
    fuzzSetUp();
    const uint8_t mode = data[0];
    const bool seal = (mode & 2) != 0;
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.clear();
    }
    if ((mode & 1) != 0) {
        readReport(data + 1, size - 1, seal);
    } else {
        {
            std::lock_guard<std::mutex> lock(receiveBufferMutex);
            receiveBuffer =
                QByteArray(reinterpret_cast<const char *>(data + 1), static_cast<int>(size - 1));
        }
        parseAll(seal);
    }
    return 0;
}
