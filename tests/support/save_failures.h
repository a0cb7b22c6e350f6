// Saves that fail, for tests that may run as root, whom file permissions do
// not stop.
// - ScopedSaveFailure: the save seam fails the given steps of every save
//   (or only of the files whose absolute path ends with a given text) while
//   it lives, and counts the steps it failed.
// - RefusingFolder: a folder that the system itself makes refuse new files;
//   files already in it can still be changed. It finds a refusal by trying:
//   first it takes the folder's write permission and probes with a new file
//   (that stops anyone but a process that overrides permissions: root, or
//   root of a user namespace); if the folder still takes the file, it gives
//   the permission back, sets the immutable attribute and probes again (that
//   takes CAP_LINUX_IMMUTABLE in the machine's first user namespace and a
//   file system that has the attribute). Where neither refuses, refuses() is
//   false and why() names the real cause, for the skip message of a test
//   that exists to see the system refuse.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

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
        if (refusesWithoutWritePermission() || refusesWhenImmutable()) {
            return;
        }
        undo();
    }
    ~RefusingFolder() { undo(); }
    RefusingFolder(const RefusingFolder &) = delete;
    RefusingFolder &operator=(const RefusingFolder &) = delete;

    // True when a new file in the folder was refused by the system.
    bool refuses() const { return refusal != 0; }
    // The errno the system refused the probe's new file with: EACCES
    // (no write permission) or EPERM (immutable); 0 when it took it.
    int error() const { return refusal; }
    // How the folder refuses, or why no way was found to make it refuse.
    QString why() const {
        return refuses() ? how
                         : QStringLiteral("no folder here refuses new files: ") +
                               tried.join(QStringLiteral("; "));
    }

private:
    static QFile::Permissions writeBits() {
        return QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther;
    }

    bool refusesWithoutWritePermission() {
        const QFile::Permissions all = QFile::permissions(path);
        if (!QFile::setPermissions(path, all & ~writeBits())) {
            tried << QStringLiteral("its write permission could not be taken");
            return false;
        }
        writable = all;
        const int probed = probe();
        if (probed == EACCES) {
            refusal = probed;
            how = QStringLiteral("its write permission is taken: a new file gets EACCES");
            return true;
        }
        tried << (probed == 0 ? QStringLiteral("without its write permission it still takes a "
                                               "new file, since ") +
                                    permissionsOverridden()
                              : QStringLiteral("without its write permission a new file gets ") +
                                    errorText(probed) + QStringLiteral(", not EACCES"));
        restorePermissions();
        return false;
    }

    bool refusesWhenImmutable() {
        const int set = setImmutable(true);
        if (set != 0) {
            tried << QStringLiteral("the immutable attribute cannot be set (") + errorText(set) +
                         QStringLiteral("): ") + immutableRefused(set);
            return false;
        }
        immutable = true;
        const int probed = probe();
        if (probed == EPERM) {
            refusal = probed;
            how = QStringLiteral("it is immutable: a new file gets EPERM");
            return true;
        }
        tried << (probed == 0
                      ? QStringLiteral("with the immutable attribute it still takes a new file")
                      : QStringLiteral("with the immutable attribute a new file gets ") +
                            errorText(probed) + QStringLiteral(", not EPERM"));
        return false;
    }

    // The errno of making a new file in the folder; 0 when it was made (and
    // is gone again).
    int probe() const {
        const QByteArray file =
            QFile::encodeName(path + QStringLiteral("/.refusing-folder-probe-%1").arg(::getpid()));
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return errno;
        }
        ::close(fd);
        ::unlink(file.constData());
        return 0;
    }

    void undo() {
        if (immutable) {
            setImmutable(false);
            immutable = false;
        }
        restorePermissions();
    }

    void restorePermissions() {
        if (writable) {
            QFile::setPermissions(path, *writable);
            writable.reset();
        }
    }

    // 0, or the errno that setting or clearing the attribute failed with.
    int setImmutable(bool on) const {
        const int fd =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        int flags = 0;
        int error = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            error = errno;
        } else {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
                error = errno;
            }
        }
        ::close(fd);
        return error;
    }

    static QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

    // A line of /proc/self/status or /proc/self/uid_map, as it stands.
    static std::string procLine(const char *file, const std::string &key) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            if (line.compare(0, key.size(), key) == 0) {
                return line.substr(key.size());
            }
        }
        return std::string();
    }

    // The uid map of this process's user namespace, when it is not the
    // machine's first (which maps every uid to itself).
    static QString userNamespace() {
        std::ifstream in("/proc/self/uid_map");
        std::string inside, outside, count;
        if (!(in >> inside >> outside >> count) ||
            (inside == "0" && outside == "0" && count == "4294967295")) {
            return QString();
        }
        return QStringLiteral("uid %1 of a user namespace that maps it to uid %2 outside")
            .arg(QString::fromStdString(inside), QString::fromStdString(outside));
    }

    static bool hasCapability(int capability) {
        const std::string effective = procLine("/proc/self/status", "CapEff:");
        const unsigned long long bits = std::strtoull(effective.c_str(), nullptr, 16);
        return (bits >> capability) & 1ULL;
    }

    static QString permissionsOverridden() {
        const QString space = userNamespace();
        constexpr int kCapDacOverride = 1;
        QString who = QStringLiteral("this process (euid %1").arg(::geteuid());
        who += space.isEmpty() ? QStringLiteral(")")
                               : QStringLiteral(", ") + space + QStringLiteral(")");
        return who + (hasCapability(kCapDacOverride)
                          ? QStringLiteral(" has CAP_DAC_OVERRIDE, which permissions do not stop")
                          : QStringLiteral(" is let through although it lacks CAP_DAC_OVERRIDE"));
    }

    static QString immutableRefused(int error) {
        if (error == EPERM) {
            const QString space = userNamespace();
            return space.isEmpty()
                       ? QStringLiteral(
                             "setting it takes CAP_LINUX_IMMUTABLE, which this process "
                             "lacks")
                       : QStringLiteral(
                             "setting it takes CAP_LINUX_IMMUTABLE in the machine's first "
                             "user namespace, and this process is ") +
                             space;
        }
        if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL) {
            return QStringLiteral("this file system has no such attribute");
        }
        return QStringLiteral("the folder could not be opened or asked");
    }

    QString path;
    int refusal = 0;
    QString how;
    QStringList tried;
    bool immutable = false;
    std::optional<QFile::Permissions> writable;  // taken away; these come back
};
