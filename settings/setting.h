// The factory settings dialog. Its form, tree and editing land with the
// dialog's own code; until then it carries the signals the main window
// connects to its slots and the slots that receive the controller's replies.
#pragma once

#include <QWidget>
#include <cstdint>

#include "uart_records.h"

class setting : public QWidget {
    Q_OBJECT

public:
    explicit setting(QWidget *parent = nullptr);

    // A parameter of the current channel, as the main window passes it on.
    void onChannel_Configure(int, int, u32, int);
    void onChannel_Configure_ask(int, int, u32, int);

signals:
    void send_Configure(int, int, float);
    void send_Configure_u32(int, int, u32);
    void send_uart_Config_u32(UART_set_sys_config_t *);
    void send_uart_Config_chan(uint8_t, UART_set_chan_config_t *);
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
};
