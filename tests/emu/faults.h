// The fault switches of the emulated controller: what goes wrong with its
// replies (silence, late, corrupt, overlong, short, doubled, stale or
// withheld), with its reads, and when it is unplugged. Plain data and
// decisions; the caller holds the emulator's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "hid_surface.h"

namespace yoke {

class FaultSwitches {
public:
    // Every switch off.
    void clear();

    // True when this read fails (counts down a limited number of failures).
    bool takeReadFailure();
    // True when this request is one of the ignored ones of its command.
    bool takeIgnored(uint8_t command);
    // The frames that carry a reply, shaped by the switches that are on: one,
    // or two when it is duplicated.
    std::vector<Reply> shapeReply(uint8_t sequence, uint8_t address, uint8_t command,
                                  const std::vector<uint8_t> &payload);
    // Remembers a request's sequence number for a stale reply to echo later.
    void requestTaken(uint8_t sequence) { previousSequence_ = sequence; }

    // Counts an accepted frame; true when the controller is to be unplugged now.
    bool frameAccepted();
    void unplugAfterMs(int ms);
    // When the timed unplug is due, if one is set.
    std::optional<Clock::time_point> unplugTime() const;
    bool unplugDue(Clock::time_point now) const;
    // The controller is unplugged: the triggers that lead there are spent.
    void disarmUnplug();

    bool silent = false;   // requests are taken, never answered
    int readFailures = 0;  // kAlways: every read
    int replyDelayMs = 0;
    int replyDelayReads = 0;
    int corruptCount = 0;
    int overlongCount = 0;
    std::map<uint8_t, int> shortPayload;  // command -> payload bytes kept
    int duplicateCount = 0;
    int staleCount = 0;
    std::map<uint8_t, int> ignoreCount;  // command -> requests still to ignore
    int framesUntilUnplug = 0;

private:
    uint8_t previousSequence_ = 0xFF;
    bool unplugTimed_ = false;
    Clock::time_point unplugAt_{};
};

}  // namespace yoke
