// The window's serial-port members: the port search, the serial receive path
// with its 10 ms display tick, the port set-up and the hexadecimal-text and
// float conversions. No path opens the serial port, so the tick finds
// nothing to do; the search fills the port list when its button is used.
#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QMessageBox>
#include <QTextEdit>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "karvcurve.h"
#include "serial.h"
#include "ui_karvcurve.h"
#include "usbget.h"

void karvcurve::on_pushButton_searchPort_clicked() {
    if (serialPort->isOpen()) {
        return;
    }
    ui->comboBox_port->clear();
    QStringList entries;
    for (const SerialPortEntry &port : listSerialPorts()) {
        entries.append(port.name + QLatin1Char(' ') + port.description);
    }
    if (entries.isEmpty()) {
        QMessageBox::information(nullptr, QStringLiteral("No Serial Device"),
                                 QStringLiteral("No serial devices found."));
        return;
    }
    ui->comboBox_port->addItems(entries);
    int longest = 0;
    for (const QString &entry : entries) {
        longest = std::max(longest, entry.toLocal8Bit().size());
    }
    const int pointSize = ui->comboBox_port->font().pointSize();
    ui->comboBox_port->view()->setFixedWidth(static_cast<int>(longest * pointSize * 0.75));
}

void karvcurve::readSerialData(QByteArray bytes) {
    std::lock_guard<std::mutex> lock(receiveBufferMutex);
    receiveBuffer.append(bytes.constData(), bytes.size());
}

void karvcurve::slots_serialRxCallback() {
    serialDataReady = true;
}

void karvcurve::slots_rxDisplayTxt() {
    if (!serialDataReady) {
        return;
    }
    disconnect(serialPort, &QSerialPort::readyRead, this, &karvcurve::slots_serialRxCallback);
    const QByteArray bytes = serialPort->readAll();
    if (!bytes.isEmpty()) {
        rxAccumulator.append(bytes);
        rxByteCount += bytes.size();
        if (rxByteCount > rxBufferLimit) {
            rxAccumulator.clear();
            rxByteCount = 0;
        }
        return;  // still set: the next tick reads again
    }
    if (rxAccumulator.isEmpty()) {
        return;
    }
    // A tick without new bytes ends a burst: hand it over.
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        // Copied, not shared: the reader thread may append to the buffer.
        receiveBuffer = QByteArray(rxAccumulator.constData(), rxAccumulator.size());
    }
    const QString hex = QString::fromLatin1(rxAccumulator.toHex(' ').toUpper());
    if (consoleVisible == 1) {
        ui->textEdit_Debug->append(hex);
    }
    rxAccumulator.clear();
    serialDataReady = false;
    connect(serialPort, &QSerialPort::readyRead, this, &karvcurve::slots_serialRxCallback,
            Qt::UniqueConnection);
}

void karvcurve::setupSerialPort() {
    serialPort->setBaudRate(QSerialPort::Baud115200, QSerialPort::AllDirections);
    serialPort->setDataBits(QSerialPort::Data8);
    serialPort->setParity(QSerialPort::NoParity);
    serialPort->setStopBits(QSerialPort::OneStop);
    serialPort->setDataTerminalReady(false);
    serialPort->setRequestToSend(false);
    connect(serialPort, &QSerialPort::readyRead, this, &karvcurve::slots_serialRxCallback,
            Qt::UniqueConnection);
}

QByteArray karvcurve::hexTextToBytes(const QString &text) {
    if (text.size() % 2 != 0) {
        qDebug() << "string fail!";
    }
    QByteArray bytes;
    for (int i = 0; i < text.size(); i += 2) {
        bool ok = false;
        const uint value = text.mid(i, 2).toUInt(&ok, 16);
        bytes.append(static_cast<char>(ok ? value & 0xFF : 0));
    }
    return bytes;
}

void karvcurve::floatToBytes(float value, unsigned char *out) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>(bits >> (24 - 8 * i));
    }
}

float karvcurve::bytesToFloat(const unsigned char *bytes) {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
