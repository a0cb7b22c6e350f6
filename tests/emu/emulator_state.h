// The emulator's state: its parts under the one mutex. Internal to the
// emulator's sources.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "controller_model.h"
#include "faults.h"
#include "frame_log.h"
#include "hid_surface.h"
#include "yoke_emulator.h"

namespace yoke {

struct Emulator::State {
    mutable std::mutex mutex;
    std::condition_variable wake;  // a reply was queued or a handle died

    HidSurface hid;
    ControllerModel model;
    FaultSwitches faults;
    FrameLog log;

    // Defaults back, switches off, log cleared; handles are forgotten by the
    // caller first.
    void defaults();
    // Every open handle dies; waiting reads wake up.
    void unplugNow();
    // Unplugs when the timed unplug is due.
    void checkTimedEvents();
    // Queues the boot loader's verdict once it is due.
    void deliverVerdict();
    // The controller's answer to one accepted frame from a handle: the reply
    // is queued on the handle, shaped by the fault switches. Returns the
    // note of the frame's out entry (why it was not answered, or empty).
    std::string answer(hid_device_ *h, const uint8_t *frame);
};

}  // namespace yoke
