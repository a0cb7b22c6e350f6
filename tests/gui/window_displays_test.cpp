// What the main window shows by itself: the plot as the constructor leaves
// it, the About boxes, the flight fields and LCDs (given their values where
// they can be seen, and again when their page is shown), and the
// flight-data tick with the simulator lamp, fed by bridge datagrams sent to
// the MSFS bridge's port or by the emulated X-Plane.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cxpdata.h"
#include "fixed_ports.h"
#include "flight_data.h"
#include "lockscreenw.h"
#include "qcustomplot.h"
#include "setconf.h"
#include "setting.h"
#include "sim_bridge_packet.h"
#include "widget_updates.h"
#include "window_fixture.h"
#include "xplane_peer.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// The rows of every plain dialog shown while it lives: the texts of the
// labels in each row of the dialog's grid.
class DialogRows : public QObject {
public:
    DialogRows() { qApp->installEventFilter(this); }
    ~DialogRows() override { qApp->removeEventFilter(this); }
    QVector<QStringList> rows;
    QString title;
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog != nullptr &&
            qobject_cast<QMessageBox *>(dialog) == nullptr) {
            ++shown;
            title = dialog->windowTitle();
            rows.clear();
            if (auto *grid = qobject_cast<QGridLayout *>(dialog->layout())) {
                for (int row = 0; row < grid->rowCount(); ++row) {
                    QStringList cells;
                    for (int column = 0; column < grid->columnCount(); ++column) {
                        QLayoutItem *item = grid->itemAtPosition(row, column);
                        auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr;
                        cells << (label ? label->text() : QString());
                    }
                    rows << cells;
                }
            }
            EXPECT_TRUE(dialog->isModal());
            EXPECT_GE(dialog->minimumWidth(), 400);
            EXPECT_GE(dialog->minimumHeight(), 80);
        }
        return QObject::eventFilter(watched, event);
    }
};

// Rows one per line, cells joined by " | ".
std::string text(const QVector<QStringList> &rows) {
    QStringList lines;
    for (const QStringList &row : rows) {
        lines << row.join(QStringLiteral(" | "));
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

QString green(const char *name) {
    return QStringLiteral("<font color=green>%1</font>").arg(QLatin1String(name));
}

class Displays : public WindowTest {
protected:
    karvcurve &connected() {
        karvcurve &w = makeWindow();
        w.ui->pushButton_openPort->click();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.deviceConnected == 1; }, 5000));
        return w;
    }
};

}  // namespace

TEST_F(Displays, PlotAfterConstruction) {
    karvcurve &w = makeWindow();
    QCustomPlot *plot = w.ui->customplot1;
    ASSERT_EQ(plot->graphCount(), 8);

    QCustomPlot fresh;
    const QPen newGraphPen = fresh.addGraph()->pen();
    const QPen pens[] = {QPen(Qt::blue), newGraphPen,   QPen(Qt::DashLine), QPen(Qt::DashLine),
                         QPen(Qt::red),  QPen(Qt::red), QPen(Qt::black),    QPen(Qt::black)};
    for (int g = 0; g < 8; ++g) {
        EXPECT_EQ(plot->graph(g)->pen(), pens[g]) << "graph " << g;
        // One pixel wide (a dashed pen of Qt 5 has width 0: cosmetic, one pixel).
        EXPECT_EQ(qMax(1, plot->graph(g)->pen().width()), 1) << "graph " << g;
        EXPECT_EQ(plot->graph(g)->keyAxis(), plot->xAxis) << "graph " << g;
        EXPECT_EQ(plot->graph(g)->valueAxis(), plot->yAxis) << "graph " << g;
    }
    EXPECT_EQ(plot->graph(2)->pen().color(), QColor(Qt::black));
    EXPECT_EQ(plot->graph(2)->pen().style(), Qt::DashLine);

    // Points sorted by key: a vertical line at 0 and a horizontal one at 0.
    const auto points = [&](int g) {
        QVector<QPointF> out;
        for (auto it = plot->graph(g)->data()->constBegin();
             it != plot->graph(g)->data()->constEnd(); ++it) {
            out << QPointF(it->key, it->value);
        }
        return out;
    };
    const QVector<QPointF> vertical{{0, 250}, {0, -250}};
    const QVector<QPointF> horizontal{{-100, 0}, {100, 0}};
    for (int g : {0, 1, 6, 7}) {
        EXPECT_TRUE(points(g).isEmpty()) << "graph " << g;
    }
    EXPECT_EQ(points(2), vertical);
    EXPECT_EQ(points(3), horizontal);
    EXPECT_EQ(points(4), vertical);
    EXPECT_EQ(points(5), horizontal);

    EXPECT_EQ(plot->xAxis->range(), QCPRange(-100, 100));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-120, 120));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("Position（mm）"));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Force（N）"));
    EXPECT_EQ(plot->xAxis->ticker()->tickCount(), 11);
    EXPECT_EQ(plot->yAxis->ticker()->tickCount(), 11);
    EXPECT_EQ(plot->interactions(), QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    // The opposite axes follow.
    plot->xAxis->setRange(-10, 30);
    EXPECT_EQ(plot->xAxis2->range(), QCPRange(-10, 30));
}

TEST_F(Displays, AboutApplication) {
    karvcurve &w = makeWindow();
    DialogRows dialogs;
    w.ui->actionAbout_Application->trigger();
    EXPECT_EQ(dialogs.shown, 1);
    EXPECT_EQ(dialogs.title, "About Application");
    EXPECT_EQ(text(dialogs.rows), text({{green("Version"), "2.2.8"}, {green("Edition"), "Final"}}));
    EXPECT_EQ(boxes.titles(), QStringList{"About Application"});
}

TEST_F(Displays, AboutHardwareOfAKnownDevice) {
    Emulator &emu = Emulator::instance();
    yoke::SystemConfig system = Emulator::defaultSystemConfig();
    system.hardwareVersion = 0xFF030201;
    system.deviceVersion = 0x000A0B0C;
    system.serialNumber = 2 | 24u << 8 | 3u << 15 | 15u << 19 | 7u << 24;
    emu.setSystemConfig(system);
    yoke::ChannelConfig pitch = Emulator::defaultUserChannel(0);
    pitch.motorModel = 3;
    pitch.velocityLimit = 2999.6f;
    pitch.forceLimit = 150.4f;
    pitch.rangeLimit = 82.4f;
    emu.setUserChannel(0, pitch);
    yoke::ChannelConfig roll = Emulator::defaultUserChannel(1);
    roll.motorModel = 4;
    roll.velocityLimit = 1000;
    roll.forceLimit = 60.6f;
    roll.rangeLimit = 90;
    emu.setUserChannel(1, roll);

    karvcurve &w = connected();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.workChanConfig[1].motor_model == 4; }, 5000));
    DialogRows dialogs;
    w.ui->actionAbout_Hardware->trigger();
    EXPECT_EQ(dialogs.title, "About Hardware");
    const QVector<QStringList> rows{
        {green("Hardware_version"), "V 1.2.3"},
        {green("Device_version"), "V 12.11.10"},
        {green("Serial_number"), "02.240315.07"},
        {green("Channels_number"), QString::number(system.channelsNumber)},
        {green("Pitch_motor_model"), "3"},
        {green("Pitch_velocity_limit"), "3000"},
        {green("Pitch_force_limit"), "150"},
        {green("Pitch_range_limit"), "82"},
        {green("Roll_motor_model"), "4"},
        {green("Roll_velocity_limit"), "1000"},
        {green("Roll_force_limit"), "61"},
        {green("Roll_range_limit"), "90"},
    };
    EXPECT_EQ(text(dialogs.rows), text(rows));
    EXPECT_EQ(boxes.titles(), QStringList{"About Hardware"});
}

TEST_F(Displays, AboutHardwareOfAnotherDeviceWarns) {
    yoke::SystemConfig system = Emulator::defaultSystemConfig();
    system.serialNumber = 5 | 24u << 8;
    Emulator::instance().setSystemConfig(system);
    karvcurve &w = connected();
    DialogRows dialogs;
    w.ui->actionAbout_Hardware->trigger();
    EXPECT_EQ(w.deviceTypeFlag, 99);
    EXPECT_EQ(text(dialogs.rows), "<font color=red>Warning</font> | No Device Connect");
}

TEST_F(Displays, AboutHardwareNeedsTheDevice) {
    karvcurve &w = makeWindow();
    DialogRows dialogs;
    w.ui->actionAbout_Hardware->trigger();
    EXPECT_EQ(dialogs.shown, 0);
    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
}

namespace {

// Both flight records as they were, back when it goes: the tests write them
// directly, and other tests expect what the simulators left there.
class KeptFlightRecords {
public:
    KeptFlightRecords() : xplane(XPlaneFlightData), bridge(BridgeFlightData) {}
    ~KeptFlightRecords() {
        XPlaneFlightData = xplane;
        BridgeFlightData = bridge;
    }

private:
    FlightDataBlock xplane;
    FlightDataBlock bridge;
};

bool integerSlot(int slot) {
    return slot == 6 || slot == 7 || slot == 9;
}

// Every slot of the record a value of its own: the float slots index × 10
// plus base, the integer slots 1000 (or -1000) plus index.
void fillSlots(FlightDataBlock &block, double base) {
    auto *bytes = reinterpret_cast<unsigned char *>(&block);
    for (int slot = 0; slot < int(sizeof block / 4); ++slot) {
        if (integerSlot(slot)) {
            const std::int32_t v = (base < 0 ? -1000 : 1000) + slot;
            std::memcpy(bytes + 4 * slot, &v, 4);
        } else {
            const float v = float(10 * slot + base);
            std::memcpy(bytes + 4 * slot, &v, 4);
        }
    }
}

double slotValue(const FlightDataBlock &block, int slot) {
    const auto *bytes = reinterpret_cast<const unsigned char *>(&block);
    if (integerSlot(slot)) {
        std::int32_t v;
        std::memcpy(&v, bytes + 4 * slot, 4);
        return v;
    }
    float v;
    std::memcpy(&v, bytes + 4 * slot, 4);
    return v;
}

}  // namespace

// Each flight field of the removed parameter-table page shows its own slot
// of the selected simulator's record, and the feedback fields their
// channel's position, force and trim, when the page can be seen (here: shown
// by the test). While it cannot, they are given nothing.
TEST_F(Displays, EveryFlightFieldShowsItsOwnSlotOfTheSelectedRecord) {
    const KeptFlightRecords kept;
    karvcurve &w = makeWindow();
    fillSlots(XPlaneFlightData, 1.25);
    fillSlots(BridgeFlightData, -3.5);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < 3; ++k) {
            w.feedback[c][k] = fp32(0.5 + 7 * c + 2 * k);
        }
    }
    const struct {
        const char *field;
        int slot;
    } flightFields[] = {
        {"l1", 0},   {"l2", 2},   {"l3", 1},   {"l4", 8},   {"l5", 7},   {"l6", 6},
        {"l7", 5},   {"l8", 3},   {"l9", 4},   {"l10", 9},  {"l11", 13}, {"l12", 10},
        {"l13", 11}, {"l14", 22}, {"l16", 30}, {"l17", 31},
    };
    const struct {
        const char *field;
        int channel;
        int value;  // position, force, trim position
    } feedback[] = {
        {"l21", 0, 0}, {"l22", 0, 1}, {"l23", 0, 2}, {"l24", 1, 0}, {"l25", 1, 1}, {"l26", 1, 2},
    };

    // The page is gone from the window: nothing reaches its fields.
    QLineEdit *l1 = widget<QLineEdit>("l1");
    ASSERT_FALSE(widget_updates::canBeSeen(l1));
    const QString before = l1->text();
    w.showFlightData();
    EXPECT_EQ(l1->text(), before);

    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    w.ui->tab->show();
    ASSERT_TRUE(widget_updates::canBeSeen(l1));
    const struct {
        const char *name;
        int simulatorType;
        const FlightDataBlock &shown;
    } sources[] = {{"X-Plane", 1, XPlaneFlightData}, {"bridge", 2, BridgeFlightData}};
    for (const auto &source : sources) {
        SCOPED_TRACE(source.name);
        w.simulatorType = source.simulatorType;
        w.showFlightData();
        for (const auto &f : flightFields) {
            EXPECT_EQ(widget<QLineEdit>(f.field)->text().toStdString(),
                      QString::number(slotValue(source.shown, f.slot), 'f', 5).toStdString())
                << f.field;
        }
        for (const auto &f : feedback) {
            EXPECT_EQ(widget<QLineEdit>(f.field)->text().toStdString(),
                      QString::number(double(w.feedback[f.channel][f.value]), 'f', 5).toStdString())
                << f.field;
        }
    }
}

namespace {

const char *const kFlightLcds[] = {"LCD_airspeed", "LCD_rpm", "LCD_gs", "LCD_AoA"};

// The record's values for the four LCDs of the Effects page, in
// kFlightLcds' order: airspeed, engine speed, ground speed and AoA, each
// whole, from base.
void setLcdValues(FlightDataBlock &record, int base) {
    record.indicatedAirspeed = float(base + 0.4);
    record.engineRpmMain = float(base + 1000);
    record.groundSpeed = base + 7;
    record.angleOfAttack = float(base / 100 + 0.2);
}
std::vector<double> lcdValues(int base) {
    return {double(base), double(base + 1000), double(base + 7), double(base / 100)};
}

}  // namespace

// The LCDs of the Effects page are given nothing while another page is
// shown; the page shown, they show the newest values the flight-data display
// had, and while it is shown each value given.
TEST_F(Displays, TheFlightPageShowsTheNewestValuesWhenItIsShown) {
    const KeptFlightRecords kept;
    karvcurve &w = makeWindow();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.simulatorType = 1;
    ASSERT_NE(w.ui->tabWidget->currentWidget(), w.ui->tab_6);
    const auto lcds = [&] {
        std::vector<double> values;
        for (const char *lcd : kFlightLcds) {
            values.push_back(widget<QLCDNumber>(QLatin1String(lcd))->value());
        }
        return values;
    };
    const std::vector<double> untouched = lcds();

    setLcdValues(XPlaneFlightData, 100);
    w.showFlightData();
    EXPECT_EQ(lcds(), untouched);
    setLcdValues(XPlaneFlightData, 200);
    w.showFlightData();
    EXPECT_EQ(lcds(), untouched);

    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    EXPECT_EQ(lcds(), lcdValues(200));

    setLcdValues(XPlaneFlightData, 300);  // seen: shown at once
    w.showFlightData();
    EXPECT_EQ(lcds(), lcdValues(300));

    // Hidden again, and shown after two more values; the record the values
    // came from was X-Plane's, though another simulator is chosen meanwhile.
    w.ui->tabWidget->setCurrentIndex(0);
    setLcdValues(XPlaneFlightData, 400);
    w.showFlightData();
    setLcdValues(XPlaneFlightData, 500);
    w.showFlightData();
    EXPECT_EQ(lcds(), lcdValues(300));
    w.simulatorType = 2;
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    EXPECT_EQ(lcds(), lcdValues(500));
}

// The AGL field's box shows for Prepar3D: the field shows then the height
// of the last bridge record the flight-data display had, given while the box
// was hidden, though X-Plane's records came after it.
TEST_F(Displays, TheAglFieldShownForPrepar3dShowsTheLastBridgeHeight) {
    const KeptFlightRecords kept;
    karvcurve &w = makeWindow();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    QLineEdit *height = w.ui->SoftHeight;
    height->setText(QStringLiteral("untouched"));
    ASSERT_FALSE(widget_updates::canBeSeen(height));
    w.simulatorType = 2;
    BridgeFlightData.heightAboveGround = 12.25f;
    w.showFlightData();
    BridgeFlightData.heightAboveGround = 13.5f;
    w.showFlightData();
    w.simulatorType = 1;
    XPlaneFlightData.heightAboveGround = 99;
    w.showFlightData();
    EXPECT_EQ(height->text(), "untouched");

    w.ui->devicesComboBox_FSimSW->setCurrentText(QStringLiteral("Prepar3D"));
    ASSERT_TRUE(widget_updates::canBeSeen(height));
    EXPECT_EQ(height->text(), "13.50");
    BridgeFlightData.heightAboveGround = 14.75f;  // seen: shown at once
    w.showFlightData();
    EXPECT_EQ(height->text(), "14.75");
}

namespace {

// Sends bridge datagrams to the MSFS bridge's port, as the bridge does.
class BridgeSender {
public:
    BridgeSender() : fd(::socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~BridgeSender() { ::close(fd); }
    bool send(bool connected, const SimVarBlock &block) {
        std::uint8_t bytes[kSimBridgePacketSize];
        SimBridgePacket::encode(connected, block, bytes);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(8998);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
               long(sizeof bytes);
    }

private:
    int fd;
};

}  // namespace

// A bridge marks by a wing span of 10.9728 (within 0.001) an aircraft whose
// angle of attack and engine speed come in slots 37 and 38.
TEST_F(Displays, BridgeValuesFillTheFlightParameters) {
    ASSERT_TRUE(fixedports::portsFree({8998}));
    const KeptFlightRecords kept;
    karvcurve &w = connected();
    w.ui->devicesComboBox_FSimSW->setCurrentIndex(1);  // MSFS
    ASSERT_EQ(w.xpData->bridgePort(), 8998);
    // The Effects page with the LCDs, and the AGL field's box, which only
    // Prepar3D shows.
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    w.ui->setting->show();
    // The hidden speed field shows the X-Plane record's ground speed, whatever
    // the simulator.
    XPlaneFlightData.groundSpeed = 42;
    w.ui->pushButton_connect_Fsim->click();
    ASSERT_TRUE(w.timerNamed("xplaneTimer")->isActive());

    struct Case {
        double wingSpan;
        bool connected;
        double aoa, rpm;
    };
    const Case cases[] = {
        {10.9728, true, 12, 95}, {10.9733, false, 12, 95},  {10.9723, true, 12, 95},
        {10.975, true, 6, 2000}, {10.9708, false, 6, 2000}, {0, true, 6, 2000},
    };
    BridgeSender bridge;
    double speed = 100;
    for (const Case &c : cases) {
        SimVarBlock block;
        block.values[kSimVarIncidenceAlpha] = 0.1;  // radians: 5.7 degrees
        block.values[kSimVarEngineRpm] = 2000;
        block.values[kSimVarAoA] = 12;
        block.values[kSimVarEng1RpmLocal] = 95;
        block.values[kSimVarWingSpan] = c.wingSpan;
        block.values[kSimVarAltAboveGround] = 123.456;
        block.values[kSimVarGroundVelocity] = 150;
        // A new airspeed tells this datagram's values from the last ones.
        block.values[kSimVarAirspeedIndicated] = ++speed;
        const bool shown = QTest::qWaitFor(
            [&] {
                bridge.send(c.connected, block);
                return w.ui->LCD_airspeed->value() == speed;
            },
            5000);
        ASSERT_TRUE(shown) << "wing span " << c.wingSpan;
        EXPECT_EQ(w.ui->LCD_AoA->value(), c.aoa) << "wing span " << c.wingSpan;
        EXPECT_EQ(w.ui->LCD_rpm->value(), c.rpm) << "wing span " << c.wingSpan;
        EXPECT_EQ(w.ui->SoftHeight->text(), "123.46");
        EXPECT_EQ(w.ui->LCD_gs->value(), 150);
        EXPECT_EQ(w.ui->label_flightSimConState->text(),
                  c.connected ? "Flight Sim Connected" : "Flight Sim Not Connected");
        EXPECT_EQ(w.ui->label_flightSimLed->styleSheet(), c.connected ? w.ledGreen : w.ledYellow);
    }
    // The speed field, shown by the test, on its page.
    w.ui->lineEdit_airplane_speed->show();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
    EXPECT_EQ(w.ui->lineEdit_airplane_speed->text().toStdString(), "42.00");
    w.ui->pushButton_Disconnect_Fsim->click();
}

// The emulated X-Plane fills the flight parameters; the AGL field keeps
// what it showed.
TEST_F(Displays, XPlaneFillsTheFlightParametersAndLeavesTheAglFieldAlone) {
    ASSERT_TRUE(fixedports::portsFree({49009}));
    XPlanePeer xplane;
    xplane.setDefaultDatarefs();
    xplane.setDataref("sim/flightmodel/position/indicated_airspeed", {123.4f});
    xplane.setDataref("sim/flightmodel2/misc/AoA_angle_degrees", {4.2f});
    xplane.setDataref("sim/cockpit2/engine/indicators/engine_speed_rpm",
                      {2400, 2400, 0, 0, 0, 0, 0, 0});
    xplane.setDataref("sim/flightmodel/position/groundspeed", {50.0f});  // m/s: 97 knots
    ASSERT_TRUE(xplane.start());

    folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
    karvcurve &w = connected();
    ASSERT_EQ(w.simulatorType, 1);
    // The Effects page with the LCDs, the AGL field's box, which only
    // Prepar3D shows, and the removed parameter-table page.
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    w.ui->setting->show();
    w.ui->tab->show();
    w.ui->SoftHeight->setText("untouched");
    w.ui->pushButton_connect_Fsim->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ui->LCD_airspeed->value() == 123; }, 5000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w.ui->label_flightSimConState->text() == "Flight Sim Connected"; }, 5000));
    EXPECT_EQ(w.ui->label_flightSimLed->styleSheet(), w.ledGreen);
    EXPECT_EQ(w.ui->LCD_AoA->value(), 4);
    EXPECT_EQ(w.ui->LCD_rpm->value(), 2400);
    EXPECT_EQ(w.ui->l1->text(), "123.40000");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.ui->LCD_gs->value() == 97; }, 5000));
    EXPECT_EQ(w.ui->SoftHeight->text(), "untouched");
    // The speed field, shown by the test, on its page.
    w.ui->lineEdit_airplane_speed->show();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
    EXPECT_EQ(w.ui->lineEdit_airplane_speed->text().toStdString(), "97.00");
    w.ui->pushButton_Disconnect_Fsim->click();
    xplane.stop();
}

TEST_F(Displays, MenuActionsShowTheirDialogs) {
    karvcurve &w = makeWindow();
    w.ui->action_1->trigger();  // "Factory Settings": the access code first
    EXPECT_TRUE(w.lockScreen->isVisible());
    EXPECT_FALSE(w.settingDialog->isVisible());

    emit w.lockScreen->sendShowSetting();  // a correct access code
    EXPECT_TRUE(w.settingDialog->isVisible());
    EXPECT_FALSE(w.ui->textEdit_Debug->isHidden());
    EXPECT_EQ(w.consoleVisible, 1);

    w.workChanConfig[1].damping_variable = 2.5f;
    w.ui->actionConf_Setting->trigger();
    EXPECT_TRUE(w.confDialog->isVisible());
    EXPECT_EQ(w.confDialog->parentWidget(), &w);
    EXPECT_EQ(w.confDialog->windowType(), Qt::Tool);
    EXPECT_EQ(float(w.confDialog->chanConfig[1].damping_variable), 2.5f);
    EXPECT_EQ(boxes.count(), 0);
}
