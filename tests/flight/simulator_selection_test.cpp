// Choosing the simulator in the main window, with bridge stand-ins placed
// under the bridges' names in the test's own "SimConnect/" folder, and
// switching the simulator link on and off.
//
// The program ends bridge processes of our user by name. So that a run on a
// developer's machine never ends a bridge the developer runs, every test here
// skips when a process of either bridge name already runs, and the clean-up
// ends only processes whose program file lies in the test's folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>
#include <vector>

#include "bridge_process.h"
#include "cxpdata.h"
#include "reader_support.h"
#include "udp_socket.h"
#include "window_fixture.h"

using namespace std::chrono_literals;
using readertest::waitUntil;

namespace {

// The processes that run a program file of that name from this folder.
std::vector<pid_t> processesIn(const QString &folder, const char *name) {
    const QString wanted =
        QFileInfo(folder).canonicalFilePath() + QLatin1Char('/') + QLatin1String(name);
    std::vector<pid_t> found;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = static_cast<pid_t>(entry.toInt(&isPid));
        if (!isPid) {
            continue;
        }
        const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe == wanted) {
            found.push_back(pid);
        }
    }
    return found;
}

bool portFree(std::uint16_t port) {
    CUdpSocket probe;
    testing::internal::CaptureStdout();
    probe.openAt("127.0.0.1", port);
    testing::internal::GetCapturedStdout();
    return probe.opened();
}

struct Bridge {
    const char *text;
    int index;
    const char *executable;
    std::uint16_t port;
    int stored;
    bool aglShown;
};

const Bridge kBridges[] = {
    {"MSFS", 1, kMsfsBridgeExecutable, 8998, 1, false},
    {"Prepar3D", 2, kPrepar3dBridgeExecutable, 9998, 2, true},
};

class SimulatorSelection : public WindowTest {
protected:
    void SetUp() override {
        for (const char *name : {kMsfsBridgeExecutable, kPrepar3dBridgeExecutable}) {
            if (isProcessRunning(name)) {
                GTEST_SKIP() << "a process named " << name
                             << " runs on this machine; these tests would end it";
            }
        }
        for (std::uint16_t port : {8998, 9998, 49100, 49101, 49102, 49103}) {
            if (!portFree(port)) {
                GTEST_SKIP() << "UDP port " << port << " is in use on this machine";
            }
        }
        simConnect = folder.filePath(QStringLiteral("SimConnect"));
        folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
    }

    void TearDown() override {
        WindowTest::TearDown();
        for (const char *name : {kMsfsBridgeExecutable, kPrepar3dBridgeExecutable}) {
            for (pid_t pid : processesIn(simConnect, name)) {
                ::kill(pid, SIGKILL);
            }
            EXPECT_TRUE(waitUntil([&] { return processesIn(simConnect, name).empty(); }));
        }
    }

    void placeStandIn(const char *name) {
        const QString path = simConnect + QLatin1Char('/') + QLatin1String(name);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QStringLiteral(BRIDGE_STANDIN_PATH), path));
        ASSERT_TRUE(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A stand-in started by the test itself, as if left from an earlier run.
    pid_t startStandIn(const char *name) {
        const pid_t pid =
            startDetached((simConnect + QLatin1Char('/') + QLatin1String(name)).toStdString(),
                          {"--lifetime", "60"}, std::string());
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(waitUntil([&] { return processesIn(simConnect, name).size() == 1; }));
        return pid;
    }

    void choose(int index) { window().ui->devicesComboBox_FSimSW->setCurrentIndex(index); }

    QString simConnect;
};

}  // namespace

TEST_F(SimulatorSelection, ABridgeStartsBindsItsPortAndIsStoredUntilXPlaneEndsIt) {
    for (const Bridge &bridge : kBridges) {
        SCOPED_TRACE(bridge.text);
        placeStandIn(kMsfsBridgeExecutable);
        placeStandIn(kPrepar3dBridgeExecutable);
        karvcurve &w = makeWindow();

        choose(bridge.index);
        EXPECT_EQ(w.simulatorType, bridge.index + 1);
        EXPECT_EQ(w.xpData->simType.load(), bridge.index + 1);
        EXPECT_EQ(w.xpData->openType.load(), bridge.index + 1);
        const std::vector<pid_t> running = processesIn(simConnect, bridge.executable);
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0], w.xpData->lastStartedBridge());
        EXPECT_EQ(w.xpData->bridgePort(), bridge.port);
        EXPECT_EQ(folder.effectValue("flag/simulator").toInt(), bridge.stored);
        EXPECT_EQ(!widget<QGroupBox>("setting")->isHidden(), bridge.aglShown);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(w.xpData->xplaneClientPort(static_cast<XPlaneRequestKind>(k)), 0);
        }

        choose(0);
        EXPECT_EQ(w.simulatorType, 1);
        EXPECT_TRUE(waitUntil([&] { return processesIn(simConnect, bridge.executable).empty(); }));
        EXPECT_EQ(w.xpData->bridgePort(), 0);
        EXPECT_TRUE(portFree(bridge.port));
        EXPECT_EQ(folder.effectValue("flag/simulator").toInt(), 0);
        EXPECT_TRUE(widget<QGroupBox>("setting")->isHidden());
        // The X-Plane clients are back on their own ports.
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(w.xpData->xplaneClientPort(static_cast<XPlaneRequestKind>(k)), 49100 + k);
        }
        win.reset();
    }
}

TEST_F(SimulatorSelection, ChoosingPrepar3DWhileItsBridgeRunsLeavesExactlyOne) {
    placeStandIn(kPrepar3dBridgeExecutable);
    karvcurve &w = makeWindow();
    const pid_t earlier = startStandIn(kPrepar3dBridgeExecutable);

    choose(2);
    const std::vector<pid_t> running = processesIn(simConnect, kPrepar3dBridgeExecutable);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0], earlier);
    EXPECT_EQ(running[0], w.xpData->lastStartedBridge());
    EXPECT_EQ(w.xpData->bridgePort(), 9998);
}

TEST_F(SimulatorSelection, StartUpEndsABridgeLeftRunning) {
    placeStandIn(kMsfsBridgeExecutable);
    startStandIn(kMsfsBridgeExecutable);
    makeWindow();
    EXPECT_TRUE(waitUntil([&] { return processesIn(simConnect, kMsfsBridgeExecutable).empty(); }));
}

TEST_F(SimulatorSelection, MissingBridgeFileStartsNothingButTheSocketIsOpened) {
    karvcurve &w = makeWindow();
    choose(2);
    EXPECT_EQ(w.xpData->lastStartedBridge(), -1);
    EXPECT_FALSE(isProcessRunning(kPrepar3dBridgeExecutable));
    EXPECT_EQ(w.xpData->bridgePort(), 9998);
    EXPECT_EQ(folder.effectValue("flag/simulator").toInt(), 2);
    EXPECT_FALSE(widget<QGroupBox>("setting")->isHidden());
    EXPECT_EQ(w.xpData->isConnected(), 0);
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(SimulatorSelection, ConnectNeedsTheDeviceLinkAndDisconnectGoesBackToIdle) {
    karvcurve &w = makeWindow();
    QPushButton *connect = widget<QPushButton>("pushButton_connect_Fsim");
    QPushButton *disconnect = widget<QPushButton>("pushButton_Disconnect_Fsim");
    QComboBox *list = widget<QComboBox>("devicesComboBox_FSimSW");
    ASSERT_TRUE(connect->isEnabled());
    ASSERT_FALSE(disconnect->isEnabled());

    for (auto link : {std::make_pair(0, 0), std::make_pair(1, 0), std::make_pair(0, 1)}) {
        w.portOpen = link.first;
        w.deviceConnected = link.second;
        connect->click();
    }
    EXPECT_EQ(boxes.titles(), QStringList({"WARNING", "WARNING", "WARNING"}));
    EXPECT_EQ(boxes.texts(), QStringList({"Device Offline", "Device Offline", "Device Offline"}));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_EQ(w.xpData->enabled.load(), 0);
    EXPECT_FALSE(w.timerNamed("xplaneTimer")->isActive());

    w.portOpen = 1;
    w.deviceConnected = 1;
    connect->click();
    EXPECT_EQ(boxes.count(), 3);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_FALSE(connect->isEnabled());
    EXPECT_TRUE(disconnect->isEnabled());
    EXPECT_TRUE(w.timerNamed("xplaneTimer")->isActive());
    EXPECT_TRUE(w.timerNamed("txTrimTimer")->isActive());
    EXPECT_EQ(w.xpData->enabled.load(), 1);

    widget<QLabel>("label_flightSimLed")->setStyleSheet(w.ledGreen);
    disconnect->click();
    EXPECT_TRUE(list->isEnabled());
    EXPECT_TRUE(connect->isEnabled());
    EXPECT_FALSE(disconnect->isEnabled());
    EXPECT_EQ(widget<QLabel>("label_flightSimLed")->styleSheet(), w.ledYellow);
    EXPECT_EQ(widget<QLabel>("label_flightSimConState")->text(),
              QStringLiteral("FlightSim Not Connected"));
    EXPECT_FALSE(w.timerNamed("xplaneTimer")->isActive());
    EXPECT_FALSE(w.timerNamed("txTrimTimer")->isActive());
    EXPECT_EQ(w.xpData->enabled.load(), 0);
}

TEST_F(SimulatorSelection, WithTheYokeCoupledTheLinkLeavesTheTrimTimerAlone) {
    karvcurve &w = makeWindow();
    w.portOpen = 1;
    w.deviceConnected = 1;
    w.yokeCoupled = 1;
    widget<QPushButton>("pushButton_connect_Fsim")->click();
    EXPECT_FALSE(w.timerNamed("txTrimTimer")->isActive());
    w.startTxTrimTimer();
    widget<QPushButton>("pushButton_Disconnect_Fsim")->click();
    EXPECT_TRUE(w.timerNamed("txTrimTimer")->isActive());
    EXPECT_FALSE(w.timerNamed("xplaneTimer")->isActive());
    EXPECT_EQ(w.xpData->enabled.load(), 0);
    w.stopTxTrimTimer();
}
