// Choosing the simulator in the main window, with bridge stand-ins placed
// under the bridges' names in the test's own "SimConnect/" folder, and
// switching the simulator link on and off. Then the hand-over from an ended
// bridge to a new one, on fake process tables.
//
// The program ends bridge processes of our user by name. The window under
// test sees only the processes whose program file lies in the test's folder
// (or a fake table), so a bridge the developer runs is never seen or ended,
// and the clean-up ends only the processes of that folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <vector>

#include "bridge_process.h"
#include "cxpdata.h"
#include "fixed_ports.h"
#include "process_tables.h"
#include "reader_support.h"
#include "window_fixture.h"

using namespace std::chrono_literals;
using readertest::waitUntil;

namespace {

constexpr uid_t kOwnUid = FakeProcessTable::kOwnUid;
constexpr uid_t kOtherUid = FakeProcessTable::kOtherUid;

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
        WindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(fixedports::portsFree({kMsfsBridgePort, kPrepar3dBridgePort}));
        folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
        useProcessTable(ours);
    }

    void TearDown() override {
        WindowTest::TearDown();
        for (const char *name : {kMsfsBridgeExecutable, kPrepar3dBridgeExecutable}) {
            for (pid_t pid : ours.pidsNamed(name)) {
                ::kill(pid, SIGKILL);
            }
            EXPECT_TRUE(waitUntil([&] { return ours.pidsNamed(name).empty(); })) << name;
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
        EXPECT_TRUE(waitUntil([&] { return ours.pidsNamed(name).size() == 1; }));
        return pid;
    }

    void choose(int index) { window().ui->devicesComboBox_FSimSW->setCurrentIndex(index); }

    const QString simConnect = folder.filePath(QStringLiteral("SimConnect"));
    // The machine's processes, as far as they run a program of our folder.
    FolderProcessTable ours{simConnect.toStdString()};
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
        const std::vector<pid_t> running = ours.pidsNamed(bridge.executable);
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
        EXPECT_TRUE(waitUntil([&] { return ours.pidsNamed(bridge.executable).empty(); }));
        EXPECT_EQ(w.xpData->bridgePort(), 0);
        EXPECT_TRUE(fixedports::portsFree({bridge.port}));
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
    const std::vector<pid_t> running = ours.pidsNamed(kPrepar3dBridgeExecutable);
    ASSERT_EQ(running.size(), 1u);
    EXPECT_NE(running[0], earlier);
    EXPECT_EQ(running[0], w.xpData->lastStartedBridge());
    EXPECT_EQ(w.xpData->bridgePort(), 9998);
}

TEST_F(SimulatorSelection, StartUpEndsABridgeLeftRunning) {
    placeStandIn(kMsfsBridgeExecutable);
    startStandIn(kMsfsBridgeExecutable);
    makeWindow();
    EXPECT_TRUE(waitUntil([&] { return ours.pidsNamed(kMsfsBridgeExecutable).empty(); }));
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

TEST_F(SimulatorSelection, OnlyBridgesOfOurOwnUserAreEndedAtStartAndOnAChoice) {
    placeStandIn(kPrepar3dBridgeExecutable);
    useProcessTable(processes);
    processes.add({100, kOtherUid, kPrepar3dBridgeExecutable});
    processes.add({101, kOtherUid, kMsfsBridgeExecutable});
    processes.add({102, kOwnUid, "quenrowprepar3dsim.exe"});
    processes.add({103, kOwnUid, kMsfsBridgeExecutable});
    processes.add({104, kOwnUid, kPrepar3dBridgeExecutable});
    karvcurve &w = makeWindow();
    // The first of each name, MSFS 2020 first.
    EXPECT_EQ(processes.ended(), (std::vector<pid_t>{103, 102}));

    choose(2);
    EXPECT_EQ(processes.ended(), (std::vector<pid_t>{103, 102, 104}));
    // Another user's Prepar3D bridge still runs: the running check counts
    // every user's, so ours is not started.
    EXPECT_EQ(w.xpData->lastStartedBridge(), -1);
    EXPECT_TRUE(ours.pidsNamed(kPrepar3dBridgeExecutable).empty());
}

namespace {

// CXpData::setSimulator on a fake process table, on ports the system picks.
// The bridge it may start is /bin/true under the bridge's name: it ends by
// itself at once.
class BridgeHandOver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bridgeFolder.isValid());
        const QString program = bridgeFolder.filePath(QLatin1String(kPrepar3dBridgeExecutable));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        CXpData::Options options;
        options.xplane.localBasePort = 0;
        options.msfsPort = 0;
        options.prepar3dPort = 0;
        options.bridgeFolder = bridgeFolder.path().toStdString() + "/";
        options.processes = &table;
        reader = std::make_unique<CXpData>(options);
        // A bridge left running, listed only after the reader's start-up.
        table.add({200, kOwnUid, kPrepar3dBridgeExecutable});
    }

    // Chooses Prepar3D; returns how long the choice took.
    std::chrono::steady_clock::duration choosePrepar3d() {
        const auto start = std::chrono::steady_clock::now();
        reader->setSimulator(3);
        return std::chrono::steady_clock::now() - start;
    }

    QTemporaryDir bridgeFolder;
    FakeProcessTable table;
    std::unique_ptr<CXpData> reader;
};

}  // namespace

TEST_F(BridgeHandOver, TheNewBridgeStartsOnceTheEndedOneHasLeftTheList) {
    table.lingerFor(300ms);
    const auto took = choosePrepar3d();
    EXPECT_EQ(table.ended(), std::vector<pid_t>{200});
    // Started at all only because the running check no longer saw the old one.
    EXPECT_GT(reader->lastStartedBridge(), 0);
    EXPECT_GE(took, 250ms);
    EXPECT_NE(reader->bridgePort(), 0);
}

TEST_F(BridgeHandOver, ABridgeThatStaysListedSkipsTheStartAfterTheWaitLimit) {
    table.lingerForever();
    const auto took = choosePrepar3d();
    EXPECT_EQ(table.ended(), std::vector<pid_t>{200});
    EXPECT_EQ(reader->lastStartedBridge(), -1);
    EXPECT_GE(took, std::chrono::milliseconds(CXpData::kBridgeEndWaitMs));
    EXPECT_NE(reader->bridgePort(), 0);  // the socket is opened all the same
}
