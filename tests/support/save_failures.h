// Saves that fail, for tests that may run as root, whom file permissions do
// not stop.
// - ScopedSaveFailure: the save seam fails the given steps of every save
//   (or only of the files whose absolute path ends with a given text) while
//   it lives, and counts the steps it failed.
// - RefusingFolder: a folder that refuses new files; files already in it can
//   still be changed. For root, whom permissions do not stop, through the
//   immutable attribute where the file system lets the test set it; for
//   anyone else by taking the folder's write permission. Where neither holds,
//   refuses() is false, and a test makes the seam refuse the temporary file
//   instead (or says why it cannot run).
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QString>
#include <optional>

#include "save_seam.h"

class ScopedSaveFailure {
public:
    explicit ScopedSaveFailure(QList<SaveSeam::Step> steps, const QString &pathEnd = QString())
        : steps(steps), pathEnd(pathEnd) {
        SaveSeam::setFailure([this](SaveSeam::Step step, const QString &path) {
            if (!this->steps.contains(step) || !path.endsWith(this->pathEnd)) {
                return false;
            }
            ++failed;
            return true;
        });
    }
    ~ScopedSaveFailure() { SaveSeam::setFailure(nullptr); }
    ScopedSaveFailure(const ScopedSaveFailure &) = delete;
    ScopedSaveFailure &operator=(const ScopedSaveFailure &) = delete;

    int failedSteps() const { return failed; }

private:
    QList<SaveSeam::Step> steps;
    QString pathEnd;
    int failed = 0;
};

class RefusingFolder {
public:
    explicit RefusingFolder(const QString &path) : path(path) {
        if (::geteuid() != 0) {
            const QFile::Permissions all = QFile::permissions(path);
            if (QFile::setPermissions(path, all & ~(QFile::WriteOwner | QFile::WriteUser |
                                                    QFile::WriteGroup | QFile::WriteOther))) {
                writable = all;
            }
        } else {
            immutable = setImmutable(true);
        }
        // A file system may take the attribute and still let files in.
        QFile probe(path + QStringLiteral("/.probe"));
        if ((immutable || writable) && probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            undo();
        }
    }
    ~RefusingFolder() { undo(); }
    RefusingFolder(const RefusingFolder &) = delete;
    RefusingFolder &operator=(const RefusingFolder &) = delete;

    bool refuses() const { return immutable || writable; }

private:
    void undo() {
        if (immutable) {
            setImmutable(false);
            immutable = false;
        }
        if (writable) {
            QFile::setPermissions(path, *writable);
            writable.reset();
        }
    }

    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    QString path;
    bool immutable = false;
    std::optional<QFile::Permissions> writable;  // taken away; these come back
};
