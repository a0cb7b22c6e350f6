/*
 * Runs a thread that reads a loopback UDP socket in 20 ms slices and acts on the first byte of
 * what arrives. run() makes the socket, and send() shares it and the peer address under the mutex.
 * The global toSimRunning steers the loop: a 255 byte clears it, and the next round closes the
 * socket.
 */
#include "tosim.h"

#include <QDebug>
#include <chrono>
#include <cstring>

std::atomic<int> toSimRunning{1};

namespace {

constexpr char kLocalAddress[] = "127.0.0.1";
// Receives and idle waits last at most this long, so a stop is seen soon.
constexpr int kSliceMs = 20;

}  // namespace

toSim::toSim(QObject *parent) : QThread(parent) {
    peer = CUdpSocket::makeAddress(kLocalAddress, kPort);
}

toSim::~toSim() {
    stop();
    wait();
}

void toSim::stop() {
    requestInterruption();
    {
        // Set under the mutex, so idle() cannot test the flag, miss the notify and then sleep out
        // its full wait.
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
}

void toSim::idle(int ms) {
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
}

void toSim::handleByte(const unsigned char *bytes) {
    switch (bytes[0]) {
        case 1:
            qDebug() << "First Comm!";
            break;
        case 255:
            toSimRunning = 0;
            qDebug() << "Socket Close";
            break;
        default:
            break;
    }
}

void toSim::send(const unsigned char *data) {
    std::lock_guard<std::mutex> lock(mutex);
    if (socket != nullptr) {
        socket->sendTo(data, kBlockSize, peer);
    }
}

void toSim::run() {
    CUdpSocket *listener = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex);
        socket = std::make_unique<CUdpSocket>();
        listener = socket.get();
        peer = CUdpSocket::makeAddress(kLocalAddress, kPort);
    }
    // A failed open has printed its line; the socket then stays unused.
    listener->openAt(kLocalAddress, kPort);
    bool listening = listener->opened();
    unsigned char buffer[kBlockSize];
    while (!stopping.load()) {
        const int flag = toSimRunning.load();
        if (flag == 1 && listening) {
            // handleByte() also runs after a timeout, so the byte must be 0 then; a leftover 1
            // would be logged again every slice.
            std::memset(buffer, 0, sizeof buffer);
            sockaddr_in from{};
            // A longer datagram keeps its first byte and counts as failed.
            const int got = listener->receive(buffer, 1, &from, kSliceMs);
            if (got >= 0) {
                std::lock_guard<std::mutex> lock(mutex);
                peer = from;
            }
            handleByte(buffer);
        } else if (flag == 0 && listening) {
            // Setting the flag back to 1 later does not reopen the socket: listening stays false
            // and the loop only idles.
            listener->close();
            listening = false;
        } else {
            idle(kSliceMs);
        }
    }
    listener->close();
}
