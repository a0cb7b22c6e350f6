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

signals:
    // Trim up in the high byte, trim down in the low byte.
    void saveKeySet(uint16_t);
    void masterkey(uint8_t);
};
