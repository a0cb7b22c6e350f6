/*
 * Takes a reply from raw buffered bytes to a typed result in two steps. cutFrame measures the
 * frame at the front of the buffer and compares its checksum; decodeReply is then meant for a
 * frame that got the Frame verdict. It maps the command byte to a kind, and the kind selects which
 * part of DecodedReply is filled.
 */
#include "reply_decoder.h"

#include <cmath>

#include "device_frame.h"
#include "reply_record.h"

FrameCut cutFrame(const unsigned char *buffer, int size) {
    FrameCut cut;
    if (size <= 0) {
        return cut;
    }
    // Before the length byte has arrived the payload counts as empty. The smallest whole frame is
    // longer than the header, so such a buffer still ends up as Waiting.
    cut.payloadLength = size < kFrameHeaderSize ? 0 : buffer[kFrameLength];
    const int whole = cut.payloadLength + kFrameHeaderSize + 2;
    if (size < whole) {
        cut.verdict = CutVerdict::Waiting;
        cut.size = size;
        return cut;
    }
    cut.size = whole;
    const int n = cut.payloadLength;
    // The checksum follows the payload, low byte first. For n = 4 the frame has 11 bytes: the
    // checksum covers bytes 0 to 8 and sits in bytes 9 and 10.
    cut.receivedCrc = static_cast<uint16_t>(buffer[n + 5] | (buffer[n + 6] << 8));
    cut.computedCrc = crc16Modbus(buffer, static_cast<unsigned int>(n + kFrameHeaderSize));
    cut.verdict = cut.receivedCrc == cut.computedCrc ? CutVerdict::Frame : CutVerdict::BadChecksum;
    return cut;
}

namespace {

// The limit itself passes; NaN and both infinities fail.
bool plausible(fp32 value) {
    return std::isfinite(value) && std::fabs(value) <= kFeedbackLimit;
}

ReplyKind kindOf(uint8_t command) {
    switch (command) {
        case CMD_GET_SYS_CONFIG:
            return ReplyKind::SystemConfig;
        case CMD_SET_SYS_CONFIG:
        case CMD_SET_FACTORY_CHAN_CONFIG:
        case CMD_SAVE_CONFIG:
            return ReplyKind::SetStatus;
        case CMD_GET_FACTORY_CHAN_CONFIG:
            return ReplyKind::FactoryChannel;
        case CMD_GET_USER_CHAN_CONFIG:
            return ReplyKind::UserChannel;
        case CMD_FACTORY_RESET:
            return ReplyKind::FactoryReset;
        case CMD_FIRMWARE_UPDATE:
            return ReplyKind::Firmware;
        case CMD_GET_FEEDBACK:
            return ReplyKind::Feedback;
        case CMD_GET_STATUS:
            return ReplyKind::DeviceStatus;
        default:
            return ReplyKind::Unhandled;
    }
}

}  // namespace

void decodeReply(const unsigned char *frame, int size, DecodedReply &out) {
    const auto at = [&](int index) -> uint8_t { return index < size ? frame[index] : 0; };
    out.command = at(kFrameCommand);
    out.address = at(kFrameAddress);
    out.kind = kindOf(out.command);
    // The length test matters as well as the size: in a frame without payload, the checksum begins
    // where the payload would, and its first byte would be read as a channel or status.
    const bool hasPayload = at(kFrameLength) >= 1 && size > kFramePayload;
    out.channel = hasPayload ? frame[kFramePayload] : DecodedReply::kNoChannel;
    out.status = hasPayload ? frame[kFramePayload] : 0;

    // Only the fields of this kind are written. In a reused object the records of other kinds keep
    // what an earlier reply left there.
    switch (out.kind) {
        case ReplyKind::SystemConfig:
            copyReplyRecord(&out.sysConfig, sizeof out.sysConfig, frame, size, true);
            break;
        case ReplyKind::FactoryChannel:
        case ReplyKind::UserChannel:
            copyReplyRecord(&out.chanConfig, sizeof out.chanConfig, frame, size, true);
            break;
        case ReplyKind::Firmware:
            copyReplyRecord(out.firmwareReply, sizeof out.firmwareReply, frame, size, false);
            break;
        case ReplyKind::Feedback:
            out.feedbackPlausible = true;
            for (int i = 0; i < 3; ++i) {
                // The floats start after payload byte 0, the channel, at payload offsets 1, 5 and
                // 9.
                out.feedback[i] = replyFloat(frame, size, kFramePayload + 1 + 4 * i);
                // One implausible value clears the flag for the whole reply, yet the loop goes on
                // so that all three values are stored.
                out.feedbackPlausible = out.feedbackPlausible && plausible(out.feedback[i]);
            }
            break;
        case ReplyKind::DeviceStatus:
            copyReplyRecord(out.deviceStatus, sizeof out.deviceStatus, frame, size, false);
            break;
        case ReplyKind::SetStatus:
        case ReplyKind::FactoryReset:
        case ReplyKind::Unhandled:
            break;
    }
}
