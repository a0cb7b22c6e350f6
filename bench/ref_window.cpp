// ref-window: the floor for Vornix's start. It builds the main window's own
// form (app/karvcurve.ui) with the generated setupUi, shows it and does
// nothing else: no log, no device, no simulator clients, no timers. Started
// through vornix-launch with the probe preloaded, its time to the first show
// and its resident memory are what Vornix's start is compared with.
#include <QApplication>
#include <QMainWindow>

#include "ui_karvcurve.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    Ui_karvcurve form;
    form.setupUi(&window);
    window.show();
    return app.exec();
}
