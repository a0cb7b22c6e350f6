#include "log_sink.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QTimer>

QMutex logMutex;
QFile *logFile = nullptr;
QTextStream *logStream = nullptr;

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#define LOG_TSAN_ACQUIRE() __tsan_acquire(&logMutex)
#define LOG_TSAN_RELEASE() __tsan_release(&logMutex)
#else
#define LOG_TSAN_ACQUIRE()
#define LOG_TSAN_RELEASE()
#endif

namespace {

constexpr qint64 kRollSize = 5120;
constexpr int kKeepDays = 30;
constexpr int kCheckIntervalMs = 2000;
constexpr int kFlushIntervalMs = 1000;
const char *const kTodayName = "today.log";

// Guarded by logMutex.
std::function<QDateTime()> clockFunction;
FILE *echoStream = nullptr;
LogSink::CodecLookup codecLookup;
QTextCodec *echoCodecFound = nullptr;  // looked up at the first echo
LogSink::RollWriter rollWriter;

// Set while this thread holds logMutex for the log's own work. A message
// raised meanwhile (Qt warning about a file during a roll) comes back into
// the handler on the same thread and must not lock again.
thread_local bool inLogWork = false;

class LogLock {
public:
    // QMutex waits on a futex that ThreadSanitizer does not see, so its
    // ordering is announced to it here.
    LogLock() {
        logMutex.lock();
        LOG_TSAN_ACQUIRE();
        inLogWork = true;
    }
    ~LogLock() {
        inLogWork = false;
        LOG_TSAN_RELEASE();
        logMutex.unlock();
    }
    LogLock(const LogLock &) = delete;
    LogLock &operator=(const LogLock &) = delete;
};

QDateTime now() {
    return clockFunction ? clockFunction() : QDateTime::currentDateTime();
}

// "GB2312" where this Qt has it, else the local 8-bit encoding.
QTextCodec *echoCodec() {
    if (echoCodecFound == nullptr) {
        const QByteArray name("GB2312");
        QTextCodec *gb = codecLookup ? codecLookup(name) : QTextCodec::codecForName(name);
        echoCodecFound = gb != nullptr ? gb : QTextCodec::codecForLocale();
    }
    return echoCodecFound;
}

// The bare text, encoded for the console, up to its first zero byte.
void echo(const QString &message) {
    FILE *out = echoStream != nullptr ? echoStream : stdout;
    const QByteArray bytes = echoCodec()->fromUnicode(message);
    std::fwrite(bytes.constData(), 1, qstrnlen(bytes.constData(), uint(bytes.size())), out);
    std::fputc('\n', out);
    std::fflush(out);
}

QString levelWord(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return QStringLiteral("DEBUG");
        case QtWarningMsg:
            return QStringLiteral("WARN");
        case QtCriticalMsg:
            return QStringLiteral("ERROR");
        case QtFatalMsg:
            return QStringLiteral("FATAL");
        case QtInfoMsg:
            return QStringLiteral("INFO");
    }
    return QString();
}

// Appends the rest of source to target; false on any read or write error.
bool appendRest(QFile &source, QFile &target) {
    for (;;) {
        const QByteArray piece = source.read(64 * 1024);
        if (piece.isEmpty()) {
            return source.atEnd();
        }
        const qint64 written = rollWriter ? rollWriter(target, piece) : target.write(piece);
        if (written != piece.size()) {
            return false;
        }
    }
}

// Writes out the buffered text, then closes and forgets today.log.
void closeLogFile() {
    if (logStream != nullptr) {
        logStream->flush();
    }
    if (logFile != nullptr) {
        logFile->flush();
        logFile->close();
    }
    delete logStream;
    delete logFile;
    logStream = nullptr;
    logFile = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- writer

LogSinkPrivate::LogSinkPrivate() : QDir(QStringLiteral("log")) {
    checkTimer = new QTimer;
    flushTimer = new QTimer;
    createdDate = QFileInfo(filePath(kTodayName)).lastModified().date();
    rotateDaily();
    QObject::connect(
        checkTimer, &QTimer::timeout, checkTimer, [this] { checkTick(); }, Qt::DirectConnection);
    QObject::connect(
        flushTimer, &QTimer::timeout, flushTimer, [this] { flushTick(); }, Qt::DirectConnection);
    checkTimer->start(kCheckIntervalMs);
    flushTimer->start(kFlushIntervalMs);
}

LogSinkPrivate::~LogSinkPrivate() {
    closeLogFile();
    delete flushTimer;
    delete checkTimer;
}

void LogSinkPrivate::openLog(bool truncate) {
    logFile = new QFile(filePath(kTodayName));
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text |
                                     (truncate ? QIODevice::Truncate : QIODevice::Append);
    if (logFile->open(mode)) {
        logStream = new QTextStream(logFile);
        logStream->setCodec("UTF-8");
    } else {
        logStream = nullptr;
    }
}

void LogSinkPrivate::rotateDaily() {
    if (!exists()) {
        mkpath(QStringLiteral("."));
    }
    if (logFile == nullptr) {
        openLog(false);
        if (!createdDate.isValid()) {
            createdDate = now().date();
        }
    }
    if (createdDate == now().date()) {
        return;
    }
    rollFile();
}

void LogSinkPrivate::rotateBySize() {
    if (logFile != nullptr && logFile->size() > kRollSize) {
        rollFile();
    }
}

// Appends today.log to the end of the dated file, so a roll costs what
// today.log holds, however large the dated file has grown. When the append
// fails the dated file is cut back to its old size (or removed again when
// this roll created it) and today.log is left for the next roll.
bool LogSinkPrivate::appendToDatedFile(const QString &datedName) const {
    QFile today(filePath(kTodayName));
    if (!today.exists()) {
        return true;  // nothing to keep
    }
    if (!today.open(QIODevice::ReadOnly)) {
        return false;
    }
    QFile dated(filePath(datedName));
    const bool existed = dated.exists();
    if (!dated.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return false;
    }
    const qint64 oldSize = dated.size();
    if (appendRest(today, dated) && dated.flush()) {
        return true;
    }
    if (existed) {
        dated.resize(oldSize);
    } else {
        dated.remove();
    }
    return false;
}

void LogSinkPrivate::rollFile() {
    closeLogFile();

    if (appendToDatedFile(createdDate.toString(QStringLiteral("yyyy-MM-dd.log")))) {
        remove(kTodayName);
        openLog(true);
        createdDate = now().date();
    } else {
        // Keep today.log as it is and go on writing to it; the next check
        // tries the roll again.
        openLog(false);
    }
}

void LogSinkPrivate::deleteOldLogs() {
    static const QRegularExpression datedName(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.log$"));
    const QDateTime cutOff = now().addDays(-kKeepDays);
    const QFileInfoList entries = entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        const QRegularExpressionMatch match = datedName.match(entry.fileName());
        if (!match.hasMatch()) {
            continue;
        }
        const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd"));
        if (date.isValid() && QDateTime(date, QTime(0, 0)) < cutOff) {
            QFile::remove(entry.filePath());
        }
    }
}

void LogSinkPrivate::checkTick() {
    LogLock lock;
    rotateDaily();
    rotateBySize();
    deleteOldLogs();
}

void LogSinkPrivate::flushTick() {
    LogLock lock;
    if (logStream != nullptr) {
        logStream->flush();
    }
}

// ---------------------------------------------------------------- handler

LogSink &LogSink::instance() {
    static LogSink sink;
    return sink;
}

void LogSink::install() {
    LogLock lock;
    if (d == nullptr) {
        d = new LogSinkPrivate;
        qInstallMessageHandler(&LogSink::handleMessage);
    }
}

void LogSink::release() {
    LogLock lock;
    qInstallMessageHandler(nullptr);
    delete d;
    d = nullptr;
}

void LogSink::handleMessage(QtMsgType type, const QMessageLogContext &context,
                            const QString &message) {
    if (inLogWork) {
        // This thread already holds the lock: standard output only.
        echo(message);
        return;
    }
    LogLock lock;
    echo(message);
    if (logStream == nullptr) {
        return;
    }
    QString file = context.file != nullptr ? QString::fromUtf8(context.file) : QString();
    file = file.mid(file.lastIndexOf(QDir::separator()) + 1);
    const QString function =
        context.function != nullptr ? QString::fromUtf8(context.function) : QString();
    *logStream << QStringLiteral("%1 - [%2] (%3:%4, %5): %6\n")
                      .arg(now().toString(QStringLiteral("yyyy-MM-dd hhmmss")), levelWord(type),
                           file, QString::number(context.line), function, message);
    if (type == QtFatalMsg) {
        // Qt aborts right after this: the line and those before it must be
        // on disk first.
        logStream->flush();
    }
}

void LogSink::setClock(std::function<QDateTime()> clock) {
    LogLock lock;
    clockFunction = std::move(clock);
}

void LogSink::setEchoStream(FILE *stream) {
    LogLock lock;
    echoStream = stream;
}

void LogSink::setCodecLookup(CodecLookup lookup) {
    LogLock lock;
    codecLookup = std::move(lookup);
    echoCodecFound = nullptr;
}

void LogSink::setRollWriter(RollWriter writer) {
    LogLock lock;
    rollWriter = std::move(writer);
}

void LogSink::runCheckTick() {
    if (d != nullptr) {
        d->checkTick();
    }
}

void LogSink::runFlushTick() {
    if (d != nullptr) {
        d->flushTick();
    }
}
