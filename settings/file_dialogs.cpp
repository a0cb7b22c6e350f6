/*
 * Sends each request for a file name either to an installed chooser or to QFileDialog. The two
 * choosers are kept for the whole process and are looked up anew on each call, so a replacement
 * takes effect from the next request on.
 */
#include "file_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>

namespace FileDialogs {
namespace {

// GUI thread only, like the dialogs they replace.
Chooser &openChooser() {
    // Returned by reference, so the setter replaces the very object that later calls test and
    // invoke.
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

QString withDefaultSuffix(const QString &path, const QString &suffix) {
    if (path.isEmpty() || suffix.isEmpty()) {
        return path;
    }
    const QString name = QFileInfo(path).fileName();
    // Only the file name is searched for a dot: "/v1.2/data" with "csv" becomes "/v1.2/data.csv",
    // while "data.old" stays as it is.
    if (name.isEmpty() || name.contains(QLatin1Char('.'))) {
        return path;
    }
    return path + QLatin1Char('.') + suffix;
}

QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, const QString &defaultSuffix) {
    if (saveChooser()) {
        return withDefaultSuffix(saveChooser()(parent, caption, dir, filter), defaultSuffix);
    }
    if (defaultSuffix.isEmpty()) {
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    }
    // The static call used above takes no default suffix, so a dialog object is needed here.
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return QString();
    }
    return withDefaultSuffix(dialog.selectedFiles().first(), defaultSuffix);
}

void setOpenChooser(Chooser chooser) {
    openChooser() = std::move(chooser);
}

void setSaveChooser(Chooser chooser) {
    saveChooser() = std::move(chooser);
}

}  // namespace FileDialogs
