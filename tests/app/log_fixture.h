// A log test runs in a temporary working folder with a clock it sets and the
// echo caught in a temporary file.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <mutex>

#include "log_sink.h"

// Isolates tests of the process-wide log sink from the real folder, clock and output. SetUp
// redirects all three before a test installs the sink, and TearDown releases the sink before
// taking them away. The tests move time with setNow, prepare files with put, and check results
// with read and echoed.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
        echo = std::tmpfile();
        ASSERT_NE(echo, nullptr);
        LogSink::setEchoStream(echo);
        LogSink::setClock([this] {
            // The sink may ask for the time from another thread while a test changes it, so both
            // sides take the mutex.
            std::lock_guard<std::mutex> lock(clockMutex);
            return fakeNow;
        });
    }
    void TearDown() override {
        // Release comes first, while the clock, which captures this fixture, and the echo stream
        // still exist. The stream is detached before it is closed.
        LogSink::instance().release();
        LogSink::setClock({});
        LogSink::setEchoStream(nullptr);
        LogSink::setCodecLookup({});
        LogSink::setRollWriter({});
        std::fclose(echo);
        // Leaves the temporary folder before its destructor deletes it; some platforms can't
        // remove a current directory.
        QDir::setCurrent(previousFolder);
    }

    void setNow(const QDateTime &when) {
        std::lock_guard<std::mutex> lock(clockMutex);
        fakeNow = when;
    }
    static QDateTime at(const char *text) {
        return QDateTime::fromString(QString::fromLatin1(text),
                                     QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }

    static QByteArray read(const QString &path) {
        QFile file(path);
        // A missing file and an empty one both read as empty, so a test that cares must also check
        // existence.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Writes a file in the log folder, last modified at the given time.
    static void put(const QString &name, const QByteArray &content, const QDateTime &modified) {
        QDir().mkpath(QStringLiteral("log"));
        QFile file(QStringLiteral("log/") + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        ASSERT_TRUE(file.flush());  // so the time set below stays
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    QByteArray echoed() {
        std::fflush(echo);
        // Each call returns everything echoed since SetUp. Reading to the end also leaves the
        // stream ready for further writes.
        std::rewind(echo);
        QByteArray bytes;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, echo)) > 0) {
            bytes.append(buffer, int(n));
        }
        return bytes;
    }

    QTemporaryDir work;
    QString previousFolder;
    FILE *echo = nullptr;
    std::mutex clockMutex;
    QDateTime fakeNow = at("2024-03-05 10:15:02");
};
