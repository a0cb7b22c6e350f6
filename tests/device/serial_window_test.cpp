// The window's serial members: the port search through the port-list seam,
// the 10 ms display tick, and the text and float conversions.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>
#include <QTextEdit>

#include "pty_pair.h"
#include "serial.h"
#include "usbget.h"
#include "window_fixture.h"

namespace {

// Drives a window's serial slots and helpers, with the port list replaced by a lambda and the
// serial line by a pseudo terminal pair. The search tests fill the fixture's ports, invoke the
// slot by name and then read the combo box and the recorded message boxes. The tick tests write to
// the master side and run the event loop until the global receiveBuffer holds the bytes. That
// buffer and the port lister outlive a window, so the fixture resets both around a test. The
// conversion tests call the window's members directly and open no port.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

class SerialWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The global may still hold bytes from an earlier test, so it is emptied before the test
        // makes its window.
        receiveBuffer.clear();
        // The lambda reads ports when a search asks for them, so a test can change the list
        // between two searches.
        previousLister = setSerialPortLister([this] { return ports; });
    }
    void TearDown() override {
        WindowTest::TearDown();
        // The lister from SetUp points at this fixture, so the former one must be back before the
        // fixture is destroyed.
        setSerialPortLister(previousLister);
        receiveBuffer.clear();
    }

    QStringList portItems() {
        QComboBox *box = window().ui->comboBox_port;
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) {
            texts << box->itemText(i);
        }
        return texts;
    }

    // Empty when a test begins, because gtest builds a new fixture for each test; a search then
    // finds no device.
    QList<SerialPortEntry> ports;
    SerialPortLister previousLister;
};

TEST_F(SerialWindow, SearchWithoutPortsShowsTheBox) {
    karvcurve &w = makeWindow();
    // The leftover entry shows that a search without a result still empties the box instead of
    // returning with the old list.
    w.ui->comboBox_port->addItem(QStringLiteral("stale"));
    QMetaObject::invokeMethod(&w, "on_pushButton_searchPort_clicked");
    EXPECT_EQ(boxes.titles(), QStringList{QStringLiteral("No Serial Device")});
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("No serial devices found.")});
    EXPECT_EQ(w.ui->comboBox_port->count(), 0);
}

TEST_F(SerialWindow, SearchListsEveryPortAndARepeatReplacesTheList) {
    karvcurve &w = makeWindow();
    ports = {{"ttyS0", "Serial A"}, {"ttyUSB0", "USB to serial converter"}, {"ttyACM3", "CDC"}};
    QMetaObject::invokeMethod(&w, "on_pushButton_searchPort_clicked");
    EXPECT_EQ(portItems(),
              (QStringList{"ttyS0 Serial A", "ttyUSB0 USB to serial converter", "ttyACM3 CDC"}));
    const int pointSize = w.ui->comboBox_port->font().pointSize();
    // The popup is expected to fit the longest entry, which has 31 characters: at a point size of
    // 10 that is 31 * 10 * 0.75 = 232.5, cut to 232.
    const int width =
        static_cast<int>(QByteArray("ttyUSB0 USB to serial converter").size() * pointSize * 0.75);
    QAbstractItemView *view = w.ui->comboBox_port->view();
    EXPECT_EQ(view->minimumWidth(), width);
    EXPECT_EQ(view->maximumWidth(), width);

    ports = {{"ttyS1", "Serial B"}};
    QMetaObject::invokeMethod(&w, "on_pushButton_searchPort_clicked");
    EXPECT_EQ(portItems(), QStringList{"ttyS1 Serial B"});
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(SerialWindow, SearchDoesNothingWhileThePortIsOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    karvcurve &w = makeWindow();
    w.serialPort->setPortName(pty.slaveName());
    ASSERT_TRUE(w.serialPort->open(QIODevice::ReadWrite));
    // The port list is empty here, so a search that did run would clear this entry and raise the
    // message box; the two checks below would notice either.
    w.ui->comboBox_port->addItem(QStringLiteral("kept"));
    QMetaObject::invokeMethod(&w, "on_pushButton_searchPort_clicked");
    EXPECT_EQ(portItems(), QStringList{"kept"});
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(SerialWindow, DisplayTickWithoutPortLeavesReceiveBufferAlone) {
    karvcurve &w = makeWindow();
    const QByteArray kept = bytesOf({0xAE, 0x05, 0x01});
    receiveBuffer = kept;
    // The wait is meant to time out. It keeps the event loop running for a second, so the display
    // tick gets many chances to touch the buffer.
    EXPECT_FALSE(QTest::qWaitFor(
        [] {
            return receiveBuffer != bytesOf({0xAE, 0x05, 0x01});
        },
        1000));
    EXPECT_EQ(receiveBuffer, kept);
    EXPECT_FALSE(w.serialDataReady);
}

TEST_F(SerialWindow, DisplayTickHandsABurstToReceiveBufferAndTheConsole) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    karvcurve &w = makeWindow();
    w.serialPort->setPortName(pty.slaveName());
    ASSERT_TRUE(w.serialPort->open(QIODevice::ReadWrite));
    w.setupSerialPort();
    EXPECT_EQ(w.serialPort->baudRate(), 115200);
    // Set before the burst is written, because the console text is checked as soon as the buffer
    // has changed, without a second wait.
    w.consoleVisible = 1;
    w.ui->textEdit_Debug->clear();

    const QByteArray burst = bytesOf({0xAE, 0x01, 0x10});
    ASSERT_TRUE(pty.writeMaster(burst));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiveBuffer == burst; }, 5000))
        << receiveBuffer.toHex().constData();
    EXPECT_TRUE(w.ui->textEdit_Debug->toPlainText().contains(QStringLiteral("AE 01 10")))
        << w.ui->textEdit_Debug->toPlainText().toStdString();
    // The next burst can replace the buffer's content only if nothing of this one stays in the
    // accumulator.
    EXPECT_TRUE(w.rxAccumulator.isEmpty());
    EXPECT_EQ(w.rxByteCount, 3);
    EXPECT_FALSE(w.serialDataReady);

    // Ready for the next burst, which replaces the buffer's content.
    const QByteArray next = bytesOf({0x01, 0x02});
    ASSERT_TRUE(pty.writeMaster(next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return receiveBuffer == next; }, 5000));
    // The byte count runs on across bursts, 3 + 2 = 5, while the buffer holds just the latest two
    // bytes.
    EXPECT_EQ(w.rxByteCount, 5);
    w.serialPort->close();
}

TEST_F(SerialWindow, HexTextTwoCharactersAtATime) {
    karvcurve &w = makeWindow();
    // A lone last character becomes a byte of its own, so AE1 gives AE 01. A pair that is not
    // hexadecimal gives 00 and the conversion goes on, so zz10 gives 00 10.
    const struct {
        const char *text;
        QByteArray bytes;
        bool odd;
    } cases[] = {
        {"AE1", bytesOf({0xAE, 0x01}), true},
        {"ae0110", bytesOf({0xAE, 0x01, 0x10}), false},
        {"zz10", bytesOf({0x00, 0x10}), false},
        {"", QByteArray(), false},
    };
    for (const auto &c : cases) {
        // A new log per case, so that the message count below belongs to this text alone.
        MessageLog log;
        EXPECT_EQ(w.hexTextToBytes(QString::fromLatin1(c.text)).toHex(), c.bytes.toHex()) << c.text;
        EXPECT_EQ(log.matching(QStringLiteral("string fail!")).size(), c.odd ? 1 : 0) << c.text;
    }
}

TEST_F(SerialWindow, FloatBytesOrders) {
    karvcurve &w = makeWindow();
    unsigned char out[4] = {};
    w.floatToBytes(1.5f, out);  // 0x3FC00000, most significant byte first
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(out), 4).toHex(), QByteArray("3fc00000"));
    // The same 0x3FC00000 with the least significant byte first, the order bytesToFloat reads.
    const unsigned char little[4] = {0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(w.bytesToFloat(little), 1.5f);
    // Not inverses: the bytes of one read back in the other order.
    EXPECT_NE(w.bytesToFloat(out), 1.5f);
    // -2.0 is 0xC0000000, so the sign and exponent sit in the last byte and a reader with the
    // wrong order would miss them.
    const unsigned char minusTwo[4] = {0x00, 0x00, 0x00, 0xC0};
    EXPECT_EQ(w.bytesToFloat(minusTwo), -2.0f);
}

}  // namespace
