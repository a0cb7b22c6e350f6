// A pseudo-terminal pair for serial-port tests: the program opens the slave
// by its name, the test reads and writes the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdlib>

class PtyPair {
public:
    PtyPair() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
            name_ = QString::fromLocal8Bit(ptsname(master_));
        }
    }
    ~PtyPair() {
        if (master_ >= 0) {
            ::close(master_);
        }
    }
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool ok() const { return master_ >= 0 && !name_.isEmpty(); }
    // The slave's device name, for the serial port.
    QString slaveName() const { return name_; }

    bool writeMaster(const QByteArray &bytes) {
        return ::write(master_, bytes.constData(), static_cast<size_t>(bytes.size())) ==
               bytes.size();
    }

    // Reads from the master until `count` bytes came or the limit passed.
    QByteArray readMaster(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        QByteArray got;
        const auto end = std::chrono::steady_clock::now() + limit;
        while (got.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0 && (p.revents & POLLIN) != 0) {
                char buffer[256];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<int>(n));
                }
            }
        }
        return got;
    }

private:
    int master_ = -1;
    QString name_;
};
