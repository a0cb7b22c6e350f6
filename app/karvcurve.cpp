// Construction, wiring and destruction of the main window.
#include "karvcurve.h"

#include <QDebug>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <iterator>

#include "cxpdata.h"
#include "field_backdrop.h"
#include "lockscreenw.h"
#include "qcustomplot.h"
#include "remap.h"
#include "serial.h"
#include "setconf.h"
#include "setini.h"
#include "setting.h"
#include "ui_karvcurve.h"
#include "usbget.h"

QVector<double> historyKeys(1000, 0.0);
QVector<double> historyValues(1000, 0.0);

namespace {

const char kLampStyle[] =
    "min-width: 10px;min-height:10px;max-width:10px;max-height:10px;border-radius:5px; "
    "border:1px solid black;background:";

}  // namespace

karvcurve::karvcurve(QWidget *parent) : QMainWindow(parent) {
    // The USB_HID base talks to the main device.
    readFailures = 0;
    hidMode = 1;

    // Lamp style sheets.
    ledRed = QLatin1String(kLampStyle) + QLatin1String("red");
    ledGreen = QLatin1String(kLampStyle) + QLatin1String("green");
    ledYellow = QLatin1String(kLampStyle) + QLatin1String("yellow");

    // The timers are value members; name them so tests can find them.
    rxDisplayTimer.setObjectName(QStringLiteral("rxDisplayTimer"));
    txTimer.setObjectName(QStringLiteral("txTimer"));
    parseTimer.setObjectName(QStringLiteral("parseTimer"));
    xplaneTimer.setObjectName(QStringLiteral("xplaneTimer"));
    txInforTimer.setObjectName(QStringLiteral("txInforTimer"));
    txTrimTimer.setObjectName(QStringLiteral("txTrimTimer"));
    searchDvTimer.setObjectName(QStringLiteral("searchDvTimer"));
    updateFirewareTimer.setObjectName(QStringLiteral("updateFirewareTimer"));
    effectTimer.setObjectName(QStringLiteral("effectTimer"));

    // The form object; the other members start with their in-class values.
    ui = new Ui::karvcurve;

    // Build the form; from here on the by-name slots are connected.
    ui->setupUi(this);
    // The parser adds a console line per frame: keep only the newest lines.
    ui->textEdit_Debug->document()->setMaximumBlockCount(kConsoleMaxLines);

    // Title.
    setWindowTitle(tr("Vornix V") + QStringLiteral(VORNIX_VERSION));

    // Dialogs, none shown.
    lockScreen = new lockScreenW(nullptr);
    remapDialog = new Remap(nullptr);
    confDialog = new SetConf(nullptr);
    settingDialog = new setting(nullptr);
    settingDialog->setWindowTitle(QStringLiteral("Factory Settings"));

    // The simulator reader waits idle until the link is switched on.
    xpData = new CXpData;
    xpData->start(QThread::InheritPriority);

    ui->textEdit_Debug->hide();
    ui->updatabar->hide();
    // The group boxes' bold-title style sheets come with the form: set there
    // before the boxes have children, no child is polished a second time.

    // The serial-port search is not offered.
    ui->label_69->hide();
    ui->comboBox_port->hide();
    ui->pushButton_searchPort->hide();

    // Lamps and state texts.
    ui->label_deviceLed->setStyleSheet(ledYellow);
    ui->label_deviceConState->setText(QStringLiteral("Device Offline"));
    ui->label_flightSimLed->setStyleSheet(ledYellow);
    ui->label_flightSimConState->setText(QStringLiteral("FlightSim Not Connected"));
    ui->label_faultLed->setStyleSheet(ledYellow);
    ui->label_faultState->setText(QStringLiteral("Pitch No Fault Response"));
    ui->label_faultLed_2->setStyleSheet(ledYellow);
    ui->label_faultState_2->setText(QStringLiteral("Roll No Fault Response"));
    ui->label_faultLed_3->setStyleSheet(ledYellow);
    ui->label_faultState_3->setText(QStringLiteral("SYS No Fault Response"));

    ui->LCD->setMode(QLCDNumber::Dec);
    ui->LCD->setSegmentStyle(QLCDNumber::Flat);
    ui->LCD->setStyleSheet(QStringLiteral("background:transparent;color:#000000"));
    ui->yoke_lable_ldle_3->hide();
    ui->LCD->hide();

    ui->lableAP->setText(QStringLiteral("AutoPilot State"));
    ui->AP_state->setStyleSheet(ledYellow);

    // The effect check-box flags keep their in-class initial values.

    ui->Test->hide();
    ui->serialPortGroupBox_9->hide();
    ui->serialPortGroupBox_10->hide();
    ui->lineEdit_airplane_speed->hide();
    ui->label->hide();
    ui->label_2->hide();
    ui->setting->hide();

    std::fill(std::begin(lastTxFrame), std::end(lastTxFrame), 0);
    std::fill(std::begin(lastRxFrame), std::end(lastRxFrame), 0);

    // The effect timer is started by the effects' Enable.
    connect(&effectTimer, &QTimer::timeout, this, &karvcurve::sendEffect);

    // Serial::readSignal carries no bytes, so no slot of the window
    // matches it: Qt refuses this connection and logs why.
    serial = new Serial;
    connect(serial, SIGNAL(readSignal()), this, SLOT(readSerialData()));

    serialPort = new BaseSerialComm(nullptr);
    connect(serialPort, SIGNAL(errorOccurred(QSerialPort::SerialPortError)), this,
            SLOT(slots_errorHandler(QSerialPort::SerialPortError)));
    serialPort->setReadBufferSize(rxBufferLimit);

    // The only timer running after construction.
    connect(&rxDisplayTimer, SIGNAL(timeout()), this, SLOT(slots_rxDisplayTxt()));
    rxDisplayTimer.start(10);

    hidLink = new USB_HID;
    hidLink->readFailures = 0;
    hidLink->hidMode = 1;
    usbGetThread = new USBGET(nullptr);

    // Effect settings and the start-up choice of the effect set.
    effectConf = new setini;
    switch (effectConf->init()) {
        case 0:
        case 1:
            effectConf->loadDefaultConf();
            ui->user_conf->setChecked(false);
            ui->defult_conf->setChecked(true);
            break;
        case 2:
            effectConf->loadUserConf(QString::number(effectConf->serial_num));
            ui->user_conf->setChecked(true);
            ui->defult_conf->setChecked(false);
            break;
        default:
            break;
    }
    uiChange();

    // Dialogs, the window's own signals, buttons and actions.
    makeConnections();

    // Parameter tree; its selection drives the position text.
    initParameterTree();
    if (QItemSelectionModel *selection = ui->view->selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this, &karvcurve::updateActions);
    }

    // Position and force plot; the opposite axes follow each other's range.
    setupPlot();
    // The plot paints its whole area (solid background), so nothing beneath
    // it is painted again.
    ui->customplot1->setAttribute(Qt::WA_OpaquePaintEvent);
    // The live values change many times a second: each repaints its field
    // alone, not the group boxes and tab panes beneath it.
    for (QLineEdit *field : {ui->lineEdit_pos_0, ui->lineEdit_com_force_0, ui->lineEdit_trim_pos_0,
                             ui->lineEdit_airplane_speed}) {
        new FieldBackdrop(field);
    }
    connect(ui->customplot1, &QCustomPlot::afterReplot, this, [this] { plotReplotQueued = false; });
    connect(ui->customplot1->xAxis, SIGNAL(rangeChanged(QCPRange)), ui->customplot1->xAxis2,
            SLOT(setRange(QCPRange)));
    connect(ui->customplot1->yAxis, SIGNAL(rangeChanged(QCPRange)), ui->customplot1->yAxis2,
            SLOT(setRange(QCPRange)));

    // The profile dialog is not offered; the "test" and parameter-table
    // pages are removed from "Effects".
    ui->actionConf_Setting->setVisible(false);
    ui->ExitBoot->setEnabled(false);
    ui->tabWidget_3->removeTab(4);
    ui->tabWidget_3->removeTab(4);

    // The stored simulator; a change of index runs the selection slot.
    selectStoredSimulator();
}

void karvcurve::makeConnections() {
    connect(lockScreen, SIGNAL(sendShowSetting()), this, SLOT(showSetting()));
    connect(remapDialog, SIGNAL(saveKeySet(uint16_t)), this, SLOT(sendKeyRemap(uint16_t)));
    connect(remapDialog, SIGNAL(masterkey(uint8_t)), this, SLOT(sendRemap(uint8_t)));
    connect(confDialog, SIGNAL(confGet()), this, SLOT(confGet()));
    connect(confDialog, SIGNAL(confSend(int)), this, SLOT(confChange(int)));
    connect(confDialog, SIGNAL(loadProfile()), this, SLOT(on_pushButton_loadProfile_clicked()));
    connect(confDialog, SIGNAL(saveProfile()), this, SLOT(on_pushButton_saveProfile_clicked()));
    connect(confDialog, SIGNAL(factoryreset()), this, SLOT(on_pushButton_FactoryReset_clicked()));
    connect(confDialog, SIGNAL(readyupdate()), this, SLOT(on_ReadyUpdata_clicked()));
    connect(confDialog, SIGNAL(loadFirmware()), this, SLOT(on_pushButton_loadFireware_clicked()));
    connect(confDialog, SIGNAL(startUpdate()), this, SLOT(on_pushButton_startUpdate_clicked()));
    connect(confDialog, SIGNAL(exitbootmode()), this, SLOT(ExitMode()));
    connect(settingDialog, SIGNAL(send_Configure_COM(int)), this, SLOT(doConfigureUpdate(int)));
    connect(settingDialog, SIGNAL(send_uart_Config_u32(UART_set_sys_config_t *)), this,
            SLOT(doConfigWrite_uart_u32(UART_set_sys_config_t *)));
    connect(settingDialog, SIGNAL(send_uart_Config_chan(uint8_t, UART_set_chan_config_t *)), this,
            SLOT(doConfigWrite_uart_chan(uint8_t, UART_set_chan_config_t *)));
    connect(settingDialog, SIGNAL(send_Fre_Peridic(int)), this, SLOT(doFre_Peridic(int)));
    connect(settingDialog, SIGNAL(send_Peridic_switch(int)), this, SLOT(onChannel_num_send(int)));
    connect(settingDialog, SIGNAL(send_uart_force_input(UART_set_channel_intForce_t *)), this,
            SLOT(do_force_input(UART_set_channel_intForce_t *)));
    connect(settingDialog, SIGNAL(send_uart_trimAP_switch(UART_set_channel_switch_t *)), this,
            SLOT(do_TrimConteol_pitch(UART_set_channel_switch_t *)));
    // A system reply reaches the factory settings dialog before the window.
    connect(this, SIGNAL(sendUARTget_sys_config(UART_get_sys_config_t *)), settingDialog,
            SLOT(onUARTget_sys_config(UART_get_sys_config_t *)));
    connect(this, SIGNAL(sendUARTget_config_config(uint8_t, UART_get_chan_config_t *)),
            settingDialog, SLOT(onUARTget_channel_config(uint8_t, UART_get_chan_config_t *)));
    connect(this, SIGNAL(sendUARTget_sys_config(UART_get_sys_config_t *)), this,
            SLOT(onUARTget_sys_config(UART_get_sys_config_t *)));
    connect(this, SIGNAL(sendUARTget_config_value(uint8_t, UART_get_chan_config_t *)), this,
            SLOT(onUARTget_channel_config(uint8_t, UART_get_chan_config_t *)));
    connect(this, SIGNAL(send_uart_Config_chan(uint8_t, UART_set_chan_config_t *)), this,
            SLOT(doConfigWrite_uart_user_chan(uint8_t, UART_set_chan_config_t *)));
    connect(ui->pushButtonFocPos, SIGNAL(clicked()), this, SLOT(OnFocPosWrite()));
    connect(ui->action_1, SIGNAL(triggered()), this, SLOT(onLockSet_clicked()));
    connect(ui->actionKey_Remap, SIGNAL(triggered()), this, SLOT(keyRemap()));
    connect(ui->actionConf_Setting, SIGNAL(triggered()), this, SLOT(setConfInit()));
    connect(ui->actionAbout_Application, SIGNAL(triggered()), this, SLOT(aboutLumbra()));
    connect(ui->actionAbout_Hardware, SIGNAL(triggered()), this, SLOT(aboutSystem()));
    // The displays that cannot be seen are not given their values: those that
    // a page shown brings into sight get what the window holds for them. So
    // does the AGL field, whose box the simulator's slot shows for Prepar3D:
    // that slot takes currentIndexChanged, which the list sends before
    // currentTextChanged.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &karvcurve::showHeldValues);
    connect(ui->devicesComboBox_FSimSW, &QComboBox::currentTextChanged, this,
            &karvcurve::showHeldValues);
}

void karvcurve::selectStoredSimulator() {
    const int stored = effectConf->readSimulator();
    // An index outside the list would leave it with no selection at all;
    // such a value keeps X-Plane.
    if (stored < 0 || stored >= ui->devicesComboBox_FSimSW->count()) {
        qDebug() << "Effect.ini: unknown flag/simulator" << stored << "- keeping X-Plane";
        return;
    }
    ui->devicesComboBox_FSimSW->setCurrentIndex(stored);
}

karvcurve::~karvcurve() {
    // The simulator reader: stop, end, wait, delete.
    if (xpData != nullptr) {
        xpData->stop();
        xpData->quit();
        xpData->wait();
        delete xpData;
        xpData = nullptr;
    }
    // A running USB reader loops until asked to end, so it is ended first;
    // quit alone would leave the wait waiting for ever.
    if (usbGetThread != nullptr) {
        usbGetThread->requestInterruption();
        usbGetThread->wait();
        usbGetThread->quit();
        usbGetThread->wait();
        delete usbGetThread;
        usbGetThread = nullptr;
    }
    hidLink->closeDevices();
    if (serialPort->isOpen()) {
        serialPort->close();
    }
    delete serialPort;
    serialPort = nullptr;
    delete ui;
    ui = nullptr;
    // The parentless dialogs and helpers go too, so that a window built and
    // destroyed (as the tests do) leaves nothing behind.
    delete lockScreen;
    delete remapDialog;
    delete confDialog;
    delete settingDialog;
    delete serial;
    delete hidLink;
    delete effectConf;
    // The value members and the QMainWindow base follow.
}

QByteArray karvcurve::appendCrc16Modbus(QByteArray &data) {
    const quint16 crc = serial->crcModbus(data);
    QByteArray tail(2, '\0');
    tail[0] = static_cast<char>(crc & 0xFF);
    tail[1] = static_cast<char>(crc >> 8);
    data.append(tail);
    return tail;
}
