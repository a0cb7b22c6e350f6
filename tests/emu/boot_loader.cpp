// The boot loader's transfer and verdict, and the emulator's boot-loader knobs.
#include "boot_loader.h"

#include "emulator_state.h"

namespace yoke {

namespace {

// Keeps a firmware transfer as a small state machine and turns its outcome into one delayed status
// byte. ready opens the transfer, packet extends or breaks it and sets the time the verdict is
// due, and takeVerdict closes it and hands the result out once. No timer runs here: deliverVerdict
// has to be called after the due time, and it queues the reply on the handle of the last packet.
// The Emulator functions lock the state's mutex themselves, while deliverVerdict leaves that to
// its caller.
constexpr uint8_t kVerdictBroken = 0;
constexpr uint8_t kVerdictInvalid = 2;
constexpr uint8_t kVerdictSuccess = 3;

}  // namespace

// Leaves the image, the packet record and the last verdict readable. drop also empties the image,
// and ready empties both image and packets.
void BootLoader::restart() {
    transferHandle_ = nullptr;
    open_ = false;
    broken_ = false;
    expected_ = 0;
    verdictAt_.reset();
}

std::optional<uint8_t> BootLoader::ready(uint8_t status) {
    open_ = true;
    broken_ = false;
    expected_ = 0;
    image_.clear();
    packets_.clear();
    verdictAt_.reset();
    if (readySilent) {
        return std::nullopt;
    }
    return status;
}

std::optional<uint8_t> BootLoader::packet(const uint8_t *payload, uint8_t sequence,
                                          hid_device_ *handle) {
    const auto now = Clock::now();
    FirmwarePacket p;
    // Low byte first: the bytes 2C 01 give 44 + 256 = 300.
    p.number = static_cast<uint16_t>(payload[0] | (payload[1] << 8));
    p.timeUs =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Reads 2 + 55 = 57 bytes, so the caller must have checked the length.
    p.bytes.assign(payload + 2, payload + 2 + kFirmwarePieceSize);
    if (open_) {
        transferHandle_ = handle;
    }
    // A break lasts: with packets 0, 1, 3, 2 the first two are appended, 3 breaks the transfer and
    // 2 is refused although it is the number still expected.
    if (!open_ || broken_ || p.number != expected_) {
        broken_ = true;
    } else {
        image_.insert(image_.end(), p.bytes.begin(), p.bytes.end());
        ++expected_;
    }
    // Moves the bytes away, so it has to come after they are appended to the image.
    packets_.push_back(std::move(p));
    if (!verdictsOff) {
        // Each packet pushes the time back. With a settle time of 200 ms, packets at 0 and 150 ms
        // make the verdict due at 350 ms. Broken transfers get one too.
        verdictAt_ = now + settle;
        verdictHandle_ = handle;
        verdictSequence_ = sequence;
    }
    return packetStatus;
}

void BootLoader::drop() {
    restart();
    image_.clear();
}

void BootLoader::handleGone(hid_device_ *handle) {
    if (handle == nullptr || !open_ || transferHandle_ != handle) {
        return;
    }
    drop();
    transferHandle_ = nullptr;
}

std::optional<BootLoader::Clock::time_point> BootLoader::verdictTime() const {
    return verdictAt_;
}

std::optional<BootLoader::Verdict> BootLoader::takeVerdict(Clock::time_point now) {
    if (!verdictAt_ || now < *verdictAt_) {
        return std::nullopt;
    }
    Verdict v;
    v.handle = verdictHandle_;
    v.sequence = verdictSequence_;
    // Tested first, so a broken image does not reach the image check. That check is optional, and
    // calling an empty std::function would throw.
    if (broken_ || !open_) {
        v.status = kVerdictBroken;
    } else if (imageInvalid && imageInvalid(image_)) {
        v.status = kVerdictInvalid;
    } else {
        v.status = kVerdictSuccess;
    }
    open_ = false;
    broken_ = false;
    verdictAt_.reset();
    lastVerdict_ = v.status;
    return v;
}

// ---------------------------------------------------------------------------
// Emulator: the boot loader

void Emulator::State::deliverVerdict() {
    const auto verdict = model.boot.takeVerdict(Clock::now());
    if (!verdict) {
        return;
    }
    // Comes before the handle checks, so the controller returns to the application even when the
    // reply cannot be delivered.
    if (verdict->status == kVerdictSuccess) {
        model.mode = Mode::Application;
    }
    hid_device_ *h = verdict->handle;
    // known is asked before the handle's fields are read, because the pointer may belong to a
    // handle that is gone.
    if (faults.silent || h == nullptr || !hid.known(h) || !h->open || h->dead) {
        return;
    }
    for (Reply &r : faults.shapeReply(verdict->sequence, model.address, 0x18, {verdict->status})) {
        // Added to a fault already noted: an empty text becomes "verdict", while "x" would become
        // "x, verdict".
        r.fault += r.fault.empty() ? "verdict" : ", verdict";
        h->queue.push_back(std::move(r));
    }
    wake.notify_all();
}

void Emulator::setEnterBootAnswered(bool on) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.boot.enterAnswered = on;
}

void Emulator::setReadySilent(bool silent) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.boot.readySilent = silent;
}

void Emulator::setVerdictSettleMs(int ms) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // A negative time counts as 0, which makes the verdict due at once.
    state_->model.boot.settle = std::chrono::milliseconds(ms < 0 ? 0 : ms);
}

void Emulator::setVerdictsOff(bool off) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.boot.verdictsOff = off;
}

void Emulator::setImageCheck(ImageCheck invalid) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.boot.imageInvalid = std::move(invalid);
}

void Emulator::setPacketStatus(std::optional<uint8_t> status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.boot.packetStatus = status;
}

std::vector<FirmwarePacket> Emulator::firmwarePackets() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The result is a copy made while the lock is held, so the caller can read it while packets
    // keep arriving.
    return state_->model.boot.packets();
}

std::vector<uint8_t> Emulator::receivedImage() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.boot.image();
}

std::optional<uint8_t> Emulator::lastVerdict() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Lets events whose time has come take effect before the value is read.
    state_->checkTimedEvents();
    return state_->model.boot.lastVerdict();
}

}  // namespace yoke
