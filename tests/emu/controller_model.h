// The controller's record model: its address and mode, the system record,
// the factory, user and saved channel records, the live values it answers,
// what the set, save and reset commands change, and the last effect frames
// it took. Plain data; the caller holds the emulator's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "boot_loader.h"
#include "controller_records.h"

namespace yoke {

class ControllerModel {
public:
    static SystemConfig defaultSystemConfig();
    static ChannelConfig defaultFactoryChannel(int channel);
    static ChannelConfig defaultUserChannel(int channel);

    // The state of a controller fresh from the factory, mode application.
    void restoreDefaults();

    // Status byte answered to a set, save, reset or firmware command; 1
    // (success) unless a test chose another.
    uint8_t statusFor(uint8_t command) const;
    // 0x16: the user records in use become the saved ones.
    void saveUserRecords();
    // 0x17: the user records in use and saved go back to the defaults; the
    // system and factory records stay.
    void factoryReset();
    // 0x40: the curve's slopes and breakpoints go into the channel's user
    // record in use (bytes 22 to 41 of the record); the saved one stays.
    void takeCurve(int channel, const ForceCurve &curve);
    // The values a 0x30 poll of the channel answers. While the feedback
    // moves, each poll first moves them on, so no value equals the one the
    // channel answered before.
    Feedback pollFeedback(int channel);

    Mode mode = Mode::Application;
    uint8_t address = kDefaultAddress;
    SystemConfig system;
    ChannelConfig factory[kChannels];
    ChannelConfig user[kChannels];   // in use: answered by 0x14, set by 0x15
    ChannelConfig saved[kChannels];  // stored: copied from user by 0x16
    Feedback feedback[kChannels];
    Status status[kChannels];
    std::map<uint8_t, uint8_t> commandStatus;
    int saves = 0;
    int factoryResets = 0;
    int firmwarePackets = 0;
    bool feedbackMotion = false;
    BootLoader boot;

    std::optional<TrimSwitch> trim[kChannels];
    std::optional<ForceInput> force[kChannels];
    std::optional<ForceCurve> curve[kChannels];
    std::optional<Vibration> vibration[4];  // by VibrationKind
    std::optional<std::vector<uint8_t>> deviceControl;

private:
    int64_t motionStep_[kChannels] = {};  // polls answered while moving
};

}  // namespace yoke
