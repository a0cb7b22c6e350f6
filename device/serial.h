// The serial-port layer. Vornix talks to the yoke over USB HID; no path opens
// these ports. What runs is the CRC-16/MODBUS byte-array wrapper (used by the
// parser's checksum helper), the clearing of the receive buffer and the port
// list of the window's serial-port search.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;

// One serial port of the machine as the port list reports it.
struct SerialPortEntry {
    QString name;
    QString description;
};

// Where the port list comes from: the machine's ports (QSerialPortInfo)
// unless a lister is set. Setting an empty lister restores the machine's.
// Returns the lister that was set before.
using SerialPortLister = std::function<QList<SerialPortEntry>()>;
SerialPortLister setSerialPortLister(SerialPortLister lister);
QList<SerialPortEntry> listSerialPorts();

// A serial port that also carries the description of a port, with the
// settings lists for combo boxes, terminators and checksums.
class BaseSerialComm : public QSerialPort, public QSerialPortInfo {
    Q_OBJECT

public:
    enum BaudRate {
        Baud1200 = 1200,
        Baud2400 = 2400,
        Baud4800 = 4800,
        Baud9600 = 9600,
        Baud19200 = 19200,
        Baud38400 = 38400,
        Baud57600 = 57600,
        Baud115200 = 115200,
        Baud128000 = 128000,
        Baud256000 = 256000,
        Baud921600 = 921600,
        Baud1000000 = 1000000,
        UnknownBaud = -1
    };
    Q_ENUM(BaudRate)

    enum Terminator {
        NONE = 0,
        CRLF_0x0D0A = 0x0D0A,
        CR_0x0D = 0x0D,
        LF_0xOA = 0x0A,
        UnknownTerminator = -1
    };
    Q_ENUM(Terminator)

    explicit BaseSerialComm(QObject *parent = nullptr);

    // Settings lists: one item per enumerator (data the value), the unknown
    // value (-1) left out, and the usual setting made current.
    static void fillBaudRates(QComboBox *box);
    static void fillDataBits(QComboBox *box);
    static void fillParities(QComboBox *box);
    static void fillStopBits(QComboBox *box);
    static void fillTerminators(QComboBox *box);

    // Replaces the array with all bytes the port has; returns the new size.
    int readAllInto(QByteArray &bytes);
    // Writes the text as Latin-1; returns the count written.
    qint64 writeText(const QString &text);

    // Appends CR (13), CR LF (3338) or LF (10) to a non-empty array.
    static void appendTerminator(QByteArray &bytes, int terminator);
    // True when the text holds only hexadecimal digits and spaces.
    static bool isHexText(const QString &text);

    static quint8 sumChecksum(const QByteArray &bytes);
    static quint8 xorChecksum(const QByteArray &bytes);
    // The sum checksum as two upper-case hexadecimal digit characters: the
    // high nibble's digit in the upper byte, the low nibble's in the lower.
    static quint16 sumChecksumHex(const QByteArray &bytes);

    static quint32 crcModbus(const QByteArray &bytes);
    static quint32 crcKermit(const QByteArray &bytes);
    static quint32 crc32(const QByteArray &bytes);
    static quint32 crc8Maxim(const QByteArray &bytes);
    static quint32 crcUsb(const QByteArray &bytes);
    static quint32 crcCcittFalse(const QByteArray &bytes);
};

// A serial port of its own with a receive buffer and checksum helpers.
class Serial : public QObject {
    Q_OBJECT

public:
    Serial();
    ~Serial() override;

    // Opens the port for reading and writing at that baud rate, 8N1 without
    // flow control, and forwards its readyRead. False (and no setting
    // changed) when the port cannot be opened.
    bool openPort(const QString &portName, qint32 baudRate);
    // Clears the port's buffers, closes it and drops the readyRead links.
    void closePort();
    qint64 write(const QByteArray &bytes);
    // Waits up to 10 ms for the port to have data.
    bool waitForData();

    void clearBuffer();
    QByteArray buffer() const;

    // Checksums of all bytes; the bytes are not changed.
    quint16 crcModbus(const QByteArray &data) const;
    quint16 crcKermit(const QByteArray &data) const;
    quint16 crcUsb(const QByteArray &data) const;
    quint16 crcCcittFalse(const QByteArray &data) const;

    // Pieces of hexadecimal text separated by white space, one byte each (the
    // low 8 bits of the piece's value); a piece that is not hexadecimal is
    // reported in a warning box and left out.
    static QByteArray hexTextToBytes(const QString &text);
    // Names of the listed ports that open for reading and writing; the port
    // is left pointing at the last one tried.
    QStringList availablePortNames();

    const QSerialPort &device() const { return *port; }

signals:
    void readSignal();

public slots:
    void readData();

private:
    QSerialPort *port = nullptr;
    QByteArray receiveBytes;
};
