// The parameter tree of the "Configure" tab: its set-up from the tree file,
// the selected cell and the position text, and the values of the system and
// channel records, from a missing file to the emulated controller.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <cstring>

#include "remap.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// A serial-number word from its five parts.
u32 serialWord(u32 type, u32 part2, u32 part3, u32 part4, u32 part5) {
    return type | part2 << 8 | part3 << 15 | part4 << 19 | part5 << 24;
}

UART_get_sys_config_t systemRecord(u32 hardware, u32 device, u32 serial, u32 channels) {
    UART_get_sys_config_t record{};
    record.header[0] = 0xAE;
    record.header[3] = CMD_GET_SYS_CONFIG;
    record.header[4] = PayloadLength::kSysConfigReply;
    record.Hardware_version = hardware;
    record.Device_version = device;
    record.Serial_number = serial;
    record.Channels_number = channels;
    record.System_reserved = 0x55667788;
    return record;
}

class TreeWindow : public WindowTest {
protected:
    QAbstractItemModel *model() { return window().ui->view->model(); }
    // Column 1 of the children of a top-level row.
    QStringList values(int topRow) {
        QStringList out;
        const QModelIndex parent = model()->index(topRow, 0);
        for (int row = 0; row < model()->rowCount(parent); ++row) {
            out << model()->index(row, 1, parent).data().toString();
        }
        return out;
    }
    QString cell(int row, int column, const QModelIndex &parent = QModelIndex()) {
        return model()->index(row, column, parent).data().toString();
    }

    void click(const QModelIndex &index) {
        QTreeView *view = window().ui->view;
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(index).center());
    }
    karvcurve &shownWindow() {
        karvcurve &w = makeWindow();
        w.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_4);
        return w;
    }
};

}  // namespace

TEST_F(TreeWindow, IsBuiltFromTheTreeFile) {
    karvcurve &w = makeWindow();
    QTreeView *view = w.ui->view;
    ASSERT_EQ(model()->rowCount(), 3);
    EXPECT_EQ(model()->rowCount(model()->index(0, 0)), 4);
    EXPECT_EQ(model()->rowCount(model()->index(1, 0)), 15);
    EXPECT_EQ(model()->rowCount(model()->index(2, 0)), 15);
    QStringList headers;
    for (int column = 0; column < model()->columnCount(); ++column) {
        headers << model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headers, (QStringList{"Name", "Value", "Unit", "Min", "Max", "Access"}));
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(view->isExpanded(model()->index(0, 0)));
    EXPECT_TRUE(view->isExpanded(model()->index(1, 0)));
    EXPECT_TRUE(view->isExpanded(model()->index(2, 0)));
    const int widths[] = {200, 90, 140, 60, 60};
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(view->columnWidth(column), widths[column]) << column;
    }
    EXPECT_EQ(w.treeParentRow, -1);
    EXPECT_EQ(w.treeRow, -1);
}

// Without the file the tree has its headers only; a system record still
// becomes the working record and sets the device type.
TEST_F(TreeWindow, MissingFileGivesHeadersOnly) {
    folder.removeFile(QStringLiteral("SimConnect/tree_profile.txt"));
    karvcurve &w = makeWindow();
    EXPECT_EQ(model()->rowCount(), 0);
    EXPECT_EQ(model()->columnCount(), 6);
    EXPECT_EQ(model()->headerData(5, Qt::Horizontal).toString(), "Access");

    UART_get_sys_config_t record = systemRecord(0x030201, 0x060504, serialWord(2, 1, 1, 1, 1), 2);
    w.onUARTget_sys_config(&record);
    EXPECT_EQ(std::memcmp(&w.workSysConfig, &record, sizeof w.workSysConfig), 0);
    EXPECT_EQ(w.deviceTypeFlag, 1);
    EXPECT_EQ(w.remapDialog->deviceTypeFlag, 1);
    UART_get_chan_config_t channel{};
    channel.velocity_limit = 5;
    w.onUARTget_channel_config(1, &channel);
    EXPECT_EQ(float(w.workChanConfig[1].velocity_limit), 5.0f);
    EXPECT_EQ(model()->rowCount(), 0);
}

// A file without the channel rows: a channel record changes nothing in the
// rows that are there, although they sit where the children would be.
TEST_F(TreeWindow, RowsTheFileLacksGetNoValues) {
    folder.writeTreeProfile("Only\tkeep\n");
    karvcurve &w = makeWindow();
    UART_get_chan_config_t channel{};
    channel.channel_param_0 = 9;
    w.onUARTget_channel_config(0, &channel);
    UART_get_sys_config_t record = systemRecord(1, 1, 1, 2);
    w.onUARTget_sys_config(&record);
    EXPECT_EQ(cell(0, 1), "keep");
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(w.workChanConfig[0].channel_param_0, 9);
}

// The system record's rows, through the two formatters: bits 24 to 31 of a
// version are not shown; a serial part below 10 gets a leading zero; device
// types 1 and 2 are known; row 3 shows the low byte of the channel count.
TEST_F(TreeWindow, SystemRecordShowsVersionsSerialNumberAndChannels) {
    struct Case {
        u32 hardware, device, serial, channels;
        QStringList rows;
        int flag;
    };
    const Case cases[] = {
        {0x030201,
         0xFF030201,
         serialWord(1, 24, 3, 15, 7),
         2,
         {"V 1.2.3", "V 1.2.3", "01.240315.07", "2"},
         1},
        {0xFFFFFF,
         0,
         serialWord(2, 100, 10, 31, 255),
         258,
         {"V 255.255.255", "V 0.0.0", "02.1001031.255", "2"},
         1},
        {0x0A0B0C,
         0x01000000,
         serialWord(3, 9, 15, 0, 10),
         1,
         {"V 12.11.10", "V 0.0.0", "03.091500.10", "1"},
         99},
        {0, 0, serialWord(0, 0, 0, 0, 0), 0, {"V 0.0.0", "V 0.0.0", "00.000000.00", "0"}, 99},
        {0, 0, serialWord(255, 127, 0, 0, 0), 2, {"V 0.0.0", "V 0.0.0", "255.1270000.00", "2"}, 99},
    };
    karvcurve &w = makeWindow();
    for (const Case &c : cases) {
        const std::string label = c.rows.join(", ").toStdString();
        UART_get_sys_config_t record = systemRecord(c.hardware, c.device, c.serial, c.channels);
        w.onUARTget_sys_config(&record);
        EXPECT_EQ(values(0), c.rows) << label;
        EXPECT_EQ(w.deviceTypeFlag, c.flag) << label;
        EXPECT_EQ(w.remapDialog->deviceTypeFlag, c.flag) << label;
        EXPECT_EQ(std::memcmp(&w.workSysConfig, &record, sizeof w.workSysConfig), 0) << label;
    }
    // The channel rows are not touched.
    EXPECT_EQ(values(1).first(), "0");
}

// After Connect the system and both channel records come from the
// controller's replies.
TEST_F(TreeWindow, ConnectFillsTheTreeFromTheController) {
    Emulator &emu = Emulator::instance();
    yoke::SystemConfig system = Emulator::defaultSystemConfig();
    system.serialNumber = serialWord(2, 24, 3, 15, 7);
    system.hardwareVersion = 0x040302;
    emu.setSystemConfig(system);
    yoke::ChannelConfig roll = Emulator::defaultUserChannel(1);
    roll.param0 = 7;
    roll.motorModel = 200;
    roll.param3 = 255;
    roll.velocityLimit = 1234.5f;
    roll.hwDefaultSpeed = -2.125f;
    emu.setUserChannel(1, roll);

    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.deviceConnected == 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return values(2).at(4) == "1234.50"; }, 5000));

    EXPECT_EQ(values(0).at(0), "V 2.3.4");
    EXPECT_EQ(values(0).at(2), "02.240315.07");
    EXPECT_EQ(values(0).at(3), "2");
    const QStringList rollRows = values(2);
    EXPECT_EQ(rollRows.mid(0, 4), (QStringList{"7", "200", QString::number(roll.param2), "255"}));
    EXPECT_EQ(rollRows.at(14), "-2.13");
    EXPECT_EQ(float(w.workChanConfig[1].velocity_limit), 1234.5f);
    EXPECT_EQ(w.workChanConfig[1].channel, 1);
    const yoke::ChannelConfig pitch = Emulator::defaultUserChannel(0);
    EXPECT_EQ(values(1).at(5), QString::number(double(pitch.forceLimit), 'f', 2));
    EXPECT_EQ(values(1).at(1), QString::number(pitch.motorModel));
}

TEST_F(TreeWindow, ClickedCellIsSelectedAndItsPositionShown) {
    karvcurve &w = shownWindow();
    const QModelIndex pitch = model()->index(1, 0);

    click(model()->index(3, 1, pitch));
    EXPECT_EQ(w.treeParentRow, 1);
    EXPECT_EQ(w.treeRow, 3);
    EXPECT_EQ(w.ui->statusbar->currentMessage(), "Position: (3,1)");
    EXPECT_EQ(w.ui->statusbar->styleSheet(), "color:black");

    click(pitch);
    EXPECT_EQ(w.treeParentRow, -1);
    EXPECT_EQ(w.treeRow, 1);
    EXPECT_EQ(w.ui->statusbar->currentMessage(), "Position: (1,0) in top level");

    click(model()->index(14, 2, model()->index(2, 0)));
    EXPECT_EQ(w.treeParentRow, 2);
    EXPECT_EQ(w.treeRow, 14);
    EXPECT_EQ(w.ui->statusbar->currentMessage(), "Position: (14,2)");
}

// A cell below the second level names no field of a record.
TEST_F(TreeWindow, CellBelowTheSecondLevelSelectsNoField) {
    folder.writeTreeProfile("System\nPitch\n  a\t1\n  b\t2\n    deep\t3\n");
    karvcurve &w = shownWindow();
    const QModelIndex b = model()->index(1, 0, model()->index(1, 0));
    w.ui->view->expand(b);
    click(model()->index(0, 1, b));
    EXPECT_EQ(w.treeParentRow, -1);
    EXPECT_EQ(w.treeRow, 0);
    EXPECT_EQ(w.ui->statusbar->currentMessage(), "Position: (0,1)");

    click(b);
    EXPECT_EQ(w.treeParentRow, 1);
    EXPECT_EQ(w.treeRow, 1);
}
