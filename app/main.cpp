#include <QApplication>

#include "karvcurve.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    karvcurve *window = new karvcurve;
    window->show();
    return app.exec();
}
