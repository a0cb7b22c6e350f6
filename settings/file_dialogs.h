// File choosers of the window and its dialogs. Everything that asks the user
// for a file goes through here; a test puts a chooser of its own in place of the modal
// QFileDialog.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace FileDialogs {

// Returns the chosen path, or an empty text when the user cancelled.
using Chooser = std::function<QString(QWidget *parent, const QString &caption, const QString &dir,
                                      const QString &filter)>;

QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);
// With a default suffix ("csv"), a chosen name without an extension gets
// it, from the dialog and from a chooser alike; a name with one is kept.
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter, const QString &defaultSuffix = QString());

// The path with "." and the suffix added when its file name has no
// extension; an empty path or suffix leaves it as it is.
QString withDefaultSuffix(const QString &path, const QString &suffix);

// An empty chooser brings back the QFileDialog.
void setOpenChooser(Chooser chooser);
void setSaveChooser(Chooser chooser);

}  // namespace FileDialogs
