#include "setconf.h"

SetConf::SetConf(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("SetConf"));
}

void SetConf::showBootMode() {}

void SetConf::showConf() {}

void SetConf::resetUpdateBar() {
    ++progress.resets;
    progress.value = 0;
}

void SetConf::setUpdateMaximum(int maximum) {
    progress.maximum = maximum;
}

void SetConf::setUpdateValue(int value) {
    progress.value = value;
}

void SetConf::endUpdate() {
    ++progress.ends;
}
