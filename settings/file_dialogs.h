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
QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                        const QString &filter);

// An empty chooser brings back the QFileDialog.
void setOpenChooser(Chooser chooser);
void setSaveChooser(Chooser chooser);

}  // namespace FileDialogs
