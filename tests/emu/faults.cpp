// Fault switches: how they shape replies and reads, and when the controller
// is unplugged.
#include "faults.h"

#include <algorithm>

#include "emulator_state.h"

namespace yoke {

namespace {

// Builds one note from several faults: the first gives "fault: stale sequence", a second extends
// it to "fault: stale sequence, crc".
void addFault(Reply &r, const char *what) {
    r.fault += r.fault.empty() ? "fault: " : ", ";
    r.fault += what;
}

}  // namespace

// Assigning a fresh object also resets the private parts: the remembered sequence goes back to
// 0xFF and a timed unplug is dropped.
void FaultSwitches::clear() {
    *this = FaultSwitches{};
}

bool FaultSwitches::takeReadFailure() {
    if (readFailures == 0) {
        return false;
    }
    // Only a positive count is used up: 2 fails two reads and then stops at 0, while a negative
    // count is never lowered and fails each read.
    if (readFailures > 0) {
        --readFailures;
    }
    return true;
}

bool FaultSwitches::takeIgnored(uint8_t command) {
    auto it = ignoreCount.find(command);
    if (it == ignoreCount.end()) {
        return false;
    }
    // With a count of 2 the first request leaves 1, and the second reaches 0 and removes the
    // entry, so the third is answered.
    if (--it->second <= 0) {
        ignoreCount.erase(it);
    }
    return true;
}

// Switches combine in one reply, and each counted one that is on loses one per call. Sequence and
// length faults go in before the CRC is computed, so those frames still carry a matching CRC; only
// the corrupt switch breaks it.
std::vector<Reply> FaultSwitches::shapeReply(uint8_t sequence, uint8_t address, uint8_t command,
                                             const std::vector<uint8_t> &payload) {
    Reply r;
    auto &f = r.bytes;
    std::size_t n = std::min<std::size_t>(payload.size(), kMaxPayload);
    auto shortIt = shortPayload.find(command);
    if (shortIt != shortPayload.end()) {
        // The limit can only shorten. It is not counted down, and the fault is noted even if the
        // payload was already short enough. A negative limit would turn huge in the cast, which
        // setShortPayload() prevents by erasing instead.
        n = std::min<std::size_t>(n, static_cast<std::size_t>(shortIt->second));
        addFault(r, "short payload");
    }
    f[0] = kStartByte;
    f[1] = sequence;
    if (staleCount > 0) {
        --staleCount;
        f[1] = previousSequence_;
        addFault(r, "stale sequence");
    }
    f[2] = address;
    f[3] = command;
    f[4] = static_cast<uint8_t>(n);
    if (overlongCount > 0) {
        --overlongCount;
        // Only the length byte lies; the copy below still uses the real n.
        f[4] = kMaxPayload + 1;
        addFault(r, "length byte");
    }
    std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n), f.begin() + 5);
    uint16_t crc = crc16Modbus(f.data(), 62);
    if (corruptCount > 0) {
        --corruptCount;
        // Flips the low byte only: 0x1234 becomes 0x12CB, so byte 62 is wrong and byte 63 stays
        // right.
        crc ^= 0x00FF;
        addFault(r, "crc");
    }
    f[62] = static_cast<uint8_t>(crc & 0xFF);
    f[63] = static_cast<uint8_t>(crc >> 8);
    r.due = Clock::now() + std::chrono::milliseconds(replyDelayMs);
    r.readsLeft = replyDelayReads;
    // The first frame is copied before the duplicate note is added, so only the second is marked.
    // Both share the same due time and read delay.
    std::vector<Reply> out{r};
    if (duplicateCount > 0) {
        --duplicateCount;
        addFault(r, "duplicate");
        out.push_back(r);
    }
    return out;
}

bool FaultSwitches::frameAccepted() {
    // Set to 3, it returns false twice and true on the third frame, leaving 0, which means off.
    // The first test keeps an idle counter from going negative.
    return framesUntilUnplug > 0 && --framesUntilUnplug == 0;
}

void FaultSwitches::unplugAfterMs(int ms) {
    // Zero or less switches the timer off. The time is stored anyway, but it is read only while
    // unplugTimed_ is set.
    unplugTimed_ = ms > 0;
    unplugAt_ = Clock::now() + std::chrono::milliseconds(ms);
}

std::optional<Clock::time_point> FaultSwitches::unplugTime() const {
    if (!unplugTimed_) {
        return std::nullopt;
    }
    return unplugAt_;
}

bool FaultSwitches::unplugDue(Clock::time_point now) const {
    return unplugTimed_ && now >= unplugAt_;
}

void FaultSwitches::disarmUnplug() {
    // Both triggers are dropped whichever caused the unplug, so a leftover one cannot fire after a
    // replug.
    unplugTimed_ = false;
    framesUntilUnplug = 0;
}

// ---------------------------------------------------------------------------
// Emulator: fault switches

void Emulator::unplug() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unplugNow();
}

void Emulator::replug() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hid.replug();
}

bool Emulator::unplugged() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Handles an unplug that has come due before the state is read, so the result does not depend
    // on another call having noticed the deadline.
    state_->checkTimedEvents();
    return state_->hid.unplugged();
}

void Emulator::unplugAfterFrames(int frames) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.framesUntilUnplug = std::max(frames, 0);
}

void Emulator::unplugAfterMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.unplugAfterMs(ms);
}

void Emulator::setSilent(bool silent) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.silent = silent;
}

void Emulator::failReads(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.readFailures = count < 0 ? kAlways : count;
}

void Emulator::setReplyDelayMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Takes effect when a reply is shaped; replies already queued keep their due time.
    state_->faults.replyDelayMs = std::max(ms, 0);
}

void Emulator::setReplyDelayReads(int reads) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.replyDelayReads = std::max(reads, 0);
}

void Emulator::corruptCrc(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.corruptCount = std::max(count, 0);
}

void Emulator::overlongLength(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.overlongCount = std::max(count, 0);
}

void Emulator::setShortPayload(uint8_t command, int length) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (length < 0) {
        state_->faults.shortPayload.erase(command);
    } else {
        // Zero is a real setting, a reply with an empty payload, whereas a negative length removes
        // the switch for that command.
        state_->faults.shortPayload[command] = std::min(length, kMaxPayload);
    }
}

void Emulator::duplicateReplies(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.duplicateCount = std::max(count, 0);
}

void Emulator::staleSequence(int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.staleCount = std::max(count, 0);
}

void Emulator::ignoreRequests(uint8_t command, int count) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (count > 0) {
        // Replaces what was left of an earlier count instead of adding to it. Storing only
        // positive counts matters because takeIgnored() treats any entry present as at least one
        // request to ignore.
        state_->faults.ignoreCount[command] = count;
    } else {
        state_->faults.ignoreCount.erase(command);
    }
}

}  // namespace yoke
