// Values that are not numbers, end to end: from the emulated X-Plane and
// from bridge datagrams while the effects run with the autopilot engaged,
// and from the controller's erased default speed at the effects' Disable.
// The emulated controller takes the frames.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "cxpdata.h"
#include "fixed_ports.h"
#include "flight_data.h"
#include "sim_bridge_packet.h"
#include "window_fixture.h"
#include "xplane_peer.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;
using yoke::LogEntry;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const char *const kAutopilotMode = "sim/cockpit/autopilot/autopilot_mode";
const char *const kElevatorTrim = "sim/flightmodel2/controls/elevator_trim";
const char *const kRollRatio = "sim/cockpit2/controls/total_roll_ratio";

float floatAt(const std::vector<uint8_t> &payload, size_t offset) {
    float value = 0;
    if (payload.size() >= offset + sizeof value) {
        std::memcpy(&value, payload.data() + offset, sizeof value);
    }
    return value;
}

std::vector<LogEntry> switchFramesSince(size_t from) {
    const std::vector<LogEntry> all = Emulator::instance().framesOut(CMD_SET_TRIM_AP);
    return std::vector<LogEntry>(all.begin() + static_cast<long>(std::min(from, all.size())),
                                 all.end());
}

size_t frameCount(uint8_t command) {
    return Emulator::instance().framesOut(command).size();
}

// Frames since `from` of that command whose floats (from byte 1 on, four
// bytes each from `first`) are not all finite.
int framesNotFinite(uint8_t command, size_t from, size_t first) {
    const std::vector<LogEntry> all = Emulator::instance().framesOut(command);
    int count = 0;
    for (size_t i = from; i < all.size(); ++i) {
        for (size_t at = first; at + 4 <= all[i].payload.size(); at += 4) {
            if (!std::isfinite(floatAt(all[i].payload, at))) {
                ++count;
                break;
            }
        }
    }
    return count;
}

// A switch frame of that channel, mode and position since `from`.
bool hasSwitchFrame(size_t from, int channel, int mode, float position) {
    for (const LogEntry &e : switchFramesSince(from)) {
        if (e.payload[0] == channel && e.payload[1] == mode && floatAt(e.payload, 8) == position) {
            return true;
        }
    }
    return false;
}

int switchFramesOfMode(size_t from, int mode) {
    int count = 0;
    for (const LogEntry &e : switchFramesSince(from)) {
        count += e.payload[1] == mode;
    }
    return count;
}

// Sends bridge datagrams to the MSFS bridge's port, as the bridge does.
class BridgeSender {
public:
    BridgeSender() : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~BridgeSender() { ::close(fd); }
    BridgeSender(const BridgeSender &) = delete;
    BridgeSender &operator=(const BridgeSender &) = delete;
    void send(const SimVarBlock &block) {
        std::uint8_t bytes[kSimBridgePacketSize];
        SimBridgePacket::encode(true, block, bytes);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(kMsfsBridgePort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    }

private:
    int fd;
};

class NonFiniteWindow : public WindowTest {
protected:
    // Waits until this many more feedback polls went out: the event loop
    // ran meanwhile, so the ticks due in that time have run.
    static bool pollsPass(
        int polls, const std::function<void()> &meanwhile = [] {}) {
        const size_t target = frameCount(CMD_GET_FEEDBACK) + static_cast<size_t>(polls);
        return QTest::qWaitFor(
            [&] {
                meanwhile();
                return frameCount(CMD_GET_FEEDBACK) >= target;
            },
            5000);
    }
    // The yoke stands where the autopilot's pitch target is, so the first
    // pitch frame carries the target itself.
    karvcurve &connectedWithYokeAt(float pitchPosition) {
        Emulator::instance().setFeedback(0, {pitchPosition, 0.0f, 0.0f});
        karvcurve &w = connected();
        w.ui->AP_enable->setChecked(true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.feedback[0][0] == pitchPosition; }, 5000));
        return w;
    }
    static void enableEffects(karvcurve &w) {
        w.ui->btn_test->click();
        ASSERT_EQ(w.effectsRunning, 1);
    }
};

// The dataref reply that carries a NaN elevator trim is refused whole, the
// autopilot mode of the same reply included: the autopilot stays engaged on
// the previous values, no frame carries the NaN, and once the values are
// numbers again the release goes out on both channels.
TEST_F(NonFiniteWindow, XPlaneReplyWithNaNIsRefusedWhileTheAutopilotHoldsTheYoke) {
    ASSERT_TRUE(fixedports::portsFree({49009}));
    XPlanePeer xplane;
    xplane.setDefaultDatarefs();
    xplane.setDataref(kAutopilotMode, {2.0f});
    xplane.setDataref(kElevatorTrim, {0.25f});  // ap -6.25
    xplane.setDataref(kRollRatio, {0.125f});    // ar -3.75
    ASSERT_TRUE(xplane.start());
    folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});

    karvcurve &w = connectedWithYokeAt(-6.25f);
    w.ui->pushButton_connect_Fsim->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return XPlaneFlightData.autopilotMode == 2.0f; }, 5000));
    const size_t engaging = frameCount(CMD_SET_TRIM_AP);
    const size_t forces = frameCount(CMD_FORCE_INPUT);
    enableEffects(w);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hasSwitchFrame(engaging, 0, 3, -6.25f) && hasSwitchFrame(engaging, 1, 3, -3.75f);
        },
        5000));

    MessageLog log;
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    xplane.setDataref(kElevatorTrim, {kNaN});
    xplane.setDataref(kAutopilotMode, {0.0f});
    // Five whole read cycles with the new reply.
    const unsigned long cycles = w.xpData->cycles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.xpData->cycles() >= cycles + 6; }, 5000));
    ASSERT_TRUE(pollsPass(5));
    EXPECT_EQ(XPlaneFlightData.elevatorTrim, 0.25f);
    EXPECT_EQ(XPlaneFlightData.autopilotMode, 2.0f);
    EXPECT_EQ(switchFramesOfMode(from, 2), 0);
    EXPECT_EQ(w.ui->AP_state->styleSheet(), w.ledGreen);
    EXPECT_EQ(log.matching("Refused X-Plane dataref replies").size(), 1);

    // Numbers again, with the autopilot off: it lets go on both channels,
    // where it last held the yoke.
    const size_t release = frameCount(CMD_SET_TRIM_AP);
    xplane.setDataref(kElevatorTrim, {0.25f});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hasSwitchFrame(release, 0, 2, -6.25f) && hasSwitchFrame(release, 1, 2, -3.75f);
        },
        5000));
    EXPECT_EQ(w.ui->AP_state->styleSheet(), w.ledYellow);
    EXPECT_EQ(framesNotFinite(CMD_SET_TRIM_AP, engaging, 4), 0);
    EXPECT_EQ(framesNotFinite(CMD_FORCE_INPUT, forces, 1), 0);
    w.ui->btn_disable->click();
    xplane.stop();
}

// The same with a bridge: the datagram whose flight-director pitch is NaN
// (and whose autopilot master is off) is refused whole.
TEST_F(NonFiniteWindow, BridgeDatagramWithNaNIsRefusedWhileTheAutopilotHoldsTheYoke) {
    ASSERT_TRUE(fixedports::portsFree({kMsfsBridgePort}));
    karvcurve &w = connectedWithYokeAt(-6.25f);
    w.ui->devicesComboBox_FSimSW->setCurrentIndex(1);  // MSFS
    ASSERT_EQ(w.xpData->bridgePort(), kMsfsBridgePort);
    w.ui->pushButton_connect_Fsim->click();

    SimVarBlock engaged;
    engaged.values[kSimVarAutopilotMaster] = 1.0;
    engaged.values[kSimVarFlightDirectorPitch] = -0.25;  // ap -6.25
    engaged.values[kSimVarFlightDirectorBank] = -0.25;   // ar -2.5
    BridgeSender bridge;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge.send(engaged);
            return BridgeFlightData.apMaster == 1.0f;
        },
        5000));
    const size_t engaging = frameCount(CMD_SET_TRIM_AP);
    const size_t forces = frameCount(CMD_FORCE_INPUT);
    enableEffects(w);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge.send(engaged);
            return hasSwitchFrame(engaging, 0, 3, -6.25f) && hasSwitchFrame(engaging, 1, 3, -2.5f);
        },
        5000));

    MessageLog log;
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    SimVarBlock poisoned;
    poisoned.values[kSimVarFlightDirectorPitch] = std::numeric_limits<double>::quiet_NaN();
    const unsigned long received = w.xpData->datagramsReceived();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge.send(poisoned);
            return w.xpData->datagramsReceived() >= received + 5;
        },
        5000));
    ASSERT_TRUE(pollsPass(5, [&] { bridge.send(poisoned); }));
    EXPECT_EQ(BridgeFlightData.apMaster, 1.0f);
    EXPECT_EQ(BridgeFlightData.apFlightDirectorPitch, -0.25f);
    EXPECT_EQ(switchFramesOfMode(from, 2), 0);
    EXPECT_EQ(w.ui->AP_state->styleSheet(), w.ledGreen);
    EXPECT_EQ(log.matching("Refused bridge datagrams").size(), 1);

    // A datagram of numbers with the autopilot off: the release goes out.
    const size_t release = frameCount(CMD_SET_TRIM_AP);
    const SimVarBlock off;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            bridge.send(off);
            return hasSwitchFrame(release, 0, 2, -6.25f) && hasSwitchFrame(release, 1, 2, -2.5f);
        },
        5000));
    EXPECT_EQ(w.ui->AP_state->styleSheet(), w.ledYellow);
    EXPECT_EQ(framesNotFinite(CMD_SET_TRIM_AP, engaging, 4), 0);
    EXPECT_EQ(framesNotFinite(CMD_FORCE_INPUT, forces, 1), 0);
    w.ui->btn_disable->click();
}

// A controller whose configuration is erased reads 0xFFFFFFFF, a NaN, as its
// default speed: Disable still releases the yoke, modes 4 then 2, with 0.0
// in bytes 16-19.
TEST_F(NonFiniteWindow, ErasedDefaultSpeedStillLetsDisableReleaseTheYoke) {
    yoke::ChannelConfig pitch = Emulator::defaultUserChannel(0);
    const std::uint32_t erased = 0xFFFFFFFFu;
    std::memcpy(&pitch.hwDefaultSpeed, &erased, sizeof erased);
    Emulator::instance().setUserChannel(0, pitch);

    karvcurve &w = connected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::isnan(w.hwDefaultSpeed[0]); }, 5000));
    enableEffects(w);
    MessageLog log;
    const size_t from = frameCount(CMD_SET_TRIM_AP);
    w.ui->btn_disable->click();
    EXPECT_EQ(w.effectsRunning, 0);

    const std::vector<LogEntry> frames = switchFramesSince(from);
    ASSERT_EQ(frames.size(), 4u);
    const uint8_t channels[] = {0, 1, 0, 1};
    const uint8_t modes[] = {4, 4, 2, 2};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frames[i].payload[0], channels[i]) << i;
        EXPECT_EQ(frames[i].payload[1], modes[i]) << i;
        std::uint32_t speed = 1;
        std::memcpy(&speed, frames[i].payload.data() + 16, sizeof speed);
        EXPECT_EQ(speed, 0u) << i;  // 0.0, not -0.0
    }
    EXPECT_EQ(log.matching("default speed").size(), 1);
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

}  // namespace
