// The serial-port layer. Vornix talks to the yoke over USB HID; no path opens
// these ports. What runs is the CRC-16/MODBUS byte-array wrapper (used by the
// parser's checksum helper) and the clearing of the receive buffer.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>

// A serial port that also carries the description of a port.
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
};

// A serial port of its own with a receive buffer and checksum helpers.
class Serial : public QObject {
    Q_OBJECT

public:
    Serial();
    ~Serial() override;

    void clearBuffer();
    QByteArray buffer() const;
    // CRC-16/MODBUS of all bytes; the bytes are not changed.
    quint16 crcModbus(const QByteArray &data) const;

signals:
    void readSignal();

public slots:
    void readData();

private:
    QSerialPort *port = nullptr;
    QByteArray receiveBytes;
};
