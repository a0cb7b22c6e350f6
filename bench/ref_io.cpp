// ref-io: the floor for Vornix's CPU while it flies with X-Plane connected and
// the effects on. It does the I/O that no program doing this job can skip and
// nothing else:
//
//   - the timers of ref-timers --state effects, at the same periods and timer
//     types, each calling an empty slot, in a shown, empty main window;
//   - a reader thread doing the simulator reader's X-Plane cycle: a 10 ms
//     pause, then position, terrain, controls and dataref requests, each only
//     after the one before succeeded, then the dataref request once more as
//     the connection probe; the same datagrams, on four clients of its own
//     (on free local ports, so it can run beside Vornix);
//   - the feedback poll (50 ms) and the status poll (500 ms) of both
//     channels, and the trim and autopilot frames (0x31) of both channels on
//     the trim tick, each frame written to the controller and followed by its
//     synchronous read (one input report, at most 3 ms), as Vornix does.
//
// The replies and the values are not looked at, and nothing is drawn. The
// controller is the emulated one, preloaded (LD_PRELOAD=.../libyoke_emu.so);
// without a controller ref-io ends at once with an error.
//
// Usage: ref-io [--trim-every N] [--xplane-port P]
//   --trim-every N  the trim frames go out on every N-th trim tick (default
//                   1, every tick; 0: never)
//   --xplane-port P the X-Plane plugin's port on 127.0.0.1 (default 49009)
#include <hidapi.h>

#include <QApplication>
#include <QMainWindow>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device_frame.h"
#include "flight_data.h"
#include "uart_records.h"
#include "usb_hid.h"
#include "xplane_client.h"

namespace {

struct TimerSpec {
    const char *name;
    int periodMs;
    Qt::TimerType type;
};

// As ref-timers --state effects.
constexpr TimerSpec kTimers[] = {
    {"parseTimer", 1, Qt::PreciseTimer},   {"rxDisplayTimer", 10, Qt::CoarseTimer},
    {"txTimer", 50, Qt::PreciseTimer},     {"txInforTimer", 500, Qt::PreciseTimer},
    {"xplaneTimer", 16, Qt::PreciseTimer}, {"txTrimTimer", 16, Qt::PreciseTimer},
    {"effectTimer", 100, Qt::CoarseTimer},
};

constexpr int kReadTimeoutMs = 3;
constexpr int kCyclePauseMs = 10;
constexpr uint8_t kHandshakeAddress = 0x01;
constexpr uint8_t kUserAircraft = 0;

// The controller link: one frame written, one input report read.
class Link {
public:
    ~Link() {
        if (device_ != nullptr) {
            hid_close(device_);
        }
        hid_exit();
    }

    // Opens the first main controller on the yoke's interface and learns its
    // address from the answer to a system-configuration request.
    bool open() {
        if (hid_init() != 0) {
            return false;
        }
        hid_device_info *list = hid_enumerate(kYokeVendorId, kMainDeviceProductId);
        for (hid_device_info *entry = list; entry != nullptr && device_ == nullptr;
             entry = entry->next) {
            if (entry->interface_number == kYokeInterfaceNumber) {
                device_ = hid_open_path(entry->path);
            }
        }
        hid_free_enumeration(list);
        if (device_ == nullptr) {
            return false;
        }
        hid_set_nonblocking(device_, 0);
        address_ = kHandshakeAddress;
        for (int attempt = 0; attempt < 50; ++attempt) {
            exchange(CMD_GET_SYS_CONFIG, PayloadLength::kGetSysConfig, nullptr);
            if (lastReadLength_ > kFrameAddress && input_[kFrameStart] == kFrameStartByte) {
                address_ = input_[kFrameAddress];
                return true;
            }
        }
        return false;
    }

    // Writes one frame and reads the one input report that follows it.
    void exchange(uint8_t command, uint8_t length, const unsigned char *payload) {
        unsigned char frame[kDeviceFrameSize] = {};
        frame[kFrameStart] = kFrameStartByte;
        frame[kFrameAddress] = address_;
        frame[kFrameCommand] = command;
        frame[kFrameLength] = length;
        completeFrame(frame, payload);
        output_[0] = kOutputReportId;
        std::memcpy(output_ + 1, frame, kDeviceFrameSize);
        hid_write(device_, output_, kOutputReportSize);
        lastReadLength_ = hid_read_timeout(device_, input_, kDeviceFrameSize, kReadTimeoutMs);
        ++frames_;
        if (lastReadLength_ > 0) {
            ++answers_;
        }
    }

    // Both channels, one request each.
    void pollBothChannels(uint8_t command) {
        for (unsigned char channel = 0; channel < 2; ++channel) {
            exchange(command, PayloadLength::kChannelByte, &channel);
        }
    }

    long frames() const { return frames_; }
    long answers() const { return answers_; }

private:
    hid_device *device_ = nullptr;
    uint8_t address_ = kHandshakeAddress;
    unsigned char output_[kOutputReportSize] = {};
    unsigned char input_[kDeviceFrameSize] = {};
    int lastReadLength_ = 0;
    long frames_ = 0;
    long answers_ = 0;
};

// The reader's X-Plane cycle with empty processing.
class Reader {
public:
    explicit Reader(uint16_t xplanePort) {
        XPlaneEndpoint endpoint;
        endpoint.xplanePort = xplanePort;
        endpoint.localBasePort = 0;
        for (int kind = 0; kind < 4; ++kind) {
            clients_[kind].openUDP(endpoint, static_cast<XPlaneRequestKind>(kind));
        }
        for (int i = 0; i < kXPlaneDatarefCount; ++i) {
            counts_[i] = kXPlaneDatarefSizes[i];
            buffers_[i] = values_ + offset(i);
        }
    }
    ~Reader() { stop(); }

    bool isOpen() const {
        return std::all_of(std::begin(clients_), std::end(clients_),
                           [](const XPlaneClient &c) { return c.isOpen(); });
    }

    void start() {
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    long cycles() const { return cycles_.load(std::memory_order_relaxed); }
    long connectedCycles() const { return connected_.load(std::memory_order_relaxed); }

private:
    static int offset(int index) {
        int total = 0;
        for (int i = 0; i < index; ++i) {
            total += kXPlaneDatarefSizes[i];
        }
        return total;
    }

    void run() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(kCyclePauseMs),
                                   [this] { return stopping_; })) {
                    return;
                }
            }
            cycle();
        }
    }

    void cycle() {
        double posi[XPlaneClient::kPositionValues];
        bool ok = clients_[0].getPOSI(posi, kUserAircraft) == XPlaneClient::Ok;
        if (ok) {
            const double at[3] = {posi[0], posi[1], posi[2]};
            double terr[XPlaneClient::kTerrainValues];
            ok = clients_[1].getTERR(at, terr, kUserAircraft) == XPlaneClient::Ok;
        }
        if (ok) {
            float ctrl[XPlaneClient::kControlValues];
            ok = clients_[2].getCTRL(ctrl, kUserAircraft) == XPlaneClient::Ok;
        }
        if (ok) {
            clients_[3].getDREFs(kXPlaneDatarefs, buffers_, kXPlaneDatarefCount, counts_);
        }
        // The connection probe.
        if (clients_[3].getDREFs(kXPlaneDatarefs, buffers_, kXPlaneDatarefCount, counts_) ==
            XPlaneClient::Ok) {
            connected_.fetch_add(1, std::memory_order_relaxed);
        }
        cycles_.fetch_add(1, std::memory_order_relaxed);
    }

    XPlaneClient clients_[4];
    float values_[kXPlaneDatarefValues] = {};
    float *buffers_[kXPlaneDatarefCount] = {};
    int counts_[kXPlaneDatarefCount] = {};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::atomic<long> cycles_{0};
    std::atomic<long> connected_{0};
};

bool parseCount(const char *text, long low, long high, long &value) {
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

}  // namespace

// The timers' slots: empty, or the polls and trim frames with nothing done
// with their answers.
class IoSlots : public QObject {
    Q_OBJECT

public:
    IoSlots(Link &link, int trimEvery) : link_(link), trimEvery_(trimEvery) {}

public slots:
    void tick() {}
    void feedbackPoll() { link_.pollBothChannels(CMD_GET_FEEDBACK); }
    void statusPoll() { link_.pollBothChannels(CMD_GET_STATUS); }
    void trimTick() {
        if (trimEvery_ == 0 || ++trimTicks_ % trimEvery_ != 0) {
            return;
        }
        unsigned char payload[PayloadLength::kSetTrimAp] = {};
        for (unsigned char channel = 0; channel < 2; ++channel) {
            payload[0] = channel;
            payload[1] = 2;  // the mode byte at start
            link_.exchange(CMD_SET_TRIM_AP, PayloadLength::kSetTrimAp, payload);
        }
    }

private:
    Link &link_;
    int trimEvery_;
    long trimTicks_ = 0;
};

int main(int argc, char *argv[]) {
    // Qt takes its own options (-platform ...) out of the arguments.
    QApplication app(argc, argv);
    long trimEvery = 1;
    long xplanePort = XPlaneEndpoint::kXPlanePort;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: ref-io [--trim-every N] [--xplane-port P]\n");
            return 0;
        }
        const bool trim = std::strcmp(argv[i], "--trim-every") == 0;
        const bool port = std::strcmp(argv[i], "--xplane-port") == 0;
        if (!trim && !port) {
            std::fprintf(stderr, "ref-io: unexpected argument \"%s\"\n", argv[i]);
            return 2;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "ref-io: %s needs a value\n", argv[i]);
            return 2;
        }
        const char *value = argv[++i];
        if (trim && !parseCount(value, 0, 1000, trimEvery)) {
            std::fprintf(stderr, "ref-io: --trim-every takes 0 to 1000, not \"%s\"\n", value);
            return 2;
        }
        if (port && !parseCount(value, 1, 65535, xplanePort)) {
            std::fprintf(stderr, "ref-io: --xplane-port takes 1 to 65535, not \"%s\"\n", value);
            return 2;
        }
    }

    Link link;
    if (!link.open()) {
        std::fprintf(stderr,
                     "ref-io: no yoke controller answered (preload the emulated one: "
                     "LD_PRELOAD=<build>/tests/emu/libyoke_emu.so)\n");
        return 1;
    }
    Reader reader(static_cast<uint16_t>(xplanePort));
    if (!reader.isOpen()) {
        std::fprintf(stderr, "ref-io: the X-Plane clients could not be opened\n");
        return 1;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ref-io"));
    window.show();

    IoSlots sink(link, static_cast<int>(trimEvery));
    std::vector<std::unique_ptr<QTimer>> timers;
    for (const TimerSpec &spec : kTimers) {
        auto timer = std::make_unique<QTimer>();
        timer->setObjectName(QLatin1String(spec.name));
        timer->setTimerType(spec.type);
        // String-based, as the window connects its timers.
        const char *slot = std::strcmp(spec.name, "txTimer") == 0        ? SLOT(feedbackPoll())
                           : std::strcmp(spec.name, "txInforTimer") == 0 ? SLOT(statusPoll())
                           : std::strcmp(spec.name, "txTrimTimer") == 0  ? SLOT(trimTick())
                                                                         : SLOT(tick());
        QObject::connect(timer.get(), SIGNAL(timeout()), &sink, slot);
        timer->start(spec.periodMs);
        timers.push_back(std::move(timer));
    }
    reader.start();
    const int status = app.exec();
    reader.stop();
    // For a look after the run: a floor without answers measured nothing.
    std::fprintf(stderr,
                 "ref-io: %ld frames written, %ld answered; %ld reader cycles, %ld connected\n",
                 link.frames(), link.answers(), reader.cycles(), reader.connectedCycles());
    return status;
}

#include "ref_io.moc"
