// The factory settings dialog: the system record and both factory channel
// records in a parameter tree of its own, the edit of one field, the
// read-back and factory reset, profile files of these records, the poll
// frequency and switch, and hand-typed trim/autopilot and force-input
// records. It never talks to the device: every request leaves as a signal
// that the main window sends, and the replies come back through the
// window's signals, also while the dialog is hidden.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "uart_records.h"

namespace Ui {
class setting;
}
class TreeModel;

class setting : public QWidget {
    Q_OBJECT

public:
    explicit setting(QWidget *parent = nullptr);
    ~setting() override;

    // A parameter of the current channel, as the main window passes it on;
    // the dialog shows nothing of it.
    void onChannel_Configure(int, int, u32, int);
    void onChannel_Configure_ask(int, int, u32, int);

    // Texts of the controller's words and their inverses; a parser gives
    // no value for a text it refuses.
    static QString formatVersion(u32 word);
    static QString formatSerialNumber(u32 word);
    static std::optional<u32> parseVersion(const QString &text);
    static std::optional<u32> parseSerialNumber(const QString &text);
    static QString formatDotted(u32 word);
    static std::optional<u32> parseDotted(const QString &text);

    // The pieces of the last profile saved: per byte the index, ",", the
    // value and "\n".
    QStringList profileLines;
    // The selected cell: its parent's top-level row (0 system, 1 pitch,
    // 2 roll; -1 for a top-level cell or none) and its row (-1 none).
    int treeParentRow = -1;
    int treeRow = -1;
    // The records last shown, zeroed until a reply or a good profile
    // fills them.
    UART_get_sys_config_t sysConfig{};
    UART_get_chan_config_t factoryChanConfig[2]{};
    bool sysConfigFilled = false;
    bool factoryChanFilled[2] = {};

    TreeModel *treeModel() const { return model; }

signals:
    void send_Configure(int, int, float);
    void send_Configure_u32(int, int, u32);
    void send_uart_Config_u32(UART_set_sys_config_t *);
    void send_uart_Config_chan(uint8_t, UART_set_chan_config_t *);
    // 1 read the records again, 2 the same, 3 factory reset.
    void send_Configure_COM(int);
    void send_Fre_Peridic(int);
    void send_Peridic_switch(int);
    void send_uart_force_input(UART_set_channel_intForce_t *);
    void send_uart_trimAP_switch(UART_set_channel_switch_t *);

public slots:
    void updateActions();
    void on_currentChanged();
    void onUARTget_sys_config(UART_get_sys_config_t *);
    void onUARTget_channel_config(uint8_t, UART_get_chan_config_t *);

private slots:
    void onLoadConfigure();
    void onSaveConfigure();
    void onEraseConfigure();
    void onSendConfigure();
    void onset_config_ask(int);
    void on_pushButton_loadProfile_clicked();
    void on_pushButton_saveProfile_clicked();
    void on_pushButton_SendFre_clicked();
    void on_pushButton_channel_num_clicked();
    void on_pushButton_force_input_clicked();
    void on_pushButton_Trim_Control_0_clicked();

private:
    void initTree();
    void refuse(const QString &text);
    bool recordsFilled() const;

    Ui::setting *ui;
    TreeModel *model = nullptr;
};
