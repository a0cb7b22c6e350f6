// The button remap dialog ("Key Remap"). Its form and checks land with the
// remap code; until then it carries the signals the main window listens to.
#pragma once

#include <QWidget>
#include <cstdint>

class Remap : public QWidget {
    Q_OBJECT

public:
    explicit Remap(QWidget *parent = nullptr);

    // Button numbers of channel 0 as the controller last reported them.
    uint8_t masterKey = 0;
    uint8_t trimUpKey = 0;
    uint8_t trimDownKey = 0;
    // 1 once the controller's serial number names a known device type, 99
    // for another one, 0 before any system record.
    int deviceTypeFlag = 0;

    // Show the button numbers above.
    void showTrimKeys();
    void showMasterKey();

signals:
    // Trim up in the high byte, trim down in the low byte.
    void saveKeySet(uint16_t);
    void masterkey(uint8_t);
};
