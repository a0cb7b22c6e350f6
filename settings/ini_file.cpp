#include "ini_file.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "save_seam.h"

int IniFile::lockWaitMs = 5000;

namespace {

// Numbers the scratch files and the parsed views of this process.
quint64 nextNumber() {
    static std::atomic<quint64> number{0};
    return ++number;
}

QString systemReason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why QSettings could not write a file, from the errno it left: only a
// refusal counts, since its other calls leave errors of their own behind.
QString refusalReason(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case EIO:
            return systemReason(error);
        default:
            return QStringLiteral("reason unknown");
    }
}

// Why a file that QSettings wrote came out at only `size` bytes, as far as
// the state of the system tells: QSettings keeps the reason to itself.
QString shortWriteReason(const QString &path, qint64 size) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) >= limit.rlim_cur) {
        return systemReason(EFBIG);
    }
    struct statvfs space {};
    if (::statvfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &space) == 0 &&
        space.f_bavail == 0) {
        return systemReason(ENOSPC);
    }
    return QStringLiteral("the file system took only part of it");
}

// A value as the file spells it: a number set as such reads back as text.
QString spelled(const QVariant &value) {
    return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1Char('\x1f'))
                                                : value.toString();
}

bool sameContent(const QSettings &a, const QSettings &b) {
    QStringList keysA = a.allKeys();
    QStringList keysB = b.allKeys();
    std::sort(keysA.begin(), keysA.end());
    std::sort(keysB.begin(), keysB.end());
    if (keysA != keysB) {
        return false;
    }
    return std::all_of(keysA.cbegin(), keysA.cend(), [&](const QString &key) {
        return spelled(a.value(key)) == spelled(b.value(key));
    });
}

QString scratchPrefix(const QString &target) {
    return QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral("-work-");
}

std::optional<QByteArray> readAll(const QString &path, QString *why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = file.errorString();
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *why = file.errorString();
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

// Bytes parsed by QSettings from a file in memory that lives as long as the
// parse. QSettings answers a file it read before out of its cache while the
// file's size and time are unchanged, so every such file gets a time of its
// own.
class IniFile::View {
public:
    static std::unique_ptr<View> of(const QByteArray &bytes, QString *why) {
        const int fd = ::memfd_create("ini", MFD_CLOEXEC);
        if (fd < 0) {
            *why = QStringLiteral("it could not be read into memory: ") + systemReason(errno);
            return nullptr;
        }
        std::unique_ptr<View> view(new View(fd));
        qint64 done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                *why = QStringLiteral("it could not be read into memory: ") +
                       systemReason(n < 0 ? errno : ENOSPC);
                return nullptr;
            }
            done += n;
        }
        // A time no earlier view of this process had, far from any real one.
        const timespec times[2] = {{0, UTIME_OMIT},
                                   {static_cast<time_t>(946684800 + nextNumber()), 0}};
        if (::futimens(fd, times) != 0) {
            *why = QStringLiteral("it could not be read into memory: ") + systemReason(errno);
            return nullptr;
        }
        view->parsed = std::make_unique<QSettings>(QStringLiteral("/proc/self/fd/%1").arg(fd),
                                                   QSettings::IniFormat);
        return view;
    }
    ~View() {
        parsed.reset();
        ::close(fd);
    }
    View(const View &) = delete;
    View &operator=(const View &) = delete;

    QSettings &settings() { return *parsed; }

private:
    explicit View(int fd) : fd(fd) {}
    int fd;
    std::unique_ptr<QSettings> parsed;
};

IniFile::IniFile(const QString &name, Access access) : target(QFileInfo(name).absoluteFilePath()) {
    if (lock(access) && readEarlier()) {
        view = View::of(earlier.value_or(QByteArray()), &why);
        readable_ = view != nullptr;
    }
    if (readable_ && access == Access::Change && folderFd >= 0) {
        removeLeftovers(target);
    }
}

IniFile::~IniFile() {
    view.reset();
    if (folderFd >= 0) {
        ::close(folderFd);  // ends the lock
    }
}

bool IniFile::lock(Access access) {
    const QByteArray folder = QFile::encodeName(QFileInfo(target).absolutePath());
    folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        return true;  // a folder one may not list has no lock to take: go on without
    }
    const int how = access == Access::Read ? LOCK_SH : LOCK_EX;
    const QDeadlineTimer deadline(lockWaitMs);
    while (::flock(folderFd, how | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return true;  // a file system without locks
        }
        if (deadline.hasExpired()) {
            why =
                QStringLiteral("another process kept it busy for more than %1 ms").arg(lockWaitMs);
            return false;
        }
        QThread::msleep(2);
    }
    return true;
}

bool IniFile::readEarlier() {
    if (!QFileInfo::exists(target)) {
        return true;
    }
    QString reason;
    earlier = readAll(target, &reason);
    if (!earlier) {
        why = QStringLiteral("the file could not be read: ") + reason;
        return false;
    }
    return true;
}

void IniFile::removeLeftovers(const QString &path) {
    const QFileInfo info(path);
    QDir folder(info.absolutePath());
    const QStringList left =
        folder.entryList({scratchPrefix(path) + QLatin1Char('*')},
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : left) {
        folder.remove(name);
    }
}

QVariant IniFile::value(const QString &key) const {
    return view ? view->settings().value(key) : QVariant();
}

bool IniFile::contains(const QString &key) const {
    return view && view->settings().contains(key);
}

QStringList IniFile::childGroups() const {
    return view ? view->settings().childGroups() : QStringList();
}

QStringList IniFile::keysOf(const QString &group) const {
    if (!view) {
        return {};
    }
    QSettings &settings = view->settings();
    settings.beginGroup(group);
    const QStringList keys = settings.allKeys();
    settings.endGroup();
    return keys;
}

void IniFile::setValue(const QString &key, const QVariant &value) {
    changes.push_back({key, value});
}

void IniFile::remove(const QString &key) {
    changes.push_back({key, std::nullopt});
}

void IniFile::apply(QSettings &settings) const {
    for (const Change &change : changes) {
        if (change.value) {
            settings.setValue(change.key, *change.value);
        } else {
            settings.remove(change.key);
        }
    }
}

bool IniFile::save() {
    if (changes.empty()) {
        return true;
    }
    if (!readable_) {
        return false;  // why was said when it was read
    }
    const QString scratchPath = QFileInfo(target).absolutePath() + QLatin1Char('/') +
                                scratchPrefix(target) +
                                QStringLiteral("%1-%2").arg(::getpid()).arg(nextNumber());
    QFile scratch(scratchPath);
    if (!scratch.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        // The folder takes no new file: the file itself is changed.
        return saveInPlace();
    }
    scratch.close();
    const std::optional<QByteArray> bytes = writtenByQSettings(scratchPath);
    QFile::remove(scratchPath);
    if (!bytes) {
        return false;
    }
    if ((!earlier || *earlier != *bytes) && !SaveSeam::saveFile(target, *bytes, &why)) {
        return false;
    }
    earlier = bytes;
    changes.clear();
    return true;
}

// QSettings writes the file's new content into the file at path: the
// content read and the changes into an empty scratch file, or the changes
// into the file itself. Its bytes must then parse back to every key and
// value it holds, since QSettings does not see a write that the disk took
// only part of.
std::optional<QByteArray> IniFile::writtenByQSettings(const QString &path, bool inPlace) {
    QSettings settings(path, QSettings::IniFormat);
    if (!inPlace) {
        const QSettings &read = view->settings();
        for (const QString &key : read.allKeys()) {
            settings.setValue(key, read.value(key));
        }
    } else {
        settings.setAtomicSyncRequired(false);
        // What QSettings holds must be what was read: it may answer out of
        // its cache of the file.
        if (!sameContent(settings, view->settings())) {
            why = QStringLiteral("it changed on disk unseen; nothing was saved, try again");
            return std::nullopt;
        }
    }
    apply(settings);
    errno = 0;
    settings.sync();
    const int error = errno;
    if (settings.status() != QSettings::NoError) {
        why = QStringLiteral("its new content could not be written: ") + refusalReason(error);
        return std::nullopt;
    }
    QString reason;
    std::optional<QByteArray> bytes = readAll(path, &reason);
    if (!bytes) {
        why = QStringLiteral("its new content could not be read back: ") + reason;
        return std::nullopt;
    }
    const std::unique_ptr<View> check = View::of(*bytes, &reason);
    if (!check) {
        why = reason;
        return std::nullopt;
    }
    if (!sameContent(check->settings(), settings)) {
        why = QStringLiteral("the settings were not written whole: ") +
              shortWriteReason(path, bytes->size());
        return std::nullopt;
    }
    return bytes;
}

// For a folder that takes no new file: QSettings writes the file itself,
// and a content that did not come out whole is replaced by the earlier one.
//
// QSettings keeps what it knows of a file by its path, even the changes of
// a write that failed, and would bring those into a later write of that
// path. So it is given the file under a path of this write's own: through
// a descriptor of the folder at a number the last writes did not use, by
// when QSettings has long let go of what it kept under that name.
bool IniFile::saveInPlace() {
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(),
                              O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        why = QStringLiteral("its folder could not be opened: ") + systemReason(errno);
        return false;
    }
    constexpr quint64 kAliasBase = 512;
    constexpr quint64 kAliases = 64;
    const int alias =
        ::fcntl(folder, F_DUPFD_CLOEXEC, static_cast<int>(kAliasBase + nextNumber() % kAliases));
    ::close(folder);
    if (alias < 0) {
        why = QStringLiteral("its folder could not be opened: ") + systemReason(errno);
        return false;
    }
    const std::optional<QByteArray> bytes = writtenByQSettings(
        QStringLiteral("/proc/self/fd/%1/%2").arg(alias).arg(QFileInfo(target).fileName()), true);
    ::close(alias);
    if (bytes) {
        earlier = bytes;
        changes.clear();
        return true;
    }
    QString reason;
    const std::optional<QByteArray> now =
        QFileInfo::exists(target) ? readAll(target, &reason) : std::optional<QByteArray>();
    if (now != earlier) {
        if (earlier) {
            SaveSeam::saveFile(target, *earlier);
        } else {
            QFile::remove(target);
        }
    }
    return false;
}
