/*
 * Measures event-loop delay by subtracting the time a helper thread stamps into an event from the
 * time event() receives it, both on the monotonic clock. Posting runs from start() to stop(),
 * independently of the recording window that beginWindow() and endWindow() mark. The window's
 * state has no lock, so those two calls belong on the thread that handles the events.
 */
#include "stall_monitor.h"

#include <time.h>
#include <QCoreApplication>
#include <QEvent>
#include <cerrno>

namespace probe {

namespace {

constexpr std::int64_t kPeriodNs = 1000000;
constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

int stampEventType() {
    static const int type = QEvent::registerEventType();
    return type;
}

class StampEvent : public QEvent {
public:
    explicit StampEvent(std::int64_t postedNs)
        : QEvent(static_cast<QEvent::Type>(stampEventType())), postedNs(postedNs) {}
    const std::int64_t postedNs;
};

}  // namespace

std::int64_t monotonicNs() {
    return clockNs(CLOCK_MONOTONIC);
}

StallMonitor::StallMonitor(QObject *parent) : QObject(parent) {
    stampEventType();
}

StallMonitor::~StallMonitor() {
    stop();
}

void StallMonitor::start() {
    // Assigning to a std::thread that is still joinable would terminate the program, so a repeated
    // start returns here.
    if (running.exchange(true)) {
        return;
    }
    helper = std::thread([this] { postEvery(kPeriodNs); });
}

void StallMonitor::stop() {
    running.store(false);
    if (helper.joinable()) {
        helper.join();
    }
}

void StallMonitor::postEvery(std::int64_t periodNs) {
    std::int64_t next = monotonicNs();
    while (running.load()) {
        next += periodNs;
        const std::int64_t now = monotonicNs();
        // With a 1 ms period, a deadline of 5 ms seen at 9 ms moves to 9 ms: one event goes out
        // instead of five.
        if (next < now - periodNs) {
            // The helper itself was held up: no burst to catch up.
            next = now;
        }
        const timespec due{static_cast<time_t>(next / kNsPerSecond),
                           static_cast<long>(next % kNsPerSecond)};
        // The deadline is absolute, so a sleep cut short by a signal resumes without shifting the
        // schedule.
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
        }
        QCoreApplication::postEvent(this, new StampEvent(monotonicNs()));
        helperCpu.store(clockNs(CLOCK_THREAD_CPUTIME_ID), std::memory_order_relaxed);
    }
}

bool StallMonitor::event(QEvent *event) {
    if (event->type() != stampEventType()) {
        return QObject::event(event);
    }
    if (recording) {
        const auto *stamp = static_cast<StampEvent *>(event);
        stats.add((monotonicNs() - stamp->postedNs) / 1000);
    }
    return true;
}

void StallMonitor::beginWindow() {
    // An event posted before this point but handled after it still counts, with its full delay.
    stats = StallStats();
    recording = true;
}

StallStats StallMonitor::endWindow() {
    recording = false;
    return stats;
}

}  // namespace probe
