#include "save_seam.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <optional>

namespace SaveSeam {
namespace {

Failure &installed() {
    static Failure failure;
    return failure;
}

bool fails(Step step, const QString &path) {
    return installed() && installed()(step, path);
}

void tell(QString *error, const QString &text) {
    if (error != nullptr) {
        *error = text;
    }
}

// Writes all bytes and flushes them to the disk; the seam may fail either
// step (a failing write still leaves part of the bytes, as a full disk does).
bool writeAndFlush(QFileDevice &file, const QString &target, const QByteArray &bytes,
                   QString *error) {
    if (fails(Step::Write, target)) {
        file.write(bytes.left(bytes.size() / 2));
        tell(error, QStringLiteral("write failed"));
        return false;
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        tell(error, reasonOf(file, errno));
        return false;
    }
    // The write may have gone only into the buffer: the disk answers here.
    errno = 0;
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        tell(error, reasonOf(file, errno));
        return false;
    }
    if (fails(Step::Flush, target)) {
        tell(error, QStringLiteral("flush failed"));
        return false;
    }
    return true;
}

// Beside the target, then moved into its place: the target is untouched
// until the commit.
bool saveBeside(QSaveFile &file, const QString &target, const QByteArray &bytes, QString *error) {
    if (!writeAndFlush(file, target, bytes, error)) {
        file.cancelWriting();
        return false;
    }
    if (fails(Step::Commit, target)) {
        file.cancelWriting();
        file.commit();
        tell(error, QStringLiteral("commit failed"));
        return false;
    }
    if (!file.commit()) {
        tell(error, file.errorString());
        return false;
    }
    return true;
}

// The earlier content back after a failed write in place; a file that was
// not there before goes again.
void putBack(const QString &target, const std::optional<QByteArray> &earlier) {
    if (!earlier) {
        QFile::remove(target);
        return;
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(*earlier) != earlier->size() || !file.flush()) {
        qWarning().noquote() << QStringLiteral("%1: the earlier content could not be put back: %2")
                                    .arg(target, file.errorString());
    }
}

// In place, for a folder that refuses new files: the earlier bytes are read
// first, so that a failure can put them back.
bool saveInPlace(const QString &target, const QByteArray &bytes, QString *error) {
    std::optional<QByteArray> earlier;
    if (QFileInfo::exists(target)) {
        QFile old(target);
        if (!old.open(QIODevice::ReadOnly)) {
            tell(error, old.errorString());
            return false;
        }
        earlier = old.readAll();
        if (old.error() != QFileDevice::NoError) {
            tell(error, old.errorString());
            return false;
        }
    }
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tell(error, file.errorString());
        return false;
    }
    bool saved = writeAndFlush(file, target, bytes, error);
    if (saved && fails(Step::Commit, target)) {
        tell(error, QStringLiteral("commit failed"));
        saved = false;
    }
    if (saved) {
        file.close();
        if (file.error() != QFileDevice::NoError) {
            tell(error, file.errorString());
            saved = false;
        }
    }
    if (!saved) {
        file.close();
        putBack(target, earlier);
    }
    return saved;
}

}  // namespace

QString reasonOf(const QFileDevice &file, int systemError) {
    return systemError != 0 ? QString::fromLocal8Bit(std::strerror(systemError))
                            : file.errorString();
}

void setFailure(Failure failure) {
    installed() = std::move(failure);
}

bool saveFile(const QString &path, const QByteArray &bytes, QString *error) {
    if (path.isEmpty()) {
        tell(error, QStringLiteral("no file name"));
        return false;
    }
    const QString target = QFileInfo(path).absoluteFilePath();
    // Qt's own direct-write fallback takes only a refusal by permission
    // (EACCES), not an immutable folder (EPERM), and does not tell which way
    // it went; written in place, a failure must put the earlier bytes back.
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!fails(Step::Temporary, target) && file.open(QIODevice::WriteOnly)) {
        return saveBeside(file, target, bytes, error);
    }
    return saveInPlace(target, bytes, error);
}

}  // namespace SaveSeam
