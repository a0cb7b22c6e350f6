// The button remap dialog ("Key Remap"): shows which yoke buttons act as
// trim up, trim down and master button of the pitch channel, and hands
// accepted new ones to the main window, which checks them against each
// other and writes them.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

#include "dialog_entries.h"

namespace Ui {
class Remap;
}

class Remap : public QWidget {
    Q_OBJECT

public:
    explicit Remap(QWidget *parent = nullptr);
    ~Remap() override;

    // The buttons typed numbers are checked against.
    static constexpr std::array<int, 14> validButtons = kValidButtons;

    // 1 or 2 once the controller's serial number names a known device type
    // (only then is any button accepted), 99 for another one, 0 before any
    // system record.
    int deviceTypeFlag = 0;
    // Bytes 54, 55 and 56 of every channel-0 user record the controller
    // reports; 255 is a button not assigned.
    int masterKey = 0;
    int trimUpKey = 0;
    int trimDownKey = 0;
    // The same three bytes of channel 1 (master, trim up, trim down); kept,
    // not shown.
    std::array<int, 3> rollKeys{};

    // The value of a button not assigned, and the buttons that then act.
    static constexpr int kUnassigned = 255;
    static constexpr int kDefaultMaster = 1;
    static constexpr int kDefaultTrimUp = 3;
    static constexpr int kDefaultTrimDown = 4;

    // Show the current buttons (255 becomes the default: trim up 3, trim
    // down 4, master 1, in the fields too) and clear the new ones.
    void showTrimKeys();
    void showMasterKey();

    // The buttons in effect, as the show routines show them: 255 reads as
    // its default whether or not it has been shown since the last reply.
    int masterKeyInEffect() const;
    int trimUpKeyInEffect() const;
    int trimDownKeyInEffect() const;

signals:
    // Trim up in the high byte, trim down in the low byte.
    void saveKeySet(uint16_t);
    void masterkey(uint8_t);

private slots:
    void on_save_clicked();
    void on_send_clicked();

private:
    void refuse();

    Ui::Remap *ui;
};
