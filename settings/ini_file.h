// One operation on an INI file in Qt's format, as one step between
// processes: the file's folder is locked for it (shared to read, exclusive
// to change), so that no other operation reads or writes the file between
// this one's read and its save.
//
// The file is read once, by this class, and QSettings parses those bytes
// from a file in memory, so a read writes nothing to disk and is never
// answered out of QSettings' cache of an earlier read. A save lets QSettings
// write the new content into a scratch file beside the target, checks that
// it parses back to every key and value it was given, and puts those bytes
// in the target's place through SaveSeam: whole or not at all, beside the
// file or, where the folder takes no new file, in place. Scratch files of a
// process that died during a save are removed by the next save or start.
//
// A file that cannot be read, or whose lock cannot be had in time, reads as
// empty and cannot be saved; error() says why.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QSettings;

class IniFile {
public:
    enum class Access { Read, Change };

    IniFile(const QString &name, Access access);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    // How long an operation waits for another process's one to end.
    static int lockWaitMs;

    // False when the file could not be read (it then reads as empty).
    bool readable() const { return readable_; }
    QString path() const { return target; }
    QString error() const { return why; }

    QVariant value(const QString &key) const;
    bool contains(const QString &key) const;
    QStringList childGroups() const;
    QStringList keysOf(const QString &group) const;

    // Kept until save(); value() keeps showing the file as it was read.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // True when the file holds every change (or there was none); false
    // leaves the file as it was, and error() says why.
    bool save();

private:
    // Removes the scratch files that a save of the file at path left when
    // its process died; done under the exclusive lock, when no live
    // operation can own one.
    static void removeLeftovers(const QString &path);

    struct Change {
        QString key;
        std::optional<QVariant> value;  // none: removed
    };

    bool lock(Access access);
    bool readEarlier();
    std::optional<QByteArray> writtenByQSettings(const QString &path, bool inPlace = false);
    bool saveInPlace();
    void apply(QSettings &settings) const;

    QString target;
    int folderFd = -1;
    bool readable_ = false;
    std::optional<QByteArray> earlier;  // none: there was no file
    class View;
    std::unique_ptr<View> view;
    std::vector<Change> changes;
    QString why;
};
