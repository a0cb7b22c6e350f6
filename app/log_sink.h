// The message log: every Qt message of the program is echoed to standard
// output and appended as a line to log/today.log. The writer flushes the file
// every second and, at start and every two seconds, moves its content into a
// file named by its date (yyyy-MM-dd.log) when the day has changed or the
// file has grown past 5120 bytes, and removes dated files older than 30 days.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QMutex>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <functional>

class QFile;
class QTextCodec;
class QTextStream;
class QTimer;

// Shared by the handler and the writer; every use of the two pointers and
// every file operation of the log happens while logMutex is held.
extern QMutex logMutex;
extern QFile *logFile;
extern QTextStream *logStream;

// The log writer: the folder "log" (relative, so it follows the working
// folder) with its two timers.
class LogSinkPrivate : public QDir {
public:
    LogSinkPrivate();
    ~LogSinkPrivate();
    LogSinkPrivate(const LogSinkPrivate &) = delete;
    LogSinkPrivate &operator=(const LogSinkPrivate &) = delete;

    // These three expect logMutex to be held.
    void rotateDaily();
    void rotateBySize();
    void deleteOldLogs();

    // The timer ticks; each takes logMutex itself.
    void checkTick();
    void flushTick();

    // The day to which the content of today.log belongs.
    QDate createdDate;

private:
    void rollFile();
    void openLog(bool truncate);
    bool appendToDatedFile(const QString &datedName) const;

    QTimer *checkTimer = nullptr;
    QTimer *flushTimer = nullptr;
};

class LogSink {
public:
    static LogSink &instance();

    // Puts the writer in place and installs handleMessage; a second call
    // while installed changes nothing.
    void install();
    // Restores Qt's default handler, writes out and closes the log.
    void release();

    static void handleMessage(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);

    // For tests: the clock that stamps lines and decides what today is (an
    // empty function restores the system clock), the stream that receives
    // the echo (null restores standard output), and the two timer ticks run
    // at once.
    static void setClock(std::function<QDateTime()> clock);
    static void setEchoStream(FILE *stream);
    // For tests: how the echo finds its codec by name (an empty function
    // restores QTextCodec::codecForName). A lookup that finds no "GB2312"
    // makes the echo fall back to the local 8-bit encoding.
    using CodecLookup = std::function<QTextCodec *(const QByteArray &name)>;
    static void setCodecLookup(CodecLookup lookup);
    // For tests: the write of one piece of today.log onto the end of the
    // dated file at a roll; it returns the bytes written or -1, as
    // QIODevice::write does (an empty function restores QFile::write).
    using RollWriter = std::function<qint64(QFile &dated, const QByteArray &piece)>;
    static void setRollWriter(RollWriter writer);
    void runCheckTick();
    void runFlushTick();

private:
    LogSink() = default;
    LogSink(const LogSink &) = delete;
    LogSink &operator=(const LogSink &) = delete;

    LogSinkPrivate *d = nullptr;
};
