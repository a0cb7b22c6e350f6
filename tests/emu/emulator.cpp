// The emulator's one instance, its reset, and the road of an accepted frame
// from the check of the request to the reply in the handle's queue.
#include "command_dispatch.h"
#include "emulator_state.h"

namespace yoke {

void Emulator::State::defaults() {
    hid.restoreDefaults();
    model.restoreDefaults();
    faults.clear();
    log.clear();
}

void Emulator::State::unplugNow() {
    hid.unplug();
    faults.disarmUnplug();
    wake.notify_all();
}

void Emulator::State::checkTimedEvents() {
    if (faults.unplugDue(Clock::now())) {
        unplugNow();
    }
}

std::string Emulator::State::answer(hid_device_ *h, const uint8_t *frame) {
    const Request request = Request::fromFrame(frame);
    CommandDispatch dispatch(model);
    Answer a;
    if (h->productId != kMainProductId) {
        a = dispatch.panel(request);
    } else if (std::string why = dispatch.refusal(request); !why.empty()) {
        a = Answer::none(std::move(why));
    } else if (faults.takeIgnored(request.command)) {
        a = Answer::none("not answered: ignored");
    } else {
        a = dispatch.take(request);
    }
    if (a.replies) {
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

void Emulator::reset() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->hid.forgetHandles();
    state_->defaults();
    state_->wake.notify_all();
}

}  // namespace yoke
