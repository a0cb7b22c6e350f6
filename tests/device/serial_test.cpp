// The serial-port classes without the window: conversions, checksums,
// settings lists, and a port on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "box_catcher.h"
#include "pty_pair.h"
#include "serial.h"

namespace {

// Takes ints because values such as 0xAE do not fit a signed char, and narrowing constants inside
// braces would not compile.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) {
        out.append(static_cast<char>(v));
    }
    return out;
}

QStringList itemTexts(const QComboBox &box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) {
        texts << box.itemText(i);
    }
    return texts;
}

TEST(SerialHexText, PiecesBecomeBytesAndBadPiecesAreReported) {
    // Runs of spaces count as one separator. A piece that is not hex is reported and skipped while
    // the rest is still converted, so "ae zz 10" gives two bytes. A piece that is too large keeps
    // its low byte without a report: 1FF becomes FF.
    const struct {
        const char *text;
        QByteArray bytes;
        QStringList boxTexts;
    } cases[] = {
        {"  ae  01   10 ", bytesOf({0xAE, 0x01, 0x10}), {}},
        {"ae zz 10", bytesOf({0xAE, 0x10}), {QStringLiteral("非法的16进制字符: \"zz\"")}},
        {"1FF", bytesOf({0xFF}), {}},
        {"", QByteArray(), {}},
    };
    for (const auto &c : cases) {
        // A new catcher for each row keeps the boxes of earlier rows out of the comparison.
        BoxCatcher boxes;
        EXPECT_EQ(Serial::hexTextToBytes(QString::fromLatin1(c.text)).toHex(), c.bytes.toHex())
            << c.text;
        EXPECT_EQ(boxes.texts(), c.boxTexts) << c.text;
        if (!c.boxTexts.isEmpty()) {
            EXPECT_EQ(boxes.titles(), QStringList{QStringLiteral("错误：")});
        }
    }
}

TEST(SerialChecksums, CrcsOverTheCheckString) {
    const QByteArray check("123456789");
    Serial serial;
    // The expected numbers are the published check values of these CRCs for the text 123456789, so
    // they do not depend on this code. The last row shows that Modbus starts from 0xFFFF and
    // returns that start value when there is no data.
    const struct {
        const char *name;
        quint32 value;
        quint32 expected;
    } cases[] = {
        {"BaseSerialComm::crcModbus", BaseSerialComm::crcModbus(check), 0x4B37},
        {"BaseSerialComm::crcKermit", BaseSerialComm::crcKermit(check), 0x2189},
        {"BaseSerialComm::crc32", BaseSerialComm::crc32(check), 0xCBF43926},
        {"BaseSerialComm::crc8Maxim", BaseSerialComm::crc8Maxim(check), 0xA1},
        {"BaseSerialComm::crcUsb", BaseSerialComm::crcUsb(check), 0xB4C8},
        {"BaseSerialComm::crcCcittFalse", BaseSerialComm::crcCcittFalse(check), 0x29B1},
        {"Serial::crcModbus", serial.crcModbus(check), 0x4B37},
        {"Serial::crcKermit", serial.crcKermit(check), 0x2189},
        {"Serial::crcUsb", serial.crcUsb(check), 0xB4C8},
        {"Serial::crcCcittFalse", serial.crcCcittFalse(check), 0x29B1},
        {"Serial::crcModbus of nothing", serial.crcModbus(QByteArray()), 0xFFFF},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.value, c.expected) << c.name;
    }
    // The calculations must leave the caller's bytes as they were, since the same array may be
    // sent afterwards.
    EXPECT_EQ(check, QByteArray("123456789"));
}

TEST(SerialChecksums, SumXorAndSumAsHexDigits) {
    // The sum keeps its low 8 bits: FF + 02 + 10 is 0x111 and gives 0x11, while the XOR of the
    // same bytes is 0xED. The hex form writes that low byte as two uppercase ASCII digits, the
    // first in the high byte, so 0x1E becomes '1' and 'E'.
    const struct {
        QByteArray bytes;
        int sum;
        int xorValue;
        quint16 hex;
    } cases[] = {
        {bytesOf({0x0F, 0x0F}), 0x1E, 0x00, static_cast<quint16>(('1' << 8) | 'E')},
        {bytesOf({0xFF, 0x02, 0x10}), 0x11, 0xED, static_cast<quint16>(('1' << 8) | '1')},
        {bytesOf({0xA0, 0x0B}), 0xAB, 0xAB, static_cast<quint16>(('A' << 8) | 'B')},
        {QByteArray(), 0, 0, static_cast<quint16>(('0' << 8) | '0')},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BaseSerialComm::sumChecksum(c.bytes), c.sum) << c.bytes.toHex().constData();
        EXPECT_EQ(BaseSerialComm::xorChecksum(c.bytes), c.xorValue) << c.bytes.toHex().constData();
        EXPECT_EQ(BaseSerialComm::sumChecksumHex(c.bytes), c.hex) << c.bytes.toHex().constData();
    }
}

TEST(SerialTerminators, AppendedToNonEmptyArraysOnly) {
    // The terminator is given as a number: 3338 is 0x0D0A and adds both characters, 13 and 10 add
    // one each. Another value such as 7 adds nothing, and an empty array stays empty even with
    // 3338.
    const struct {
        QByteArray bytes;
        int terminator;
        QByteArray expected;
    } cases[] = {
        {"AB", 3338, "AB\r\n"}, {"AB", 13, "AB\r"}, {"AB", 10, "AB\n"},
        {"AB", 0, "AB"},        {"AB", 7, "AB"},    {"", 3338, ""},
    };
    for (const auto &c : cases) {
        // The function changes its argument in place, so it works on a copy and the row stays
        // intact for the failure message.
        QByteArray bytes = c.bytes;
        BaseSerialComm::appendTerminator(bytes, c.terminator);
        EXPECT_EQ(bytes, c.expected) << c.bytes.constData() << " + " << c.terminator;
    }
}

TEST(SerialHexText, HexTextTest) {
    EXPECT_TRUE(BaseSerialComm::isHexText(QStringLiteral("ae 01 FF")));
    // Empty text passes, so a caller that needs at least one byte has to check for that itself. A
    // tab, unlike a space, is not accepted as a separator.
    EXPECT_TRUE(BaseSerialComm::isHexText(QString()));
    EXPECT_FALSE(BaseSerialComm::isHexText(QStringLiteral("ae zz")));
    EXPECT_FALSE(BaseSerialComm::isHexText(QStringLiteral("ae\t01")));
}

TEST(SerialSettingsLists, FiveCombosWithTheirCurrentTexts) {
    // The item order is compared as well as the texts. The current text is what a user gets
    // without choosing, together 115200 baud, 8 data bits, no parity, 1 stop bit and no
    // terminator.
    const struct {
        const char *name;
        void (*fill)(QComboBox *);
        QStringList items;
        const char *current;
    } cases[] = {
        {"baud rates",
         BaseSerialComm::fillBaudRates,
         {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "128000", "256000",
          "921600", "1000000"},
         "115200"},
        {"data bits", BaseSerialComm::fillDataBits, {"5", "6", "7", "8"}, "8"},
        {"parities",
         BaseSerialComm::fillParities,
         {"NoParity", "EvenParity", "OddParity", "SpaceParity", "MarkParity"},
         "NoParity"},
        {"stop bits", BaseSerialComm::fillStopBits, {"1", "1.5", "2"}, "1"},
        {"terminators",
         BaseSerialComm::fillTerminators,
         {"NONE", "CRLF_0x0D0A", "CR_0x0D", "LF_0xOA"},
         "NONE"},
    };
    for (const auto &c : cases) {
        QComboBox box;
        c.fill(&box);
        EXPECT_EQ(itemTexts(box), c.items) << c.name;
        EXPECT_EQ(box.currentText(), QLatin1String(c.current)) << c.name;
        // No item may carry -1 as its data; findData itself also returns -1 when it finds nothing.
        EXPECT_EQ(box.findData(-1), -1) << c.name;
    }
    QComboBox baud;
    BaseSerialComm::fillBaudRates(&baud);
    // The number is kept as item data next to the text, so code can read it without parsing the
    // label.
    EXPECT_EQ(baud.itemData(baud.findText("921600")).toInt(), 921600);
}

TEST(SerialPort, OpenWriteReadClose) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    Serial serial;
    ASSERT_TRUE(serial.openPort(pty.slaveName(), 57600));
    EXPECT_TRUE(serial.device().isOpen());
    EXPECT_EQ(serial.device().baudRate(), 57600);
    // The call names just the port and the baud rate; the remaining settings are the fixed 8 data
    // bits, no parity, one stop bit and no flow control.
    EXPECT_EQ(serial.device().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(serial.device().parity(), QSerialPort::NoParity);
    EXPECT_EQ(serial.device().stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(serial.device().flowControl(), QSerialPort::NoFlowControl);

    // The trailing zero byte checks that the data is sent by its length and not as a C string.
    const QByteArray out = bytesOf({0xAE, 0x01, 0x10, 0x00});
    EXPECT_EQ(serial.write(out), out.size());
    // Writing only queues the bytes, and the event loop sends them. This wait runs that loop;
    // readMaster below does not, so reading straight away could wait in vain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serial.device().bytesToWrite() == 0; }, 5000));
    EXPECT_EQ(pty.readMaster(out.size()).toHex(), out.toHex());

    // The spy has to be connected before the master writes, or it could miss the signal.
    QSignalSpy forwarded(&serial, &Serial::readSignal);
    const QByteArray in = bytesOf({0x55, 0x66, 0x77});
    ASSERT_TRUE(pty.writeMaster(in));
    // The bytes may arrive in several pieces, so the wait is for the collected buffer, and the
    // signal count below is a minimum instead of an exact number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serial.buffer().size() >= in.size(); }, 5000));
    EXPECT_EQ(serial.buffer().toHex(), in.toHex());
    EXPECT_GE(forwarded.count(), 1);

    serial.clearBuffer();
    EXPECT_TRUE(serial.buffer().isEmpty());

    serial.closePort();
    EXPECT_FALSE(serial.device().isOpen());
}

TEST(SerialPort, RefusedOpenChangesNothing) {
    Serial serial;
    // The baud rate is noted before the attempt, so the check below shows that a failed open does
    // not leave 57600 behind in the port.
    const qint32 baud = serial.device().baudRate();
    EXPECT_FALSE(serial.openPort(QStringLiteral("/nonexistent/ttyVornix"), 57600));
    EXPECT_FALSE(serial.device().isOpen());
    EXPECT_EQ(serial.device().baudRate(), baud);
    EXPECT_EQ(serial.device().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(serial.device().flowControl(), QSerialPort::NoFlowControl);
}

TEST(SerialPort, AvailableNamesAreThoseThatOpen) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    // The lister is shared by the whole program, so the previous one is kept for the end of the
    // test. The new one offers a name that cannot be opened and one that can.
    const SerialPortLister previous = setSerialPortLister([&] {
        return QList<SerialPortEntry>{{QStringLiteral("/nonexistent/ttyVornix"), "gone"},
                                      {pty.slaveName(), "pseudo terminal"}};
    });
    Serial serial;
    // Listing tries to open the offered ports, so the missing one drops out although the lister
    // names it.
    EXPECT_EQ(serial.availablePortNames(), QStringList{pty.slaveName()});
    // The trial runs on the object's own port, which keeps the name of the last one tried but ends
    // up closed. Qt reports the name without the leading /dev/, hence the prefix.
    EXPECT_EQ("/dev/" + serial.device().portName(), pty.slaveName());
    EXPECT_FALSE(serial.device().isOpen());
    // The lambda refers to `pty`, which is gone after this test, so leaving it installed would
    // give later callers a dangling reference. The checks above are EXPECTs, which do not return
    // early and so let control reach this line.
    setSerialPortLister(previous);
}

}  // namespace
