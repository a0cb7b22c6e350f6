// Puts a chooser in place of the window's file dialogs for one scope: every
// request is recorded and answered with the given path (empty = cancelled).
#pragma once

#include <QString>
#include <QVector>

#include "file_dialogs.h"

class ScopedFileChooser {
public:
    struct Request {
        bool save = false;
        QString caption;
        QString dir;
        QString filter;
    };

    explicit ScopedFileChooser(const QString &answer = QString());
    ~ScopedFileChooser();
    ScopedFileChooser(const ScopedFileChooser &) = delete;
    ScopedFileChooser &operator=(const ScopedFileChooser &) = delete;

    void setAnswer(const QString &path) { answer = path; }
    const QVector<Request> &requests() const { return asked; }

private:
    QString answer;
    QVector<Request> asked;
};
