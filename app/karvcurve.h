// The main window: owner of the form, the dialogs, the simulator reader, the
// device link state, the nine periodic timers and the effect state.
//
// The implementation is split by concern: construction, wiring and the
// destructor in karvcurve.cpp, the timer start and stop functions in
// karvcurve_timers.cpp, and the slots of each subsystem in their own files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QItemSelection>
#include <QMainWindow>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimer>
#include <QVector>
#include <cstdint>
#include <functional>
#include <optional>

#include "effect_senders.h"
#include "effects.h"
#include "feedback_view.h"
#include "firmware_update.h"
#include "uart_records.h"
#include "usb_hid.h"

namespace Ui {
class karvcurve;
}

class BaseSerialComm;
class CXpData;
struct DecodedReply;
class QIODevice;
class QLabel;
struct FaultView;
class lockScreenW;
class QTextStream;
class Remap;
class SetConf;
class Serial;
class TreeModel;
class USBGET;
class setini;
class setting;

// Keys and values of graph 2 of the position plot (1000 points each).
extern QVector<double> historyKeys;
extern QVector<double> historyValues;
// Set by the verified send: 1 when the controller echoed the frame.
extern int ackReceived;
// The channel button clicked last, also when the click was refused.
extern int currentChannelMirror;
// Clears every fault latch of the status display, as at program start.
void resetFaultLatches();
// Number of the next firmware packet of the sending pass.
extern uint16_t firmwarePacketNumber;

// Lines the hexadecimal console keeps.
constexpr int kConsoleMaxLines = 2000;

class karvcurve : public QMainWindow, public USB_HID {
    Q_OBJECT

public:
    explicit karvcurve(QWidget *parent = nullptr);
    ~karvcurve() override;

    // Makes the application font the one the form's fixed geometries were
    // made for; called before the window is built.
    static void useReadableFont();

    // Lamp style sheets: a round 10-pixel lamp with a black rim.
    QString ledRed;
    QString ledGreen;
    QString ledYellow;

private:
    // The nine periodic timers, in order of construction.
    QTimer rxDisplayTimer;
    QTimer txTimer;
    QTimer parseTimer;
    QTimer xplaneTimer;
    QTimer txInforTimer;
    QTimer txTrimTimer;
    QTimer searchDvTimer;
    QTimer updateFirewareTimer;
    QTimer effectTimer;
    // The effect tick's period, for Enable and for the end of a firmware update.
    static constexpr int kEffectTickMs = 100;

public:
    // Timer start and stop functions. A start (re)starts its timer with its
    // period as a precise timer and keeps exactly one connection of its
    // timeout() to its slot; a stop stops it and removes that connection.
    void startTxTimer();
    void startTxInforTimer();
    void startTxTrimTimer();
    void startXplaneTimer();
    void startSearchDvTimer();
    void startUpdateFirewareTimer();
    void stopTxTimer();
    void stopTxInforTimer();
    void stopTxTrimTimer();
    void stopXplaneTimer();
    void stopSearchDvTimer();
    void stopUpdateFirewareTimer();
    void stopTxTimerIfActive();
    void stopTxInforTimerIfActive();
    void stopTxTrimTimerIfActive();
    void stopXplaneTimerIfActive();
    void stopSearchDvTimerIfActive();
    void stopUpdateFirewareTimerIfActive();
    // The 1 ms parse timer is started and stopped by the port's open and
    // close; these keep its single connection to dealWithSerialData.
    void startParseTimer();
    void stopParseTimer();
    // Stops, each only when running, the Tx, txInfor, trim and xplane timers.
    void stopPeriodicTimers();
    // Starts the Tx, txInfor, trim and xplane timers.
    void startPeriodicTimers();

    // Period of the feedback poll for the current txFrequency, in ms.
    int txPeriodMs() const;

    // The nine timers have no Qt parent, so findChildren cannot see them:
    // read-only access by member name ("txTimer", "parseTimer", ...).
    const QTimer *timerNamed(const QString &name) const;
    QVector<const QTimer *> timers() const;

    // Checksum helper of the parser: appends the CRC-16/MODBUS of all bytes
    // (low byte, then high byte) and returns those two bytes.
    QByteArray appendCrc16Modbus(QByteArray &data);

    // --- Link state (device link) ---
    int portOpen = 0;
    int deviceConnected = 0;
    uint8_t deviceAddress = 0;
    // Counts Connects and Disconnects: the steps of a Connect go on only while
    // the session it started is still the current one.
    int linkSession = 0;
    int txFrequency = 20;
    int currentChannel = 0;
    int searchTicks = 0;
    float positionFactor[2] = {4.125f, 4.5f};
    int historyIndex = 0;
    int historyEnabled = 0;

    // --- Records kept from the controller's replies ---
    UART_get_sys_config_t sysConfig{};
    UART_get_chan_config_t factoryChanConfig[2]{};
    UART_get_chan_config_t userChanConfig[2]{};
    fp32 hwDefaultSpeed[2] = {};
    fp32 feedback[2][3] = {};
    uint8_t deviceStatus[2][10] = {};
    uint8_t firmwareReply[8] = {};
    // Working copies: the system record and both channels' user records.
    UART_set_sys_config_t workSysConfig{};
    UART_set_chan_config_t workChanConfig[2]{};
    UART_set_force_curve_t forceCurveRecord{};
    QStringList profileLines;
    // The channel records of the last good profile file; the check bytes stay 0.
    UART_get_chan_config_t profileChanConfig[2]{};

    // --- Firmware update ---
    int firmwareState = 0;
    int firmwareTicks = 0;
    QFile firmwareFile;
    // Decides over firmwareState and firmwareTicks.
    FirmwareUpdate firmwareUpdate{firmwareState, firmwareTicks};
    // The effect tick ran when the update started: it runs again at its end.
    bool effectsPausedForUpdate = false;

    // --- Simulator and test switches ---
    int simulatorType = 1;
    int simConnected = 0;
    // Ground speed of the X-Plane record, as the display tick last read it.
    float speedValue = 0.0f;
    int yokePhyEnabled = 0;
    int hwTrimEnabled = 0;
    int yokeCoupled = 0;
    float phyTestStartSpeed = 0.0f;
    float phyTestMiddleSpeed = 30.0f;
    float hwTrimTestSpeed = 40.0f;

    // --- Console ---
    // The parser's lines while the console is hidden, the newest
    // kConsoleMaxLines of them: laid out only when it is shown.
    QStringList consoleBacklog;

    // --- Serial display (never opened, see Serial) ---
    int consoleVisible = 0;
    bool serialDataReady = false;
    QTime lastRxTime;
    QByteArray rxAccumulator;
    int rxByteCount = 0;
    QTextStream *rxCopyStream = nullptr;
    int rxBufferLimit = 1048576;

    // --- Parameter tree selection ---
    int treeParentRow = -1;
    int treeRow = -1;
    TreeModel *treeModel = nullptr;

    // --- About box ---
    int deviceTypeFlag = 99;

    // --- Effect outputs, sent by the effect frame senders ---
    fp32 engineVibration[4] = {};
    fp32 groundRumble[4] = {};
    fp32 landingBump[4] = {};
    fp32 stickShaker[4] = {};
    fp32 turbulenceForce[2] = {};
    fp32 physicsForce[6] = {};
    int stallActive = 0;

    // --- Effect check-box flags, set by the check boxes' slots ---
    int Motor_checkBoxFlag = 0;
    int yoke_checkBoxFlag = 0;
    int wash_checkBoxFlag = 0;
    int dynamic_stateFlag = 0;
    int Ground_enable_stateFlag = 0;
    int Turbulences_enable_stateFlag = 0;
    int Stick_enable_stateFlag = 0;
    int Stick_user_stateFlag = 0;
    int Stick_overspeed_stateFlag = 0;
    int AP_enableFlag = 0;
    int yoke_RudderFlag = 0;
    int yoke_ElevatorFlag = 1;
    int yoke_AileronFlag = 0;
    int Ground_Elevator_stateFlag = 1;
    int Ground_Aileron_stateFlag = 0;
    int Ground_Rudder_stateFlag = 0;
    int Stick_ElevatorFlag = 1;
    int Stick_RudderFlag = 0;

    // --- Applied effect parameters, copied from the widgets by Apply ---
    int Motor_spinBox_force = 0;
    int yoke_spinBox_force = 0;
    int yoke_spinBox_min = 0;
    int yoke_spinBox_max = 0;
    int yoke_Affect_min = 0;
    int yoke_Affect_max = 0;
    int Ground_precent_min = 0;
    int Ground_precent_max = 0;
    int Ground_take_speed = 0;
    int Ground_type = 0;
    float Ground_height = 0.0f;
    int Turbulences_precent_min = 0;
    int Turbulences_precent_max = 0;
    int Turbulences_precent_Sensitivity = 0;
    int Turbulences_precent_ramp = 0;
    int Stick_speed_min = 0;
    int Stick_speed_max = 0;
    float Stick_AoA_min = 0.0f;
    float Stick_AoA_max = 0.0f;
    int Stick_precent_force = 0;
    int Stick_overspeed = 0;
    float dynamic_spd = 0.0f;
    float dynamic_spd_2 = 0.0f;
    float dynamic_spd_3 = 0.0f;
    float dynamic_spd_4 = 0.0f;
    float dynamic_ratio = 0.0f;
    float dynamic_ratio_2 = 0.0f;
    float dynamic_zone = 0.0f;
    float dynamic_zone_2 = 0.0f;
    // Applied enables.
    int Motor_checkBox = 0;
    int yoke_checkBox = 0;
    int wash_checkBox = 0;
    int dynamic_state = 0;
    int Ground_enable_state = 0;
    int groundLandingEnabled = 0;
    int groundLandingMax = 0;
    int Turbulences_enable_state = 0;
    int Stick_enable_state = 0;
    int Stick_user_state = 0;
    int Stick_overspeed_state = 0;
    int AP_enable = 0;

    // --- Effect switches, sets and frame senders ---
    // 1 while the effect timer runs.
    int effectsRunning = 0;
    // The frame senders act only while these are 1 (Enable sets, Disable clears).
    int effectForceEnabled = 0;
    int effectVibrationEnabled = 0;
    // 1 while the custom set is chosen on the "Effects" tab, 0 for the default set.
    int userConfSelected = 0;
    // What the effect, trim and autopilot computations keep between ticks
    // (effects.h); the window holds the one copy of each.
    float propWashFactor = 1.0f;
    HeldWind heldWind;
    int landingLatch = 0;
    TrimState trim;
    AutopilotState autopilot;
    // Software trim chosen; send the trim frames on the next trim tick.
    int &softTrimOn = trim.softTrimOn;
    int &trimResendRequest = trim.trimResendRequest;
    // "Disable hardware trim on ground" as applied: taken from the set shown
    // at start (the first uiChange, startupSetShown), afterwards only by Apply.
    int &trimGroundRule = trim.trimGroundRule;
    bool startupSetShown = false;
    // Hardware-trim flag sent in every 0x31 frame. Loads and the Trimstate box
    // set it together with the setting (Trim/state); the trim tick changes
    // only this flag, so the user's setting stays as chosen.
    int hardwareTrimFlag = 0;
    // The turbulence takes the simulator's wind afresh on its next tick.
    int &turbulenceRestart = heldWind.turbulenceRestart;
    // What the senders remember between calls.
    effectframes::SwitchFrames trimSwitch;
    effectframes::ForceFrames forceFrames;
    effectframes::VibrationFrames vibrationFrames;

    // One step of the software trim toward target: -gain, +gain or 0.0.
    float trimStep(float target, float current, int gain);

    // Member functions of the other subsystems (not slots).
    void initParameterTree();
    void setupPlot();
    void updateActions(const QItemSelection &selected, const QItemSelection &deselected);
    void showFeedback();
    void showDeviceStatus(int channel);
    // A line for the console: shown at once while the console is, kept
    // for it otherwise.
    void toConsole(const QString &line);

    // --- Device link helpers ---
    // The link is up when the port is open and the controller has answered.
    bool linkUp() const;
    // The refusal of every action that needs the device: "WARNING" / "Device Offline".
    void refuseDeviceOffline();
    // Fills the frame header and sends the frame. Returns what the
    // transport's write returned (0 when nothing was written).
    int sendCommand(uint8_t address, uint8_t command, uint8_t length, const unsigned char *payload);
    // A command whose delivery matters: sent once, again through the
    // retrying verified send, then one more read.
    void verifiedSend(uint8_t command, uint8_t length, unsigned char *payload);
    // The flight-data displays from the selected simulator's record and the
    // feedback, as the flight-data tick gives them; held in shownFlight.
    void showFlightData();
    void sendForceCurve();
    // Steps of the channel record display that draw the force curve: axes,
    // spin boxes and graph 0, from the last reply of the selected channel.
    // Other channels' records change only the tree.
    void showForceCurve(uint8_t channel);
    void scanDeviceAddresses();
    void setupSerialPort();
    QString formatVersion(u32 word);
    QString formatSerialNumber(u32 word);
    QByteArray hexTextToBytes(const QString &text);
    void floatToBytes(float value, unsigned char *out);
    float bytesToFloat(const unsigned char *bytes);

signals:
    void sendConnectUDP(int);
    void sendConnectOstrelKarv(int);
    void sendUDPFF(int);
    void sendFocPosWrite();
    void sendswitchsWrite();
    void sendset_sys_config_ask(int);
    void sendUARTget_sys_config(UART_get_sys_config_t *);
    void sendUARTget_config_config(uint8_t, UART_get_chan_config_t *);
    void sendUARTget_config_value(uint8_t, UART_get_chan_config_t *);
    void send_uart_Config_chan(uint8_t, UART_set_chan_config_t *);

private slots:
    void OnFocPosWrite();
    void OnConnectUDP();
    void OnConnectOstrelKarv();
    void doUdpShowData(int, fp32, fp32);
    void onSTOP_send();
    void onspare_send();
    void onfwd_send();
    void onAftLimit_send();
    void onCommandWord_send();
    void onJamPos_send();
    void OnChangeChannel();
    void onCable_send();
    void onAft_send();
    void onChannel_num_send(int);
    void onLockSet_clicked();
    void keyRemap();
    int sendKeyRemap(uint16_t);
    int sendRemap(uint8_t);
    void aboutLumbra();
    void aboutSystem();
    void showSetting();
    void setConfInit();
    void confGet();
    void confChange(int);
    void updata_start();
    void on_pushButton_searchPort_clicked();
    void on_pushButton_openPort_clicked();
    void on_pushButton_closePort_clicked();
    void on_pushButton_connect_Fsim_clicked();
    void on_pushButton_Disconnect_Fsim_clicked();
    void on_pushButton_yoke_phy_change_clicked();
    void on_pushButton_channel_0_clicked();
    void on_pushButton_channel_1_clicked();
    void on_pushButton_yoke_HWTrim_change_clicked();
    void on_pushButton_loadConfigure_clicked();
    void on_pushButton_loadProfile_clicked();
    void on_pushButton_saveProfile_clicked();
    void on_pushButton_send_value_clicked();
    void on_pushButton_saveConfigure_clicked();
    void on_pushButton_FactoryReset_clicked();
    void on_pushButton_loadFireware_clicked();
    void on_pushButton_startUpdate_clicked();
    void on_pushButton_yoke_coupled_enable_clicked();
    void on_pushButton_yoke_coupled_disable_clicked();
    void on_pushButton_yoke_phy_enable_clicked();
    void on_pushButton_yoke_phy_disable_clicked();
    void on_pushButton_yoke_HWtrim_enable_clicked();
    void on_pushButton_yoke_HWtrim_disable_clicked();
    void on_devicesComboBox_FSimSW_currentIndexChanged(QString);
    void slots_timeOutTx();
    void slots_timeOutxplane();
    void slots_timeOutUpdateFireware();
    void slots_timeOuttxInforTimer();
    void slots_timeOuttxTrimTimer();
    void slots_EffectEngine();
    void slots_EffectPhysics();
    void slots_EffectAffect();
    void slots_Effect_Ground();
    void slots_Effect_Turbulences();
    void slots_Effect_shaker();
    void slots_Effect_AP();
    void send0x32();
    void send0x42();
    void send0x31(float, int, int, float, int);
    void jiaoyan(unsigned char *payload);
    void jiaoyanchongfa(unsigned char *payload);
    void sendEffect();
    void uiChange();
    void slots_timeOutSearchDvTimer();
    void readSerialData(QByteArray);
    void dealWithSerialData();
    void doConfigureUpdate(int);
    void doConfigureUpdate_chan(int);
    void doFre_Peridic(int);
    void do_force_input(UART_set_channel_intForce_t *);
    void do_TrimConteol_pitch(UART_set_channel_switch_t *);
    void doConfigWrite_uart_u32(UART_set_sys_config_t *);
    void doConfigWrite_uart_chan(uint8_t, UART_set_chan_config_t *);
    void doConfigWrite_uart_user_chan(uint8_t, UART_set_chan_config_t *);
    void on_currentChanged();
    void on_Motor_checkBox_stateChanged(int);
    void on_yoke_checkBox_stateChanged(int);
    void on_wash_checkBox_stateChanged(int);
    void on_yoke_Rudder_stateChanged(int);
    void on_yoke_Elevator_stateChanged(int);
    void on_yoke_Aileron_stateChanged(int);
    void on_pushButton_clicked();
    void on_btn_test_clicked();
    void on_Ground_enable_state_stateChanged(int);
    void on_AP_enable_stateChanged(int);
    void on_Ground_Elevator_state_stateChanged(int);
    void on_Ground_Aileron_state_stateChanged(int);
    void on_Ground_Rudder_state_stateChanged(int);
    void on_Turbulences_enable_state_stateChanged(int);
    void on_Stick_enable_state_stateChanged(int);
    void on_Stick_overspeed_state_stateChanged(int);
    void on_Stick_Elevator_stateChanged(int);
    void on_Stick_Rudder_stateChanged(int);
    void on_Stick_user_state_stateChanged(int);
    void on_btn_disable_clicked();
    void on_btn_apply_clicked();
    void on_ReadyUpdata_clicked();
    void on_user_conf_stateChanged(int);
    void on_defult_conf_stateChanged(int);
    void on_conf_save_clicked();
    void on_conf_apply_clicked();
    void on_Trimstate_stateChanged(int);
    void ExitMode();
    void on_Ground_landing_stateChanged(int);
    void on_ExitBoot_clicked();
    void on_yoke_enginetype_stateChanged(int);
    void on_softTrim_enable_2_clicked();
    void on_softTrim_disable_2_clicked();
    void on_dynamic_state_stateChanged(int);
    void on_pushButton_2_clicked();
    void on_AP_enable_2_stateChanged(int);
    void on_Ini_rename_clicked();

public slots:
    void doChannel_Configure_karv(int, int, int, u32, int);
    void doChannel_Configure_karv_ask(int, int, int, u32, int);
    void onUARTget_channel_config(uint8_t, UART_get_chan_config_t *);
    void onUARTget_sys_config(UART_get_sys_config_t *);
    void slots_errorHandler(QSerialPort::SerialPortError);
    void slots_serialRxCallback();
    void slots_rxDisplayTxt();
    int ReciveData(int);

public:
    // The form. Kept as a pointer: its widget names `setting` and `serial`
    // would otherwise hide the class `setting` and the member `serial`.
    Ui::karvcurve *ui = nullptr;

    // Owned for the whole run, all without Qt parent.
    lockScreenW *lockScreen = nullptr;
    Remap *remapDialog = nullptr;
    SetConf *confDialog = nullptr;
    setting *settingDialog = nullptr;
    CXpData *xpData = nullptr;
    Serial *serial = nullptr;
    BaseSerialComm *serialPort = nullptr;
    USB_HID *hidLink = nullptr;
    USBGET *usbGetThread = nullptr;
    setini *effectConf = nullptr;

private:
    void handleReply(const DecodedReply &reply);
    // Connect's steps after a wait: false once its link session has ended.
    bool sessionEnded(int session) const { return session != linkSession; }
    // What the feedback display shows now (none before the first reply).
    std::optional<FeedbackView> shownFeedback;
    // What the flight-data displays were last given (none before the first
    // flight-data tick): the record of the simulator then selected, and the
    // rest as showFlightData() takes it.
    struct FlightView {
        FlightDataBlock record;
        double aoa = 0.0;  // as the LCDs show them: a bridge may give its own
        double rpm = 0.0;
        // The AGL field takes a bridge's record only: the last one's height.
        std::optional<double> height;
        double speed = 0.0;  // the X-Plane record's ground speed
        fp32 feedback[2][3] = {};
    };
    std::optional<FlightView> shownFlight;
    // The temperature last reported, by either channel (none before the
    // first status reply).
    std::optional<double> shownTemperature;
    // The displays that can be seen, given what the window holds for them.
    // Displays that cannot be seen are not given their values: this gives
    // them again when a page is shown.
    void showHeldValues();
    void showFlightView(const FlightView &view);
    void showFeedbackFields(const FeedbackView &view);
    // A whole replot of the plot is queued: it draws the markers too.
    bool plotReplotQueued = false;
    void selectChannel(int channel);
    void pollBothChannels(uint8_t command);
    void showFault(QLabel *lamp, QLabel *text, const FaultView &view);
    const QString &lampStyle(int lamp) const;
    void startTimerWith(QTimer &timer, int periodMs, const char *slot);
    void stopTimerWith(QTimer &timer, const char *slot);
    void makeConnections();
    void selectStoredSimulator();
    // Effects tab: the engine-speed captions for a jet or a piston engine,
    // the widget values into the effect settings, and the one log line of a
    // run of held-back frames.
    void showEngineLabels(bool jet);
    void storeEffectWidgets();
    // "WARNING" / "Configuration not saved: <Effect.ini>: <why>".
    void warnEffectsNotSaved();
    void logNonFiniteFrame(const char *frame, int index);
    // What the effect computations read: the selected simulator with both
    // force limits, and the applied parameters.
    EffectContext effectContext() const;
    EffectParams appliedEffectParams() const;
    // Firmware update: the sending pass and the end of an update.
    void sendFirmwareImage();
    void endFirmwareUpdate();
    void endFirmwareProgress();
};
