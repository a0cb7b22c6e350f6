// The device link in the main window against the emulated controller:
// connecting, the handshake, the watch, link loss, the parser, the polls and
// the status display.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "device_frame.h"
#include "field_backdrop.h"
#include "paint_count.h"
#include "qcustomplot.h"
#include "widget_updates.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// A compact reply frame as the read path stores it.
QByteArray replyFrame(uint8_t command, const QByteArray &payload, uint8_t address = 5) {
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 9, address, command,
                                             static_cast<unsigned char>(payload.size())};
    completeFrame(frame, reinterpret_cast<const unsigned char *>(payload.constData()));
    return compactFrame(frame);
}

QByteArray feedbackPayload(uint8_t channel, float position, float force, float trim) {
    QByteArray payload(13, '\0');
    payload[0] = static_cast<char>(channel);
    const float values[3] = {position, force, trim};
    std::memcpy(payload.data() + 1, values, sizeof values);
    return payload;
}

class DeviceLink : public WindowTest {
protected:
    static Emulator &emu() { return Emulator::instance(); }

    void invoke(karvcurve &w, const char *slot) { QMetaObject::invokeMethod(&w, slot); }
    void invoke(karvcurve &w, const char *slot, int value) {
        QMetaObject::invokeMethod(&w, slot, Q_ARG(int, value));
    }
};

TEST_F(DeviceLink, HandshakeLearnsTheAddressAndReadsBothChannelsBack) {
    emu().setDeviceAddress(0x07);
    karvcurve &w = connected();

    EXPECT_EQ(w.deviceAddress, 0x07);
    EXPECT_EQ(w.ui->label_deviceLed->styleSheet(), w.ledGreen);
    EXPECT_EQ(w.ui->label_deviceConState->text(), QStringLiteral("Device Connected"));
    EXPECT_FALSE(w.timerNamed("searchDvTimer")->isActive());
    EXPECT_EQ(w.searchTicks, 0);

    // The handshake's four 0x10 frames go to the common address 0x01, the
    // first of them before anything else; every other frame goes to the
    // learnt address (the parser handles the first reply during the
    // handshake's waits, so the read-back runs in between).
    waitUntil([] { return !emu().framesOut(CMD_GET_FEEDBACK).empty(); });
    const std::vector<yoke::LogEntry> out = emu().framesOut();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].command, CMD_GET_SYS_CONFIG);
    int handshake = 0;
    for (const yoke::LogEntry &e : out) {
        if (e.address == 0x01) {
            EXPECT_EQ(e.command, CMD_GET_SYS_CONFIG);
            ++handshake;
        } else {
            EXPECT_EQ(e.address, 0x07) << "command " << int(e.command);
        }
    }
    EXPECT_EQ(handshake, 4);

    // A controller that answers at once acknowledges the first verified
    // attempt: each verified read goes out twice. Channel 1: the read-back;
    // channel 0: two handshake reads, the read-back and the Pitch button.
    EXPECT_EQ(framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 1), 2);
    EXPECT_EQ(framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 0), 6);

    // The records came through the parser.
    EXPECT_EQ(w.userChanConfig[1].channel, 1);
    EXPECT_FLOAT_EQ(w.userChanConfig[1].force_limit, Emulator::defaultUserChannel(1).forceLimit);
    EXPECT_FLOAT_EQ(w.hwDefaultSpeed[0], Emulator::defaultUserChannel(0).hwDefaultSpeed);
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

TEST_F(DeviceLink, NoControllerIsRefusedAtOnce) {
    emu().setDevices({});
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_TRUE(w.ui->pushButton_openPort->isEnabled());
    EXPECT_FALSE(w.ui->pushButton_closePort->isEnabled());
    for (const QTimer *timer : w.timers()) {
        EXPECT_EQ(timer->isActive(), timer->objectName() == QLatin1String("rxDisplayTimer"))
            << timer->objectName().toStdString();
    }
}

TEST_F(DeviceLink, SilentControllerIsGivenUpAfterAboutFiveSeconds) {
    emu().setSilent(true);
    karvcurve &w = makeWindow();
    QElapsedTimer clock;
    clock.start();
    w.ui->pushButton_openPort->click();
    // The Pitch button at the end of connecting needs the link.
    EXPECT_EQ(boxes.texts(), QStringList{"Device Offline"});

    // Giving up closes the port, one box for each step that needs the link:
    // the effects' stop, then the two frames of the trim tick that the
    // coupling's stop runs, then the watch's own box.
    ASSERT_TRUE(boxes.waitForBoxes(5, 15000));
    EXPECT_EQ(boxes.texts(), (QStringList{"Device Offline", "Device Offline", "Device Offline",
                                          "Device Offline", "Device Not Answer"}));
    EXPECT_GE(clock.elapsed(), 4000);  // loosely: the watch gives up after ~5.1 s
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_EQ(w.deviceConnected, 0);
    EXPECT_TRUE(w.ui->pushButton_openPort->isEnabled());
    EXPECT_EQ(w.ui->label_deviceLed->styleSheet(), w.ledYellow);
    EXPECT_EQ(w.ui->label_faultLed_3->styleSheet(), w.ledYellow);
    EXPECT_FALSE(w.timerNamed("searchDvTimer")->isActive());
}

TEST_F(DeviceLink, DisconnectStopsTheWatch) {
    emu().setSilent(true);
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    QTest::qWait(300);
    EXPECT_TRUE(w.timerNamed("searchDvTimer")->isActive());
    w.ui->pushButton_closePort->click();
    EXPECT_FALSE(w.timerNamed("searchDvTimer")->isActive());
    EXPECT_EQ(w.searchTicks, 0);
    EXPECT_FALSE(w.timerNamed("parseTimer")->isActive());
    EXPECT_EQ(Emulator::instance().openHandles(), 0);
}

TEST_F(DeviceLink, TwentyOneReadErrorsLoseTheLinkOnce) {
    karvcurve &w = connected();
    quiet(w);

    // Twenty errors, a timeout, twenty more: the count starts again, no loss.
    emu().failReads(20);
    for (int i = 0; i < 20; ++i) {
        w.ReciveData(0);
    }
    w.ReciveData(0);
    EXPECT_EQ(w.readFailures, 0);
    emu().failReads(20);
    for (int i = 0; i < 20; ++i) {
        w.ReciveData(0);
    }
    EXPECT_EQ(boxes.count(), 0);

    emu().failReads(yoke::kAlways);
    w.ReciveData(0);
    ASSERT_EQ(boxes.texts(), QStringList{"Connection Lost"});
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
    EXPECT_EQ(w.hidMode, 0);
    EXPECT_EQ(w.portOpen, 1);
    EXPECT_EQ(w.deviceConnected, 1);
    EXPECT_EQ(w.ui->label_deviceConState->text(), QStringLiteral("Device Offline"));
    EXPECT_EQ(w.ui->label_faultState_3->text(), QStringLiteral("Communication Lost"));
    EXPECT_EQ(w.ui->label_faultLed_2->styleSheet(), w.ledRed);
    for (const char *name : {"txTimer", "txInforTimer", "txTrimTimer", "xplaneTimer"}) {
        EXPECT_FALSE(w.timerNamed(name)->isActive()) << name;
    }

    // Commands are still built, with rising numbers, but nothing is written.
    const size_t written = emu().framesOut().size();
    const uint8_t before = w.lastTxFrame[kFrameSequenceNumber];
    w.ui->pushButton_channel_1->click();
    EXPECT_NE(w.lastTxFrame[kFrameSequenceNumber], before);
    EXPECT_EQ(emu().framesOut().size(), written);
    for (int i = 0; i < 30; ++i) {
        w.ReciveData(0);
    }
    EXPECT_EQ(boxes.count(), 1);
}

TEST_F(DeviceLink, VerifiedSendRetriesItsOwnCommandWhilePollsRun) {
    karvcurve &w = connected();
    emu().setSilent(true);
    const int before = framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 1);
    w.ui->pushButton_channel_1->click();  // nothing acknowledges: four verified attempts
    EXPECT_EQ(framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 1) - before, 5);
    EXPECT_EQ(w.currentChannel, 1);
    EXPECT_FALSE(w.ui->pushButton_channel_0->isChecked());
}

TEST_F(DeviceLink, VerifiedSendStopsAtTheFirstAcknowledgedAttempt) {
    karvcurve &w = connected();
    quiet(w);
    // The plain send and the first verified attempt go unanswered; the
    // second verified attempt is acknowledged, so no more frames follow.
    emu().ignoreRequests(CMD_GET_USER_CHAN_CONFIG, 2);
    const int before = framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 1);
    w.ui->pushButton_channel_1->click();
    EXPECT_EQ(framesWithChannel(CMD_GET_USER_CHAN_CONFIG, 1) - before, 3);
    EXPECT_EQ(ackReceived, 1);
}

TEST_F(DeviceLink, TheWatchGivesUpOnItsFiftyFirstTick) {
    emu().setSilent(true);
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    ASSERT_EQ(w.portOpen, 1);
    boxes.clear();
    w.stopSearchDvTimer();  // the test drives the ticks; the count starts at 0
    for (int tick = 1; tick <= 50; ++tick) {
        invoke(w, "slots_timeOutSearchDvTimer");
        ASSERT_EQ(w.portOpen, 1) << "tick " << tick;
    }
    EXPECT_EQ(w.searchTicks, 50);
    EXPECT_EQ(boxes.count(), 0);
    invoke(w, "slots_timeOutSearchDvTimer");
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_EQ(w.searchTicks, 0);
    // Stopping the effects on the way down needs the link, so do the two
    // frames of the trim tick that the coupling's stop runs; then the
    // watch's box.
    EXPECT_EQ(boxes.texts(), (QStringList{"Device Offline", "Device Offline", "Device Offline",
                                          "Device Not Answer"}));
}

TEST_F(DeviceLink, FeedbackPollPeriodHasItsFloors) {
    karvcurve &w = makeWindow();
    w.startTxTimer();
    const struct {
        int hertz;
        int frequency;
        int periodMs;
    } cases[] = {{20, 20, 50},    {3, 3, 333},     {0, 1, 1000},       {-7, 1, 1000},
                 {1000, 1000, 1}, {1001, 1001, 1}, {100000, 100000, 1}};
    for (const auto &c : cases) {
        invoke(w, "doFre_Peridic", c.hertz);
        EXPECT_EQ(w.txFrequency, c.frequency) << c.hertz;
        EXPECT_EQ(w.timerNamed("txTimer")->interval(), c.periodMs) << c.hertz;
    }
    // A stopped timer keeps its period until it is started again.
    w.stopTxTimer();
    invoke(w, "doFre_Peridic", 4);
    EXPECT_EQ(w.timerNamed("txTimer")->interval(), 1);
    w.startTxTimer();
    EXPECT_EQ(w.timerNamed("txTimer")->interval(), 250);
}

TEST_F(DeviceLink, StatusRepliesShowTheirBoxes) {
    struct Case {
        uint8_t command;
        QByteArray payload;
        const char *title;
        const char *text;
        bool closesLink;
    };
    const Case cases[] = {
        {CMD_SET_SYS_CONFIG, QByteArray("\x01", 1), "Success", "Profile Saved", false},
        {CMD_SET_SYS_CONFIG, QByteArray("\x02", 1), "Fail", "Profile Save Failed", false},
        {CMD_SET_FACTORY_CHAN_CONFIG, QByteArray("\x01", 1), "Success", "Profile Saved", false},
        {CMD_SET_FACTORY_CHAN_CONFIG, QByteArray("\x02", 1), "Fail", "Profile Save Failed", false},
        {CMD_SAVE_CONFIG, QByteArray("\x01", 1), "Success", "Profile Saved", false},
        {CMD_SAVE_CONFIG, QByteArray("\x02", 1), "Fail", "Profile Save Failed", false},
        {CMD_SAVE_CONFIG, QByteArray(), "Fail", "Profile Save Failed", false},
        {CMD_FACTORY_RESET, QByteArray("\x01", 1), "Success", "Factory Reset Successful", true},
        {CMD_FACTORY_RESET, QByteArray("\x00", 1), "Fail", "Factory Reset Failed", false},
        {CMD_FIRMWARE_UPDATE, QByteArray("\x00", 1), "ERROR", "UPgrade Failed", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        karvcurve &w = connected();
        quiet(w);
        boxes.clear();
        receiveBuffer = replyFrame(c.command, c.payload);
        invoke(w, "dealWithSerialData");
        EXPECT_EQ(boxes.titles().value(0), QString::fromLatin1(c.title));
        EXPECT_EQ(boxes.texts().value(0), QString::fromLatin1(c.text));
        EXPECT_EQ(w.portOpen, c.closesLink ? 0 : 1);
        EXPECT_EQ(w.deviceConnected, c.closesLink ? 0 : 1);
        if (c.command == CMD_FIRMWARE_UPDATE) {
            EXPECT_EQ(boxes.boxes().value(0).className, QStringLiteral("QMessageBox"));
            EXPECT_FALSE(w.timerNamed("txTimer")->isActive());
            EXPECT_FALSE(w.timerNamed("txInforTimer")->isActive());
        }
        win.reset();
    }

    // Statuses the firmware timer waits for show nothing here.
    karvcurve &w = connected();
    boxes.clear();
    receiveBuffer = replyFrame(CMD_FIRMWARE_UPDATE, QByteArray("\x01\x02", 2));
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(w.firmwareReply[kFramePayload], 1);
}

TEST_F(DeviceLink, SerialErrorsShowTheirTexts) {
    const struct {
        QSerialPort::SerialPortError error;
        const char *title;
        const char *text;
        bool closesLink;
    } cases[] = {
        {QSerialPort::DeviceNotFoundError, "Device Not Found",
         "Check if the device has been selected or connected.", false},
        {QSerialPort::PermissionError, "Failed To Open Device",
         "Check if the device is already occupied by other software.", true},
        {QSerialPort::OpenError, "Failed To Open Device",
         "Check if the device is already occupied by other software.", true},
        {QSerialPort::ReadError, nullptr, nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.error));
        karvcurve &w = connected();
        quiet(w);
        boxes.clear();
        w.slots_errorHandler(c.error);
        if (c.title == nullptr) {
            EXPECT_EQ(boxes.count(), 0);
        } else {
            EXPECT_EQ(boxes.titles().value(0), QString::fromLatin1(c.title));
            EXPECT_EQ(boxes.texts().value(0), QString::fromLatin1(c.text));
        }
        EXPECT_EQ(w.portOpen, c.closesLink ? 0 : 1);
        win.reset();
    }
}

TEST_F(DeviceLink, ConnectDropsRepliesOfTheLinkBefore) {
    karvcurve &w = makeWindow();
    // A two-channel reply left over from an earlier link, then a controller
    // that never answers: nothing may connect it.
    QByteArray systemRecord(20, '\0');
    systemRecord[12] = 2;  // Channels_number
    receiveBuffer = replyFrame(CMD_GET_SYS_CONFIG, systemRecord);
    emu().setSilent(true);
    w.ui->pushButton_openPort->click();
    QTest::qWait(100);
    EXPECT_EQ(w.deviceConnected, 0);
    EXPECT_NE(w.ui->label_deviceConState->text(), QStringLiteral("Device Connected"));
    EXPECT_TRUE(w.timerNamed("searchDvTimer")->isActive());
    // Before the controller has answered, frames go to address 0.
    EXPECT_EQ(w.deviceAddress, 0);
    for (const yoke::LogEntry &e : emu().framesOut(CMD_GET_USER_CHAN_CONFIG)) {
        EXPECT_EQ(e.address, 0);
    }
    EXPECT_FALSE(emu().framesOut(CMD_GET_USER_CHAN_CONFIG).empty());
}

TEST_F(DeviceLink, DisconnectInsideTheHandshakeEndsItsSteps) {
    const std::string panel = "emu://yoke/panel/if1";
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "Disconnect and Connect in one wait" : "Disconnect in a wait");
        emu().reset();
        karvcurve &w = makeWindow();
        bool once = false;
        // The first two-channel reply is parsed in one of the handshake's waits.
        QObject::connect(&w, &karvcurve::sendUARTget_sys_config, &w, [&] {
            if (once) {
                return;
            }
            once = true;
            w.ui->pushButton_closePort->setEnabled(true);
            w.ui->pushButton_closePort->click();
            if (reconnect) {
                w.ui->pushButton_openPort->click();
            }
        });
        w.ui->pushButton_openPort->click();
        ASSERT_TRUE(once);
        // The old steps stopped: no Pitch button refusal, no panel opened by
        // them, and only the new Connect's four handshake frames followed.
        EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
        EXPECT_EQ(emu().openHandles(panel), reconnect ? 1 : 0);
        EXPECT_EQ(emu().openCount(panel), reconnect ? 1 : 0);
        int handshake = 0;
        for (const yoke::LogEntry &e : emu().framesOut(CMD_GET_SYS_CONFIG)) {
            handshake += e.address == 0x01;
        }
        EXPECT_LT(handshake, reconnect ? 8 : 4);
        EXPECT_EQ(w.portOpen, reconnect ? 1 : 0);
        win.reset();
        boxes.clear();
    }
}

TEST_F(DeviceLink, FeedbackNoYokeCouldSendIsNeitherShownNorStored) {
    karvcurve &w = makeWindow();
    MessageLog messages;
    receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 8.0f, -12.5f, 2.0f));
    invoke(w, "dealWithSerialData");
    ASSERT_EQ(w.ui->lineEdit_pos_0->text(), QStringLiteral("33.00"));

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[][3] = {{nan, 1, 1}, {1, inf, 1}, {1, 1, -inf}, {20000, 1, 1}, {1, -3e30f, 1}};
    for (const auto &values : bad) {
        receiveBuffer =
            replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, values[0], values[1], values[2]));
        invoke(w, "dealWithSerialData");
        EXPECT_FLOAT_EQ(w.feedback[0][0], 8.0f);
        EXPECT_FLOAT_EQ(w.feedback[0][1], -12.5f);
        EXPECT_FLOAT_EQ(w.feedback[0][2], 2.0f);
        EXPECT_EQ(w.ui->lineEdit_pos_0->text(), QStringLiteral("33.00"));
        EXPECT_EQ(w.ui->lineEdit_com_force_0->text(), QStringLiteral("-12.5"));
        EXPECT_EQ(w.ui->lineEdit_trim_pos_0->text(), QStringLiteral("8.25"));
    }
    EXPECT_EQ(messages.matching("Feedback of channel 0 ignored").size(), 5);
    receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(1, nan, 0, 0));
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(messages.matching("Feedback of channel 1 ignored").size(), 1);
}

TEST_F(DeviceLink, PlotRedrawsOnlyWhatChangedAndQueuesTheReplot) {
    karvcurve &w = makeWindow();
    QCustomPlot *plot = w.ui->customplot1;
    while (plot->graphCount() < 6) {  // the plot's graphs, markers 4 and 5 among them
        plot->addGraph();
    }
    int replots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
    const auto feed = [&](uint8_t channel, float position) {
        receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(channel, position, 1, 1));
        invoke(w, "dealWithSerialData");
    };
    const auto marker = [&] { return plot->graph(4)->data()->at(0)->key; };

    feed(0, 1.0f);
    EXPECT_EQ(replots, 0);  // queued: drawn when the event loop is free
    feed(0, 2.0f);          // a second change before that draws once
    EXPECT_TRUE(waitUntil([&] { return replots >= 1; }));
    QTest::qWait(20);
    EXPECT_EQ(replots, 1);
    EXPECT_EQ(w.ui->lineEdit_pos_0->text(), QStringLiteral("8.25"));
    EXPECT_DOUBLE_EQ(marker(), 8.25);
    // The markers are alone on the plot's top layer, which has a buffer of
    // its own; the "overlay" layer beneath shares the plot's first buffer.
    QCPLayer *markers = plot->layer(QStringLiteral("markers"));
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(plot->layer(plot->layerCount() - 1), markers);
    EXPECT_EQ(markers->mode(), QCPLayer::lmBuffered);
    EXPECT_EQ(markers->children(), (QList<QCPLayerable *>{plot->graph(4), plot->graph(5)}));
    EXPECT_EQ(plot->layer(QStringLiteral("overlay"))->mode(), QCPLayer::lmLogical);

    feed(0, 2.0f);  // the same values again
    feed(1, 7.0f);  // the other channel, while pitch is shown
    // A moving yoke moves the markers: their layer alone is drawn again.
    feed(0, 3.0f);
    QTest::qWait(20);
    EXPECT_EQ(replots, 1);
    EXPECT_DOUBLE_EQ(marker(), 12.375);

    // Axes dragged away snap back with the next values: the whole plot.
    plot->xAxis->setRange(0, 10);
    feed(0, 4.0f);
    EXPECT_TRUE(waitUntil([&] { return replots == 2; }));
    EXPECT_EQ(plot->xAxis->range(), QCPRange(-83, 83));
}

// What the screen shows of the plot's visible part, as the window last
// painted and flushed it.
QImage plotOnScreen(karvcurve &w) {
    QCustomPlot *plot = w.ui->customplot1;
    const QRect visible = plot->visibleRegion().boundingRect();
    const QPoint at = plot->mapTo(&w, visible.topLeft());
    return w.windowHandle()
        ->screen()
        ->grabWindow(w.winId(), at.x(), at.y(), visible.width(), visible.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The same part of the plot drawn whole from its buffers.
QImage plotDrawnWhole(QCustomPlot *plot) {
    return plot->grab(plot->visibleRegion().boundingRect())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A see-through rectangle that counts how often the plot draws it.
class CountedRect : public QCPItemRect {
public:
    using QCPItemRect::QCPItemRect;
    int draws = 0;

protected:
    void draw(QCPPainter *painter) override {
        ++draws;
        QCPItemRect::draw(painter);
    }
};

TEST_F(DeviceLink, MovingMarkersRedrawTheirLayerAloneAndLeaveNoTrace) {
    karvcurve &w = makeWindow();
    QCustomPlot *plot = w.ui->customplot1;
    ASSERT_GT(plot->graphCount(), 5);
    // Something else on the plot's top layers, where the markers cross it:
    // drawn again over itself, its see-through fill would darken.
    auto *rect = new CountedRect(plot);
    ASSERT_TRUE(rect->setLayer(QStringLiteral("overlay")));
    rect->topLeft->setCoords(-50, 60);
    rect->bottomRight->setCoords(50, -60);
    rect->setBrush(QColor(0, 0, 255, 60));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    int replots = 0;
    QObject::connect(plot, &QCustomPlot::afterReplot, [&] { ++replots; });
    const auto feed = [&](float position, float force) {
        receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, position, force, 1));
        invoke(w, "dealWithSerialData");
    };
    PaintCount painted(plot);
    const auto screenShowsThePlot = [&] {
        painted.counting = false;  // drawing it whole is no paint on screen
        const bool same = plotOnScreen(w) == plotDrawnWhole(plot);
        painted.counting = true;
        return same;
    };
    // The screen is what the plot draws from scratch.
    const auto asDrawnFromScratch = [&] {
        const QImage screen = plotOnScreen(w);
        plot->replot(QCustomPlot::rpImmediateRefresh);
        return screen == plotDrawnWhole(plot);
    };

    feed(1.0f, 10.0f);  // the first values: the whole plot
    ASSERT_TRUE(waitUntil([&] { return replots == 1 && screenShowsThePlot(); }));
    const int rectDraws = rect->draws;
    ASSERT_GT(rectDraws, 0);

    // Each move leaves the old lines and draws the new ones, whether one
    // marker moves or both, by a pixel or across the plot, or out of view.
    const float moves[][2] = {{5.0f, -30.0f}, {-10.0f, -30.0f}, {-10.0f, 45.0f}, {-10.1f, 45.1f},
                              {15.0f, 0.0f},  {40.0f, 200.0f},  {2.0f, -5.0f}};
    for (const auto &move : moves) {
        const int paintsBefore = painted.count;
        feed(move[0], move[1]);
        EXPECT_TRUE(waitUntil([&] { return painted.count > paintsBefore && screenShowsThePlot(); }))
            << "after the markers moved to " << move[0] << ", " << move[1];
    }
    // Only the markers' layer was drawn again: no whole replot, and the
    // rectangle was not drawn.
    EXPECT_EQ(replots, 1);
    EXPECT_EQ(rect->draws, rectDraws);
    EXPECT_TRUE(asDrawnFromScratch());

    // A marker clicked is selected, and moves draw it selected.
    const QPoint onMarker(qRound(plot->xAxis->coordToPixel(2.0 * 4.125)),
                          qRound(plot->yAxis->coordToPixel(80)));
    const int replotsBefore = replots;
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, onMarker);
    ASSERT_TRUE(plot->graph(4)->selected());
    ASSERT_TRUE(waitUntil([&] { return replots > replotsBefore && screenShowsThePlot(); }));
    feed(3.0f, 20.0f);
    EXPECT_TRUE(waitUntil(screenShowsThePlot));
    EXPECT_TRUE(plot->graph(4)->selected());
    EXPECT_TRUE(asDrawnFromScratch());
}

TEST_F(DeviceLink, FeedbackFieldsRepaintAloneAndLookAsSeeThrough) {
    karvcurve &w = makeWindow();
    PaintCount window(&w);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_TRUE(waitUntil([&] { return window.count > 0; }));  // drawn whole once
    QLineEdit *fields[] = {w.ui->lineEdit_pos_0, w.ui->lineEdit_com_force_0,
                           w.ui->lineEdit_trim_pos_0};
    PaintCount shown(fields[0]);
    const auto feed = [&](float position, float force, float trim) {
        const int before = shown.count;
        receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, position, force, trim));
        invoke(w, "dealWithSerialData");
        return waitUntil([&] { return shown.count > before; });
    };
    ASSERT_TRUE(feed(1.0f, 10.0f, 2.0f));

    // The form's layout settles once the window runs: what lies beneath
    // the fields moves, and they take its picture again.
    ASSERT_TRUE(feed(-1.0f, 11.0f, 2.5f));

    // The fields repaint alone (what lies beneath them is not painted
    // again: field_backdrop_test shows it)...
    for (QLineEdit *field : {fields[0], fields[1], fields[2], w.ui->lineEdit_airplane_speed}) {
        EXPECT_TRUE(field->testAttribute(Qt::WA_OpaquePaintEvent))
            << field->objectName().toStdString();
    }
    EXPECT_TRUE(feed(-3.0f, 12.5f, 4.0f));
    EXPECT_TRUE(feed(7.5f, -40.0f, -1.0f));

    // ...and the screen shows them as the window draws them see-through.
    const auto rectOf = [&](QLineEdit *field) {
        return QRect(field->mapTo(&w, QPoint(0, 0)), field->size());
    };
    QVector<QImage> screen;
    for (QLineEdit *field : fields) {
        const QRect area = rectOf(field);
        screen.append(w.windowHandle()
                          ->screen()
                          ->grabWindow(w.winId(), area.x(), area.y(), area.width(), area.height())
                          .toImage()
                          .convertToFormat(QImage::Format_RGB32));
    }
    for (QLineEdit *field : fields) {
        const QObjectList children = field->children();
        for (QObject *child : children) {
            delete dynamic_cast<FieldBackdrop *>(child);
        }
        field->setAttribute(Qt::WA_OpaquePaintEvent, false);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(screen[i],
                  w.grab(rectOf(fields[i])).toImage().convertToFormat(QImage::Format_RGB32))
            << fields[i]->objectName().toStdString();
    }
}

TEST_F(DeviceLink, ParserDropsBadFramesAndShowsTheSelectedChannel) {
    karvcurve &w = makeWindow();
    MessageLog messages;
    QCustomPlot *plot = w.ui->customplot1;

    QByteArray bad = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 10.0f, 5.0f, 2.0f));
    bad[7] = static_cast<char>(bad[7] ^ 0x04);
    receiveBuffer = bad + replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 8.0f, -12.5f, 2.0f));

    invoke(w, "dealWithSerialData");  // the bad frame
    EXPECT_FALSE(messages.matching("CRC ERR").isEmpty());
    EXPECT_TRUE(w.ui->lineEdit_pos_0->text().isEmpty());
    EXPECT_FLOAT_EQ(w.feedback[0][0], 0.0f);

    invoke(w, "dealWithSerialData");  // the good one, on the next tick
    EXPECT_TRUE(receiveBuffer.isEmpty());
    EXPECT_EQ(w.ui->lineEdit_pos_0->text(), QStringLiteral("33.00"));  // 8 * 4.125
    EXPECT_EQ(w.ui->lineEdit_com_force_0->text(), QStringLiteral("-12.5"));
    EXPECT_EQ(w.ui->lineEdit_trim_pos_0->text(), QStringLiteral("8.25"));
    EXPECT_EQ(plot->xAxis->range(), QCPRange(-83, 83));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("Position（mm）"));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-120, 120));

    // With roll selected, a pitch reply redraws the roll values.
    w.currentChannel = 1;
    receiveBuffer = replyFrame(CMD_GET_FEEDBACK, feedbackPayload(1, 10.0f, 3.0f, -2.0f)) +
                    replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 1.0f, 1.0f, 1.0f));
    invoke(w, "dealWithSerialData");
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(w.ui->lineEdit_pos_0->text(), QStringLiteral("45.00"));  // 10 * 4.5
    EXPECT_EQ(w.ui->lineEdit_com_force_0->text(), QStringLiteral("3.0"));
    EXPECT_EQ(plot->xAxis->range(), QCPRange(-90, 90));
    EXPECT_EQ(plot->xAxis->label(), QStringLiteral("Position（°）"));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-60, 60));

    // A frame that has not fully arrived waits; nothing is removed.
    const QByteArray status = replyFrame(CMD_GET_STATUS, QByteArray("\x00\x2A\x00\x00\x00", 5));
    receiveBuffer = status.left(5);
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(receiveBuffer.size(), 5);
    receiveBuffer += status.mid(5);
    invoke(w, "dealWithSerialData");
    EXPECT_TRUE(receiveBuffer.isEmpty());
    EXPECT_EQ(w.ui->lineEdit_Temperature->text(), QStringLiteral("42.00"));
}

// The feedback and temperature fields are given nothing while their page
// is hidden; shown again, it shows the newest feedback of the selected
// channel and the temperature of the last status reply, whichever channel
// sent it. While seen, a field's text is what came last.
TEST_F(DeviceLink, FeedbackAndTemperatureShowTheNewestValuesWhenTheirPageIsShown) {
    karvcurve &w = makeWindow();
    const auto receive = [&](const QByteArray &frame) {
        receiveBuffer = frame;
        invoke(w, "dealWithSerialData");
    };
    const auto status = [](uint8_t channel, uint8_t temperature) {
        const char payload[] = {char(channel), char(temperature), 0, 0, 0};
        return replyFrame(CMD_GET_STATUS, QByteArray(payload, sizeof payload));
    };
    QLineEdit *position = w.ui->lineEdit_pos_0;
    QLineEdit *force = w.ui->lineEdit_com_force_0;
    QLineEdit *trim = w.ui->lineEdit_trim_pos_0;
    QLineEdit *temperature = w.ui->lineEdit_Temperature;
    const auto texts = [&] {
        return QStringList{position->text(), force->text(), trim->text(), temperature->text()}
            .join(QLatin1Char(' '))
            .toStdString();
    };

    receive(replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 8.0f, -12.5f, 2.0f)));
    receive(status(0, 42));
    const std::string first = "33.00 -12.5 8.25 42.00";  // 8 * 4.125, 2 * 4.125
    EXPECT_EQ(texts(), first);

    w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    ASSERT_FALSE(widget_updates::canBeSeen(position));
    receive(replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 4.0f, 3.0f, -2.0f)));
    receive(status(0, 43));
    receive(replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 10.0f, 7.5f, 1.0f)));
    receive(replyFrame(CMD_GET_FEEDBACK, feedbackPayload(1, 1.0f, 1.0f, 1.0f)));  // roll
    receive(status(1, 30));
    EXPECT_EQ(texts(), first);

    w.ui->tabWidget->setCurrentWidget(w.ui->tab_2);
    EXPECT_EQ(texts(), "41.25 7.5 4.13 30.00");  // 10 * 4.125, 1 * 4.125

    receive(replyFrame(CMD_GET_FEEDBACK, feedbackPayload(0, 2.0f, 1.5f, 0.0f)));
    receive(status(0, 44));
    EXPECT_EQ(texts(), "8.25 1.5 0.00 44.00");
}

TEST_F(DeviceLink, ConsoleShowsEachFrameOnceWhateverTheBacklog) {
    karvcurve &w = makeWindow();
    const QByteArray a = replyFrame(CMD_VIBRATION, QByteArray("\x01", 1));
    const QByteArray b = replyFrame(CMD_FORCE_INPUT, QByteArray("\x02\x03", 2));
    receiveBuffer.clear();
    for (int i = 0; i < 500; ++i) {
        receiveBuffer += a + b;
    }
    QTextDocument *console = w.ui->textEdit_Debug->document();
    w.ui->textEdit_Debug->show();
    w.ui->textEdit_Debug->append(QStringLiteral("start"));
    const int blocksBefore = console->blockCount();
    invoke(w, "dealWithSerialData");
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(console->blockCount(), blocksBefore + 2);
    EXPECT_EQ(console->findBlockByNumber(console->blockCount() - 2).text(),
              QString::fromLatin1(a.toHex()));
    EXPECT_EQ(console->lastBlock().text(), QString::fromLatin1(b.toHex()));
    EXPECT_EQ(receiveBuffer.size(), 499 * (a.size() + b.size()));

    // A frame still arriving shows the bytes it waits on.
    receiveBuffer = b.left(4);
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(console->lastBlock().text(), QString::fromLatin1(b.left(4).toHex()));
}

// Hidden, the console lays nothing out; shown, it has the newest lines, as
// it would have had all along.
TEST_F(DeviceLink, ConsoleKeepsOnlyTheNewestLines) {
    karvcurve &w = makeWindow();
    const int frames = kConsoleMaxLines + 100;
    std::vector<QByteArray> made;
    for (int i = 0; i <= frames; ++i) {
        const char count[2] = {static_cast<char>(i >> 8), static_cast<char>(i)};
        made.push_back(replyFrame(CMD_VIBRATION, QByteArray(count, 2)));
    }
    const auto frame = [&](int i) { return made[size_t(i)]; };
    for (int i = 0; i < frames; ++i) {
        receiveBuffer = frame(i);
        invoke(w, "dealWithSerialData");
    }
    QTextDocument *console = w.ui->textEdit_Debug->document();
    EXPECT_TRUE(console->isEmpty());

    invoke(w, "showSetting");
    EXPECT_EQ(console->blockCount(), kConsoleMaxLines);
    EXPECT_EQ(console->firstBlock().text(), QString::fromLatin1(frame(100).toHex()));
    EXPECT_EQ(console->lastBlock().text(), QString::fromLatin1(frame(frames - 1).toHex()));

    // From now on each line goes straight in; the oldest gives way.
    receiveBuffer = frame(frames);
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(console->blockCount(), kConsoleMaxLines);
    EXPECT_EQ(console->firstBlock().text(), QString::fromLatin1(frame(101).toHex()));
    EXPECT_EQ(console->lastBlock().text(), QString::fromLatin1(frame(frames).toHex()));
}

TEST_F(DeviceLink, PollsRunAtTheirRatesAndDoNotDouble) {
    karvcurve &w = connected();
    const auto rates = [&] {
        const size_t feedback0 = emu().framesOut(CMD_GET_FEEDBACK).size();
        const size_t status0 = emu().framesOut(CMD_GET_STATUS).size();
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(2000);
        const double seconds = clock.elapsed() / 1000.0;
        return std::make_pair((emu().framesOut(CMD_GET_FEEDBACK).size() - feedback0) / seconds,
                              (emu().framesOut(CMD_GET_STATUS).size() - status0) / seconds);
    };
    // Nominal: two 0x30 per 50 ms tick (40/s), two 0x43 per 500 ms tick (4/s).
    // Judged loosely: a doubled poll would give twice the nominal rate.
    auto [feedback, status] = rates();
    EXPECT_LE(feedback, 55.0);
    EXPECT_GE(feedback, 8.0);
    EXPECT_LE(status, 6.0);
    EXPECT_GE(status, 1.0);

    invoke(w, "onChannel_num_send", 1);
    invoke(w, "onChannel_num_send", 1);
    std::tie(feedback, status) = rates();
    EXPECT_LE(feedback, 55.0);
    EXPECT_LE(status, 6.0);

    // Polls ask both channels in turn.
    const std::vector<yoke::LogEntry> polls = emu().framesOut(CMD_GET_FEEDBACK);
    for (size_t i = 0; i + 1 < polls.size(); i += 2) {
        ASSERT_EQ(polls[i].payload[0], 0) << i;
        ASSERT_EQ(polls[i + 1].payload[0], 1) << i;
    }
}

TEST_F(DeviceLink, FaultsRaiseOneBoxEachUntilCleared) {
    karvcurve &w = connected();
    const auto setStatus = [](int channel, uint8_t system, uint8_t axis) {
        yoke::Status status;
        status.systemStatus = system;
        status.axisFault = axis;
        emu().setStatus(channel, status);
    };
    const auto restartPoll = [&] { invoke(w, "onChannel_num_send", 1); };

    setStatus(0, 1, 0);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts(), QStringList{"Communication Cycle Timeout"});
    EXPECT_EQ(w.ui->label_faultLed_3->styleSheet(), w.ledRed);
    EXPECT_TRUE(waitUntil([&] { return !w.timerNamed("txInforTimer")->isActive(); }));

    // Still failing: no second box; cleared by a 0, then it may box again.
    restartPoll();
    EXPECT_TRUE(waitUntil([&] { return !w.timerNamed("txInforTimer")->isActive(); }));
    EXPECT_EQ(boxes.count(), 1);
    setStatus(0, 0, 0);
    restartPoll();
    EXPECT_TRUE(waitUntil(
        [&] { return w.ui->label_faultState_3->text() == QLatin1String("System No Fault"); }));
    EXPECT_EQ(w.ui->label_faultLed_3->styleSheet(), w.ledGreen);
    setStatus(0, 2, 0);
    ASSERT_TRUE(boxes.waitForBoxes(2));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Self Test Failed"));
    EXPECT_TRUE(waitUntil([&] { return !w.timerNamed("txInforTimer")->isActive(); }));

    // A roll fault turns only the roll lamp red.
    setStatus(0, 0, 0);
    setStatus(1, 0, 3);
    restartPoll();
    ASSERT_TRUE(boxes.waitForBoxes(3));
    EXPECT_EQ(boxes.texts().last(), QStringLiteral("Roll Over Force"));
    EXPECT_EQ(w.ui->label_faultLed_2->styleSheet(), w.ledRed);
    EXPECT_EQ(w.ui->label_faultLed->styleSheet(), w.ledGreen);
    EXPECT_EQ(w.ui->label_faultState->text(), QStringLiteral("Pitch No Fault"));
}

TEST_F(DeviceLink, ShortRepliesFillTheirRecordsWithZeros) {
    emu().setShortPayload(CMD_GET_SYS_CONFIG, 10);
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    EXPECT_TRUE(waitUntil([&] { return w.sysConfig.header[kFrameLength] == 10; }));
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&w.sysConfig);
    for (size_t i = kFrameHeaderSize + 10; i < sizeof w.sysConfig; ++i) {
        EXPECT_EQ(bytes[i], 0) << "offset " << i;
    }
    EXPECT_EQ(w.deviceConnected, 0);  // no channel count: never connected
    w.ui->pushButton_closePort->click();

    // A status reply without its fault bytes shows no fault; a channel
    // configuration cut short leaves the rest of its record zero.
    receiveBuffer = replyFrame(CMD_GET_STATUS, QByteArray("\x01\x1E", 2)) +
                    replyFrame(CMD_GET_USER_CHAN_CONFIG, QByteArray(30, '\x01'));
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(w.deviceStatus[1][kFramePayload + 1], 0x1E);
    EXPECT_EQ(w.deviceStatus[1][kFramePayload + 3], 0);
    EXPECT_EQ(w.ui->label_faultState_2->text(), QStringLiteral("Roll No Fault"));
    invoke(w, "dealWithSerialData");
    EXPECT_EQ(w.userChanConfig[1].channel, 1);
    EXPECT_FLOAT_EQ(w.userChanConfig[1].HW_default_speed, 0.0f);
    EXPECT_EQ(w.userChanConfig[1].trim_down_button, 0);
}

}  // namespace
