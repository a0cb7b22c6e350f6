#include "setting.h"

setting::setting(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("setting"));
}

void setting::onChannel_Configure(int, int, u32, int) {}

void setting::onChannel_Configure_ask(int, int, u32, int) {}

void setting::updateActions() {}

void setting::on_currentChanged() {}

void setting::onUARTget_sys_config(UART_get_sys_config_t *) {}

void setting::onUARTget_channel_config(uint8_t, UART_get_chan_config_t *) {}
