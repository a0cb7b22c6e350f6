#include "setconf.h"

SetConf::SetConf(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SetConf"));
}

void SetConf::showBootMode() {}

void SetConf::showConf() {}
