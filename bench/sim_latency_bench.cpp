// How fast a simulator value becomes a force on the yoke: the main window
// linked to the emulated controller, the MSFS bridge selected (no bridge
// program: the window sees an empty process table), the simulator link on and
// the effects on with the dynamic pitch force set up. An in-process sender
// plays the bridge: 424-byte datagrams to the bridge port whose airspeed
// steps between both sides of the pitch ramp, so every step moves the
// channel-0 pitch gradient and the next force frame (0x32) carries it.
//
// Two figures, each as p50/p99/max counters in microseconds:
//  - Direct: the display and effect timers stopped. From the reader's
//    publish of the changed value, through the display slot and the effect
//    slot, to the 0x32 frame written (the emulator's log time). That is what
//    the chain adds to its timers; the reader's own 10 ms pause and the timer
//    periods are the design and stay outside.
//  - Timers: the real timers running, from the datagram sent to the 0x32
//    frame written; end to end, for context.
//
// A step whose 0x32 frame never came (or came without the new gradient) is
// reported as an error instead of a figure.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "box_catcher.h"
#include "cxpdata.h"
#include "fixed_ports.h"
#include "flight_data.h"
#include "karvcurve.h"
#include "process_control.h"
#include "process_tables.h"
#include "sim_bridge_packet.h"
#include "uart_records.h"
#include "ui_karvcurve.h"
#include "work_folder.h"
#include "yoke_emulator.h"

namespace {

constexpr int kDirectSamples = 200;
constexpr int kTimerSamples = 30;
// Steps before the figures count: the first frames and caches settle.
constexpr int kWarmupSteps = 5;
constexpr int kStepTimeoutMs = 2000;
constexpr int kSetupTimeoutMs = 5000;

// The pitch ramp: -1 below 40 kt, +1 above 120 kt (ratio 20 %), so 60 kt
// gives a gradient of -0.5 and 100 kt one of +0.5.
constexpr float kRampMin = 40.0f;
constexpr float kRampMax = 120.0f;
constexpr float kRampRatio = 20.0f;
constexpr double kSlowKt = 60.0;
constexpr double kFastKt = 100.0;
constexpr float kSlowGradient = -0.5f;
constexpr float kFastGradient = 0.5f;
constexpr std::size_t kGradientOffset = 9;  // channel-0 0x32 payload bytes 9-12

int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs the event loop until ready() or the time is up; the window's timers
// fire meanwhile at their own times (no sleeps in between).
template <class Ready>
bool runEventsUntil(Ready ready, int timeoutMs) {
    QTimer heartbeat;  // wakes the loop when no timer of the window runs
    heartbeat.start(5);
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The bridge's part: one datagram per call to the MSFS bridge port.
class BridgeSender {
public:
    BridgeSender() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        to_.sin_family = AF_INET;
        to_.sin_port = htons(kMsfsBridgePort);
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~BridgeSender() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    BridgeSender(const BridgeSender &) = delete;
    BridgeSender &operator=(const BridgeSender &) = delete;

    // Sends a connected aircraft at this airspeed; false when it did not go.
    bool send(double airspeedKt) {
        SimVarBlock block;
        block.values[kSimVarAirspeedIndicated] = airspeedKt;
        std::uint8_t bytes[kSimBridgePacketSize];
        SimBridgePacket::encode(true, block, bytes);
        return fd_ >= 0 &&
               ::sendto(fd_, bytes, sizeof bytes, 0, reinterpret_cast<const sockaddr *>(&to_),
                        sizeof to_) == static_cast<ssize_t>(sizeof bytes);
    }

private:
    int fd_ = -1;
    sockaddr_in to_{};
};

float gradientOf(const yoke::LogEntry &frame) {
    float value = NAN;
    if (frame.payload.size() >= kGradientOffset + sizeof value) {
        std::memcpy(&value, frame.payload.data() + kGradientOffset, sizeof value);
    }
    return value;
}

// The first channel-0 force frame written at or after fromUs carrying the
// gradient.
std::optional<int64_t> forceFrameAfter(int64_t fromUs, float gradient) {
    for (const yoke::LogEntry &e : yoke::Emulator::instance().framesOut(CMD_FORCE_INPUT)) {
        if (e.timeUs >= fromUs && !e.payload.empty() && e.payload[0] == 0 &&
            gradientOf(e) == gradient) {
            return e.timeUs;
        }
    }
    return std::nullopt;
}

// The window and its surroundings, built once for both figures.
class Rig {
public:
    Rig() : processOverride_(processes_) {}
    ~Rig() { window_.reset(); }
    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    // Empty when the window is linked, the bridge selected, the simulator
    // link and the effects on and the first datagram arrived; else why not.
    std::string setUp() {
        std::vector<std::uint16_t> ports(std::begin(fixedports::kWindowPorts),
                                         std::end(fixedports::kWindowPorts));
        ports.push_back(kMsfsBridgePort);
        for (const std::uint16_t port : ports) {
            const std::string why = fixedports::whyHeld(port);
            if (!why.empty()) {
                return "UDP port " + std::to_string(port) + " is held (" + why + ")";
            }
        }
        if (!folder_.isValid()) {
            return "no working folder";
        }
        folder_.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
        yoke::Emulator &emu = yoke::Emulator::instance();
        emu.reset();
        emu.setLogLimit(20000);
        receiveBuffer.clear();

        window_ = std::make_unique<karvcurve>();
        karvcurve &w = *window_;
        w.ui->pushButton_openPort->click();
        if (!runEventsUntil([&] { return w.deviceConnected == 1; }, kSetupTimeoutMs)) {
            return "the emulated controller did not link";
        }
        w.ui->devicesComboBox_FSimSW->setCurrentText(QStringLiteral("MSFS"));
        if (w.simulatorType != 2 || w.xpData->bridgePort() != kMsfsBridgePort) {
            return "the MSFS bridge socket did not open";
        }
        w.ui->btn_test->click();
        if (w.effectsRunning != 1) {
            return "the effects did not start";
        }
        // The applied dynamic force: the pitch ramp above, the same on roll.
        w.dynamic_state = 1;
        w.dynamic_spd = w.dynamic_spd_2 = kRampMin;
        w.dynamic_spd_3 = w.dynamic_spd_4 = kRampMax;
        w.dynamic_ratio = w.dynamic_ratio_2 = kRampRatio;
        w.dynamic_zone = w.dynamic_zone_2 = 1.0f;
        w.ui->pushButton_connect_Fsim->click();
        if (w.xpData->enabled.load() != 1) {
            return "the simulator link did not switch on";
        }
        // The reader may begin its link session after the first datagram
        // and drop it as stale: send until one gets through.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            if (!sender_.send(kSlowKt)) {
                return "the first datagram could not be sent";
            }
            if (runEventsUntil([] { return forceFrameAfter(0, kSlowGradient).has_value(); }, 100)) {
                break;
            }
            if (waited.elapsed() > kSetupTimeoutMs) {
                return "the first datagram never reached a force frame";
            }
        }
        // A resent datagram still queued is read before the steps begin.
        runEventsUntil([] { return false; }, 100);
        return {};
    }

    karvcurve &window() { return *window_; }
    // Sends the next step: fast and slow by turns (the set-up sent slow);
    // returns the gradient it brings, NaN when the datagram did not go.
    float sendStep() {
        const bool fast = steps_++ % 2 == 0;
        if (!sender_.send(fast ? kFastKt : kSlowKt)) {
            return NAN;
        }
        return fast ? kFastGradient : kSlowGradient;
    }
    int boxes() const { return boxes_.count(); }

    // The display (xplaneTimer) and effect timers on or off; the other
    // timers keep running. The effect timer has no public stop apart from
    // the effects' Disable, which would also send the stop frames.
    void runTimers(bool on) {
        karvcurve &w = *window_;
        auto *effect = const_cast<QTimer *>(w.timerNamed(QStringLiteral("effectTimer")));
        if (on) {
            w.startXplaneTimer();
            effect->start();
        } else {
            w.stopXplaneTimerIfActive();
            effect->stop();
        }
    }

private:
    // Declared first: it enters the folder and leaves it last.
    WorkFolder folder_;
    BoxCatcher boxes_;
    FakeProcessTable processes_;
    ProcessTableOverride processOverride_;
    BridgeSender sender_;
    long steps_ = 0;
    std::unique_ptr<karvcurve> window_;
};

Rig *rig = nullptr;
std::string rigError;

// Nearest-rank percentile of sorted samples.
int64_t percentile(const std::vector<int64_t> &sorted, double p) {
    const auto rank = static_cast<std::size_t>(std::ceil(p * double(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}

void report(benchmark::State &state, std::vector<int64_t> samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["samples"] = double(samples.size());
    state.counters["p50_us"] = double(percentile(samples, 0.50));
    state.counters["p99_us"] = double(percentile(samples, 0.99));
    state.counters["max_us"] = double(samples.back());
    state.counters["boxes"] = double(rig->boxes());
}

void BM_SimLatencyDirect(benchmark::State &state) {
    if (rig == nullptr) {
        state.SkipWithError(rigError.c_str());
        return;
    }
    karvcurve &w = rig->window();
    CXpData &reader = *w.xpData;
    rig->runTimers(false);
    std::vector<int64_t> samples;
    for (auto _ : state) {
        samples.clear();
        for (int step = 0; step < kWarmupSteps + kDirectSamples; ++step) {
            const int64_t before = reader.lastPublishUs();
            const float gradient = rig->sendStep();
            if (std::isnan(gradient)) {
                state.SkipWithError("the datagram could not be sent");
                return;
            }
            // The GUI thread watches for the publish and takes it at once.
            const int64_t deadline = nowUs() + kStepTimeoutMs * 1000;
            int64_t published = before;
            while ((published = reader.lastPublishUs()) == before && nowUs() < deadline) {
            }
            if (published == before) {
                state.SkipWithError("the reader published nothing");
                return;
            }
            QMetaObject::invokeMethod(&w, "slots_timeOutxplane", Qt::DirectConnection);
            QMetaObject::invokeMethod(&w, "sendEffect", Qt::DirectConnection);
            const std::optional<int64_t> written = forceFrameAfter(published, gradient);
            if (!written) {
                state.SkipWithError("no 0x32 frame with the new pitch gradient was written");
                return;
            }
            if (step >= kWarmupSteps) {
                samples.push_back(*written - published);
            }
            // The polls and their replies, between steps.
            QCoreApplication::processEvents();
        }
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_SimLatencyDirect)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SimLatencyTimers(benchmark::State &state) {
    if (rig == nullptr) {
        state.SkipWithError(rigError.c_str());
        return;
    }
    rig->runTimers(true);
    std::vector<int64_t> samples;
    for (auto _ : state) {
        samples.clear();
        for (int step = 0; step < kWarmupSteps + kTimerSamples; ++step) {
            // Steps spread over the effect period, so the figure is not the
            // same phase of the tick every time.
            QElapsedTimer spread;
            spread.start();
            const int spreadMs = (step * 37) % 100;
            runEventsUntil([&] { return spread.elapsed() >= spreadMs; }, spreadMs + 50);

            const int64_t sent = nowUs();
            const float gradient = rig->sendStep();
            if (std::isnan(gradient)) {
                state.SkipWithError("the datagram could not be sent");
                return;
            }
            std::optional<int64_t> written;
            runEventsUntil([&] { return (written = forceFrameAfter(sent, gradient)).has_value(); },
                           kStepTimeoutMs);
            if (!written) {
                state.SkipWithError("no 0x32 frame with the new pitch gradient was written");
                return;
            }
            if (step >= kWarmupSteps) {
                samples.push_back(*written - sent);
            }
        }
    }
    report(state, std::move(samples));
}
BENCHMARK(BM_SimLatencyTimers)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Rig built;
        rigError = built.setUp();
        if (rigError.empty()) {
            rig = &built;
        }
        benchmark::RunSpecifiedBenchmarks();
        rig = nullptr;
    }
    benchmark::Shutdown();
    return 0;
}
