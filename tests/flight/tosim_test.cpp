// The bridge status listener on its fixed port 9998.
#include <gtest/gtest.h>

#include <time.h>

#include <QByteArray>
#include <chrono>
#include <memory>

#include "../device/thread_message_log.h"
#include "fixed_ports.h"
#include "tosim.h"
#include "udp_socket.h"
#include "wait_until.h"

using testwait::waitUntil;
using namespace std::chrono_literals;

namespace {

// Adds seconds and nanoseconds of the CPU time used by all threads of the process, so 1 s and
// 500000000 ns give 1.5. A sleeping thread adds next to nothing; a spinning one adds about a
// second per second.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool portHeld() {
    return !fixedports::whyHeld(toSim::kPort).empty();
}

// Each test runs against the real fixed port, so SetUp requires it to be free before anything
// starts. The sender takes a port the system picks and needs no reservation.
class ToSimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fixedports::portsFree({toSim::kPort}));
        // toSimRunning is shared by the whole process and the 0xFF test leaves it at 0, so each
        // test sets it before and after.
        toSimRunning = 1;
        sender.openAt("127.0.0.1", 0);
        ASSERT_TRUE(sender.opened());
    }
    void TearDown() override {
        // The listener ends before the flag is set back, so nothing it does on its way out can
        // leave a 0 behind.
        listener.reset();
        toSimRunning = 1;
    }

    // Starts the listener and waits until it holds its port.
    void startListening() {
        listener = std::make_unique<toSim>();
        listener->start();
        // A datagram sent to a UDP port that nobody has bound is lost, so no test may send before
        // this wait succeeds.
        ASSERT_TRUE(waitUntil(portHeld, 5s));
    }

    void sendBytes(const QByteArray &bytes) {
        sender.sendTo(bytes.constData(), bytes.size(),
                      CUdpSocket::makeAddress("127.0.0.1", toSim::kPort));
    }

    int lines(const char *text) const { return log.count(text); }

    ThreadMessageLog log;
    CUdpSocket sender;
    std::unique_ptr<toSim> listener;
};

TEST_F(ToSimTest, StatusBytesAndBridgePackets) {
    startListening();
    QByteArray packet(424, '\0');
    packet[0] = 1;
    // The counts are running totals: 0x01 makes 1, 0x02 adds none, the bridge packet makes 2 and
    // the last 0x01 makes 3.
    const struct {
        const char *name;
        QByteArray datagram;
        int firstComms;  // "First Comm!" lines after it, counted from the start
    } cases[] = {
        {"0x01", QByteArray(1, '\x01'), 1},
        {"0x02", QByteArray(1, '\x02'), 1},
        {"bridge packet, connected", packet, 2},
        {"0x01 again", QByteArray(1, '\x01'), 3},
    };
    testing::internal::CaptureStdout();
    for (const auto &c : cases) {
        sendBytes(c.datagram);
        // Taken once, and nothing more comes of it.
        EXPECT_TRUE(waitUntil([&] { return lines("First Comm!") >= c.firstComms; }, 5s)) << c.name;
        // For 0x02 the wait above is met at once, the total being 1 already; this 100 ms watch is
        // what shows that the byte adds no line.
        EXPECT_FALSE(waitUntil([&] { return lines("First Comm!") > c.firstComms; }, 100ms))
            << c.name;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(lines("Socket Close"), 0);
    EXPECT_EQ(toSimRunning.load(), 1);
    // The longer datagram counts as a failed receive, its first byte kept.
    EXPECT_NE(out.find("CUdpSocket ERROR: recvFrom failed"), std::string::npos) << out;
}

TEST_F(ToSimTest, ByteFFClosesTheSocketAndFreesThePort) {
    startListening();
    sendBytes(QByteArray(1, '\xFF'));
    ASSERT_TRUE(waitUntil([&] { return lines("Socket Close") == 1; }, 5s));
    EXPECT_EQ(toSimRunning.load(), 0);
    EXPECT_TRUE(waitUntil([] { return !portHeld(); }, 5s));
    // Closed once, then idle until asked to end.
    const double before = processCpuSeconds();
    EXPECT_FALSE(waitUntil([&] { return !listener->isRunning(); }, 1s));
    // A busy loop would use close to the full second just waited; the limit leaves room for the
    // polling itself.
    EXPECT_LT(processCpuSeconds() - before, 0.3);
    listener->stop();
    EXPECT_TRUE(listener->wait(2000));
}

TEST_F(ToSimTest, PortHeldGivesOneBindLineAndAnIdleThread) {
    CUdpSocket holder;
    holder.openAt("127.0.0.1", toSim::kPort);
    ASSERT_TRUE(holder.opened());

    testing::internal::CaptureStdout();
    // Declared after holder, so it is destroyed first and the port stays taken for its whole life.
    toSim listener;
    listener.start();
    const double before = processCpuSeconds();
    EXPECT_FALSE(waitUntil([&] { return !listener.isRunning(); }, 1s));
    const double used = processCpuSeconds() - before;
    listener.stop();
    EXPECT_TRUE(listener.wait(2000));
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_LT(used, 0.3);
    size_t bindLines = 0;
    // Each search starts one past the last hit, so every bind line is counted once.
    for (size_t at = out.find("CUdpSocket ERROR: Failed to bind socket"); at != std::string::npos;
         at = out.find("CUdpSocket ERROR: Failed to bind socket", at + 1)) {
        ++bindLines;
    }
    EXPECT_EQ(bindLines, 1u) << out;
    EXPECT_EQ(out.find("select failed"), std::string::npos) << out;
}

TEST_F(ToSimTest, StopEndsAListeningThreadPromptly) {
    startListening();
    const auto start = std::chrono::steady_clock::now();
    listener->stop();
    EXPECT_TRUE(listener->wait(2000));
    // Stricter than the 2000 allowed above: the thread must leave its wait for data promptly.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(waitUntil([] { return !portHeld(); }, 5s));
}

TEST_F(ToSimTest, DestroyingARunningListenerReturns) {
    startListening();
    // No stop() comes first, so destruction alone has to end the thread and release the port.
    listener.reset();
    EXPECT_TRUE(waitUntil([] { return !portHeld(); }, 5s));
}

}  // namespace
