/*
 * Lists serial ports, fills combo boxes with port settings, computes checksums and wraps one
 * QSerialPort. Port lists come from a replaceable lister, which availablePortNames uses too. The
 * checksum work sits in the static functions of BaseSerialComm, and the CRC members of Serial
 * narrow those results to 16 bits. In Serial, a successful openPort links readyRead to readSignal
 * and to readData, which refreshes the receive buffer; closePort removes both links.
 */
#include "serial.h"

#include <QComboBox>
#include <QDebug>
#include <QMessageBox>
#include <QMetaEnum>
#include <QRegExp>

#include "crc_catalogue.h"

namespace {

// A function-local static is built on first use, so a lister can be set at any point of start-up.
SerialPortLister &portLister() {
    static SerialPortLister lister;
    return lister;
}

QList<SerialPortEntry> machinePorts() {
    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        ports.append({info.portName(), info.description()});
    }
    return ports;
}

// One item per enumerator with the text that `text` gives for it; the
// unknown value (-1) is removed, then `current` is made current.
template <typename Enum, typename Text>
void fillFromEnum(QComboBox *box, Text text, const QString &current) {
    const QMetaEnum meta = QMetaEnum::fromType<Enum>();
    for (int i = 0; i < meta.keyCount(); ++i) {
        box->addItem(text(meta.key(i), meta.value(i)), meta.value(i));
    }
    // The unknown entry is found by its item data, not its text, so this works whichever text
    // function was used.
    const int unknown = box->findData(-1);
    if (unknown >= 0) {
        box->removeItem(unknown);
    }
    // The match is by text, so `current` must be spelled as `text` produces it, such as "8" for
    // data bits but "NoParity" for parity.
    box->setCurrentText(current);
}

QString decimalText(const char *, int value) {
    return QString::number(value);
}

QString nameText(const char *key, int) {
    return QString::fromLatin1(key);
}

unsigned int crcOver(unsigned int (*crc)(const unsigned char *, unsigned int),
                     const QByteArray &bytes) {
    return crc(reinterpret_cast<const unsigned char *>(bytes.constData()),
               static_cast<unsigned int>(bytes.size()));
}

char hexDigit(int nibble) {
    return "0123456789ABCDEF"[nibble & 0x0F];
}

}  // namespace

SerialPortLister setSerialPortLister(SerialPortLister lister) {
    // The old lister is moved out before the slot is overwritten, so the caller can hand it back
    // later to restore it.
    SerialPortLister previous = std::move(portLister());
    portLister() = std::move(lister);
    return previous;
}

QList<SerialPortEntry> listSerialPorts() {
    // An empty std::function tests false, which selects the machine's own ports.
    return portLister() ? portLister()() : machinePorts();
}

// ---------------------------------------------------------------------------
// BaseSerialComm

BaseSerialComm::BaseSerialComm(QObject *parent) : QSerialPort(parent), QSerialPortInfo() {}

void BaseSerialComm::fillBaudRates(QComboBox *box) {
    fillFromEnum<BaudRate>(box, decimalText, QStringLiteral("115200"));
}

void BaseSerialComm::fillDataBits(QComboBox *box) {
    fillFromEnum<QSerialPort::DataBits>(box, decimalText, QStringLiteral("8"));
}

void BaseSerialComm::fillParities(QComboBox *box) {
    fillFromEnum<QSerialPort::Parity>(box, nameText, QStringLiteral("NoParity"));
}

void BaseSerialComm::fillStopBits(QComboBox *box) {
    const auto stopText = [](const char *, int value) {
        // The enumerator's value is 3, so printing the number as for the other stop bits would
        // mislead.
        return value == QSerialPort::OneAndHalfStop ? QStringLiteral("1.5")
                                                    : QString::number(value);
    };
    fillFromEnum<QSerialPort::StopBits>(box, stopText, QStringLiteral("1"));
}

void BaseSerialComm::fillTerminators(QComboBox *box) {
    fillFromEnum<Terminator>(box, nameText, QStringLiteral("NONE"));
}

int BaseSerialComm::readAllInto(QByteArray &bytes) {
    bytes = readAll();
    return bytes.size();
}

qint64 BaseSerialComm::writeText(const QString &text) {
    return write(text.toLatin1());
}

void BaseSerialComm::appendTerminator(QByteArray &bytes, int terminator) {
    // Nothing to send stays nothing: an empty array does not turn into a lone terminator.
    if (bytes.isEmpty()) {
        return;
    }
    switch (terminator) {
        case CR_0x0D:
            bytes.append('\r');
            break;
        case CRLF_0x0D0A:
            bytes.append("\r\n");
            break;
        case LF_0xOA:
            bytes.append('\n');
            break;
        // NONE, the unknown value and any other number leave the bytes as they are.
        default:
            break;
    }
}

bool BaseSerialComm::isHexText(const QString &text) {
    // exactMatch requires the whole text to fit the pattern. Empty text fits too, and other white
    // space such as tabs does not.
    return QRegExp(QStringLiteral("[a-f0-9A-F ]*")).exactMatch(text);
}

quint8 BaseSerialComm::sumChecksum(const QByteArray &bytes) {
    unsigned int sum = 0;
    for (char b : bytes) {
        // The cast keeps bytes from 0x80 up positive where char is signed. The sum wraps modulo
        // 256: 0xF0 + 0x20 = 0x110 gives 0x10.
        sum += static_cast<unsigned char>(b);
    }
    return static_cast<quint8>(sum & 0xFF);
}

quint8 BaseSerialComm::xorChecksum(const QByteArray &bytes) {
    unsigned int x = 0;
    for (char b : bytes) {
        x ^= static_cast<unsigned char>(b);
    }
    return static_cast<quint8>(x);
}

quint16 BaseSerialComm::sumChecksumHex(const QByteArray &bytes) {
    const quint8 sum = sumChecksum(bytes);
    const auto high = static_cast<unsigned char>(hexDigit(sum >> 4));
    // hexDigit masks its argument to the low nibble, so the sum can be passed whole. A sum of 0x3A
    // gives '3' (0x33) and 'A' (0x41), returned as 0x3341.
    const auto low = static_cast<unsigned char>(hexDigit(sum));
    return static_cast<quint16>((high << 8) | low);
}

quint32 BaseSerialComm::crcModbus(const QByteArray &bytes) {
    // The captureless lambda converts to the function pointer type crcOver takes and returns the
    // checksum as unsigned int.
    return crcOver(
        [](const unsigned char *d, unsigned int n) -> unsigned int { return crc16Modbus(d, n); },
        bytes);
}

quint32 BaseSerialComm::crcKermit(const QByteArray &bytes) {
    return crcOver(crc16Kermit, bytes);
}

quint32 BaseSerialComm::crc32(const QByteArray &bytes) {
    return crcOver(crc32IsoHdlc, bytes);
}

quint32 BaseSerialComm::crc8Maxim(const QByteArray &bytes) {
    return crcOver(crc8MaximDow, bytes);
}

quint32 BaseSerialComm::crcUsb(const QByteArray &bytes) {
    return crcOver(crc16Usb, bytes);
}

quint32 BaseSerialComm::crcCcittFalse(const QByteArray &bytes) {
    return crcOver(crc16Ibm3740, bytes);
}

// ---------------------------------------------------------------------------
// Serial

Serial::Serial() : port(new QSerialPort) {}

Serial::~Serial() {
    // The port is created without a parent, so no QObject tree deletes it; this object owns it.
    delete port;
}

bool Serial::openPort(const QString &portName, qint32 baudRate) {
    port->setPortName(portName);
    if (!port->open(QIODevice::ReadWrite)) {
        return false;
    }
    port->setBaudRate(baudRate, QSerialPort::AllDirections);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // UniqueConnection keeps a link that already exists from being added again, which would handle
    // each readyRead twice.
    connect(port, &QSerialPort::readyRead, this, &Serial::readSignal, Qt::UniqueConnection);
    connect(port, &QSerialPort::readyRead, this, &Serial::readData, Qt::UniqueConnection);
    return true;
}

void Serial::closePort() {
    // Clearing has to come before closing, because QSerialPort can only clear the buffers of an
    // open port.
    port->clear(QSerialPort::AllDirections);
    port->close();
    disconnect(port, &QSerialPort::readyRead, this, &Serial::readSignal);
    disconnect(port, &QSerialPort::readyRead, this, &Serial::readData);
}

qint64 Serial::write(const QByteArray &bytes) {
    return port->write(bytes);
}

bool Serial::waitForData() {
    return port->waitForReadyRead(10);
}

void Serial::clearBuffer() {
    receiveBytes.clear();
}

QByteArray Serial::buffer() const {
    // The caller gets its own value, which later reads and clearBuffer do not change.
    return receiveBytes;
}

quint16 Serial::crcModbus(const QByteArray &data) const {
    return static_cast<quint16>(BaseSerialComm::crcModbus(data));
}

quint16 Serial::crcKermit(const QByteArray &data) const {
    return static_cast<quint16>(BaseSerialComm::crcKermit(data));
}

quint16 Serial::crcUsb(const QByteArray &data) const {
    return static_cast<quint16>(BaseSerialComm::crcUsb(data));
}

quint16 Serial::crcCcittFalse(const QByteArray &data) const {
    return static_cast<quint16>(BaseSerialComm::crcCcittFalse(data));
}

QByteArray Serial::hexTextToBytes(const QString &text) {
    QByteArray bytes;
    // simplified() trims the ends and turns each run of white space into one blank, so a
    // single-character split is enough. Empty text still yields one empty piece, skipped below.
    const QStringList pieces = text.simplified().split(QLatin1Char(' '));
    for (const QString &piece : pieces) {
        if (piece.isEmpty()) {
            continue;
        }
        bool ok = false;
        const uint value = piece.toUInt(&ok, 16);
        if (ok) {
            // Only the low byte is kept: "1FF" adds 0xFF. A piece is one byte however many digits
            // it has, so "1A2B" adds just 0x2B.
            bytes.append(static_cast<char>(value & 0xFF));
            continue;
        }
        qDebug().noquote() << QStringLiteral("非法的16进制字符：") + piece;
        // The warning box blocks until it is closed; then the loop carries on, so valid pieces
        // after a bad one are still converted.
        QMessageBox::warning(nullptr, tr("错误："),
                             QStringLiteral("非法的16进制字符: \"%1\"").arg(piece),
                             QMessageBox::Ok);
    }
    return bytes;
}

QStringList Serial::availablePortNames() {
    QStringList names;
    for (const SerialPortEntry &entry : listSerialPorts()) {
        port->setPortName(entry.name);
        // Opening is the test for availability: a port that another program holds exclusively
        // fails here and is left out. Each port that opens is closed at once so that the next name
        // can be tried.
        if (port->open(QIODevice::ReadWrite)) {
            names.append(entry.name);
            port->close();
        }
    }
    return names;
}

void Serial::readData() {
    // The assignment replaces the previous content, so the buffer holds the bytes of the latest
    // read and does not accumulate.
    receiveBytes = port->readAll();
}
