// The device worker threads against the emulated controller: the USB reader
// (USBGET) and the device-control writer (deviceControls).
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device_controls.h"
#include "thread_message_log.h"
#include "uart_records.h"
#include "usbget.h"
#include "wait_until.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

using testwait::waitUntil;
using namespace std::chrono_literals;

namespace {

yoke::Emulator &emu() {
    return yoke::Emulator::instance();
}

// The lock covers the copy, so the bytes are taken while no thread holding the mutex can append.
// Copying through constData() and size() duplicates the data, so later changes to the global
// buffer cannot reach the result.
QByteArray receiveBufferNow() {
    std::lock_guard<std::mutex> lock(receiveBufferMutex);
    return QByteArray(receiveBuffer.constData(), receiveBuffer.size());  // a copy, not a share
}

// Compact frames of the receive buffer, in order.
std::vector<QByteArray> compactFrames() {
    const QByteArray bytes = receiveBufferNow();
    std::vector<QByteArray> frames;
    // The loop needs a whole header before it reads the length byte at offset 4. If the last frame
    // is cut short, mid() returns just the bytes that are left, and the loop then ends.
    for (int at = 0; at + kFrameHeaderSize <= bytes.size();) {
        // The length byte is read as unsigned so that payloads of 128 bytes or more do not turn
        // negative. Two bytes follow the payload: with a payload of 4, the frame takes 5 + 4 + 2 =
        // 11 bytes.
        const int size = kFrameHeaderSize + static_cast<unsigned char>(bytes[at + 4]) + 2;
        frames.push_back(bytes.mid(at, size));
        at += size;
    }
    return frames;
}

// The emulated controller with its devices open: the main device (and its
// table twin in slot 0), and on request the panel device in slot 0.
class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu().reset();
        {
            std::lock_guard<std::mutex> lock(receiveBufferMutex);
            receiveBuffer.clear();
        }
        usbGetRunning = 1;
        usbGetLastSequence = 0;
        // The handshake test relies on this start value: its four frames must carry sequences 10
        // to 13.
        frameSequence = 10;
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(opener.openMainDevice());
    }
    void TearDown() override {
        // Both threads are destroyed before the devices close, and before the lock below is taken.
        // Resetting the reader here also matters because transdata is declared after it and would
        // otherwise be destroyed first, while the reader's lambda still refers to it.
        reader.reset();
        controls.reset();
        opener.closeDevices();
        // Some tests clear this flag to stop the reader, so it is set again for whatever runs
        // next.
        usbGetRunning = 1;
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.clear();
    }

    int lines(const char *text) const { return log.count(text); }

    // Starts the reader and counts its transdata signals.
    void startReader() {
        reader = std::make_unique<USBGET>();
        // A direct connection runs the lambda in the thread that emits. The default type would
        // queue the call for the test thread, where it counts only once events are processed. This
        // is why transdata is atomic, and connecting before start() means no signal is missed.
        QObject::connect(
            reader.get(), &USBGET::transdata, reader.get(),
            [this](const QByteArray &) { ++transdata; }, Qt::DirectConnection);
        reader->start();
    }

    ThreadMessageLog log;
    USB_HID opener{};
    std::unique_ptr<USBGET> reader;
    std::unique_ptr<deviceControls> controls;
    std::atomic<int> transdata{0};
};

TEST_F(ThreadTest, ThreadReadKeepsNothingAfterATimeout) {
    USB_HID thread{};
    ASSERT_TRUE(emu().queueUnsolicited(7, CMD_GET_STATUS, {1, 2}));
    ASSERT_EQ(thread.readFrameForThread(3), kReadGood);
    EXPECT_EQ(thread.threadRxFrame[kFrameSequenceNumber], 7);
    // The second read finds nothing queued. The buffer must then be all zero, or the caller could
    // take the old frame with sequence 7 for a new one.
    EXPECT_EQ(thread.readFrameForThread(3), kReadNothing);
    for (unsigned char b : thread.threadRxFrame) {
        ASSERT_EQ(b, 0);
    }
    // The compacting read clears the frame it compacted.
    ASSERT_TRUE(emu().queueUnsolicited(8, CMD_GET_STATUS, {1, 2}));
    EXPECT_EQ(thread.receivePacketForThread(3).size(), 5 + 2 + 2);
    EXPECT_EQ(thread.threadRxFrame[kFrameSequenceNumber], 0);
}

TEST_F(ThreadTest, ReaderSendsFourHandshakeFramesFiveMillisecondsApart) {
    startReader();
    ASSERT_TRUE(waitUntil([] { return emu().framesOut(CMD_GET_SYS_CONFIG).size() >= 4; }, 5s));
    // Requests going out do not prove that the replies have been stored, so the buffer is waited
    // for separately.
    ASSERT_TRUE(waitUntil([] { return compactFrames().size() == 4; }, 5s));
    const std::vector<yoke::LogEntry> out = emu().framesOut(CMD_GET_SYS_CONFIG);
    ASSERT_EQ(out.size(), 4u);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].address, 0x01) << i;
        EXPECT_EQ(out[i].length, 0) << i;
        EXPECT_EQ(out[i].sequence, 10 + i) << i;
        if (i > 0) {
            // The limit is 4500 microseconds, which leaves half a millisecond of tolerance below
            // the nominal five.
            EXPECT_GE(out[i].timeUs - out[i - 1].timeUs, 4500) << i;
        }
    }
    EXPECT_EQ(lines("这是第二个线程"), 1);
    EXPECT_EQ(transdata.load(), 4);
    // Four requests starting at 10 end at 13, and the reader records the sequence of the last
    // reply it took.
    EXPECT_EQ(usbGetLastSequence.load(), 13);
}

TEST_F(ThreadTest, ARepeatedSequenceNumberIsDroppedOnce) {
    emu().setSilent(true);  // no handshake replies
    startReader();
    ASSERT_TRUE(waitUntil([] { return emu().framesOut(CMD_GET_SYS_CONFIG).size() == 4; }, 5s));
    // The second 200 equals the last accepted sequence and is dropped with one log line, while 201
    // differs and is taken. Three queued frames therefore give two signals and two stored frames.
    for (uint8_t sequence : {200, 200, 201}) {
        ASSERT_TRUE(emu().queueUnsolicited(sequence, CMD_GET_FEEDBACK, {0, 1, 2, 3}));
    }
    ASSERT_TRUE(waitUntil([&] { return transdata.load() == 2; }, 5s));
    EXPECT_TRUE(waitUntil([] { return emu().pendingReplies() == 0; }, 5s));
    // Waiting for a count that must not come shows that the dropped frame raises no late signal.
    EXPECT_FALSE(waitUntil([&] { return transdata.load() > 2; }, 100ms));
    EXPECT_EQ(lines("第二线程校验失败"), 1);
    const std::vector<QByteArray> frames = compactFrames();
    ASSERT_EQ(frames.size(), 2u);
    // The cast is needed because 200 held in a signed char would compare as -56.
    EXPECT_EQ(static_cast<unsigned char>(frames[0][1]), 200);
    EXPECT_EQ(static_cast<unsigned char>(frames[1][1]), 201);
    EXPECT_EQ(frames[1].size(), 5 + 4 + 2);
    EXPECT_EQ(usbGetLastSequence.load(), 201);
}

TEST_F(ThreadTest, IdleReadsAreNotRepeatsAndSequenceZeroIsTakenAfterThem) {
    emu().setSilent(true);
    startReader();
    ASSERT_TRUE(emu().queueUnsolicited(201, CMD_GET_STATUS));
    ASSERT_TRUE(waitUntil([&] { return transdata.load() == 1; }, 5s));
    // Many empty reads of 3 ms each.
    EXPECT_FALSE(waitUntil([&] { return lines("第二线程校验失败") > 0; }, 150ms));
    // An empty read leaves a zeroed frame, whose sequence byte is also 0. A real frame numbered 0
    // must still be accepted after many such reads, which fails if idle reads overwrite the last
    // sequence.
    ASSERT_TRUE(emu().queueUnsolicited(0, CMD_GET_STATUS));
    ASSERT_TRUE(waitUntil([&] { return transdata.load() == 2; }, 5s));
    EXPECT_EQ(lines("第二线程校验失败"), 0);
    EXPECT_EQ(compactFrames().size(), 2u);
    EXPECT_EQ(usbGetLastSequence.load(), 0);
}

TEST_F(ThreadTest, CounterRunsOneTo255ThenOne) {
    emu().setSilent(true);
    startReader();
    for (int i = 0; i < 256; ++i) {
        // Sequences alternate 1, 2, 1, 2, so no frame repeats the one before it and all 256 are
        // counted.
        ASSERT_TRUE(emu().queueUnsolicited(static_cast<uint8_t>(1 + i % 2), CMD_GET_FEEDBACK));
    }
    ASSERT_TRUE(waitUntil([&] { return transdata.load() == 256; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return log.count("CNT") == 256; }, 5s));
    const std::vector<std::string> counts = log.matching("CNT");
    for (int i = 0; i < 256; ++i) {
        // Index 254 expects 255 and index 255 expects 1, so the counter skips 0 when it wraps.
        const int expected = i < 255 ? i + 1 : 1;
        EXPECT_EQ(counts[i], "CNT " + std::to_string(expected)) << i;
    }
    EXPECT_EQ(lines("线程运行中"), 256);
}

TEST_F(ThreadTest, ClearedRunFlagEndsTheReader) {
    startReader();
    ASSERT_TRUE(waitUntil([&] { return reader->isRunning(); }, 5s));
    usbGetRunning = 0;
    // wait() returns false if the thread is still running after 2000 ms.
    EXPECT_TRUE(reader->wait(2000));
    EXPECT_EQ(lines("关闭线程"), 1);
}

// CPU time the thread named `name` has used so far, from its
// /proc/self/task/<id>/stat (user and system time); negative when no thread
// of that name runs.
double threadCpuSeconds(const std::string &name) {
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream comm("/proc/self/task/" + id.toStdString() + "/comm");
        std::string comName;
        // The thread can exit between the directory listing and this read, in which case getline
        // fails and the entry is skipped.
        if (!std::getline(comm, comName) || comName != name) {
            continue;
        }
        std::ifstream statFile("/proc/self/task/" + id.toStdString() + "/stat");
        std::string stat;
        std::getline(statFile, stat);
        // Fields after the name in parentheses: state is field 3; utime and
        // stime are fields 14 and 15.
        std::istringstream rest(stat.substr(stat.rfind(')') + 2));
        std::string field;
        unsigned long long utime = 0;
        unsigned long long stime = 0;
        // The text up to the last closing parenthesis has been cut off, so counting starts at
        // field 3 and spaces in a thread name cannot shift the fields.
        for (int index = 3; index <= 15 && rest >> field; ++index) {
            if (index == 14) {
                utime = std::stoull(field);
            } else if (index == 15) {
                stime = std::stoull(field);
            }
        }
        // The kernel counts in clock ticks. At 100 ticks per second, 10 ticks give 0.1 seconds.
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    return -1.0;
}

TEST_F(ThreadTest, ReaderOnAnUnpluggedControllerCostsNoCpuAndEndsPromptly) {
    startReader();
    ASSERT_TRUE(waitUntil([] { return emu().framesOut(CMD_GET_SYS_CONFIG).size() == 4; }, 5s));
    emu().unplug();
    // The thread must be found first, or the starting value would be -1 and distort the
    // difference.
    ASSERT_TRUE(waitUntil([] { return threadCpuSeconds("USBGET") >= 0.0; }, 5s));
    const double before = threadCpuSeconds("USBGET");
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < 1s) {
        std::this_thread::sleep_for(10ms);
    }
    const double used = threadCpuSeconds("USBGET") - before;
    // A loop spinning without a pause would use close to a full second here.
    EXPECT_LT(used, 0.1) << "CPU seconds of the reader over one second";
    // A reader that had ended would also pass the CPU check, since the lookup then returns -1, so
    // it must still be running.
    EXPECT_TRUE(reader->isRunning());

    usbGetRunning = 0;
    EXPECT_TRUE(reader->wait(100)) << "the reader did not end within 100 ms";
}

TEST_F(ThreadTest, AnalysisGivesExactlyOneDeviceControlFrame) {
    ASSERT_TRUE(opener.openPanelDevice());
    controls = std::make_unique<deviceControls>();
    controls->enabled = 1;
    controls->start();
    ASSERT_TRUE(waitUntil([&] { return controls->looping(); }, 5s));

    devicePack_t request{1, 0x05, 0x06, 1.5f};
    controls->Analysis(&request);
    ASSERT_TRUE(waitUntil([] { return emu().framesOut(CMD_DEVICE_CONTROL).size() == 1; }, 5s));
    // The pending mark drops to 0 once the request is handled, and the next check shows that it is
    // not sent again.
    EXPECT_TRUE(waitUntil([&] { return controls->pendingPacket().pending == 0; }, 5s));
    EXPECT_FALSE(waitUntil([] { return emu().framesOut(CMD_DEVICE_CONTROL).size() > 1; }, 100ms));

    const yoke::LogEntry frame = emu().framesOut(CMD_DEVICE_CONTROL).front();
    EXPECT_EQ(frame.address, 0x01);
    EXPECT_EQ(frame.length, 6);
    // The first two bytes are the request's 0x05 and 0x06. The rest is 1.5f, which is 0x3FC00000,
    // with the low byte first.
    const std::vector<uint8_t> payload{0x05, 0x06, 0x00, 0x00, 0xC0, 0x3F};
    EXPECT_EQ(frame.payload, payload);
    EXPECT_EQ(emu().lastDeviceControl(), payload);
    const float value = controls->pendingPacket().control_value;  // a packed field: copied
    EXPECT_EQ(value, 1.5f);
}

TEST_F(ThreadTest, DisabledControlsSendNothing) {
    ASSERT_TRUE(opener.openPanelDevice());
    controls = std::make_unique<deviceControls>();
    controls->start();
    ASSERT_TRUE(waitUntil([&] { return controls->looping(); }, 5s));
    devicePack_t request{1, 0x05, 0x06, 1.5f};
    controls->Analysis(&request);
    EXPECT_FALSE(waitUntil([] { return !emu().framesOut(CMD_DEVICE_CONTROL).empty(); }, 100ms));
    // With enabled left at its default the request is not discarded: it stays pending.
    EXPECT_EQ(controls->pendingPacket().pending, 1);
}

TEST_F(ThreadTest, DestroyingRunningThreadsReturnsPromptly) {
    controls = std::make_unique<deviceControls>();
    controls->enabled = 1;
    controls->start();
    startReader();
    ASSERT_TRUE(waitUntil([&] { return controls->looping() && reader->isRunning(); }, 5s));
    const auto start = std::chrono::steady_clock::now();
    // Neither thread has been told to stop, so the destructors must end running loops themselves.
    controls.reset();
    reader.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

class ReaderWindow : public WindowTest {};

TEST_F(ReaderWindow, DestroyingAWindowWhoseReaderRunsReturnsPromptly) {
    usbGetRunning = 1;
    karvcurve &w = makeWindow();
    w.usbGetThread->start();
    ASSERT_TRUE(waitUntil([&] { return w.usbGetThread->isRunning(); }, 5s));
    const auto start = std::chrono::steady_clock::now();
    // The window goes while its reader is still running, and w must not be used after this.
    win.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    std::lock_guard<std::mutex> lock(receiveBufferMutex);
    receiveBuffer.clear();
}

}  // namespace
