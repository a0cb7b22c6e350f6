// What the window shows for the controller's status replies: lamp, text,
// whether the status poll stops and whether a warning box is due. One latch
// per fault text keeps a lasting fault from raising a box on every poll.
#pragma once

#include <QString>
#include <cstdint>

enum class Lamp { Red, Green, Yellow };

struct FaultView {
    bool changed = false;  // false: the value is unknown and nothing is shown
    Lamp lamp = Lamp::Yellow;
    QString text;
    bool stopStatusPoll = false;
    bool showBox = false;  // a warning box "WARNING" with the text
};

class FaultLatches {
public:
    // System status of channel 0: 0 ok, 1 cycle timeout, 2 self-test failed,
    // 3 boot mode.
    FaultView systemStatus(uint8_t status);
    // Axis fault of a channel: 0 ok, 1 temperature, 2 speed, 3 force, 4 motor link.
    FaultView axisFault(int channel, uint8_t fault);

    bool systemLatched(uint8_t status) const;
    bool axisLatched(int channel, uint8_t fault) const;

private:
    bool system_[3] = {};
    bool axis_[2][4] = {};
};
