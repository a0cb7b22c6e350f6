#include "file_dialogs.h"

#include <QFileDialog>

namespace FileDialogs {
namespace {

// GUI thread only, like the dialogs they replace.
Chooser &openChooser() {
    static Chooser chooser;
    return chooser;
}

Chooser &saveChooser() {
    static Chooser chooser;
    return chooser;
}

}  // namespace

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter) {
    if (openChooser()) {
        return openChooser()(parent, caption, dir, filter);
    }
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter) {
    if (saveChooser()) {
        return saveChooser()(parent, caption, dir, filter);
    }
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

void setOpenChooser(Chooser chooser) {
    openChooser() = std::move(chooser);
}

void setSaveChooser(Chooser chooser) {
    saveChooser() = std::move(chooser);
}

}  // namespace FileDialogs
