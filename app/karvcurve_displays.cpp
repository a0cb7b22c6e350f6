// What the window shows by itself: the flight-data tick with the simulator
// lamp, the position and force plot, the About boxes, the texts of the
// controller's version and serial number, and the small menu actions.
#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QFont>
#include <QGridLayout>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <cmath>
#include <cstring>

#include "cxpdata.h"
#include "device_words.h"
#include "flight_data.h"
#include "karvcurve.h"
#include "lockscreenw.h"
#include "qcustomplot.h"
#include "remap.h"
#include "setconf.h"
#include "setting.h"
#include "ui_karvcurve.h"
#include "widget_updates.h"

namespace {

// The wing span by which a bridge marks an aircraft whose angle of attack
// and engine speed come in their own slots.
constexpr double kOwnSlotsWingSpan = 10.9728;
constexpr double kWingSpanTolerance = 0.001;

struct AboutRow {
    QString name;
    QString value;
};

// A modal About box of name and value rows, the names in colour; it is
// gone when the user has closed it.
void runAboutBox(QWidget *parent, const QString &title, const char *colour,
                 const QVector<AboutRow> &rows) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto *grid = new QGridLayout(&dialog);
    for (int row = 0; row < rows.size(); ++row) {
        const QString name = QStringLiteral("<font color=%1>%2</font>")
                                 .arg(QLatin1String(colour), rows.at(row).name);
        grid->addWidget(new QLabel(name), row, 0);
        grid->addWidget(new QLabel(rows.at(row).value), row, 1);
    }
    dialog.setMinimumSize(400, 80);
    dialog.setModal(true);
    dialog.show();
    dialog.exec();
}

QString whole(double value) {
    return QString::number(value, 'f', 0);
}

}  // namespace

// The form's fixed geometries were made for a 9-point system font narrower
// than Debian's default DejaVu Sans, which cuts several texts; the condensed
// cut of the same family (fonts-dejavu-extra) at 9 points fits them all.
void karvcurve::useReadableFont() {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPointSize(9);
    QApplication::setFont(font);
}

// --- flight-data display ---

void karvcurve::slots_timeOutxplane() {
    xpData->publishFlightData();
    // The X-Plane record, whatever the simulator.
    speedValue = static_cast<float>(XPlaneFlightData.groundSpeed);
    simConnected = xpData->isConnected();
    if (simConnected != 0) {
        showStyle(ui->label_flightSimLed, ledGreen);
        showText(ui->label_flightSimConState, QStringLiteral("Flight Sim Connected"));
    } else {
        showStyle(ui->label_flightSimLed, ledYellow);
        showText(ui->label_flightSimConState, QStringLiteral("Flight Sim Not Connected"));
    }
    showFlightData();
}

void karvcurve::showFlightData() {
    const bool xplane = simulatorType == 1;
    FlightView view;
    view.record = xplane ? XPlaneFlightData : BridgeFlightData;
    view.aoa = view.record.angleOfAttack;
    view.rpm = view.record.engineRpmMain;
    if (!xplane &&
        std::fabs(double(BridgeFlightData.wingSpan) - kOwnSlotsWingSpan) < kWingSpanTolerance) {
        view.aoa = view.record.aircraftAoA;
        view.rpm = view.record.aircraftEngineRpm;
    }
    if (!xplane) {
        view.height = view.record.heightAboveGround;
    } else if (shownFlight) {
        view.height = shownFlight->height;
    }
    view.speed = double(speedValue);
    std::memcpy(view.feedback, feedback, sizeof feedback);
    shownFlight = view;
    showFlightView(view);
}

void karvcurve::showFlightView(const FlightView &view) {
    const FlightDataBlock &d = view.record;
    showFixed(ui->lineEdit_airplane_speed, view.speed, 2);
    showNumber(ui->LCD_airspeed, d.indicatedAirspeed, 0);
    showNumber(ui->LCD_rpm, view.rpm, 0);
    showNumber(ui->LCD_gs, d.groundSpeed, 0);
    showNumber(ui->LCD_AoA, view.aoa, 0);
    showNumber(ui->LCD, d.engineRpmMain, 0);
    if (view.height) {
        showFixed(ui->SoftHeight, *view.height, 2);
    }

    // The fields of the removed parameter-table page.
    const struct {
        QLineEdit *edit;
        double value;
    } fields[] = {
        {ui->l1, d.indicatedAirspeed},    {ui->l2, d.angleOfAttack},
        {ui->l3, d.engineRpmMain},        {ui->l4, d.heightAboveGround},
        {ui->l5, double(d.stallWarning)}, {ui->l6, double(d.surfaceType)},
        {ui->l7, d.magneticHeading},      {ui->l8, d.windSpeed},
        {ui->l9, d.windDirection},        {ui->l10, double(d.groundSpeed)},
        {ui->l11, d.autopilotMode},       {ui->l12, d.pitchRatio},
        {ui->l13, d.rollRatio},           {ui->l14, d.verticalSpeed},
        {ui->l16, d.elevatorTrim},        {ui->l17, d.aileronTrim},
        {ui->l21, view.feedback[0][0]},   {ui->l22, view.feedback[0][1]},
        {ui->l23, view.feedback[0][2]},   {ui->l24, view.feedback[1][0]},
        {ui->l25, view.feedback[1][1]},   {ui->l26, view.feedback[1][2]},
    };
    for (const auto &field : fields) {
        showFixed(field.edit, field.value, 5);
    }
}

void karvcurve::showHeldValues() {
    if (shownFlight) {
        showFlightView(*shownFlight);
    }
    if (shownFeedback) {
        showFeedbackFields(*shownFeedback);
    }
    if (shownTemperature) {
        showFixed(ui->lineEdit_Temperature, *shownTemperature, 2);
    }
}

// --- position and force plot ---

void karvcurve::setupPlot() {
    QCustomPlot *plot = ui->customplot1;
    plot->addGraph();
    plot->graph(0)->setPen(QPen(Qt::blue));
    plot->addGraph();
    plot->addGraph();
    plot->graph(2)->setPen(QPen(Qt::red));
    plot->graph(2)->setPen(QPen(Qt::DashLine));
    plot->addGraph();
    plot->graph(3)->setPen(QPen(Qt::red));
    plot->graph(3)->setPen(QPen(Qt::DashLine));
    for (int g = 4; g < 8; ++g) {
        plot->addGraph();
        plot->graph(g)->setPen(QPen(g < 6 ? Qt::red : Qt::black));
    }

    plot->xAxis->setRange(-100, 100);
    plot->yAxis->setRange(-120, 120);
    plot->xAxis->setLabel(QStringLiteral("Position（mm）"));
    plot->yAxis->setLabel(QStringLiteral("Force（N）"));
    plot->xAxis->ticker()->setTickCount(11);
    plot->yAxis->ticker()->setTickCount(11);
    // The constructor couples the opposite axes.

    // A vertical and a horizontal line through the origin, twice: the
    // history trace and the two feedback markers start there.
    const QVector<double> vertical{0, 0};
    const QVector<double> upDown{250, -250};
    const QVector<double> horizontal{100, -100};
    const QVector<double> level{0, 0};
    plot->graph(2)->setData(vertical, upDown);
    plot->graph(3)->setData(horizontal, level);
    plot->graph(4)->setData(vertical, upDown);
    plot->graph(5)->setData(horizontal, level);

    // The feedback markers move with every feedback shown: on a buffered
    // layer of their own at the top, a move redraws that layer alone and
    // nothing else. The plot's "overlay" layer holds only the selection
    // rectangle, which this plot never shows; logical, it shares the first
    // buffer, so every paint of the plot lays two buffers, not three.
    plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    plot->addLayer(QStringLiteral("markers"));
    QCPLayer *markers = plot->layer(QStringLiteral("markers"));
    markers->setMode(QCPLayer::lmBuffered);
    plot->graph(4)->setLayer(markers);
    plot->graph(5)->setLayer(markers);

    plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectPlottables);
    // Drawn once the event loop runs, with everything above in place.
    plot->replot(QCustomPlot::rpQueuedReplot);
}

// --- About boxes ---

void karvcurve::aboutLumbra() {
    runAboutBox(
        this, tr("About Application"), "green",
        {{tr("Version"), QStringLiteral("2.2.8")}, {tr("Edition"), QStringLiteral("Final")}});
}

void karvcurve::aboutSystem() {
    if (!linkUp()) {
        refuseDeviceOffline();
        return;
    }
    if (deviceTypeFlag == 99) {
        runAboutBox(this, tr("About Hardware"), "red",
                    {{tr("Warning"), QStringLiteral("No Device Connect")}});
        return;
    }
    QVector<AboutRow> rows;
    if (deviceTypeFlag == 1) {
        const UART_set_chan_config_t &pitch = workChanConfig[0];
        const UART_set_chan_config_t &roll = workChanConfig[1];
        rows = {
            {tr("Hardware_version"), formatVersion(sysConfig.Hardware_version)},
            {tr("Device_version"), formatVersion(sysConfig.Device_version)},
            {tr("Serial_number"), formatSerialNumber(sysConfig.Serial_number)},
            {tr("Channels_number"), QString::number(sysConfig.Channels_number)},
            {tr("Pitch_motor_model"), QString::number(pitch.motor_model)},
            {tr("Pitch_velocity_limit"), whole(pitch.velocity_limit)},
            {tr("Pitch_force_limit"), whole(pitch.force_limit)},
            {tr("Pitch_range_limit"), whole(pitch.range_limit)},
            {tr("Roll_motor_model"), QString::number(roll.motor_model)},
            {tr("Roll_velocity_limit"), whole(roll.velocity_limit)},
            {tr("Roll_force_limit"), whole(roll.force_limit)},
            {tr("Roll_range_limit"), whole(roll.range_limit)},
        };
    }
    runAboutBox(this, tr("About Hardware"), "green", rows);
}

// --- version and serial-number texts ---

QString karvcurve::formatVersion(u32 word) {
    return versionText(word);
}

QString karvcurve::formatSerialNumber(u32 word) {
    deviceTypeFlag = deviceTypeOfSerial(word);
    remapDialog->deviceTypeFlag = deviceTypeFlag;
    return serialNumberText(word);
}

// --- menu actions and the other slots ---

void karvcurve::onLockSet_clicked() {
    lockScreen->show();
}

void karvcurve::showSetting() {
    settingDialog->show();
    ui->textEdit_Debug->show();
    // What the parser showed meanwhile, one paragraph a line.
    for (const QString &line : qAsConst(consoleBacklog)) {
        ui->textEdit_Debug->append(line);
    }
    consoleBacklog.clear();
    consoleVisible = 1;
}

void karvcurve::setConfInit() {
    confDialog->setParent(this, Qt::Tool);
    confDialog->show();
    std::memcpy(confDialog->chanConfig, workChanConfig, sizeof workChanConfig);
    confDialog->showConf();
}

void karvcurve::doUdpShowData(int, fp32, fp32) {}

void karvcurve::on_pushButton_clicked() {
    qDebug() << "wdadadad";
}

void karvcurve::on_pushButton_2_clicked() {}

void karvcurve::on_Ini_rename_clicked() {}
