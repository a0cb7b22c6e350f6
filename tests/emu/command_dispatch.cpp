// Command dispatch: the checks a frame passes and what each command does.
#include "command_dispatch.h"

#include <algorithm>
#include <cstdio>

#include "byte_codec.h"
#include "emulator_state.h"

namespace yoke {

using codec::getF32;
using codec::hexByte;
using codec::putF32;

namespace {

// Payload length of each request the controller knows (-1: unknown); for
// the commands with two forms, the form the length byte names, or the
// longer one.
int expectedLength(uint8_t command, uint8_t n) {
    // refusal compares the result with the length byte. A command with two forms therefore gives n
    // back when n fits: for 0x32, 13 gives 13, while 15 gives 21 and is refused with 21 as the
    // expected length.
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
            // 0 is the request without payload, 57 a firmware packet: 2 number bytes and 55 image
            // bytes.
            return (n == 0 || n == 57) ? n : 57;
        case 0x31:
            // Four single bytes and four floats, 4 + 4 * 4.
            return 20;
        case 0x32:
            // The channel byte and three or five floats: 1 + 3 * 4 = 13 or 1 + 5 * 4 = 21.
            return (n == 13 || n == 21) ? n : 21;
        case 0x40:
            return 21;
        case 0x42:
            // One byte, five floats and three trailing bytes, 1 + 5 * 4 + 3.
            return 24;
        case 0x44:
            return 6;
        default:
            return -1;
    }
}

// Names the commands whose channel byte refusal checks against kChannels. A command that indexes a
// per-channel array must be listed, or a byte out of range would reach the array. 0x42 is left out
// because its first byte is an engine number.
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

// Shared by the application and the boot loader. The system status is passed separately because
// the boot loader reports its own value in place of the stored one.
std::vector<uint8_t> statusPayload(uint8_t channel, const Status &st, uint8_t systemStatus) {
    return {channel, st.temperature, systemStatus, st.axisFault, st.reserved};
}

}  // namespace

std::string checkReport(const uint8_t *data, std::size_t length) {
    // Has to come first, since the checks below read fixed offsets in the report.
    if (length != kReportSize) {
        return "report length " + std::to_string(length);
    }
    // The report id takes byte 0 of the report, so the frame starts one byte later.
    const uint8_t *frame = data + 1;
    if (data[0] != kReportId) {
        return "report id " + hexByte(data[0]);
    }
    if (frame[0] != kStartByte) {
        return "start byte " + hexByte(frame[0]);
    }
    if (frame[4] > kMaxPayload) {
        return "length byte " + std::to_string(frame[4]);
    }
    // The CRC covers the first 62 bytes whatever the payload length, so the unused bytes behind a
    // short payload count as well. It is stored low byte first in bytes 62 and 63.
    const uint16_t expected = crc16Modbus(frame, 62);
    const uint16_t got = static_cast<uint16_t>(frame[62] | (frame[63] << 8));
    if (expected != got) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "crc 0x%04X, expected 0x%04X", got, expected);
        return buf;
    }
    // Empty text means that the report passed; refusal follows the same convention.
    return {};
}

Request Request::fromFrame(const uint8_t *frame) {
    Request r;
    r.sequence = frame[1];
    r.address = frame[2];
    r.command = frame[3];
    r.length = frame[4];
    // Points into the caller's frame and copies nothing, so the request must not be used after
    // that buffer is gone or overwritten.
    r.payload = frame + 5;
    return r;
}

// ---------------------------------------------------------------------------
// Checks

Answer CommandDispatch::panel(const Request &r) {
    // A six-byte 0x44 is the one request the panel keeps. The answer is the same whether or not
    // something was kept.
    if (r.command == 0x44 && r.length == 6) {
        model_.deviceControl = std::vector<uint8_t>(r.payload, r.payload + 6);
    }
    return Answer::none("not answered: panel device");
}

std::string CommandDispatch::refusal(const Request &r) const {
    // The handshake address is accepted besides the controller's own, so a host can reach it
    // without knowing the configured address.
    if (r.address != model_.address && r.address != kHandshakeAddress) {
        return "not answered: addressed to " + hexByte(r.address);
    }
    const int expected = expectedLength(r.command, r.length);
    if (expected < 0) {
        return "not answered: unknown command";
    }
    // The handlers read the payload at fixed offsets and do not check the length again, so they
    // depend on this test.
    if (r.length != expected) {
        return "not answered: length " + std::to_string(r.length) + ", expected " +
               std::to_string(expected);
    }
    // Channels count from 0, so kChannels itself is already refused.
    if (hasChannelByte(r.command) && r.channel() >= kChannels) {
        return "not answered: channel " + std::to_string(r.channel());
    }
    return {};
}

// Expects a request that refusal let through. The mode is looked up per request, so a change made
// by one request decides how the next is handled.
Answer CommandDispatch::take(const Request &r) {
    return model_.mode == Mode::BootLoader ? bootLoader(r) : application(r);
}

// ---------------------------------------------------------------------------
// Application and boot loader

Answer CommandDispatch::application(const Request &r) {
    switch (r.command) {
        case 0x10:
        case 0x12:
        case 0x14:
            return readRecord(r);
        case 0x11:
        case 0x13:
        case 0x15:
        case 0x16:
        case 0x17:
            return writeRecord(r);
        case 0x18:
        case 0x19:
            return firmware(r);
        case 0x30:
        case 0x43:
            return poll(r);
        case 0x31:
        case 0x32:
        case 0x40:
        case 0x42:
        case 0x44:
            return effectFrame(r);
        default:
            return Answer::none("not answered: unknown command");
    }
}

// The boot loader keeps the identity readable, takes the firmware commands
// and answers the status poll with system status 3 (boot mode).
Answer CommandDispatch::bootLoader(const Request &r) {
    switch (r.command) {
        case 0x10:
            return readRecord(r);
        case 0x18: {
            std::optional<uint8_t> status;
            if (r.length == 57) {
                // Counts the packets that arrive, including those that are out of order.
                ++model_.firmwarePackets;
                // The handle goes along because the verdict is answered on it later, and because
                // closing it breaks the transfer.
                status = model_.boot.packet(r.payload, r.sequence, handle_);
            } else {
                status = model_.boot.ready(model_.statusFor(r.command));
            }
            if (status) {
                return Answer::reply({*status});
            }
            // An unanswered packet is the normal case and gets an empty note; a silenced ready
            // says why there is no reply.
            return Answer::none(r.length == 57 ? "" : "not answered: ready silenced");
        }
        case 0x19:
            model_.mode = Mode::Application;
            // Also cancels a pending verdict, which would otherwise come due while the application
            // is running.
            model_.boot.drop();
            return Answer::none();
        case 0x43: {
            const uint8_t channel = r.channel();
            return Answer::reply(statusPayload(channel, model_.status[channel], 3));
        }
        default:
            return Answer::none("not answered: boot loader");
    }
}

// ---------------------------------------------------------------------------
// Command families

Answer CommandDispatch::readRecord(const Request &r) {
    // 0x10 carries no channel, and its branch does not use this value.
    const uint8_t channel = r.channel();
    std::vector<uint8_t> reply;
    switch (r.command) {
        case 0x10:
            return Answer::reply(model_.system.toPayload());
        case 0x12:
            reply = model_.factory[channel].toPayload();
            break;
        default:  // 0x14
            reply = model_.user[channel].toPayload();
            break;
    }
    // The reply names the channel that was asked for, whatever the stored record holds in its
    // first byte.
    reply[0] = channel;
    return Answer::reply(std::move(reply));
}

// Each is answered with its status byte; only a success changes the model.
Answer CommandDispatch::writeRecord(const Request &r) {
    const uint8_t status = model_.statusFor(r.command);
    if (status == 1) {
        // Checked against kChannels just for 0x13 and 0x15, the two branches that use it as an
        // index.
        const uint8_t channel = r.channel();
        switch (r.command) {
            case 0x11:
                model_.system = SystemConfig::fromPayload(r.payload);
                break;
            case 0x13:
                model_.factory[channel] = ChannelConfig::fromPayload(r.payload);
                break;
            case 0x15:
                model_.user[channel] = ChannelConfig::fromPayload(r.payload);
                break;
            case 0x16:
                model_.saveUserRecords();
                break;
            default:  // 0x17
                model_.factoryReset();
                break;
        }
    }
    return Answer::reply({status});
}

// Outside the boot loader: 0x18 without payload restarts the controller
// into its boot loader, unanswered (or, when a test asks for it, is answered
// with its status and changes nothing); a firmware packet is not taken, and
// 0x19 has no answer.
Answer CommandDispatch::firmware(const Request &r) {
    if (r.command == 0x19) {
        return Answer::none();
    }
    if (r.length != 0) {
        return Answer::none("not answered: firmware packet outside boot mode");
    }
    if (model_.boot.enterAnswered) {
        return Answer::reply({model_.statusFor(r.command)});
    }
    model_.mode = Mode::BootLoader;
    // Opens no transfer yet. A host therefore sends 0x18 without payload twice: the first restarts
    // the controller here, the second reaches bootLoader and makes it ready for packet 0.
    model_.boot.restart();
    return Answer::none("not answered: restarts into the boot loader");
}

Answer CommandDispatch::poll(const Request &r) {
    const uint8_t channel = r.channel();
    if (r.command == 0x43) {
        const Status &st = model_.status[channel];
        return Answer::reply(statusPayload(channel, st, st.systemStatus));
    }
    const Feedback fb = model_.pollFeedback(channel);
    // The reply has 1 + 3 * 4 = 13 bytes: the channel at 0, position at 1, force at 5 and trim
    // position at 9.
    std::vector<uint8_t> reply{channel};
    putF32(reply, fb.position);
    putF32(reply, fb.force);
    putF32(reply, fb.trimPosition);
    return Answer::reply(std::move(reply));
}

// The effect frames have no answer; the last of each is kept for the tests.
// A force curve also changes the user record in use unless its status says
// it failed.
Answer CommandDispatch::effectFrame(const Request &r) {
    const uint8_t *p = r.payload;
    // For 0x42 and 0x44 the first byte is not a channel and has not been range-checked, so their
    // branches must not index with it.
    const uint8_t channel = r.channel();
    switch (r.command) {
        case 0x31: {
            TrimSwitch t;
            t.channel = p[0];
            t.mode = p[1];
            t.hardwareTrim = p[2];
            t.yokeCoupled = p[3];
            // The floats follow four single bytes, at offsets 4, 8, 12 and 16, and end with the
            // 20-byte payload.
            t.speed = getF32(p + 4);
            t.position = getF32(p + 8);
            t.value3 = getF32(p + 12);
            t.value4 = getF32(p + 16);
            model_.trim[channel] = t;
            break;
        }
        case 0x32: {
            ForceInput f;
            f.channel = p[0];
            // The length has already been checked to be 13 or 21, so the last float read ends
            // exactly at the end of the payload.
            f.count = r.length == 21 ? 5 : 3;
            for (int i = 0; i < f.count; ++i) {
                f.force[i] = getF32(p + 1 + 4 * i);
            }
            model_.force[channel] = f;
            break;
        }
        case 0x40: {
            ForceCurve c;
            c.channel = p[0];
            c.slope1 = getF32(p + 1);
            c.slope2 = getF32(p + 5);
            c.slope3 = getF32(p + 9);
            c.point1 = getF32(p + 13);
            c.point2 = getF32(p + 17);
            // Recorded even when the status says the curve failed, so a test can see what was
            // sent; just the change to the user record depends on the status.
            model_.curve[channel] = c;
            // An accepted curve becomes the channel's user record in use,
            // which the next 0x14 answers.
            if (model_.statusFor(r.command) == 1) {
                model_.takeCurve(channel, c);
            }
            break;
        }
        case 0x42: {
            Vibration v;
            v.engine = p[0];
            for (int i = 0; i < 4; ++i) {
                v.value[i] = getF32(p + 1 + 4 * i);
            }
            v.kind = getF32(p + 17);
            std::copy(p + 21, p + 24, v.tail);
            VibrationKind kind = VibrationKind::LandingBump;
            // Engine number 1 decides first, whatever the kind says. Otherwise the kind, sent as a
            // float, is compared with midpoints: 2.0 is a stick shaker, 1.0 ground rumble and 0.0
            // a landing bump.
            if (v.engine == 1) {
                kind = VibrationKind::Engine;
            } else if (v.kind > 1.5f) {
                kind = VibrationKind::StickShaker;
            } else if (v.kind > 0.5f) {
                kind = VibrationKind::GroundRumble;
            }
            // One slot per kind, so a stick shaker frame does not overwrite the engine vibration
            // sent before it.
            model_.vibration[static_cast<int>(kind)] = v;
            break;
        }
        default:  // 0x44
            model_.deviceControl = std::vector<uint8_t>(p, p + 6);
            // Returns ahead of the status lookup below, so 0x44 stays unanswered even when a
            // status is set for it.
            return Answer::none();
    }
    // Silent unless given a status (VORNIX_EMU_CMD_STATUS, setCurveEcho):
    // then answered like a controller that acknowledges what it took.
    if (model_.commandStatus.count(r.command) != 0) {
        return Answer::reply({model_.statusFor(r.command)});
    }
    return Answer::none();
}

void Emulator::setCurveEcho(bool on) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (on) {
        // emplace leaves an existing entry alone, so a failure status already set for 0x40 is kept
        // and echoed instead of 1. Switching off removes the entry whatever its value.
        state_->model.commandStatus.emplace(0x40, 1);
    } else {
        state_->model.commandStatus.erase(0x40);
    }
}

}  // namespace yoke
