// Builds the main window's form on a plain QMainWindow and writes PNG pictures
// of the window, of each main tab and of each page of the "Effects" tab, so the
// layout can be looked at by eye. Usage: form_screenshots [output folder]
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QMainWindow>
#include <QTabWidget>
#include <cstdio>

#include "ui_karvcurve.h"

namespace {

bool save(QWidget *widget, const QDir &dir, const QString &name) {
    QCoreApplication::processEvents();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // The offscreen platform defaults to a 12 pt font; desktops use 9 pt, which
    // is what the form's fixed geometries are laid out for.
    QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 9));
    const QString outDir =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(VORNIX_SCREENSHOT_DIR);
    QDir dir(outDir);
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    QMainWindow window;
    Ui::karvcurve ui;
    ui.setupUi(&window);
    window.show();

    bool ok = save(&window, dir, QStringLiteral("window"));
    const char *tabs[] = {"tab0_general", "tab1_effects", "tab2_configure"};
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        ui.tabWidget->setCurrentIndex(i);
        ok = save(ui.tabWidget, dir, QString::fromLatin1(tabs[i])) && ok;
    }
    ui.tabWidget->setCurrentIndex(1);
    for (int i = 0; i < ui.tabWidget_3->count(); ++i) {
        ui.tabWidget_3->setCurrentIndex(i);
        ok = save(ui.tabWidget, dir,
                  QStringLiteral("effects_page%1_%2")
                      .arg(i)
                      .arg(ui.tabWidget_3->widget(i)->objectName())) &&
             ok;
    }
    return ok ? 0 : 1;
}
