// The main window.
#pragma once

#include <QMainWindow>

#include "usb_hid.h"

class karvcurve : public QMainWindow, public USB_HID {
    Q_OBJECT
public:
    explicit karvcurve(QWidget *parent = nullptr);
    ~karvcurve() override;
};
