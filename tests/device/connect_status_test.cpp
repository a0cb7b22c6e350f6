// Connect against the emulated controller when it cannot be used: the box
// stays "Device Offline", and the status bar says whether no yoke was listed
// or a listed one could not be opened (with hidapi's reason), until
// something else replaces the text.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTest>
#include <string>
#include <vector>

#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

Emulator &emu() {
    return Emulator::instance();
}

const std::string kMainPath = Emulator::defaultDevices()[0].path;

const char kNotOpened[] =
    "Yoke found but not opened: Failed to open a device with path 'emu://yoke/main/if1': "
    "Permission denied; see packaging/udev/ in the README";

struct FailureCase {
    const char *name;
    std::vector<yoke::DeviceEntry> devices;
    bool openFails;
    const char *status;
    bool logged;  // a log line names the path and the reason
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.name;
}

class ConnectStatus : public WindowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ConnectStatus, TellsWhyTheYokeCouldNotBeUsed) {
    const FailureCase &c = GetParam();
    emu().setDevices(c.devices);
    emu().setOpenFails(kMainPath, c.openFails);
    karvcurve &w = makeWindow();
    MessageLog log;

    w.ui->pushButton_openPort->click();

    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_TRUE(w.ui->pushButton_openPort->isEnabled());
    EXPECT_EQ(w.ui->statusbar->currentMessage(), QLatin1String(c.status));
    const QStringList failed = log.matching(QStringLiteral("open main device failed"));
    if (!c.logged) {
        EXPECT_TRUE(failed.isEmpty()) << failed.join('\n').toStdString();
    } else {
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed.first().contains(QString::fromStdString(kMainPath)))
            << failed.first().toStdString();
        EXPECT_TRUE(failed.first().contains(QLatin1String("Permission denied")))
            << failed.first().toStdString();
    }

    // The text stays while nothing replaces it.
    QTest::qWait(100);
    EXPECT_EQ(w.ui->statusbar->currentMessage(), QLatin1String(c.status));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ConnectStatus,
    ::testing::Values(
        FailureCase{"NoneListed", {}, false, "No yoke found", false},
        // Only another interface of the controller: not the one that takes frames.
        FailureCase{"OtherInterfaceOnly",
                    {{"emu://yoke/main/if0", yoke::kVendorId, yoke::kMainProductId, 0}},
                    false,
                    "No yoke found",
                    false},
        FailureCase{"ListedButNotOpened", Emulator::defaultDevices(), true, kNotOpened, true}),
    [](const ::testing::TestParamInfo<FailureCase> &info) { return std::string(info.param.name); });

class ConnectAgain : public WindowTest {};

// Once the yoke opens, the failure's text goes; the link comes up as usual.
TEST_F(ConnectAgain, ConnectThatOpensClearsTheFailureText) {
    emu().setOpenFails(kMainPath);
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    ASSERT_EQ(w.ui->statusbar->currentMessage(), QLatin1String(kNotOpened));
    boxes.clear();

    emu().setOpenFails(kMainPath, false);
    w.ui->pushButton_openPort->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.deviceConnected == 1; }, 5000));
    EXPECT_EQ(w.ui->statusbar->currentMessage(), QString());
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

}  // namespace
