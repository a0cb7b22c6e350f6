#include "serial.h"

#include "device_frame.h"

BaseSerialComm::BaseSerialComm(QObject *parent) : QSerialPort(parent), QSerialPortInfo() {}

Serial::Serial() : port(new QSerialPort) {}

Serial::~Serial() {
    delete port;
}

void Serial::clearBuffer() {
    receiveBytes.clear();
}

QByteArray Serial::buffer() const {
    return receiveBytes;
}

quint16 Serial::crcModbus(const QByteArray &data) const {
    return crc16Modbus(reinterpret_cast<const unsigned char *>(data.constData()),
                       static_cast<unsigned int>(data.size()));
}

void Serial::readData() {
    receiveBytes = port->readAll();
}
