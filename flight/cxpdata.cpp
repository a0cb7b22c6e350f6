#include "cxpdata.h"

#include <sys/stat.h>

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bridge_process.h"
#include "udp_socket.h"

namespace {

constexpr double kMetresToFeet = 3.28084;
constexpr double kFeetToMetres = 0.3048;
constexpr std::uint8_t kUserAircraft = 0;

}  // namespace

CXpData::CXpData() : CXpData(Options()) {}

CXpData::CXpData(const Options &options)
    : QThread(nullptr),
      options_(options),
      processes_(options.processes != nullptr ? *options.processes : systemProcessTable()) {
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        datarefCounts_[i] = kXPlaneDatarefSizes[i];
    }
    endBridges(false);
    openXPlaneSockets();
}

CXpData::~CXpData() {
    // The owner stops and waits for the thread first; make sure of it.
    stop();
    wait();
    runLeft_.load(std::memory_order_acquire);
    closeXPlaneSockets();
    bridgeSocket_.reset();
}

void CXpData::setEnabled(int on) {
    const int now = on != 0 ? 1 : 0;
    bool switchedOn = false;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        switchedOn = now == 1 && enabled.load() == 0;
        if (switchedOn) {
            sessions_.fetch_add(1);
        }
        enabled = now;
    }
    // What the bridge sent while the link was off is old news. The socket
    // belongs to this thread (only setSimulator replaces it), and a reader
    // still finishing its last cycle may receive beside us safely.
    if (switchedOn && bridgeSocket_ && bridgeSocket_->opened()) {
        dropQueuedDatagrams(*bridgeSocket_);
    }
    wake_.notify_all();
}

void CXpData::dropQueuedDatagrams(CUdpSocket &socket) {
    std::array<std::uint8_t, kReceiveBufferSize> scratch;
    sockaddr_in from{};
    for (int i = 0; i < kMaxDrainedDatagrams; ++i) {
        const int got = socket.receive(scratch.data(), kReceiveBufferSize, &from, 0);
        if (got == -2 || got == -1) {
            break;  // nothing more waiting, or no socket to read
        }
        if (got >= 0) {
            datagrams_.fetch_add(1);
        }
        stale_.fetch_add(1);
    }
}

void CXpData::stop() {
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

void CXpData::pause(int ms) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopRequested_.load(); });
}

void CXpData::run() {
    // The thread's last step, seen by the owner after wait(): QThread's own
    // hand-over is invisible to race detectors, this one is not.
    struct Leaving {
        std::atomic<bool> &done;
        ~Leaving() { done.store(true, std::memory_order_release); }
    } leaving{runLeft_};
    // A stop that came before the thread began is kept: the owner may stop
    // and wait right after start().
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            while (!stopRequested_.load() && enabled.load() == 0) {
                idleWaits_.fetch_add(1);
                wake_.wait_for(lock, options_.idleRecheck);
            }
        }
        if (stopRequested_.load()) {
            return;
        }
        pause(kCyclePauseMs);
        if (stopRequested_.load()) {
            return;
        }
        if (enabled.load() == 0) {
            continue;
        }
        {
            std::lock_guard<std::mutex> cycle(cycleMutex_);
            if (!interrupt_.load()) {
                const unsigned session = sessions_.load();
                if (session != readerSession_) {
                    // A new link session asks for every value again.
                    readerSession_ = session;
                    std::copy(std::begin(kXPlaneDatarefSizes), std::end(kXPlaneDatarefSizes),
                              datarefCounts_);
                }
                const int type = simType.load();
                if (type == 1) {
                    xplaneCycle();
                } else if (type == 2 || type == 3) {
                    bridgeCycle();
                }
            }
        }
        cycles_.fetch_add(1);
    }
}

void CXpData::xplaneCycle() {
    XPlaneValues &v = readerXPlane_;
    bool ok = false;
    double posi[XPlaneClient::kPositionValues];
    if (clients_[0].getPOSI(posi, kUserAircraft) == XPlaneClient::Ok) {
        v.latitude = posi[0];
        v.longitude = posi[1];
        v.altitudeFt = posi[2] * kMetresToFeet;
        v.pitch = posi[3];
        v.roll = posi[4];
        v.trueHeading = posi[5];
        v.gear = static_cast<float>(posi[6]);
        ok = true;
    }
    if (ok && !interrupted()) {
        const double at[3] = {v.latitude, v.longitude, v.altitudeFt * kFeetToMetres};
        double terr[XPlaneClient::kTerrainValues];
        ok = clients_[1].getTERR(at, terr, kUserAircraft) == XPlaneClient::Ok;
        if (ok) {
            v.terrainElevationFt = static_cast<float>(terr[2] * kMetresToFeet);
        }
    }
    if (ok && !interrupted()) {
        float ctrl[XPlaneClient::kControlValues];
        ok = clients_[2].getCTRL(ctrl, kUserAircraft) == XPlaneClient::Ok;
        if (ok) {
            v.ctrlPitch = ctrl[0];
            v.ctrlRoll = ctrl[1];
            v.ctrlYaw = ctrl[2];
            v.throttle = ctrl[3];
            v.flaps = ctrl[5];
            v.speedBrake = ctrl[6];
        }
    }
    if (ok && !interrupted()) {
        if (requestDatarefs() == XPlaneClient::Ok) {
            const int unusable = firstUnusableDataref(datarefBuffers_);
            if (unusable < 0) {
                takeDatarefs(datarefBuffers_, v);
                refusingReplies_ = false;
            } else {
                if (!refusingReplies_) {
                    qDebug(
                        "Refused X-Plane dataref replies: %s is not finite; the previous "
                        "values stay",
                        kXPlaneDatarefs[unusable]);
                }
                refusingReplies_ = true;
                refusedReplies_.fetch_add(1);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        xplane_ = v;
        stampPublish();
    }
    // The connection probe: only its own answer decides the state.
    if (!interrupted()) {
        xplaneConnected_ = requestDatarefs() == XPlaneClient::Ok ? 1 : 0;
    }
}

int CXpData::requestDatarefs() {
    int asked[kXPlaneDatarefCount];
    std::copy(std::begin(datarefCounts_), std::end(datarefCounts_), asked);
    const int result =
        clients_[3].getDREFs(kXPlaneDatarefs, datarefBuffers_, kXPlaneDatarefCount, datarefCounts_);
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        if (datarefCounts_[i] != asked[i]) {
            qWarning("X-Plane dataref %s: count lowered from %d to %d for this link session",
                     kXPlaneDatarefs[i], asked[i], datarefCounts_[i]);
            // The values past the new count are no longer written; one left
            // there by a refused reply would refuse every reply from now on.
            float *row = datarefBuffers_[i];
            for (int k = std::max(datarefCounts_[i], 0); k < kXPlaneDatarefSizes[i]; ++k) {
                if (!std::isfinite(row[k])) {
                    row[k] = 0.0f;
                }
            }
        }
    }
    return result;
}

void CXpData::bridgeCycle() {
    CUdpSocket *socket = bridgeSocket_.get();
    if (socket == nullptr) {
        return;
    }
    receiveBuffer_.fill(0);
    sockaddr_in from{};
    int got;
    // Wait for the next datagram, in slices, so that a stop or the link
    // switched off is seen while the bridge is silent.
    for (;;) {
        got = socket->receive(receiveBuffer_.data(), kReceiveBufferSize, &from, kBridgeWaitSliceMs);
        if (got != -2 || interrupted() || enabled.load() == 0) {
            break;
        }
    }
    // Then take whatever else is waiting: only the newest packet counts.
    bool taken = false;
    for (int read = 1;; ++read) {
        if (got >= 0) {
            datagrams_.fetch_add(1);
        }
        if (SimBridgePacket::decode(receiveBuffer_.data(), got, readerPacket_)) {
            convertBridgeValues(readerPacket_.values, readerCandidate_);
            const int unusable = firstUnusableBridgeValue(readerCandidate_);
            if (unusable < 0) {
                if (taken) {
                    stale_.fetch_add(1);
                }
                std::memcpy(newestPacket_.data(), receiveBuffer_.data(), kSimBridgePacketSize);
                readerBridge_ = readerCandidate_;
                taken = true;
                refusingDatagrams_ = false;
            } else {
                if (!refusingDatagrams_) {
                    qDebug(
                        "Refused bridge datagrams: value %d is not finite; the previous "
                        "values stay",
                        unusable);
                }
                refusingDatagrams_ = true;
                refusedDatagrams_.fetch_add(1);
            }
        }
        if (got == -1 || got == -2 || read >= kMaxDrainedDatagrams || interrupted()) {
            break;
        }
        receiveBuffer_.fill(0);
        got = socket->receive(receiveBuffer_.data(), kReceiveBufferSize, &from, 0);
    }
    if (!taken) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(valuesMutex_);
    lastPacket_ = newestPacket_;
    lastPacketAt_ = now;
    bridgeValues_ = readerBridge_;
    stampPublish();
}

void CXpData::stampPublish() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    lastPublishUs_ = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

void CXpData::openXPlaneSockets() {
    for (int k = 0; k < 4; ++k) {
        // A client that cannot bind says why on stderr and fails its requests;
        // the message log gets the same line.
        if (!clients_[k].openUDP(options_.xplane, static_cast<XPlaneRequestKind>(k))) {
            qWarning("%s", clients_[k].lastError().c_str());
        }
    }
    datarefStorage_.fill(0.0f);
    float *next = datarefStorage_.data();
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        datarefBuffers_[i] = next;
        next += kXPlaneDatarefSizes[i];
    }
}

void CXpData::closeXPlaneSockets() {
    for (XPlaneClient &client : clients_) {
        client.closeUDP();
    }
}

void CXpData::endBridges(bool waitUntilGone) {
    std::vector<pid_t> ended;
    for (const char *name : {kMsfsBridgeExecutable, kPrepar3dBridgeExecutable}) {
        pid_t pid = 0;
        if (killProcessByName(QString::fromLatin1(name), processes_, &pid)) {
            ended.push_back(pid);
        }
    }
    // Ending completes on its own time; a bridge still listed would make
    // the running check skip the start of the new one.
    if (waitUntilGone && !ended.empty() &&
        !waitForProcessesGone(processes_, ended, std::chrono::milliseconds(kBridgeEndWaitMs))) {
        qDebug("Bridge still listed %d ms after it was ended", kBridgeEndWaitMs);
    }
}

void CXpData::setSimulator(int type) {
    simType = type;
    if (type < 1 || type > 3) {
        return;
    }
    // Wake a request or receive in progress: closing its socket ends its
    // wait at once. Then wait for the reader to leave its cycle.
    interrupt_ = true;
    if (openType.load() == 1) {
        closeXPlaneSockets();
    } else if (bridgeSocket_) {
        bridgeSocket_->close();
    }
    std::lock_guard<std::mutex> cycle(cycleMutex_);
    bridgeSocket_.reset();
    bridgePortNumber_ = 0;
    // The new simulator has said nothing yet.
    xplaneConnected_ = 0;
    {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        lastPacket_[0] = 0;
    }

    if (type == 1) {
        openType = 1;
        endBridges(false);
        openXPlaneSockets();
    } else {
        openType = type;
        endBridges(true);
        startBridge(type == 2 ? kMsfsBridgeExecutable : kPrepar3dBridgeExecutable);
        const std::uint16_t port = type == 2 ? options_.msfsPort : options_.prepar3dPort;
        auto socket = std::make_unique<CUdpSocket>();
        socket->openAt("127.0.0.1", port);
        bridgePortNumber_ = socket->localPort();
        bridgeSocket_ = std::move(socket);
    }
    interrupt_ = false;
}

void CXpData::publishFlightData() {
    const int type = simType.load();
    std::lock_guard<std::mutex> lock(valuesMutex_);
    if (type == 1) {
        publishXPlane(xplane_, XPlaneFlightData);
    } else if (type == 2 || type == 3) {
        publishBridge(bridgeValues_, BridgeFlightData);
    }
}

int CXpData::isConnected() {
    const int type = simType.load();
    if (type == 1) {
        return xplaneConnected_.load();
    }
    if (type == 2 || type == 3) {
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(valuesMutex_);
        // A bridge that stopped sending (crashed, killed) says nothing more;
        // its last byte 0 would read "connected" for ever.
        if (now - lastPacketAt_ >= options_.bridgeSilence) {
            return 0;
        }
        return lastPacket_[0];
    }
    return 0;
}

bool CXpData::startProgram(const QByteArray &path) {
    struct stat info;
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0) {
        return false;
    }
    const pid_t pid = startBridgeProgram(path.toStdString());
    if (pid > 0) {
        lastStarted_ = pid;
    }
    return pid > 0;
}

void CXpData::startBridge(const QByteArray &executable) {
    if (!isProcessRunning(executable.constData(), processes_)) {
        startProgram(QByteArray::fromStdString(options_.bridgeFolder) + executable);
    }
}

std::uint16_t CXpData::bridgePort() const {
    return static_cast<std::uint16_t>(bridgePortNumber_.load());
}

std::uint16_t CXpData::xplaneClientPort(XPlaneRequestKind kind) const {
    return clients_[static_cast<int>(kind)].localPort();
}
