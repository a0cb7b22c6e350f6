// Collects the Qt messages of every thread while it lives, for tests whose
// messages come from worker threads. Each line is copied into a std::string
// in the thread that wrote it, so no Qt data is shared between threads. One
// at a time; install it before the threads start.
#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>
#include <string>
#include <vector>

class ThreadMessageLog {
public:
    ThreadMessageLog() {
        std::lock_guard<std::mutex> lock(mutex());
        active() = this;
        previous() = qInstallMessageHandler(collect);
    }
    ~ThreadMessageLog() {
        qInstallMessageHandler(previous());
        std::lock_guard<std::mutex> lock(mutex());
        active() = nullptr;
    }
    ThreadMessageLog(const ThreadMessageLog &) = delete;
    ThreadMessageLog &operator=(const ThreadMessageLog &) = delete;

    // Lines that contain the (UTF-8) text, in the order they were written.
    std::vector<std::string> matching(const char *text) const {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> found;
        for (const std::string &line : lines_) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }
    int count(const char *text) const { return static_cast<int>(matching(text).size()); }

private:
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
        std::string line = message.toStdString();
        {
            std::lock_guard<std::mutex> lock(mutex());
            if (active() != nullptr) {
                active()->lines_.push_back(std::move(line));
            }
        }
        if (previous() != nullptr) {
            previous()(type, context, message);
        }
    }
    static std::mutex &mutex() {
        static std::mutex m;
        return m;
    }
    static ThreadMessageLog *&active() {
        static ThreadMessageLog *log = nullptr;
        return log;
    }
    static QtMessageHandler &previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }

    std::vector<std::string> lines_;
};
