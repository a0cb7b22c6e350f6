// Replies on their way from the read path to the records the window keeps,
// without the console and the widgets (link_bench measures those): the
// controller's frame completed with its checksum, the read path's check and
// compaction, the append to the receive buffer, then the parser's cut with
// its second check, the decode and the dispatch into the reply records.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "device_frame.h"
#include "reply_decoder.h"
#include "uart_records.h"
#include "usb_hid.h"

namespace {

// One reply as the controller sends it: command, payload length, payload.
struct Reply {
    uint8_t command;
    uint8_t length;
    unsigned char payload[kMaxPayloadLength];
};

Reply feedbackReply(uint8_t channel, float position) {
    Reply r{CMD_GET_FEEDBACK, PayloadLength::kFeedbackReply, {channel}};
    const float values[3] = {position, -30.0f, 2.0f};
    std::memcpy(r.payload + 1, values, sizeof values);
    return r;
}

Reply statusReply(uint8_t channel) {
    return Reply{CMD_GET_STATUS, PayloadLength::kStatusReply, {channel, 35, 0, 0, 0}};
}

Reply systemReply() {
    Reply r{CMD_GET_SYS_CONFIG, PayloadLength::kSysConfigReply, {}};
    const u32 values[5] = {0x0102, 0x0208, 12345, 2, 0};
    std::memcpy(r.payload, values, sizeof values);
    return r;
}

Reply userChannelReply(uint8_t channel) {
    Reply r{CMD_GET_USER_CHAN_CONFIG, PayloadLength::kChanConfigReply, {channel, 1, 2}};
    const float forceLimit = 40.0f;
    std::memcpy(r.payload + offsetof(UART_get_chan_config_t, force_limit) - kRecordPayloadOffset,
                &forceLimit, sizeof forceLimit);
    return r;
}

// 32 replies in the order the polls bring them: feedback of both channels
// on every poll, the status of one channel every eighth reply, and now and
// then the system and a user channel configuration.
constexpr int kCycle = 32;

std::array<Reply, kCycle> replyCycle() {
    std::array<Reply, kCycle> cycle{};
    for (int i = 0; i < kCycle; ++i) {
        const uint8_t channel = static_cast<uint8_t>(i % 2);
        if (i == 13) {
            cycle[i] = systemReply();
        } else if (i == 29) {
            cycle[i] = userChannelReply(channel);
        } else if (i % 8 == 7) {
            cycle[i] = statusReply(channel);
        } else {
            cycle[i] = feedbackReply(channel, 0.5f * static_cast<float>(i));  // last of 1: i 27
        }
    }
    return cycle;
}

// The records the window's reply handler keeps.
struct ReplyRecords {
    UART_get_sys_config_t sysConfig{};
    UART_get_chan_config_t userChanConfig[2]{};
    fp32 feedback[2][3]{};
    uint8_t deviceStatus[2][10]{};
    long decoded = 0;
    long feedbackTaken = 0;
    long statusTaken = 0;
    long configTaken = 0;

    void take(const DecodedReply &reply) {
        ++decoded;
        switch (reply.kind) {
            case ReplyKind::SystemConfig:
                sysConfig = reply.sysConfig;
                ++configTaken;
                break;
            case ReplyKind::UserChannel:
                if (reply.hasChannel()) {
                    userChanConfig[reply.channel] = reply.chanConfig;
                    ++configTaken;
                }
                break;
            case ReplyKind::Feedback:
                if (reply.hasChannel() && reply.feedbackPlausible) {
                    std::memcpy(feedback[reply.channel], reply.feedback, sizeof reply.feedback);
                    ++feedbackTaken;
                }
                break;
            case ReplyKind::DeviceStatus:
                if (reply.hasChannel()) {
                    std::memcpy(deviceStatus[reply.channel], reply.deviceStatus,
                                sizeof reply.deviceStatus);
                    ++statusTaken;
                }
                break;
            default:
                break;
        }
    }
};

// The read path for one reply: the controller's frame, checked and compacted,
// appended to the receive buffer.
bool receive(const Reply &reply, unsigned char (&frame)[kDeviceFrameSize]) {
    frame[kFrameStart] = kFrameStartByte;
    frame[kFrameAddress] = 0x05;
    frame[kFrameCommand] = reply.command;
    frame[kFrameLength] = reply.length;
    completeFrame(frame, reply.payload);
    if (!frameIsGood(frame)) {
        return false;
    }
    const CompactFrame packet = compactFrame(frame);
    std::lock_guard<std::mutex> lock(receiveBufferMutex);
    receiveBuffer.append(packet.constData(), packet.size());
    return true;
}

// The parser's tick: one frame cut from the front, checked, decoded and
// dispatched. Returns false when nothing whole was there.
bool parse(ReplyRecords &records) {
    DecodedReply reply;
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        const auto *bytes = reinterpret_cast<const unsigned char *>(receiveBuffer.constData());
        const FrameCut cut = cutFrame(bytes, receiveBuffer.size());
        if (cut.verdict == CutVerdict::Empty || cut.verdict == CutVerdict::Waiting) {
            return false;
        }
        receiveBuffer.remove(0, cut.size);
        if (cut.verdict != CutVerdict::Frame) {
            return false;
        }
        decodeReply(bytes, cut.size, reply);
    }
    records.take(reply);
    return true;
}

// One iteration: a whole cycle of replies, each received and then parsed.
void BM_ReplyPipeline(benchmark::State &state) {
    const std::array<Reply, kCycle> cycle = replyCycle();
    ReplyRecords records;
    unsigned char frame[kDeviceFrameSize] = {};
    receiveBuffer.clear();
    long frames = 0;
    for (auto _ : state) {
        for (const Reply &reply : cycle) {
            receive(reply, frame);
            parse(records);
        }
        frames += kCycle;
    }
    // Every frame went all the way, and each kind landed in its record.
    const long perCycleFeedback = kCycle - 2 - kCycle / 8;
    const long cycles = frames / kCycle;
    if (frames == 0 || records.decoded != frames || !receiveBuffer.isEmpty() ||
        records.feedbackTaken != cycles * perCycleFeedback ||
        records.statusTaken != cycles * (kCycle / 8) || records.configTaken != cycles * 2 ||
        records.sysConfig.Channels_number != 2 || records.userChanConfig[1].force_limit != 40.0f ||
        records.feedback[1][0] != 0.5f * 27) {
        state.SkipWithError("frames were lost on the way to the reply records");
        return;
    }
    state.SetItemsProcessed(frames);  // frames per second
}
BENCHMARK(BM_ReplyPipeline);

}  // namespace
