// What the tests of saved files share: a file's bytes, the current folder
// for one test, the warnings raised meanwhile, and a save run in a child
// process whose files may not grow past a limit.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <functional>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

inline QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool put(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

// Everything in a folder, hidden entries too.
inline QStringList entriesOf(const QString &path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                QDir::NoDotAndDotDot);
}

// Warnings raised while an object of this class lives.
class WarningCatcher {
public:
    WarningCatcher() {
        warnings().clear();
        previous = qInstallMessageHandler(&WarningCatcher::handle);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;

    static QStringList &warnings() {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtWarningMsg) {
            warnings() << message;
        }
    }
    QtMessageHandler previous = nullptr;
};

// The current directory for one test.
class InFolder {
public:
    InFolder() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~InFolder() { QDir::setCurrent(previous); }
    InFolder(const InFolder &) = delete;
    InFolder &operator=(const InFolder &) = delete;
    QString path() const { return dir.path(); }
    QString filePath(const QString &name) const { return dir.filePath(name); }

private:
    QTemporaryDir dir;
    QString previous;
};

// Runs `save` in a child process whose files may not grow past `limit`
// bytes, SIGXFSZ ignored, so that a write past it fails as on a full disk
// (EFBIG): nothing a seam can stand in for. Returns what `save` told, or
// why the child gave no answer.
inline QString toldWithFileSizeLimit(rlim_t limit, const std::function<QString()> &save) {
    int ends[2];
    if (::pipe(ends) != 0) {
        return QStringLiteral("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit size{limit, limit};
        int code = 2;
        if (::setrlimit(RLIMIT_FSIZE, &size) == 0) {
            const QByteArray told = save().toUtf8();
            code = ::write(ends[1], told.constData(), told.size()) == told.size() ? 0 : 3;
        }
        ::_exit(code);
    }
    ::close(ends[1]);
    QByteArray told;
    char chunk[512];
    for (ssize_t got; (got = ::read(ends[0], chunk, sizeof chunk)) > 0;) {
        told.append(chunk, static_cast<int>(got));
    }
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return QStringLiteral("no child");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return QStringLiteral("the child ended with status %1").arg(status);
    }
    return QString::fromUtf8(told);
}
