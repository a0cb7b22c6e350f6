/*
 * Ties the process-wide current directory to the object's lifetime, so relative names used by the
 * program under test resolve inside a temporary directory. The helpers build full paths from that
 * directory, so they still reach it if the current directory changes. Construction reports its
 * outcome through the valid flag.
 */
#include "work_folder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>

WorkFolder::WorkFolder() : previous(QDir::currentPath()) {
    // The chain stops at the first failure, and the subfolder must come before the copy because
    // QFile::copy creates no directories.
    valid =
        dir.isValid() && QDir::setCurrent(dir.path()) &&
        QDir(dir.path()).mkpath(QStringLiteral("SimConnect")) &&
        QFile::copy(treeProfilePath(), dir.filePath(QStringLiteral("SimConnect/tree_profile.txt")));
}

WorkFolder::~WorkFolder() {
    // Runs before the members are destroyed, so the process has left the directory when
    // QTemporaryDir removes it.
    QDir::setCurrent(previous);
}

void WorkFolder::writeEffectIni(std::initializer_list<QPair<QString, QVariant>> keys) {
    // QSettings merges into an existing file, so old keys would survive without this.
    removeFile(QStringLiteral("Effect.ini"));
    setEffectValues(keys);
}

void WorkFolder::setEffectValues(std::initializer_list<QPair<QString, QVariant>> keys) {
    // The destructor of this local object writes the keys out, so they are on disk on return.
    QSettings file(dir.filePath(QStringLiteral("Effect.ini")), QSettings::IniFormat);
    for (const auto &key : keys) {
        file.setValue(key.first, key.second);
    }
}

QVariant WorkFolder::effectValue(const QString &key) const {
    QSettings file(dir.filePath(QStringLiteral("Effect.ini")), QSettings::IniFormat);
    return file.value(key);
}

void WorkFolder::copyData(const QString &dataName, const QString &asName) {
    QFile source(dataPath(dataName));
    if (source.open(QIODevice::ReadOnly)) {
        writeFile(asName, source.readAll());
    }
}

void WorkFolder::writeFile(const QString &name, const QByteArray &bytes) {
    // QSaveFile replaces the target only at commit, so a failed write leaves the old content.
    QSaveFile file(dir.filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
}

void WorkFolder::writeTreeProfile(const QByteArray &bytes) {
    writeFile(QStringLiteral("SimConnect/tree_profile.txt"), bytes);
}

void WorkFolder::removeFile(const QString &name) {
    QFile::remove(dir.filePath(name));
}

QString WorkFolder::dataPath(const QString &dataName) {
    return QStringLiteral(VORNIX_TEST_DATA_DIR "/") + dataName;
}

QString WorkFolder::treeProfilePath() {
    return QStringLiteral(VORNIX_TREE_PROFILE_FILE);
}
