// A fresh temporary folder as the current directory for one test, with the
// files the window reads at start: Effect.ini, config.ini and
// SimConnect/tree_profile.txt. The previous directory comes back at the end.
#pragma once

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <initializer_list>

class WorkFolder {
public:
    // Enters the folder and lays our parameter tree file into it.
    WorkFolder();
    ~WorkFolder();
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;

    bool isValid() const { return valid; }
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

    // Effect.ini with exactly these keys ("flag/simulator", 2), written the
    // way the program writes it (Qt's INI format).
    void writeEffectIni(std::initializer_list<QPair<QString, QVariant>> keys);
    // Sets keys of an existing (or new) Effect.ini, keeping the others.
    void setEffectValues(std::initializer_list<QPair<QString, QVariant>> keys);
    QVariant effectValue(const QString &key) const;
    // A copy of a file of tests/data (name relative to that folder).
    void copyData(const QString &dataName, const QString &asName);
    void writeFile(const QString &name, const QByteArray &bytes);
    void writeConfigIni(const QByteArray &bytes) { writeFile(QStringLiteral("config.ini"), bytes); }
    void writeTreeProfile(const QByteArray &bytes);
    void removeFile(const QString &name);

    static QString dataPath(const QString &dataName);
    static QString treeProfilePath();

private:
    QTemporaryDir dir;
    QString previous;
    bool valid = false;
};
