// Construction of the main window: the state it is in before it is shown,
// its wiring, and its destruction.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QPointer>
#include <QTabWidget>

#include "cxpdata.h"
#include "lockscreenw.h"
#include "remap.h"
#include "serial.h"
#include "setconf.h"
#include "setting.h"
#include "usbget.h"
#include "window_fixture.h"

namespace {

// Builds the main window through the WindowTest fixture and inspects it without showing it. A test
// that depends on stored settings writes Effect.ini first, because the constructor reads it, and
// then calls makeWindow(). Widgets are looked up by object name, while timers, dialogs and threads
// are reached through the window's own members. Tests that build several windows in a row reset
// the fixture's pointer between them, after which references to the old window must not be used.
QStringList tabTexts(const QTabWidget *tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) {
        texts << tabs->tabText(i);
    }
    return texts;
}

}  // namespace

class WindowConstruction : public WindowTest {};

TEST_F(WindowConstruction, WithoutDeviceAllLampsWaitAndOnlyTheDisplayTimerRuns) {
    // Must come before makeWindow(): the stored simulator 0 is what makes simulatorType 1 below.
    folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
    karvcurve &w = makeWindow();

    EXPECT_EQ(w.windowTitle(), QStringLiteral("Vornix V" VORNIX_VERSION));
    // The lamps have no state of their own to ask for; their colour is the style sheet, so the
    // checks below compare it with this text.
    EXPECT_TRUE(w.ledYellow.endsWith(QLatin1String("background:yellow")));
    const struct {
        const char *lamp;
        const char *text;
        const char *shown;
    } lamps[] = {
        {"label_deviceLed", "label_deviceConState", "Device Offline"},
        {"label_flightSimLed", "label_flightSimConState", "FlightSim Not Connected"},
        {"label_faultLed", "label_faultState", "Pitch No Fault Response"},
        {"label_faultLed_2", "label_faultState_2", "Roll No Fault Response"},
        {"label_faultLed_3", "label_faultState_3", "SYS No Fault Response"},
    };
    for (const auto &row : lamps) {
        EXPECT_EQ(widget<QLabel>(row.lamp)->styleSheet(), w.ledYellow) << row.lamp;
        EXPECT_EQ(widget<QLabel>(row.text)->text(), QLatin1String(row.shown)) << row.text;
    }
    EXPECT_EQ(widget<QLabel>("AP_state")->styleSheet(), w.ledYellow);
    EXPECT_EQ(widget<QLabel>("lableAP")->text(), QStringLiteral("AutoPilot State"));

    // The comparison works both ways: the display timer has to be active, and every other timer in
    // the list has to be stopped.
    for (const QTimer *timer : w.timers()) {
        EXPECT_EQ(timer->isActive(), timer->objectName() == QLatin1String("rxDisplayTimer"))
            << timer->objectName().toStdString();
    }
    const QTimer *display = w.timerNamed("rxDisplayTimer");
    EXPECT_EQ(display->interval(), 10);
    EXPECT_EQ(display->timerType(), Qt::CoarseTimer);

    EXPECT_EQ(w.portOpen, 0);
    EXPECT_EQ(w.deviceConnected, 0);
    EXPECT_EQ(w.simulatorType, 1);
    EXPECT_EQ(w.treeParentRow, -1);
    // The same value remains when a device of an unknown type is connected, so 99 stands for no
    // known device and not just for no device.
    EXPECT_EQ(w.deviceTypeFlag, 99);
    EXPECT_EQ(w.readFailures, 0);
    EXPECT_EQ(w.hidMode, 1);
    EXPECT_EQ(w.txFrequency, 20);
    EXPECT_EQ(w.currentChannel, 0);
    EXPECT_FLOAT_EQ(w.positionFactor[0], 4.125f);
    EXPECT_FLOAT_EQ(w.positionFactor[1], 4.5f);
    EXPECT_FLOAT_EQ(w.phyTestMiddleSpeed, 30.0f);
    EXPECT_FLOAT_EQ(w.hwTrimTestSpeed, 40.0f);
    EXPECT_EQ(w.rxBufferLimit, 1048576);
    EXPECT_EQ(w.consoleVisible, 0);
    EXPECT_EQ(w.yoke_ElevatorFlag + w.Ground_Elevator_stateFlag + w.Stick_ElevatorFlag, 3);
    EXPECT_EQ(w.yoke_RudderFlag + w.Stick_RudderFlag, 0);
    // Comparing byte arrays of the full frame size checks every byte at once. The explicit size
    // matters, since the frame consists of zero bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(w.lastTxFrame), kDeviceFrameSize),
              QByteArray(kDeviceFrameSize, '\0'));
    EXPECT_TRUE(receiveBuffer.isEmpty());
    EXPECT_EQ(historyKeys.size(), 1000);
    EXPECT_EQ(historyValues.size(), 1000);
    EXPECT_EQ(w.ui->devicesComboBox_FSimSW->currentIndex(), 0);
    // No message box may appear during construction, even with the device missing.
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(WindowConstruction, ToolsMenuAndEffectsTabShowWhatTheUserMayUse) {
    karvcurve &w = makeWindow();
    QStringList tools;
    // An action's visibility is its own property, so it can be read although neither the menu nor
    // the window has been shown.
    for (QAction *action : widget<QMenu>("menu_settings")->actions()) {
        if (action->isVisible()) {
            tools << action->text();
        }
    }
    EXPECT_EQ(tools, QStringList({"Factory Settings", "Key Remap"}));
    EXPECT_EQ(tabTexts(widget<QTabWidget>("tabWidget_3")),
              QStringList({"Physics", "Stall Warning", "Ground", "Effect"}));
    EXPECT_FALSE(widget<QWidget>("ExitBoot")->isEnabled());
    (void)w;
}

TEST_F(WindowConstruction, HidesWhatTheUserDoesNotUse) {
    makeWindow();
    for (const char *name :
         {"textEdit_Debug", "updatabar", "label_69", "comboBox_port", "pushButton_searchPort",
          "yoke_lable_ldle_3", "LCD", "Test", "serialPortGroupBox_9", "serialPortGroupBox_10",
          "lineEdit_airplane_speed", "label", "label_2", "setting"}) {
        // isHidden() is true only for a widget hidden explicitly. isVisible() would be false for
        // every child of a window not yet shown and would prove nothing.
        EXPECT_TRUE(widget<QWidget>(name)->isHidden()) << name;
    }
}

TEST_F(WindowConstruction, GroupBoxTitlesAreBold) {
    makeWindow();
    // The two sheets mean the same and differ only in spaces, but styleSheet() returns the text as
    // it was set, so each box has to be listed under its exact spelling.
    const QString spaced = QStringLiteral("QGroupBox{ font-weight: bold; }");
    const QString tight = QStringLiteral("QGroupBox{font-weight: bold;}");
    for (const char *name :
         {"deviceGroupBox_2", "deviceGroupBox", "deviceGroupBox_3", "serialPortGroupBox_12",
          "serialPortGroupBox_7", "serialPortGroupBox_8", "serialPortGroupBox_9",
          "serialPortGroupBox_10", "serialPortGroupBox_11", "deviceGroupBox_5", "deviceGroupBox_6",
          "deviceGroupBox_7", "groupBox", "groupBox_5", "serialPortGroupBox_13"}) {
        EXPECT_EQ(widget<QGroupBox>(name)->styleSheet(), spaced) << name;
    }
    for (const char *name :
         {"yoke", "Ground", "Turbulences", "Stick", "motor", "Configure", "Sys", "AP"}) {
        EXPECT_EQ(widget<QGroupBox>(name)->styleSheet(), tight) << name;
    }
    // A box's title is drawn bold; its children keep their own weight.
    widget<QGroupBox>("yoke")->ensurePolished();
    // Style sheets reach a widget's font when it is polished, which normally happens at its first
    // show. Without these calls the fonts would be read too early.
    widget<QCheckBox>("yoke_checkBox")->ensurePolished();
    EXPECT_TRUE(widget<QGroupBox>("yoke")->font().bold());
    EXPECT_FALSE(widget<QCheckBox>("yoke_checkBox")->font().bold());
}

TEST_F(WindowConstruction, OwnsHiddenDialogsAndAnIdleReaderThread) {
    karvcurve &w = makeWindow();
    // The casts give the list one common element type.
    for (QWidget *dialog :
         {static_cast<QWidget *>(w.lockScreen), static_cast<QWidget *>(w.remapDialog),
          static_cast<QWidget *>(w.confDialog), static_cast<QWidget *>(w.settingDialog)}) {
        ASSERT_NE(dialog, nullptr);
        // Without a parent, Qt does not delete the dialogs along with the window, so the window
        // has to do it; the destruction test checks that. confDialog gets the window as its parent
        // once its menu action shows it.
        EXPECT_EQ(dialog->parent(), nullptr);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(w.settingDialog->windowTitle(), QStringLiteral("Factory Settings"));
    // Running but not enabled: the thread exists from the start and waits until a simulator is
    // connected.
    EXPECT_TRUE(w.xpData->isRunning());
    EXPECT_EQ(w.xpData->enabled.load(), 0);
    EXPECT_FALSE(w.usbGetThread->isRunning());
    // The window, the USB thread and the HID link each hold a hidMode of their own, and all three
    // must start out equal.
    EXPECT_EQ(w.usbGetThread->hidMode, 1);
    EXPECT_EQ(w.hidLink->hidMode, 1);
    EXPECT_EQ(w.serialPort->readBufferSize(), 1048576);
    // The second bases answer the meta-object casts.
    EXPECT_EQ(w.qt_metacast("USB_HID"), static_cast<void *>(static_cast<USB_HID *>(&w)));
    // A second base may lie at another address than the object itself, and qt_metacast() returns a
    // bare void pointer. The expected pointer is therefore cast to the base first and to void only
    // then; a direct cast to void would give the start of the object.
    EXPECT_EQ(w.usbGetThread->qt_metacast("USB_HID"),
              static_cast<void *>(static_cast<USB_HID *>(w.usbGetThread)));
    EXPECT_EQ(w.serialPort->qt_metacast("QSerialPortInfo"),
              static_cast<void *>(static_cast<QSerialPortInfo *>(w.serialPort)));
    EXPECT_FALSE(w.serialPort->isOpen());
}

// Only Qt's refusal of the serial read signal may be reported: every
// other explicit connection of the table must be made.
TEST_F(WindowConstruction, MakesEveryExplicitConnectionButTheSerialReadSignal) {
    // Declared outside the block so that the messages outlive the log, which covers only the
    // construction.
    QStringList refused;
    {
        // Has to exist before makeWindow(), as Qt reports a refused connection at the moment
        // connect() is called.
        MessageLog log;
        makeWindow();
        refused = log.matching(QStringLiteral("QObject::connect: No such"));
        refused += log.matching(QStringLiteral("QObject::connect: invalid"));
    }
    // Debug builds of the program add the place of the call.
    ASSERT_EQ(refused.size(), 1) << refused.join('\n').toStdString();
    EXPECT_TRUE(refused[0].startsWith(
        QLatin1String("QObject::connect: No such slot karvcurve::readSerialData()")))
        << refused[0].toStdString();
    // The reference makeWindow() returned was dropped inside the block, so the window is fetched
    // from the fixture.
    karvcurve &w = window();

    // Sender and receiving method of each connection. A new explicit connection by name needs a
    // row here, otherwise its loss goes unnoticed.
    const struct {
        const QObject *sender;
        const char *method;
    } table[] = {
        {w.serialPort, "slots_errorHandler"},
        {w.timerNamed("rxDisplayTimer"), "slots_rxDisplayTxt"},
        {w.lockScreen, "showSetting"},
        {w.remapDialog, "sendKeyRemap"},
        {w.remapDialog, "sendRemap"},
        {w.confDialog, "confGet"},
        {w.confDialog, "confChange"},
        {w.confDialog, "on_pushButton_loadProfile_clicked"},
        {w.confDialog, "on_pushButton_saveProfile_clicked"},
        {w.confDialog, "on_pushButton_FactoryReset_clicked"},
        {w.confDialog, "on_ReadyUpdata_clicked"},
        {w.confDialog, "on_pushButton_loadFireware_clicked"},
        {w.confDialog, "on_pushButton_startUpdate_clicked"},
        {w.confDialog, "ExitMode"},
        {w.settingDialog, "doConfigureUpdate"},
        {w.settingDialog, "doConfigWrite_uart_u32"},
        {w.settingDialog, "doConfigWrite_uart_chan"},
        {w.settingDialog, "doFre_Peridic"},
        {w.settingDialog, "onChannel_num_send"},
        {w.settingDialog, "do_force_input"},
        {w.settingDialog, "do_TrimConteol_pitch"},
        {&w, "doConfigWrite_uart_user_chan"},
        {findOne<QObject>(&w, "pushButtonFocPos"), "OnFocPosWrite"},
        {findOne<QObject>(&w, "action_1"), "onLockSet_clicked"},
        {findOne<QObject>(&w, "actionKey_Remap"), "keyRemap"},
        {findOne<QObject>(&w, "actionConf_Setting"), "setConfInit"},
        {findOne<QObject>(&w, "actionAbout_Application"), "aboutLumbra"},
        {findOne<QObject>(&w, "actionAbout_Hardware"), "aboutSystem"},
    };
    for (const auto &row : table) {
        // Exactly one, because a connection made twice would run the slot twice for each signal.
        EXPECT_EQ(connectionCount(row.sender, QLatin1String(row.method)), 1) << row.method;
    }

    // A system reply reaches the factory settings dialog first, then the window.
    const QStringList sysReply =
        outgoingConnections(&w).filter(QStringLiteral("onUARTget_sys_config"));
    // Qt runs directly connected slots of one signal in the order they were connected, so the
    // positions in this list stand for the order of delivery.
    ASSERT_EQ(sysReply.size(), 2);
    EXPECT_TRUE(sysReply[0].contains(QLatin1String("setting::")));
    EXPECT_TRUE(sysReply[1].contains(QLatin1String("karvcurve::")));
    EXPECT_EQ(connectionCount(&w, "onUARTget_channel_config"), 2);

    const QTimer *effect = w.timerNamed("effectTimer");
    // Connected to a function and not to a named slot, so it cannot be found by method name as in
    // the table above. The whole list is compared, which also rules out a second connection.
    EXPECT_EQ(outgoingConnections(effect), QStringList({"<functor or function pointer>"}));
}

TEST_F(WindowConstruction, AppendsTheModbusChecksumLowByteFirst) {
    karvcurve &w = makeWindow();
    // An empty crc means that no fixed value is expected and only the length and the zero check
    // apply. No data gives FF FF, the checksum's start value; "123456789" gives 4B37, stored as 37
    // 4B. The last data needs its length of 5, or it would end before the zero byte.
    const struct {
        QByteArray data;
        QByteArray crc;
    } cases[] = {
        {QByteArray(), QByteArray("\xFF\xFF", 2)},
        {QByteArray("123456789"), QByteArray("\x37\x4B", 2)},
        {QByteArray("\xAE\x01\x01\x10\x00", 5), QByteArray()},
    };
    for (const auto &c : cases) {
        // A copy, because the call appends the two bytes to its argument as well as returning
        // them.
        QByteArray data = c.data;
        const QByteArray tail = w.appendCrc16Modbus(data);
        ASSERT_EQ(tail.size(), 2);
        if (!c.crc.isEmpty()) {
            EXPECT_EQ(tail.toHex(), c.crc.toHex());
        }
        EXPECT_EQ(data, c.data + tail);
        // A frame with its checksum appended checks to zero.
        QByteArray again = data;
        // For the empty case this runs over FF FF: the start value FFFF xor FF is FF00, eight
        // shifts make it 00FF, and xor with the second FF leaves 0.
        EXPECT_EQ(w.appendCrc16Modbus(again), QByteArray(2, '\0'));
    }
}

TEST_F(WindowConstruction, DestructionEndsTheReaderAndReleasesTheDialogs) {
    // The second round shows that a window can be built and destroyed again after an earlier one
    // in the same process.
    for (int round = 0; round < 2; ++round) {
        karvcurve &w = makeWindow();
        // QPointers turn null when their object is deleted. They have to be taken before the
        // reset, since w dangles afterwards.
        QPointer<QObject> reader = w.xpData;
        QPointer<QObject> dialogs[] = {w.lockScreen, w.remapDialog, w.confDialog, w.settingDialog};
        win.reset();
        EXPECT_TRUE(reader.isNull());
        for (const auto &dialog : dialogs) {
            EXPECT_TRUE(dialog.isNull());
        }
    }
}

// The effect set chosen at start: the default set unless Effect.ini selects
// a custom one.
TEST_F(WindowConstruction, ChoosesTheEffectSetThatEffectIniSelects) {
    // Without a file, state serves only as the label of a failure; the window is then expected to
    // write state 1 itself.
    struct Case {
        bool writeFile;
        int state;
        bool custom;
    };
    for (const Case &c : {Case{false, 0, false}, Case{true, 1, false}, Case{true, 2, true}}) {
        if (c.writeFile) {
            folder.writeEffectIni({{"flag/state", c.state}, {"serial/num", "3"}});
        } else {
            // Makes sure that this round really starts without a file.
            folder.removeFile(QStringLiteral("Effect.ini"));
        }
        makeWindow();
        EXPECT_EQ(widget<QCheckBox>("user_conf")->isChecked(), c.custom) << c.state;
        EXPECT_EQ(widget<QCheckBox>("defult_conf")->isChecked(), !c.custom) << c.state;
        // A first run leaves the initialised file behind.
        EXPECT_EQ(folder.effectValue("flag/state").toInt(), c.writeFile ? c.state : 1);
        // Ends this window before the next round changes the file and builds another.
        win.reset();
    }
}

// The simulator stored in Effect.ini is selected before the window is shown;
// only a stored MSFS or Prepar3D changes the list and runs its slot, once.
// Every run of the slot ends a running bridge of each kind again, which the
// window's process table counts.
TEST_F(WindowConstruction, SelectsTheStoredSimulatorBeforeItIsShown) {
    // An invalid stored value means the key is left out of the file. Values 0 to 2 are list
    // positions, and simulatorType is one more; 7 and -1 are not in the list and fall back to
    // position 0.
    struct Case {
        QVariant stored;
        int index;
        int simulatorType;
        bool aglShown;
        int slotRuns;
    };
    // Counts on across the rounds, so that no two processes share an id.
    pid_t next = 100;
    for (const Case &c :
         {Case{QVariant(), 0, 1, false, 0}, Case{0, 0, 1, false, 0}, Case{1, 1, 2, false, 1},
          Case{2, 2, 3, true, 1}, Case{7, 0, 1, false, 0}, Case{-1, 0, 1, false, 0}}) {
        // Plenty of bridges of our own user, so every end finds one.
        for (int i = 0; i < 4; ++i) {
            processes.add({++next, FakeProcessTable::kOwnUid, kMsfsBridgeExecutable});
            processes.add({++next, FakeProcessTable::kOwnUid, kPrepar3dBridgeExecutable});
        }
        // The table keeps the ended processes of earlier rounds, so only the difference belongs to
        // this window.
        const size_t endedBefore = processes.ended().size();
        folder.writeEffectIni({{"flag/state", 1}});
        if (c.stored.isValid()) {
            folder.setEffectValues({{"flag/simulator", c.stored}});
        }
        karvcurve &w = makeWindow();
        const std::string label = c.stored.toString().toStdString();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(widget<QComboBox>("devicesComboBox_FSimSW")->currentIndex(), c.index) << label;
        EXPECT_EQ(w.simulatorType, c.simulatorType) << label;
        // The reader has its own copy of the type, which must follow the window's.
        EXPECT_EQ(w.xpData->simType.load(), c.simulatorType) << label;
        EXPECT_EQ(!widget<QGroupBox>("setting")->isHidden(), c.aglShown) << label;
        // The reader's construction ends one bridge of each kind; each run of
        // the slot ends two more.
        EXPECT_EQ(processes.ended().size() - endedBefore, size_t(2 + 2 * c.slotRuns)) << label;
        const QVariant after = folder.effectValue("flag/simulator");
        // Checked apart from the number, because a missing key also converts to 0. Even an
        // unusable value such as 7 must stay in the file unchanged.
        EXPECT_EQ(after.isValid(), c.stored.isValid()) << label;
        EXPECT_EQ(after.toInt(), c.stored.toInt()) << label;
        win.reset();
    }
}
