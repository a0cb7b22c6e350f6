// The frame log and its one-line text form.
#include "frame_log.h"

#include <time.h>

#include <algorithm>

#include "byte_codec.h"
#include "emulator_state.h"

namespace yoke {

// Turns controller traffic into log entries and keeps them in memory and, when a file is set, in a
// text file as well. frameEntry decodes a raw frame, note builds an entry without one, and append
// stamps either kind, writes its toLine text and trims the oldest entry when a limit is set. The
// Emulator methods at the end take the state's mutex and forward to the FrameLog, which does no
// locking itself. The queries return copies, so callers may use them after the mutex is released.
const char *directionName(Direction d) {
    switch (d) {
        case Direction::Out:
            return "out";
        case Direction::In:
            return "in";
        case Direction::Open:
            return "open";
        case Direction::Close:
            return "close";
        case Direction::Rejected:
            return "rejected";
    }
    return "?";
}

std::string LogEntry::toLine() const {
    char head[160];
    std::snprintf(head, sizeof head, "%lld %s h%d", static_cast<long long>(timeMs),
                  directionName(direction), handle);
    std::string line = head;
    // A rejected entry shows header fields only if some were decoded; a failed open or a write too
    // short to hold a header prints just its note.
    if (direction == Direction::Out || direction == Direction::In ||
        (direction == Direction::Rejected && (start != 0 || !payload.empty()))) {
        char frame[96];
        std::snprintf(frame, sizeof frame, " start=%02X seq=%02X addr=%02X cmd=%02X n=%u", start,
                      sequence, address, command, static_cast<unsigned>(length));
        line += frame;
        line += " payload=" + codec::hex(payload.data(), payload.size());
    }
    if (!note.empty()) {
        line += " " + note;
    }
    return line;
}

// Reads frame[0] to frame[4] unconditionally, so the caller must supply five readable bytes;
// available counts only the bytes after them.
LogEntry frameEntry(Direction direction, int handle, const uint8_t *frame, std::size_t available) {
    LogEntry e;
    e.direction = direction;
    e.handle = handle;
    e.start = frame[0];
    e.sequence = frame[1];
    e.address = frame[2];
    e.command = frame[3];
    e.length = frame[4];
    // The length byte may claim more than the caller has, so the smallest bound wins: a length
    // byte of 20 with 4 bytes available copies 4.
    const std::size_t shown =
        std::min<std::size_t>(std::min<std::size_t>(e.length, kMaxPayload), available);
    e.payload.assign(frame + 5, frame + 5 + shown);
    return e;
}

int64_t monotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before multiplying so a 32-bit time_t cannot overflow; 3 s and 250999 ns
    // give 3000250.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// ---------------------------------------------------------------------------
// FrameLog

FrameLog::~FrameLog() {
    closeFile();
}

void FrameLog::clear() {
    entries_.clear();
    closeFile();
    epochUs_ = monotonicMicroseconds();
}

void FrameLog::append(LogEntry entry) {
    entry.timeUs = monotonicMicroseconds();
    // Relative to the last clear: an epoch of 5000000 and a stamp of 5012900 give 12 ms.
    entry.timeMs = (entry.timeUs - epochUs_) / 1000;
    if (file_ != nullptr) {
        const std::string line = entry.toLine();
        std::fprintf(file_, "%s\n", line.c_str());
        // Flushed per entry so the line has left the process's buffer even if the program ends
        // abruptly.
        std::fflush(file_);
    }
    entries_.push_back(std::move(entry));
    // One entry was added, so removing one is enough to restore the limit; setLimit has to loop.
    if (limit_ != 0 && entries_.size() > limit_) {
        entries_.pop_front();
    }
}

void FrameLog::note(Direction direction, int handle, std::string text) {
    LogEntry e;
    e.direction = direction;
    e.handle = handle;
    e.note = std::move(text);
    append(std::move(e));
}

std::vector<LogEntry> FrameLog::select(Direction direction, int command) const {
    std::vector<LogEntry> out;
    for (const auto &e : entries_) {
        if (e.direction == direction && (command < 0 || e.command == command)) {
            out.push_back(e);
        }
    }
    return out;
}

bool FrameLog::setFile(const std::string &path) {
    // The old file is closed first, so a failed open leaves no file set and append keeps writing
    // to memory only.
    closeFile();
    if (path.empty()) {
        return true;
    }
    file_ = std::fopen(path.c_str(), "a");
    return file_ != nullptr;
}

void FrameLog::setLimit(std::size_t entries) {
    limit_ = entries;
    while (entries != 0 && entries_.size() > entries) {
        entries_.pop_front();
    }
}

void FrameLog::closeFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Emulator: log

std::vector<LogEntry> Emulator::log() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    const auto &entries = state_->log.entries();
    return std::vector<LogEntry>(entries.begin(), entries.end());
}

std::vector<LogEntry> Emulator::framesOut(int command) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.select(Direction::Out, command);
}

std::vector<LogEntry> Emulator::framesIn(int command) const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.select(Direction::In, command);
}

std::vector<LogEntry> Emulator::rejected() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.select(Direction::Rejected, -1);
}

bool Emulator::setLogFile(const std::string &path) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log.setFile(path);
}

void Emulator::setLogLimit(std::size_t entries) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->log.setLimit(entries);
}

}  // namespace yoke
