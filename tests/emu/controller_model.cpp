// The controller's records, their defaults and what the commands change.
#include "controller_model.h"

#include <cmath>

#include "emulator_state.h"

namespace yoke {

namespace {

// Only 1 maps to channel 1. Everything else, such as -1, 2 or 7, lands on 0, so the result is a
// valid index into the two-entry arrays. A larger kChannels would need a change here too.
int clampChannel(int channel) {
    return channel == 1 ? 1 : 0;
}

// A slow swing of the yoke: a sine over the poll count, one phase per
// channel, inside the ranges a yoke shows (position +-20, force +-50, trim
// +-10).
Feedback motionAt(int channel, int64_t step) {
    // At 0.05 radians a step, a full swing takes about 126 polls. The 1.7 offset keeps the two
    // channels out of phase.
    const double t = 0.05 * static_cast<double>(step) + 1.7 * channel;
    Feedback f;
    f.position = static_cast<float>(18.0 * std::sin(t));
    f.force = static_cast<float>(45.0 * std::sin(t + 2.1));
    // The trim runs at a third of the speed. For channel 0 at step 1, t is 0.05, which gives a
    // position near 0.90, a force near 37.7 and a trim near 4.45.
    f.trimPosition = static_cast<float>(9.0 * std::sin(t / 3.0 + 0.5));
    return f;
}

// One equal field is enough to report a match. The exact float comparison is wanted, since the
// question is whether a reader would see the same number twice.
bool anyValueSame(const Feedback &a, const Feedback &b) {
    return a.position == b.position || a.force == b.force || a.trimPosition == b.trimPosition;
}

}  // namespace

SystemConfig ControllerModel::defaultSystemConfig() {
    SystemConfig c;
    // The major number sits in the lowest byte, so this is 0x000201 and the next one 0x080202.
    c.hardwareVersion = 1u | (2u << 8) | (0u << 16);  // V 1.2.0
    c.deviceVersion = 2u | (2u << 8) | (8u << 16);    // V 2.2.8
    // The five parts fit their bit fields unmasked and pack to 0x07799801.
    c.serialNumber = packSerialNumber(1, 24, 3, 15, 7);
    c.channelsNumber = 2;
    c.reserved = 0;
    return c;
}

// The channel number is stored as passed, not clamped. A value other than 0 selects the second set
// of limits.
ChannelConfig ControllerModel::defaultFactoryChannel(int channel) {
    ChannelConfig c;
    c.channel = static_cast<uint8_t>(channel);
    c.param0 = 1;
    c.motorModel = channel == 0 ? 3 : 2;
    c.param2 = 10;
    c.param3 = 1;
    c.velocityLimit = channel == 0 ? 400.0f : 480.0f;
    c.forceLimit = channel == 0 ? 150.0f : 80.0f;
    c.rangeLimit = channel == 0 ? 83.0f : 90.0f;
    // Breakpoints inside the drawn range of -20 to 20 device units.
    c.slope1 = 1.5f;
    c.slope2 = 1.0f;
    c.slope3 = 2.5f;
    c.point1 = -5.0f;
    c.point2 = 5.0f;
    c.damping = 0.6f;
    c.inertia = 0.3f;
    c.hwDefaultSpeed = 2.0f;
    c.masterButton = 1;
    c.trimUpButton = 3;
    c.trimDownButton = 4;
    return c;
}

// Starts from the factory record, so the channel, motor model, buttons and numbered params stay
// equal to it. The velocity, force and range limits set here lie below the factory ones.
ChannelConfig ControllerModel::defaultUserChannel(int channel) {
    ChannelConfig c = defaultFactoryChannel(channel);
    c.velocityLimit = channel == 0 ? 300.0f : 360.0f;
    c.forceLimit = channel == 0 ? 120.0f : 60.0f;
    c.rangeLimit = channel == 0 ? 80.0f : 85.0f;
    c.slope1 = 2.0f;
    c.slope2 = 1.0f;
    c.slope3 = 3.0f;
    c.point1 = -4.0f;
    c.point2 = 4.0f;
    c.damping = 0.5f;
    c.inertia = 0.2f;
    c.hwDefaultSpeed = 1.5f;
    return c;
}

// The whole object is first replaced by a fresh one, which also clears counters, chosen command
// statuses, last effect frames and motion steps. The records must be filled after that, or the
// assignment would wipe them.
void ControllerModel::restoreDefaults() {
    *this = ControllerModel{};
    system = defaultSystemConfig();
    for (int c = 0; c < kChannels; ++c) {
        factory[c] = defaultFactoryChannel(c);
        user[c] = defaultUserChannel(c);
        saved[c] = user[c];
    }
    // Answered by polls until setFeedback replaces them or motion is turned on.
    feedback[0] = Feedback{2.5f, 12.0f, 1.0f};
    feedback[1] = Feedback{-3.0f, -6.5f, 0.0f};
}

uint8_t ControllerModel::statusFor(uint8_t command) const {
    // Uses find because operator[] would insert an entry and is not allowed in a const method. A
    // chosen status of 0 is returned as 0, not taken for a missing entry.
    auto it = commandStatus.find(command);
    return it == commandStatus.end() ? 1 : it->second;
}

void ControllerModel::saveUserRecords() {
    for (int c = 0; c < kChannels; ++c) {
        saved[c] = user[c];
    }
    // Counts calls, not channels: one save copies both records and adds 1.
    ++saves;
}

void ControllerModel::factoryReset() {
    for (int c = 0; c < kChannels; ++c) {
        // Built from the fixed defaults, not from factory[], so a factory record changed through
        // setFactoryChannel has no effect here. The save counter does not move although saved[] is
        // rewritten.
        user[c] = defaultUserChannel(c);
        saved[c] = user[c];
    }
    ++factoryResets;
}

void ControllerModel::takeCurve(int channel, const ForceCurve &curve) {
    // The parameter picks the record; curve.channel is not read. A later saveUserRecords carries
    // the new curve into saved[].
    ChannelConfig &record = user[clampChannel(channel)];
    record.slope1 = curve.slope1;
    record.slope2 = curve.slope2;
    record.slope3 = curve.slope3;
    record.point1 = curve.point1;
    record.point2 = curve.point2;
}

Feedback ControllerModel::pollFeedback(int channel) {
    const int c = clampChannel(channel);
    if (feedbackMotion) {
        Feedback next;
        // The step advances before use, so the first moving poll shows step 1. One pass is usually
        // enough; another is made when a value repeats, for instance around a peak. Steps are kept
        // per channel, so polling one does not move the other.
        do {
            next = motionAt(c, ++motionStep_[c]);
        } while (anyValueSame(next, feedback[c]));
        // Kept as the reference for the next comparison, and as the value the channel holds when
        // motion is turned off.
        feedback[c] = next;
    }
    return feedback[c];
}

// ---------------------------------------------------------------------------
// Emulator: identity, records and live values

SystemConfig Emulator::defaultSystemConfig() {
    // Touches no shared state, so it takes no lock.
    return ControllerModel::defaultSystemConfig();
}

ChannelConfig Emulator::defaultFactoryChannel(int channel) {
    return ControllerModel::defaultFactoryChannel(channel);
}

ChannelConfig Emulator::defaultUserChannel(int channel) {
    return ControllerModel::defaultUserChannel(channel);
}

void Emulator::setDeviceAddress(uint8_t address) {
    // The model does no locking itself, so each accessor below holds the mutex for its whole body.
    // The mutex is not recursive: calling one of these while holding it would deadlock.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.address = address;
}

uint8_t Emulator::deviceAddress() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.address;
}

SystemConfig Emulator::systemConfig() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.system;
}

// Replaces the whole record. To change one field, read the record with systemConfig, edit the copy
// and pass it back.
void Emulator::setSystemConfig(const SystemConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.system = config;
}

ChannelConfig Emulator::factoryChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.factory[clampChannel(channel)];
}

void Emulator::setFactoryChannel(int channel, const ChannelConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The parameter picks the slot, and config.channel is stored as given, even if it differs.
    state_->model.factory[clampChannel(channel)] = config;
}

ChannelConfig Emulator::userChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.user[clampChannel(channel)];
}

void Emulator::setUserChannel(int channel, const ChannelConfig &config) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Changes the record in use; savedUserChannel keeps its old answer until a save or factory
    // reset.
    state_->model.user[clampChannel(channel)] = config;
}

ChannelConfig Emulator::savedUserChannel(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.saved[clampChannel(channel)];
}

int Emulator::saveCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.saves;
}

int Emulator::factoryResetCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.factoryResets;
}

void Emulator::setFeedback(int channel, const Feedback &feedback) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // While motion is on, the next poll of the channel replaces these values.
    state_->model.feedback[clampChannel(channel)] = feedback;
}

// Reading here does not advance the motion, unlike pollFeedback.
Feedback Emulator::feedback(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.feedback[clampChannel(channel)];
}

void Emulator::setFeedbackMotion(bool on) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.feedbackMotion = on;
}

void Emulator::setStatus(int channel, const Status &status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->model.status[clampChannel(channel)] = status;
}

Status Emulator::status(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.status[clampChannel(channel)];
}

void Emulator::setCommandStatus(uint8_t command, uint8_t status) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Stays in force until overwritten or the defaults are restored; setting 1 brings back the
    // normal answer.
    state_->model.commandStatus[command] = status;
}

// Empty when no such frame has been stored since the defaults were restored.
std::optional<TrimSwitch> Emulator::lastTrim(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.trim[clampChannel(channel)];
}

std::optional<ForceInput> Emulator::lastForce(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.force[clampChannel(channel)];
}

std::optional<ForceCurve> Emulator::lastCurve(int channel) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.curve[clampChannel(channel)];
}

std::optional<Vibration> Emulator::lastVibration(VibrationKind kind) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // The enumerator's value is the slot, from Engine at 0 to StickShaker at 3. A new kind needs a
    // larger array.
    return state_->model.vibration[static_cast<int>(kind)];
}

std::optional<std::vector<uint8_t>> Emulator::lastDeviceControl() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.deviceControl;
}

void Emulator::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    // Changes the mode alone; records and boot loader state stay as they are.
    state_->model.mode = mode;
}

Mode Emulator::mode() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->model.mode;
}

}  // namespace yoke
