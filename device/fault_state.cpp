/*
 * Turns a status or fault code into what the window shows, and remembers which faults have already
 * raised a box. The first report of a fault sets its latch and asks for a box; repeats give the
 * same view without one. Only code 0 clears latches.
 */
#include "fault_state.h"

FaultView FaultLatches::systemStatus(uint8_t status) {
    FaultView view;
    switch (status) {
        case 0:
            view = {true, Lamp::Green, QStringLiteral("System No Fault"), false, false};
            system_[0] = system_[1] = system_[2] = false;
            return view;
        case 1:
            view = {true, Lamp::Red, QStringLiteral("Communication Cycle Timeout"), true, false};
            break;
        case 2:
            view = {true, Lamp::Red, QStringLiteral("Self Test Failed"), true, false};
            break;
        case 3:
            view = {true, Lamp::Yellow, QStringLiteral("System In BootMode"), false, false};
            break;
        default:
            return view;
    }
    // Only codes 1 to 3 get here, so the index stays within the array. Codes 1, 1, 0, 1 raise a
    // box on the first and last; 1, 2, 1 raises none on the last, as code 2 leaves latch 1 set.
    bool &latch = system_[status - 1];
    view.showBox = !latch;
    latch = true;
    return view;
}

FaultView FaultLatches::axisFault(int channel, uint8_t fault) {
    FaultView view;
    if (channel < 0 || channel > 1 || fault > 4) {
        return view;
    }
    const QString axis = channel == 0 ? QStringLiteral("Pitch") : QStringLiteral("Roll");
    if (fault == 0) {
        // Clears this channel's latches only; the other axis keeps its own.
        for (bool &latch : axis_[channel]) {
            latch = false;
        }
        return {true, Lamp::Green, axis + QStringLiteral(" No Fault"), false, false};
    }
    static const char *const kFaults[] = {" Over Temptuature", " Over Speed", " Over Force",
                                          " Motor Comm Failure"};
    bool &latch = axis_[channel][fault - 1];
    view = {true, Lamp::Red, axis + QLatin1String(kFaults[fault - 1]), true, !latch};
    latch = true;
    return view;
}

bool FaultLatches::systemLatched(uint8_t status) const {
    return status >= 1 && status <= 3 && system_[status - 1];
}

bool FaultLatches::axisLatched(int channel, uint8_t fault) const {
    return channel >= 0 && channel <= 1 && fault >= 1 && fault <= 4 && axis_[channel][fault - 1];
}
