// The button remap dialog ("Key Remap"). Its form and checks land with the
// remap code; until then it carries the signals the main window listens to.
#pragma once

#include <QWidget>
#include <cstdint>

class Remap : public QWidget {
    Q_OBJECT

public:
    explicit Remap(QWidget *parent = nullptr);

signals:
    // Trim up in the high byte, trim down in the low byte.
    void saveKeySet(uint16_t);
    void masterkey(uint8_t);
};
