#include <QApplication>
#include <QDebug>
#include <QTime>

#include "karvcurve.h"
#include "log_sink.h"
#include "process_control.h"

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    karvcurve::useReadableFont();

    LogSink &log = LogSink::instance();
    log.install();
    qDebug() << "Vornix Link";
    qDebug() << "Start Time" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));

    // Lives until the process ends; never deleted.
    karvcurve *window = new karvcurve;
    window->show();

    const int result = app.exec();

    // Bridges we may have started: every MSFS 2020 bridge, then every
    // Prepar3D bridge, of our own user.
    endBridgeProcesses(systemProcessTable());

    qDebug() << "End Time" << QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
    log.release();
    return result;
}
