// The system's refusals for a test that may run as root, whom file
// permissions do not stop: while an Unprivileged lives, the process acts
// with the effective ids of the unprivileged user "nobody" (65534) when it
// runs as root, and with its own ids otherwise, so that every user meets
// the same refusals. Root's ids come back when it ends. The effective ids
// change for every thread of the process.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <vector>

class Unprivileged {
public:
    static constexpr uid_t kNobody = 65534;

    Unprivileged() {
        if (::geteuid() != 0) {
            return;
        }
        wasRoot = true;
        const int count = ::getgroups(0, nullptr);
        groups.resize(count > 0 ? count : 0);
        if (count > 0 && ::getgroups(count, groups.data()) != count) {
            groups.clear();
        }
        if (::setgroups(0, nullptr) == 0 && ::setegid(kNobody) == 0) {
            (void)::seteuid(kNobody);
        }
    }
    ~Unprivileged() {
        if (wasRoot && ::seteuid(0) == 0) {
            (void)::setegid(0);
            (void)::setgroups(groups.size(), groups.data());
        }
    }
    Unprivileged(const Unprivileged &) = delete;
    Unprivileged &operator=(const Unprivileged &) = delete;

    // False when root could not take the unprivileged ids.
    bool ok() const { return ::geteuid() != 0; }

    static constexpr QFile::Permissions kReadable{QFile::ReadOwner | QFile::ReadUser |
                                                  QFile::ReadGroup | QFile::ReadOther};
    static constexpr QFile::Permissions kWritable{QFile::WriteOwner | QFile::WriteUser |
                                                  QFile::WriteGroup | QFile::WriteOther};

    // Lets any user into the folder at path and read what it holds, so that
    // "nobody" can reach a folder root made; writable, anyone may make files
    // in it (0777), else no one but root may (0555: its owner neither, who
    // is the test itself when it does not run as root).
    static bool openFolder(const QString &path, bool writable) {
        QFile::Permissions all = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                 QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                 QFile::ReadOther | QFile::ExeOther;
        if (writable) {
            all |= kWritable;
        }
        return QFile::setPermissions(path, all);
    }

private:
    std::vector<gid_t> groups;
    bool wasRoot = false;
};

// While it lives, a folder that takes no new file from anyone but root
// (0555), holding a file that anyone may change (0666). The folder is open
// to all afterwards, so that its owner can empty it.
class FolderWithoutNewFiles {
public:
    FolderWithoutNewFiles(const QString &folder, const QString &file)
        : folder(folder),
          ok_(QFile::setPermissions(file, Unprivileged::kReadable | Unprivileged::kWritable) &&
              Unprivileged::openFolder(folder, false)) {}
    ~FolderWithoutNewFiles() { Unprivileged::openFolder(folder, true); }
    FolderWithoutNewFiles(const FolderWithoutNewFiles &) = delete;
    FolderWithoutNewFiles &operator=(const FolderWithoutNewFiles &) = delete;

    bool ok() const { return ok_; }

private:
    QString folder;
    bool ok_;
};
