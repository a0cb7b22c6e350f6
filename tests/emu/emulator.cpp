// The emulator's one instance, its reset, and the road of an accepted frame
// from the check of the request to the reply in the handle's queue.
#include <algorithm>

#include "command_dispatch.h"
#include "emulator_state.h"

namespace yoke {

// Also used by the constructor, so it must work on a freshly built State; it leaves handles alone.
void Emulator::State::defaults() {
    hid.restoreDefaults();
    model.restoreDefaults();
    faults.clear();
    log.clear();
}

void Emulator::State::unplugNow() {
    deliverVerdict();  // one already due still goes out
    hid_device_ *transfer = model.boot.transferHandle();
    if (transfer != nullptr && transfer->open) {
        // The boot model is told before hid.unplug(), while the handle's open flag still shows its
        // state from before the unplug.
        model.boot.handleGone(transfer);
    }
    hid.unplug();
    // Without this a timed unplug that has fired would stay due, and the next check after a replug
    // would unplug again.
    faults.disarmUnplug();
    wake.notify_all();
}

void Emulator::State::checkTimedEvents() {
    if (faults.unplugDue(Clock::now())) {
        unplugNow();
    }
    deliverVerdict();
}

std::string Emulator::State::answer(hid_device_ *h, const uint8_t *frame) {
    const Request request = Request::fromFrame(frame);
    CommandDispatch dispatch(model, h);
    Answer a;
    if (h->productId != kMainProductId) {
        a = dispatch.panel(request);
    } else if (std::string why = dispatch.refusal(request); !why.empty()) {
        // Refusal is tested before takeIgnored(), so a refused request does not use up one of the
        // requests still to be ignored.
        a = Answer::none(std::move(why));
    } else if (faults.takeIgnored(request.command)) {
        a = Answer::none("not answered: ignored");
    } else {
        a = dispatch.take(request);
    }
    if (a.replies) {
        // The silent switch is looked at only after dispatch: the request has been taken and just
        // its reply is dropped, so the counted reply faults are not spent.
        if (faults.silent) {
            a.note = "not answered: silent";
        } else {
            for (Reply &r :
                 faults.shapeReply(request.sequence, model.address, request.command, a.payload)) {
                h->queue.push_back(std::move(r));
            }
            wake.notify_all();
        }
    }
    // Must follow shapeReply(), so that a stale reply echoes the request before this one and not
    // its own number. Unanswered requests are remembered too.
    faults.requestTaken(request.sequence);
    return a.note;
}

// ---------------------------------------------------------------------------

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

// Builds the frame itself instead of calling shapeReply(), so no fault switch alters it or is
// counted down. Returns false when no main-product handle is open; a payload over kMaxPayload is
// cut.
bool Emulator::queueUnsolicited(uint8_t sequence, uint8_t command,
                                const std::vector<uint8_t> &payload) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    State &s = *state_;
    hid_device_ *h = s.hid.firstOpenHandle(kMainProductId);
    if (h == nullptr) {
        return false;
    }
    Reply r;
    const std::size_t n = std::min<std::size_t>(payload.size(), kMaxPayload);
    r.bytes[0] = kStartByte;
    r.bytes[1] = sequence;
    r.bytes[2] = s.model.address;
    r.bytes[3] = command;
    r.bytes[4] = static_cast<uint8_t>(n);
    std::copy(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n),
              r.bytes.begin() + 5);
    const uint16_t crc = crc16Modbus(r.bytes.data(), 62);
    // Low byte first: a CRC of 0x1234 puts 0x34 in byte 62 and 0x12 in byte 63.
    r.bytes[62] = static_cast<uint8_t>(crc & 0xFF);
    r.bytes[63] = static_cast<uint8_t>(crc >> 8);
    r.due = Clock::now();
    r.fault = "unsolicited";
    h->queue.push_back(std::move(r));
    s.wake.notify_all();
    return true;
}

// Resets the existing State in place, so the mutex and condition variable that other threads may
// be waiting on stay valid.
void Emulator::reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hid.forgetHandles();
    state_->defaults();
    state_->wake.notify_all();
}

}  // namespace yoke
