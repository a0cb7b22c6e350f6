// GUI-thread stalls: a helper thread posts a stamped event to the GUI thread
// every millisecond; the delay until the GUI thread handles it is recorded
// while a measuring window is open.
#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <thread>

#include "stall_stats.h"

namespace probe {

class StallMonitor : public QObject {
    Q_OBJECT

public:
    explicit StallMonitor(QObject *parent = nullptr);
    ~StallMonitor() override;

    void start();
    void stop();
    bool isRunning() const { return running.load(); }

    void beginWindow();
    StallStats endWindow();

    // CPU time the helper thread has used so far, in ns: the probe's own
    // cost, which a CPU figure of the program leaves out.
    std::int64_t helperCpuNs() const { return helperCpu.load(std::memory_order_relaxed); }

protected:
    bool event(QEvent *event) override;

private:
    void postEvery(std::int64_t periodNs);

    std::thread helper;
    std::atomic<bool> running{false};
    std::atomic<std::int64_t> helperCpu{0};
    // GUI thread only.
    bool recording = false;
    StallStats stats;
};

// CLOCK_MONOTONIC in ns.
std::int64_t monotonicNs();

}  // namespace probe
