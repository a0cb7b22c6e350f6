// The bridge status listener: a thread that listens on the Prepar3D bridge
// port (127.0.0.1:9998) for one-byte status messages and can send a block
// back to the peer. Nothing in the program constructs it: the simulator
// reader is what receives the bridge datagrams on that port.
#pragma once

#include <netinet/in.h>

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "udp_socket.h"

// The listener's run flag: 1 listens, 0 closes the socket (set by a 0xFF
// byte), any other value holds it idle.
extern std::atomic<int> toSimRunning;

class toSim : public QThread {
    Q_OBJECT

public:
    static constexpr std::uint16_t kPort = 9998;
    static constexpr int kBlockSize = 1024;

    explicit toSim(QObject *parent = nullptr);
    // Asks the thread to end and waits for it.
    ~toSim() override;

    // Asks the thread to end: it leaves its receive or idle wait promptly.
    void stop();

    // Acts on the first byte: 1 logs "First Comm!", 255 clears the run flag
    // and logs "Socket Close".
    void handleByte(const unsigned char *bytes);
    // Sends kBlockSize bytes starting at data to the peer (the last sender,
    // 127.0.0.1:9998 at first). Nothing is sent before the thread has made
    // its socket.
    void send(const unsigned char *data);

protected:
    void run() override;

private:
    // Sleeps for up to ms unless a stop is asked for.
    void idle(int ms);

    std::atomic<bool> stopping{false};
    std::mutex mutex;  // guards socket and peer, and the idle wait
    std::condition_variable wake;
    std::unique_ptr<CUdpSocket> socket;
    sockaddr_in peer{};
};
