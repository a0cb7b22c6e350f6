#include "remap.h"

Remap::Remap(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Remap"));
}

void Remap::showTrimKeys() {}

void Remap::showMasterKey() {}
