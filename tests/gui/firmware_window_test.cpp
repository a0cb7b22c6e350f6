// The firmware update in the main window against the emulated controller's
// boot loader: entering and leaving boot mode, loading the image, the whole
// update, its failures and its time limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <chrono>
#include <functional>

#include "crc_catalogue.h"
#include "device_frame.h"
#include "file_chooser.h"
#include "firmware_update.h"
#include "flight_data.h"
#include "setconf.h"
#include "window_fixture.h"
#include "xplane_peer.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// Image bytes in one packet: its payload is 57 bytes, of which the first two hold the packet
// number.
constexpr int kPiece = 55;

// Runs the event loop while it waits, so the window's timers and the link keep working. Returns
// false when the time is up and the condition still does not hold.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// A compact reply frame as the read path stores it.
QByteArray replyFrame(uint8_t command, const QByteArray &payload, uint8_t sequence = 9) {
    // The bytes not listed start as zero, so a payload shorter than the frame's room leaves zeros
    // behind it.
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, sequence, 5, command,
                                             static_cast<unsigned char>(payload.size())};
    // Fills in the payload and the rest of the frame. The sequence number and the CRC are then
    // written over, in that order, because the CRC covers the sequence byte.
    completeFrame(frame, reinterpret_cast<const unsigned char *>(payload.constData()));
    // The reply echoes the request's sequence number, not the counter's next.
    frame[kFrameSequenceNumber] = sequence;
    const uint16_t crc = crc16Modbus(frame, kFrameCrcOffset);
    // Low byte first: a CRC of 0x1234 is stored as 0x34, 0x12.
    frame[kFrameCrcOffset] = static_cast<unsigned char>(crc & 0xFF);
    frame[kFrameCrcOffset + 1] = static_cast<unsigned char>(crc >> 8);
    return compactFrame(frame);
}

// A pattern that shows lost or swapped pieces. Bytes run 3, 10, 17 and so on, wrapping after 255
// at index 36 to 6 at index 37. It repeats after 256 bytes, so neighbouring 55-byte pieces differ;
// piece 0 looks the same again at piece 256, and there the packet number has to tell them apart.
QByteArray imageOf(int size) {
    QByteArray image(size, '\0');
    for (int i = 0; i < size; ++i) {
        image[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    }
    return image;
}

// The firmware packets the controller took, in order.
std::vector<yoke::LogEntry> packetsOut() {
    // Command 0x18 carries both the "ready?" request and the image. The request has length 0 and a
    // packet has 57, so the length separates them.
    std::vector<yoke::LogEntry> packets;
    for (const yoke::LogEntry &e : Emulator::instance().framesOut(0x18)) {
        if (e.length == 57) {
            packets.push_back(e);
        }
    }
    return packets;
}

// Drops the two number bytes of each payload and joins the rest in the order taken. The zeros that
// fill up the last packet stay in, so the result is a multiple of 55 bytes long. Each payload must
// hold at least two bytes, as those from packetsOut do.
QByteArray joinedPieces(const std::vector<yoke::LogEntry> &packets) {
    QByteArray joined;
    for (const yoke::LogEntry &e : packets) {
        joined.append(reinterpret_cast<const char *>(e.payload.data()) + 2,
                      static_cast<int>(e.payload.size()) - 2);
    }
    return joined;
}

// How many lines holding `text` the log had as each message box showed.
class LinesAtBoxShow : public QObject {
public:
    // A filter on the application sees the events of every object in the GUI thread, so boxes need
    // not be known in advance. It is taken off again in the destructor.
    LinesAtBoxShow(const MessageLog &log, const QString &text) : log(log), text(text) {
        qApp->installEventFilter(this);
    }
    ~LinesAtBoxShow() override { qApp->removeEventFilter(this); }

    QVector<int> counts;

protected:
    // Counts at the Show event, before the user could answer the box. A line logged after the box
    // closed is therefore missing from the count, which is how a test tells "logged first" from
    // "logged later".
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) != nullptr) {
            counts << log.matching(text).size();
        }
        // Lets the event go on to the box; returning true would swallow it.
        return false;
    }

private:
    // Held by reference, so the log has to be declared before this object and outlive it.
    const MessageLog &log;
    QString text;
};

// Steps shared by the update tests. The usual order is bootConnected, load, start, then either
// waiting on the event loop or stopTicking and tick by hand. firmwareState shows how far the
// update is: 1 waits for "ready", 2 is about to send, 4 waits for the verdict, 0 is no update.
class FirmwareWindow : public WindowTest {
protected:
    static Emulator &emu() { return Emulator::instance(); }

    // Calls a slot by its name instead of clicking, so it also runs when its button is disabled.
    void invoke(karvcurve &w, const char *slot) { QMetaObject::invokeMethod(&w, slot); }

    // Connected to a controller that waits in its boot loader, and the
    // window has taken the boot mode from the controller's status reply;
    // only then are the boxes of connecting forgotten. The reply comes after
    // the connection, on a busy machine well after it: the lamp's text is
    // set in the same step that shows the "System In BootMode" box (when
    // its latch lets it show), so once the lamp says so, that box is behind
    // us too.
    karvcurve &bootConnected() {
        // Set before connecting, so that the first status reply already reports the boot loader.
        emu().setMode(yoke::Mode::BootLoader);
        karvcurve &w = connected();
        EXPECT_TRUE(waitUntil([&] { return tookBootMode(w); }))
            << "the window never showed the boot mode";
        boxes.clear();
        return w;
    }

    // Either sign is enough: the lamp's present text, or a box already recorded, which still
    // counts if the lamp has changed since.
    bool tookBootMode(karvcurve &w) const {
        return w.ui->label_faultState_3->text() == QLatin1String("System In BootMode") ||
               boxes.texts().contains(QStringLiteral("System In BootMode"));
    }

    QString writeImage(const QString &name, const QByteArray &bytes) {
        folder.writeFile(name, bytes);
        return folder.filePath(name);
    }

    // "Load Firmware" answered with path, through the button or the
    // profile dialog.
    void load(karvcurve &w, const QString &path, bool viaDialog = false) {
        // In place for this call only, so the window has to ask for the file before load returns.
        // Its end also clears the hooks, so a test must not hold a chooser of its own across a
        // call of load.
        ScopedFileChooser chooser(path);
        if (viaDialog) {
            emit w.confDialog->loadFirmware();
        } else {
            w.ui->pushButton_loadFireware->click();
        }
    }

    void start(karvcurve &w, bool viaDialog = false) {
        if (viaDialog) {
            emit w.confDialog->startUpdate();
        } else {
            w.ui->pushButton_startUpdate->click();
        }
    }

    bool active(karvcurve &w, const char *timer) { return w.timerNamed(timer)->isActive(); }

    // Drives the firmware timer's slot by hand, the timer stopped.
    void stopTicking(karvcurve &w) { w.stopUpdateFirewareTimer(); }
    // One call is one tick, without the 100 ms between two of them. A limit of 300 ticks is thus
    // reached at once instead of after 30 seconds.
    void tick(karvcurve &w) { invoke(w, "slots_timeOutUpdateFireware"); }
};

// ---------------------------------------------------------------------------
// Whole update

TEST_F(FirmwareWindow, WholeUpdateSendsTheImageAndEndsWithSuccess) {
    // The sizes cover both ends of the splitting. 100 bytes make one full packet and one of 45
    // bytes with 10 zeros behind them; 56320 bytes are exactly 1024 full packets. In the text the
    // size is divided by 1024: 100 / 1024 is 0.098, shown as 0.10.
    const struct {
        int size;
        const char *sizeText;
        bool viaDialog;
    } rows[] = {
        {100, "File Name: fw.bin   File Size: 0.10KB", false},
        {56320, "File Name: fw.bin   File Size: 55.00KB", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.size);
        karvcurve &w = bootConnected();
        const QByteArray image = imageOf(row.size);
        load(w, writeImage(QStringLiteral("fw.bin"), image), row.viaDialog);
        EXPECT_EQ(boxes.titles(), QStringList{"File Loaded Successfully"});
        EXPECT_EQ(boxes.texts(), QStringList{row.sizeText});
        EXPECT_TRUE(w.ui->pushButton_startUpdate->isEnabled());
        EXPECT_FALSE(w.ui->pushButton_loadFireware->isEnabled());
        EXPECT_FALSE(w.ui->updatabar->isHidden());

        boxes.clear();
        // Runs before the update so that the check at the end means something: the update stops
        // this timer and, unlike the polls, does not start it again.
        w.startXplaneTimer();
        start(w, row.viaDialog);
        EXPECT_EQ(w.firmwareState, 1);
        // The large image needs a long limit: 1023 gaps of at least 4.5 ms are already 4.6
        // seconds.
        ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 0; }, 60000));
        ASSERT_TRUE(boxes.waitForBoxes(1));
        EXPECT_EQ(boxes.titles(), QStringList{"Success"});
        EXPECT_EQ(boxes.texts(), QStringList{"Upgrade Successful"});

        // "ready?" first, then every packet in order, paced by the wait.
        const std::vector<yoke::LogEntry> sent = emu().framesOut(0x18);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front().length, 0);
        const std::vector<yoke::LogEntry> packets = packetsOut();
        // Rounded up: (100 + 54) / 55 is 2, and (56320 + 54) / 55 is 1024.
        const int count = (row.size + kPiece - 1) / kPiece;
        ASSERT_EQ(static_cast<int>(packets.size()), count);
        ASSERT_EQ(static_cast<int>(sent.size()), count + 1);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(packets[i].payload.size(), 57u);
            // The packet number counts from 0, low byte first: packet 300 starts with 0x2C, 0x01.
            EXPECT_EQ(packets[i].payload[0] | (packets[i].payload[1] << 8), i);
            if (i > 0) {
                // A lower bound only, measured where the controller takes the packets; a busy
                // machine may stretch a gap but must not shorten it.
                EXPECT_GE(packets[i].timeUs - packets[i - 1].timeUs, 4500) << i;
            }
        }
        // For 100 bytes this adds 2 * 55 - 100 = 10 zeros, for 56320 bytes none.
        const QByteArray padded = image + QByteArray(count * kPiece - row.size, '\0');
        EXPECT_EQ(joinedPieces(packets), padded);
        EXPECT_EQ(emu().mode(), yoke::Mode::Application);

        // The polls are back, the flight data display is not.
        EXPECT_TRUE(active(w, "txTimer"));
        EXPECT_TRUE(active(w, "txInforTimer"));
        EXPECT_TRUE(active(w, "txTrimTimer"));
        EXPECT_FALSE(active(w, "xplaneTimer"));
        EXPECT_FALSE(active(w, "updateFirewareTimer"));
        EXPECT_TRUE(w.ui->updatabar->isHidden());
        EXPECT_FALSE(w.ui->ReadyUpdata->isHidden());
        EXPECT_TRUE(w.ui->ReadyUpdata->isEnabled());
        EXPECT_EQ(w.confDialog->updateProgress().maximum, row.size);
        // The last progress value is the offset at which the last packet starts, not the image's
        // size: 55 of 100, or 56265 of 56320.
        EXPECT_EQ(w.confDialog->updateProgress().value, (count - 1) * kPiece);
        EXPECT_EQ(w.confDialog->updateProgress().ends, 1);
        // The window goes first, so that it does not see the emulator's reset; the next row then
        // starts with a fresh window and an empty log.
        win.reset();
        emu().reset();
        boxes.clear();
    }
}

// ---------------------------------------------------------------------------
// Outcomes

TEST_F(FirmwareWindow, ControllerOutcomes) {
    // One way the controller can end an update. `controller` sets the emulator up, `linkClosed`
    // tells whether the window drops the connection as well, and `packets` whether the two packets
    // of a 100-byte image went out.
    struct Row {
        const char *what;
        std::function<void()> controller;
        const char *title;
        const char *text;
        const char *debug;  // the debug line, its dashes as they are
        bool linkClosed;
        bool packets;
    };
    // The spelling of the texts matters. "UPgrade Failed" belongs to the outcomes here that also
    // close the link, while "Upgrade Failed" is what the sending step shows in other tests.
    const Row rows[] = {
        {"ready status 0", [] { emu().setCommandStatus(0x18, 0); }, "ERROR", "UPgrade Failed",
         nullptr, true, false},
        {"verdict 2",
         [] { emu().setImageCheck([](const std::vector<uint8_t> &) { return true; }); }, "ERROR",
         "Invalid Firmware", "Update——File is invalid", false, true},
        // The first packet is lost: the second one breaks the transfer.
        {"verdict 0", [] { emu().ignoreRequests(0x18, 1); }, "ERROR", "UPgrade Failed", nullptr,
         true, true},
        // Status 1 answered to every packet changes nothing while waiting.
        {"status 1 per packet", [] { emu().setPacketStatus(1); }, "Success", "Upgrade Successful",
         "Update-Device Update Success", false, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        karvcurve &w = bootConnected();
        load(w, writeImage(QStringLiteral("fw.bin"), imageOf(100)));
        boxes.clear();
        MessageLog log;
        // The "verdict 0" row ignores one 0x18 request. Set before the start, that would hit
        // "ready?", which uses the same command, and no packet would be sent at all.
        if (std::string(row.what) != "verdict 0") {
            row.controller();
        }
        start(w);
        if (std::string(row.what) == "verdict 0") {
            row.controller();  // after "ready?" was answered
        }
        ASSERT_TRUE(boxes.waitForBoxes(1, 10000));
        ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 0; }));
        EXPECT_EQ(boxes.titles().value(0), QString::fromLatin1(row.title));
        EXPECT_EQ(boxes.texts().value(0), QString::fromLatin1(row.text));
        EXPECT_EQ(w.portOpen == 0, row.linkClosed);
        // 100 bytes are two packets. A packet the controller ignores is still in its log, so
        // "verdict 0" counts two as well.
        EXPECT_EQ(packetsOut().size(), row.packets ? 2u : 0u);
        if (row.debug != nullptr) {
            // Read as UTF-8 because of the long dashes in one of the lines; the box texts are
            // plain Latin-1.
            EXPECT_EQ(log.matching(QString::fromUtf8(row.debug)).size(), 1);
        }
        EXPECT_FALSE(active(w, "updateFirewareTimer"));
        win.reset();
        emu().reset();
        boxes.clear();
    }
}

// State 1 outlasts 300 ticks and ends on the next. The real timer is used only to check its
// period; the remaining ticks are driven by hand.
TEST_F(FirmwareWindow, NoReadyAnswerTimesOutOnThe301stTick) {
    emu().setReadySilent(true);
    karvcurve &w = bootConnected();
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(100)));
    boxes.clear();
    start(w);

    // The timer's period, once: five ticks take about half a second.
    EXPECT_EQ(w.timerNamed("updateFirewareTimer")->interval(), 100);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(waitUntil([&] { return w.firmwareTicks >= 5; }));
    // Five periods are 500 ms. The lower bound leaves room for timer jitter and for the clock
    // starting after the timer; the upper one allows for a slow machine.
    EXPECT_GE(clock.elapsed(), 400);
    EXPECT_LT(clock.elapsed(), 3000);

    stopTicking(w);
    // Goes on from the count the real timer reached, so the loop stops after exactly 300 ticks in
    // all, however many ran by themselves.
    while (w.firmwareTicks < 300) {
        tick(w);
    }
    EXPECT_EQ(w.firmwareState, 1);
    EXPECT_EQ(boxes.count(), 0);
    MessageLog log;
    // A late "ready", parsed while the time-out's box is open, comes too
    // late: the tick ends with the update.
    receiveBuffer = replyFrame(0x19, QByteArray()) + replyFrame(0x18, QByteArray("\x01", 1));
    tick(w);  // the 301st
    EXPECT_EQ(boxes.titles(), QStringList{"ERROR"});
    EXPECT_EQ(boxes.texts(), QStringList{"Response Timeout"});
    EXPECT_EQ(log.matching(QString::fromUtf8("Update—Device Not Answer")).size(), 1);
    // Shows that the late reply was parsed after all. Without this check the idle state below
    // could simply mean that the reply was never read.
    EXPECT_EQ(w.firmwareReply[kFramePayload], 1);
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_EQ(w.firmwareTicks, 0);
    EXPECT_FALSE(active(w, "updateFirewareTimer"));
    EXPECT_TRUE(packetsOut().empty());
    EXPECT_TRUE(active(w, "txTimer"));
    EXPECT_TRUE(active(w, "txInforTimer"));
    EXPECT_TRUE(active(w, "txTrimTimer"));
}

// The wait for the verdict, state 4, ends one tick earlier than the wait for "ready", and without
// a box: tick 299 still waits, tick 300 is the end.
TEST_F(FirmwareWindow, NoResultEndsSilentlyOnThe300thTick) {
    const struct {
        const char *what;
        int size;
        bool verdictsOff;
    } rows[] = {
        {"no verdict", 100, true},
        {"empty image", 0, false},  // no packet: the boot loader has nothing to judge
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        emu().setVerdictsOff(row.verdictsOff);
        karvcurve &w = bootConnected();
        load(w, writeImage(QStringLiteral("fw.bin"), imageOf(row.size)));
        boxes.clear();
        start(w);
        ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 4; }));
        stopTicking(w);
        // Rounding up gives 2 packets for 100 bytes and (0 + 54) / 55 = 0 for the empty image,
        // which still passes through to state 4.
        EXPECT_EQ(static_cast<int>(packetsOut().size()), (row.size + kPiece - 1) / kPiece);
        while (w.firmwareTicks < 299) {
            tick(w);
            ASSERT_EQ(w.firmwareState, 4);
        }
        tick(w);  // the 300th
        EXPECT_EQ(w.firmwareState, 0);
        // The status 1 of the "ready" reply no longer stands here, so the end did not come from a
        // reply taken for a verdict.
        EXPECT_EQ(w.firmwareReply[kFramePayload], 0);
        EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
        EXPECT_FALSE(emu().lastVerdict().has_value());
        EXPECT_TRUE(active(w, "txTimer"));
        win.reset();
        emu().reset();
        boxes.clear();
    }
}

// Start is called by name because its button is disabled as long as no image is loaded. The
// controller still answers "ready?", so the update gets as far as sending and fails there.
TEST_F(FirmwareWindow, StartWithoutAnyImageFailsAtTheSendingStep) {
    karvcurve &w = bootConnected();
    invoke(w, "on_pushButton_startUpdate_clicked");
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.titles(), QStringList{"ERROR"});
    EXPECT_EQ(boxes.texts(), QStringList{"Upgrade Failed"});
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_TRUE(packetsOut().empty());
}

// ---------------------------------------------------------------------------
// Boot mode

TEST_F(FirmwareWindow, EnterBootModeRestartsTheControllerAndClosesTheLink) {
    karvcurve &w = connected();
    quiet(w);
    boxes.clear();
    // Queued before the click: the confirmation is answered inside click(), which returns after
    // the boxes are done.
    boxes.answerNext(QMessageBox::Yes);
    w.ui->ReadyUpdata->click();
    EXPECT_EQ(boxes.texts(), (QStringList{"Please Confirm", "Please restart the device!"}));
    EXPECT_EQ(boxes.titles(), (QStringList{"Please Confirm", "Success"}));
    // Entering boot mode sends the same empty 0x18 frame as the update's "ready?". The
    // controller's mode decides what it means: the application restarts into the boot loader, the
    // boot loader answers that it is ready.
    const auto sent = emu().framesOut(0x18);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].length, 0);
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_EQ(emu().mode(), yoke::Mode::BootLoader);
    EXPECT_FALSE(w.ui->ReadyUpdata->isEnabled());

    // Connecting again finds the boot loader, once; Exit Boot Mode brings
    // the application back.
    boxes.clear();
    w.ui->pushButton_openPort->click();
    ASSERT_TRUE(waitUntil([&] { return w.ui->ExitBoot->isEnabled(); }));
    // Four more polls give the window four more chances to show the boot mode box. The count of
    // one below shows that it appears once per connection and not once per reply.
    const std::size_t polls = emu().framesOut(0x43).size();
    ASSERT_TRUE(waitUntil([&] { return emu().framesOut(0x43).size() >= polls + 4; }));
    EXPECT_EQ(boxes.texts().count(QStringLiteral("System In BootMode")), 1)
        << boxes.texts().join(", ").toStdString();
    w.ui->ExitBoot->click();
    EXPECT_EQ(emu().framesOut(0x19).size(), 1u);
    EXPECT_EQ(emu().mode(), yoke::Mode::Application);
    EXPECT_FALSE(w.ui->ExitBoot->isEnabled());
}

TEST_F(FirmwareWindow, EnterBootModeAnsweredNoChangesNothing) {
    karvcurve &w = connected();
    quiet(w);
    boxes.clear();
    w.ui->ReadyUpdata->click();  // the box's default: No
    EXPECT_EQ(boxes.texts(), QStringList{"Please Confirm"});
    EXPECT_TRUE(emu().framesOut(0x18).empty());
    EXPECT_EQ(w.portOpen, 1);
    EXPECT_TRUE(w.ui->ReadyUpdata->isEnabled());
}

// No connection was opened, so even a Yes sends nothing. The dialog's progress is still reset
// once, so it does not stay in an update that never began.
TEST_F(FirmwareWindow, EnterBootModeOnADownLinkIsRefused) {
    karvcurve &w = makeWindow();
    boxes.answerNext(QMessageBox::Yes);
    w.ui->ReadyUpdata->click();
    EXPECT_EQ(boxes.texts(), (QStringList{"Please Confirm", "Device Offline", "Device Offline"}));
    EXPECT_EQ(w.confDialog->updateProgress().resets, 1);
    // Without a command, framesOut covers every frame, so this also rules out polls on the closed
    // link.
    EXPECT_TRUE(emu().framesOut().empty());
}

// ---------------------------------------------------------------------------
// Loading

TEST_F(FirmwareWindow, LoadFailuresShowInTheStatusBar) {
    const struct {
        const char *what;
        bool cancelled;
    } rows[] = {{"cancelled", true}, {"unreadable", false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        karvcurve &w = makeWindow();
        const QString good = writeImage(QStringLiteral("fw.bin"), imageOf(100));
        const QString failing = row.cancelled ? QString() : folder.filePath("none.bin");
        // Before any image and after one: the buttons stay as they were.
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(loaded);
            if (loaded) {
                load(w, good);
                boxes.clear();
            }
            // Created after load has returned, so the chooser inside load is gone: it cannot clear
            // this one's hooks, and its request is not counted here.
            ScopedFileChooser chooser(failing);
            // By name again, since a loaded image leaves the Load button disabled and a click
            // would do nothing.
            invoke(w, "on_pushButton_loadFireware_clicked");
            ASSERT_EQ(chooser.requests().size(), 1);
            EXPECT_EQ(chooser.requests()[0].caption, QStringLiteral("Select Update file"));
            EXPECT_EQ(chooser.requests()[0].filter, QStringLiteral("Files (*.bin)"));
            EXPECT_EQ(chooser.requests()[0].dir, QCoreApplication::applicationDirPath());
            EXPECT_EQ(w.ui->statusbar->currentMessage(), QStringLiteral("Load Failed"));
            EXPECT_EQ(w.ui->statusbar->styleSheet(), QStringLiteral("color:red"));
            EXPECT_EQ(w.ui->pushButton_startUpdate->isEnabled(), loaded);
            EXPECT_EQ(w.ui->pushButton_loadFireware->isEnabled(), !loaded);
            EXPECT_EQ(boxes.count(), 0);
            // A failed load does not count and does not close the file of the good one before it.
            EXPECT_EQ(w.firmwareUpdate.loads(), loaded ? 1 : 0);
            EXPECT_EQ(w.firmwareFile.isOpen(), loaded);
        }
        win.reset();
    }
}

// ---------------------------------------------------------------------------
// The link closing during an update

TEST_F(FirmwareWindow, ExitBootModeAfterTheParserClosedTheLinkWritesNothing) {
    // The boot loader refuses the update with status 0, and the window closes the link while
    // handling that reply, not through the Disconnect button.
    emu().setCommandStatus(0x18, 0);
    karvcurve &w = bootConnected();
    // The button has to be enabled first; otherwise its being disabled at the end would say
    // nothing about the click.
    ASSERT_TRUE(waitUntil([&] { return w.ui->ExitBoot->isEnabled(); }));
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(100)));
    start(w);
    ASSERT_TRUE(waitUntil([&] { return w.portOpen == 0; }));
    EXPECT_TRUE(boxes.texts().contains(QStringLiteral("UPgrade Failed")));
    w.ui->ExitBoot->click();
    EXPECT_TRUE(emu().framesOut(0x19).empty());
    EXPECT_FALSE(w.ui->ExitBoot->isEnabled());
}

// The end of an update normally starts the polls again. With the link closed in the meantime it
// must not, or they would run against a closed port.
TEST_F(FirmwareWindow, DisconnectWhileWaitingForTheResultKeepsThePollsStopped) {
    emu().setVerdictsOff(true);
    karvcurve &w = bootConnected();
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(100)));
    start(w);
    ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 4; }));
    w.ui->pushButton_closePort->click();
    stopTicking(w);
    // The wait for the verdict goes on after the disconnect and ends by its own tick limit.
    while (w.firmwareState == 4) {
        tick(w);
    }
    EXPECT_FALSE(active(w, "txTimer"));
    EXPECT_FALSE(active(w, "txInforTimer"));
    EXPECT_FALSE(active(w, "txTrimTimer"));
    boxes.clear();
    // A whole second of events, in which a poll left running could still bring up a box.
    QTest::qWait(1000);
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

// Something the user does once the pass has sent `after` packets.
class DuringThePass {
public:
    // Looks at the global packet counter every millisecond. This works because the pass lets
    // events run between its packets, so the action happens in the middle of it. Create the object
    // right before the start: a count left over from an earlier pass would set it off as soon as
    // events run.
    DuringThePass(int after, std::function<void()> action) {
        QObject::connect(&poll, &QTimer::timeout, [this, after, action] {
            // At least, not equal: several packets may go out between two looks.
            if (firmwarePacketNumber >= after) {
                // Stopped before the action, which may run events itself and would otherwise be
                // called a second time.
                poll.stop();
                action();
            }
        });
        poll.start(1);
    }

private:
    // Ends with the object, so the action, which refers to the test's local variables, is not
    // called after they are gone.
    QTimer poll;
};

TEST_F(FirmwareWindow, DisconnectDuringThePassStopsIt) {
    karvcurve &w = bootConnected();
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(56320)));
    boxes.clear();
    std::size_t sentAtClose = 0;
    DuringThePass disconnect(200, [&] {
        w.ui->pushButton_closePort->click();
        // Taken right after the click, so the comparison at the end shows any packet sent after
        // the link was closed.
        sentAtClose = packetsOut().size();
    });
    start(w);
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    EXPECT_EQ(boxes.titles(), QStringList{"ERROR"});
    EXPECT_EQ(boxes.texts(), QStringList{"Upgrade Failed"});
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_GE(sentAtClose, 200u);
    EXPECT_EQ(packetsOut().size(), sentAtClose);
    EXPECT_FALSE(active(w, "updateFirewareTimer"));
    EXPECT_FALSE(active(w, "txTimer"));
    EXPECT_TRUE(w.ui->updatabar->isHidden());
    EXPECT_EQ(w.confDialog->updateProgress().ends, 1);
}

// 5500 bytes are exactly 100 packets, so no zeros are added and the joined pieces can be compared
// with the image directly. The second image is all 'x' and would show at once if the pass read
// from it.
TEST_F(FirmwareWindow, SecondLoadDuringThePassChangesNothingSent) {
    karvcurve &w = bootConnected();
    const QByteArray first = imageOf(5500);
    load(w, writeImage(QStringLiteral("first.bin"), first));
    const QString second = writeImage(QStringLiteral("second.bin"), QByteArray(330, 'x'));
    DuringThePass reload(20, [&] { load(w, second); });
    start(w);
    ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 0; }, 30000));
    EXPECT_TRUE(boxes.texts().contains(QStringLiteral("Upgrade Successful")))
        << boxes.texts().join(", ").toStdString();
    const auto packets = packetsOut();
    ASSERT_EQ(packets.size(), 100u);
    EXPECT_EQ(joinedPieces(packets), first);
    // The image loaded meanwhile stays loaded.
    EXPECT_TRUE(w.firmwareFile.isOpen());
    // The window's file is already the second one although the first was sent to its end: a
    // running pass does not follow firmwareFile.
    EXPECT_EQ(w.firmwareFile.fileName(), second);
    EXPECT_EQ(w.firmwareFile.size(), 330);
}

}  // namespace

namespace {

TEST_F(FirmwareWindow, UnplugDuringThePassStopsItAtTheFailedWrite) {
    karvcurve &w = bootConnected();
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(56320)));
    boxes.clear();
    // The controller goes once the next packet after the 200th is taken.
    DuringThePass unplug(200, [] { emu().unplugAfterFrames(1); });
    MessageLog log;
    // Declared after the log it refers to, so it is destroyed before it.
    LinesAtBoxShow atBox(log, QString::fromUtf8("Update—packet not sent"));
    start(w);
    ASSERT_TRUE(waitUntil([&] { return emu().unplugged(); }, 30000));
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    EXPECT_EQ(boxes.titles().value(0), QStringLiteral("ERROR"));
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("Upgrade Failed"));
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_EQ(w.firmwareTicks, 0);
    // The failed write was the last: no packet was counted after it.
    const std::size_t taken = packetsOut().size();
    // The 200 packets before the unplug and the one let through; the whole image would be 1024.
    EXPECT_GE(taken, 201u);
    EXPECT_LT(taken, 1024u);
    // The counter and the controller's log agree, so the failed write was not counted as a packet
    // sent.
    EXPECT_EQ(static_cast<std::size_t>(firmwarePacketNumber), taken);
    // One entry means one box was shown, and its value 1 that the failure was in the log by then.
    EXPECT_EQ(atBox.counts, QVector<int>{1});
    EXPECT_FALSE(active(w, "updateFirewareTimer"));
    EXPECT_TRUE(w.ui->updatabar->isHidden());
    EXPECT_EQ(w.confDialog->updateProgress().ends, 1);
    // The cut transfer is no image: no verdict, the boot loader stays.
    EXPECT_FALSE(waitUntil([] { return emu().lastVerdict().has_value(); }, 1000));
    EXPECT_EQ(emu().mode(), yoke::Mode::BootLoader);
}

// After "Connection Lost" the link flags stay up but the transport writes
// nothing: the first packet's write ends the pass, nothing is counted sent.
TEST_F(FirmwareWindow, APassOnALostLinkFailsAtItsFirstPacket) {
    karvcurve &w = bootConnected();
    emu().failReads(yoke::kAlways);
    ASSERT_TRUE(boxes.waitForBoxes(1));
    ASSERT_EQ(boxes.texts(), QStringList{"Connection Lost"});
    ASSERT_TRUE(w.portOpen == 1 && w.deviceConnected == 1);
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(1100)));
    boxes.clear();
    MessageLog log;
    // The failure's line carries the time of the failure: it is written
    // before the box waits for the user.
    const QString failureLine = QString::fromUtf8("Update—packet not sent");
    LinesAtBoxShow atBox(log, failureLine);

    start(w);
    // From here the ticks come by hand, so states 1 and 2 can be checked one after the other.
    stopTicking(w);
    ASSERT_EQ(w.firmwareState, 1);
    // The boot loader's "ready", as if it had been read.
    receiveBuffer = replyFrame(0x18, QByteArray("\x01", 1), w.lastTxFrame[kFrameSequenceNumber]);
    tick(w);
    ASSERT_EQ(w.firmwareState, 2);
    // This tick starts the pass. Its first write fails, and the box, the log line and the return
    // to state 0 all happen before it ends.
    tick(w);
    EXPECT_EQ(boxes.titles(), QStringList{"ERROR"});
    EXPECT_EQ(boxes.texts(), QStringList{"Upgrade Failed"});
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_EQ(firmwarePacketNumber, 0);
    EXPECT_TRUE(packetsOut().empty());
    EXPECT_TRUE(w.ui->updatabar->isHidden());
    EXPECT_EQ(w.confDialog->updateProgress().ends, 1);
    EXPECT_EQ(log.matching(failureLine).size(), 1);
    EXPECT_EQ(atBox.counts, QVector<int>{1});
    EXPECT_FALSE(active(w, "updateFirewareTimer"));
}

// The first update is cut off after "ready" was received, which leaves status 1 in firmwareReply.
// The second must not take that for an answer to its own request, nor a new reply with the wrong
// sequence number.
TEST_F(FirmwareWindow, ReadyOfAnEarlierUpdateIsNoAcceptance) {
    karvcurve &w = bootConnected();
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(56320)));
    boxes.clear();
    DuringThePass disconnect(200, [&] { w.ui->pushButton_closePort->click(); });
    start(w);
    ASSERT_TRUE(boxes.waitForBoxes(1, 30000));
    ASSERT_EQ(boxes.texts().value(0), QStringLiteral("Upgrade Failed"));
    // The premise of the test: the old "ready" is still stored when the second update starts.
    ASSERT_EQ(w.firmwareReply[kFramePayload], FirmwareUpdate::kStatusReady);
    EXPECT_FALSE(waitUntil([] { return emu().lastVerdict().has_value(); }, 500));
    EXPECT_EQ(emu().mode(), yoke::Mode::BootLoader);

    // Connected again to a controller that never answers "ready?".
    emu().setReadySilent(true);
    w.ui->pushButton_openPort->click();
    ASSERT_TRUE(waitUntil([&] { return w.deviceConnected == 1; }));
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(56320)));
    boxes.clear();
    // The emulator is not reset between the two updates, so the packets of the first one are still
    // in its log.
    const std::size_t packetsBefore = packetsOut().size();
    start(w);
    stopTicking(w);
    // A ready reply echoing another request than this update's "ready?"
    // does not count either.
    const auto earlier = static_cast<uint8_t>(w.lastTxFrame[kFrameSequenceNumber] - 1);
    receiveBuffer = replyFrame(0x18, QByteArray("\x01", 1), earlier);
    for (int tick = 1; tick <= 300; ++tick) {
        // The loop variable hides the method of the same name, hence `this->`.
        this->tick(w);
        ASSERT_EQ(w.firmwareState, 1) << "tick " << tick;
        ASSERT_EQ(boxes.count(), 0) << "tick " << tick;
    }
    this->tick(w);  // the 301st
    EXPECT_EQ(boxes.titles(), QStringList{"ERROR"});
    EXPECT_EQ(boxes.texts(), QStringList{"Response Timeout"});
    EXPECT_EQ(w.firmwareState, 0);
    EXPECT_EQ(packetsOut().size(), packetsBefore);
}

// Frames of the effects (force, vibration, trim and autopilot) the
// controller took within [from, to] (absolute monotonic microseconds).
int effectFramesBetween(int64_t from, int64_t to) {
    int count = 0;
    for (const yoke::LogEntry &e : Emulator::instance().framesOut()) {
        const bool effect = e.command == 0x31 || e.command == 0x32 || e.command == 0x42;
        // The bool adds 0 or 1, and both ends of the range belong to it.
        count += effect && e.timeUs >= from && e.timeUs <= to;
    }
    return count;
}

// A steady clock, so that setting the system time during a test cannot move a frame into or out of
// a measured range.
int64_t monotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Adds a simulator peer and running effects to the update tests. fly makes force frames flow
// without a break; the tests then measure by time stamps that none is sent during an update and
// that they come back after it.
class FirmwareWithEffects : public FirmwareWindow {
protected:
    void SetUp() override {
        FirmwareWindow::SetUp();
        // The values are in place before the peer starts, so its first answers already carry them.
        // The settings file is written before a test builds its window.
        xplane.setDefaultDatarefs();
        xplane.setDataref("sim/cockpit/autopilot/autopilot_mode", {2.0f});
        xplane.setDataref("sim/flightmodel2/controls/elevator_trim", {0.8f});
        ASSERT_TRUE(xplane.start());
        folder.writeEffectIni({{"flag/state", 1}, {"flag/simulator", 0}});
    }
    void TearDown() override {
        // First of all, because the timer's slot writes to the peer. The peer stops last, after
        // the base class has torn down.
        airspeed.stop();
        FirmwareWindow::TearDown();
        xplane.stop();
    }

    // The yoke's forward force follows an airspeed that keeps moving, so
    // every effect tick has a force frame to send; the autopilot is engaged.
    void fly(karvcurve &w) {
        // The airspeed below moves from 45 to 75 knots, inside this range of 40 to 80, so each
        // step changes the force.
        w.ui->yoke_spinBox_min->setValue(40);
        w.ui->yoke_spinBox_max->setValue(80);
        w.ui->yoke_spinBox_force->setValue(50);
        w.ui->yoke_checkBox->setChecked(true);
        w.ui->AP_enable->setChecked(true);
        w.ui->pushButton_connect_Fsim->click();
        // Waits until data from the peer has arrived. A failure here leaves only this method; the
        // calling test goes on.
        ASSERT_TRUE(waitUntil([] { return XPlaneFlightData.autopilotMode == 2.0f; }));
        QObject::connect(&airspeed, &QTimer::timeout, [this] {
            // Steps of 5 knots: 45, 50 and so on up to 75, then back to 45. No two values in a row
            // are equal.
            knots = knots >= 75.0f ? 45.0f : knots + 5.0f;
            xplane.setDataref("sim/flightmodel/position/indicated_airspeed", {knots});
        });
        airspeed.start(20);
    }

    // Force frames the controller took after `from`.
    static int forceFramesAfter(int64_t from) {
        int forces = 0;
        for (const yoke::LogEntry &e : Emulator::instance().framesOut(0x32)) {
            // Strictly later than `from`, so a frame at the very end of the update is not taken
            // for a sign that the effects are back.
            forces += e.timeUs > from;
        }
        return forces;
    }

    XPlanePeer xplane;
    QTimer airspeed;
    float knots = 45.0f;
};

TEST_F(FirmwareWithEffects, NoEffectFrameBetweenStartAndVerdict) {
    karvcurve &w = bootConnected();
    fly(w);
    w.ui->btn_test->click();
    ASSERT_EQ(w.effectsRunning, 1);
    // Effects have to be flowing before the update; otherwise the count of zero during it would
    // prove nothing.
    ASSERT_TRUE(waitUntil([] { return effectFramesBetween(0, monotonicUs()) > 5; }));
    const std::size_t forceBefore = Emulator::instance().framesOut(0x32).size();
    // Three more force frames show that the flow goes on with the changing airspeed and was not
    // just a burst at the start.
    ASSERT_TRUE(
        waitUntil([&] { return Emulator::instance().framesOut(0x32).size() >= forceBefore + 3; }));

    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(1100)));
    boxes.clear();
    // Read before the start and again after state 0, so the two times enclose the whole update.
    const int64_t started = monotonicUs();
    start(w);
    ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 0; }, 30000));
    const int64_t ended = monotonicUs();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("Upgrade Successful"));
    EXPECT_EQ(packetsOut().size(), 20u);
    EXPECT_EQ(effectFramesBetween(started, ended), 0);

    // The effect tick runs again once the verdict is in.
    EXPECT_TRUE(w.timerNamed("effectTimer")->isActive());
    // An active timer alone is not enough; new force frames have to reach the controller too.
    EXPECT_TRUE(waitUntil([&] { return forceFramesAfter(ended) >= 2; }));
    airspeed.stop();
    w.ui->btn_disable->click();
}

// Start re-enables Load and a load re-enables Start, so Start can come again
// while the update runs: the tick it paused still comes back at the end.
TEST_F(FirmwareWithEffects, ASecondStartDuringTheUpdateStillBringsTheEffectsBack) {
    // Keeps the update in state 1, which leaves time for the second load and start.
    emu().setReadySilent(true);
    karvcurve &w = bootConnected();
    fly(w);
    w.ui->btn_test->click();
    ASSERT_TRUE(waitUntil([] { return effectFramesBetween(0, monotonicUs()) > 5; }));

    const QString image = writeImage(QStringLiteral("fw.bin"), imageOf(1100));
    load(w, image);
    const int64_t started = monotonicUs();
    start(w);
    ASSERT_FALSE(w.timerNamed("effectTimer")->isActive());
    load(w, image);
    // The effect timer is already stopped at this point. If this start noted it afresh as "not
    // running", the effects would stay off after the update.
    start(w);
    EXPECT_FALSE(w.timerNamed("effectTimer")->isActive());
    // Drops the boxes of the two loads, so the time-out's box is the only one left to compare.
    boxes.clear();
    stopTicking(w);
    while (w.firmwareState == 1) {
        tick(w);
    }
    const int64_t ended = monotonicUs();
    EXPECT_EQ(boxes.texts(), QStringList{"Response Timeout"});
    EXPECT_EQ(effectFramesBetween(started, ended), 0);

    EXPECT_TRUE(w.timerNamed("effectTimer")->isActive());
    EXPECT_TRUE(waitUntil([&] { return forceFramesAfter(ended) >= 2; }));
    EXPECT_EQ(w.effectsRunning, 1);
    EXPECT_TRUE(w.ui->btn_disable->isEnabled());
    airspeed.stop();
    w.ui->btn_disable->click();
}

TEST_F(FirmwareWithEffects, EffectsSwitchedOnDuringTheUpdateWaitForItsEnd) {
    // Holds the verdict back for 1.5 seconds, so that state 4 lasts long enough for the click on
    // the effects.
    emu().setVerdictSettleMs(1500);
    karvcurve &w = bootConnected();
    fly(w);
    load(w, writeImage(QStringLiteral("fw.bin"), imageOf(1100)));
    boxes.clear();
    start(w);
    ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 4; }, 30000));
    const int64_t switchedOn = monotonicUs();
    w.ui->btn_test->click();
    // The switch is remembered at once while the timer stays stopped; the end of the update starts
    // it.
    EXPECT_EQ(w.effectsRunning, 1);
    EXPECT_FALSE(w.timerNamed("effectTimer")->isActive());
    ASSERT_TRUE(waitUntil([&] { return w.firmwareState == 0; }, 30000));
    const int64_t ended = monotonicUs();
    ASSERT_TRUE(boxes.waitForBoxes(1));
    EXPECT_EQ(boxes.texts().value(0), QStringLiteral("Upgrade Successful"));
    // Counted from the click on, so effect frames sent before it do not matter.
    EXPECT_EQ(effectFramesBetween(switchedOn, ended), 0);
    EXPECT_TRUE(w.timerNamed("effectTimer")->isActive());
    EXPECT_TRUE(waitUntil([&] { return forceFramesAfter(ended) >= 2; }));
    airspeed.stop();
    w.ui->btn_disable->click();
}

}  // namespace
