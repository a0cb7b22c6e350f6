// Shared pieces of the reader tests: polling with a generous limit, a
// process table with no processes, so that a reader built in a test never
// ends or finds a real program, and a capture of the Qt message log.
#pragma once

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process_control.h"
#include "wait_until.h"

namespace readertest {

using testwait::waitUntil;

class EmptyProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> list() const override { return {}; }
    bool terminate(const ProcessEntry &) override { return false; }
    uid_t ownUid() const override { return 0; }
};

// Collects every message-log line while it lives (from any thread) instead
// of printing it. One at a time; it must outlive the threads that log.
class MessageCapture {
public:
    MessageCapture() {
        current().store(this);
        previous_ = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture() {
        qInstallMessageHandler(previous_);
        current().store(nullptr);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // The lines that contain `part`.
    std::vector<std::string> linesWith(const std::string &part) const {
        std::vector<std::string> found;
        for (const std::string &line : lines()) {
            if (line.find(part) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

private:
    static std::atomic<MessageCapture *> &current() {
        static std::atomic<MessageCapture *> instance{nullptr};
        return instance;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message) {
        if (MessageCapture *self = current().load()) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->lines_.push_back(message.toStdString());
        }
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace readertest
