// The frame log: every frame in and out, opens, closes and rejected calls,
// kept in memory (optionally only the newest entries) and, when a file is
// set, appended to it one line per entry. The caller holds the emulator's
// mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "yoke_emulator.h"

namespace yoke {

// An entry with the header fields of a 64-byte frame and its payload (at
// most the length byte's count, at most kMaxPayload, at most `available`
// bytes).
LogEntry frameEntry(Direction direction, int handle, const uint8_t *frame, std::size_t available);

// Absolute CLOCK_MONOTONIC time in microseconds.
int64_t monotonicMicroseconds();

class FrameLog {
public:
    FrameLog() = default;
    FrameLog(const FrameLog &) = delete;
    FrameLog &operator=(const FrameLog &) = delete;
    ~FrameLog();

    // Entries dropped, file closed, time counted from now. The limit stays.
    void clear();
    // Stamps the entry with the time and keeps it.
    void append(LogEntry entry);
    // An entry with no frame: open, close or a rejected call.
    void note(Direction direction, int handle, std::string text);

    const std::deque<LogEntry> &entries() const { return entries_; }
    // Entries of one direction, of one command (or all when command < 0).
    std::vector<LogEntry> select(Direction direction, int command) const;

    // False when the file cannot be opened; an empty path stops the file.
    bool setFile(const std::string &path);
    void setLimit(std::size_t entries);

private:
    void closeFile();

    std::deque<LogEntry> entries_;
    std::size_t limit_ = 0;  // 0: keep everything
    std::FILE *file_ = nullptr;
    int64_t epochUs_ = monotonicMicroseconds();
};

}  // namespace yoke
