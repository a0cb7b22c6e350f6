// The hidapi side of the emulated controller: the device list, the handles
// with their input queues, and what enumeration hands out. Plain data and
// bookkeeping; the caller holds the emulator's mutex.
#pragma once

#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "yoke_emulator.h"

struct hid_device_info;

namespace yoke {

using Clock = std::chrono::steady_clock;

// A reply waiting in a handle's input queue.
struct Reply {
    std::array<uint8_t, kFrameSize> bytes{};
    Clock::time_point due;
    int readsLeft = 0;
    std::string fault;  // the faults that shaped it, for the log
};

}  // namespace yoke

// One open of a device path. Handle objects live as long as the process, so
// a call on a closed or forgotten handle is detected instead of touching
// freed memory.
struct hid_device_ {
    int id = 0;
    std::string path;
    unsigned short productId = 0;
    bool open = true;
    bool dead = false;       // unplugged or forgotten by reset()
    bool forgotten = false;  // opened before the last reset()
    bool blocking = true;
    std::deque<yoke::Reply> queue;
    std::wstring error;
};

namespace yoke {

class HidSurface {
public:
    // The default device list, counts and handle ids, plugged in. Handles
    // and enumeration lists handed out stay known.
    void restoreDefaults();
    // Every handle handed out so far dies; its close is not counted.
    void forgetHandles();

    // Every open handle dies and loses its queue; enumeration and opens fail
    // until replugged.
    void unplug();
    void replug() { unplugged_ = false; }
    bool unplugged() const { return unplugged_; }

    // A new list of the matching devices (nullptr when none), or nullptr
    // while unplugged.
    hid_device_info *enumerate(unsigned short vendorId, unsigned short productId);
    // False when the list was not handed out by enumerate (or freed already).
    bool freeEnumeration(hid_device_info *list);
    // A new handle, or nullptr (the global error is set) when the path is not
    // listed, refused, or the controller is unplugged.
    hid_device_ *open(const std::string &path);
    // Checks a handle for a call; sets the error text and returns false when
    // the call must fail.
    bool usable(hid_device_ *h);
    bool known(const hid_device_ *h) const { return known_.count(h) != 0; }
    const wchar_t *errorText(const hid_device_ *h) const;

    int openHandles(const std::string &path) const;
    int liveEnumerations() const { return static_cast<int>(liveLists_.size()); }
    std::size_t pendingReplies() const;
    const hid_device_ *handle(int id) const;  // a handle opened since the last reset
    // The open, live handle of that product with the lowest id, or nullptr.
    hid_device_ *firstOpenHandle(unsigned short productId);

    std::vector<DeviceEntry> devices;
    std::set<std::string> failingPaths;
    int opens = 0;
    int closes = 0;
    int inits = 0;
    int exits = 0;
    int blockingReadLimitMs = 5000;
    std::wstring globalError;

private:
    std::vector<std::unique_ptr<hid_device_>> handles_;  // never shrinks
    std::set<const hid_device_ *> known_;
    std::set<const hid_device_info *> liveLists_;
    int nextHandleId_ = 1;
    bool unplugged_ = false;
};

}  // namespace yoke
