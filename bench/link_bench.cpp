// The 1 ms parser: one reply frame cut from the receive buffer, checked and
// shown, as the window does it every tick while the link is open.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstring>

#include <unistd.h>

#include "device_frame.h"
#include "karvcurve.h"
#include "process_control.h"
#include "uart_records.h"

namespace {

QByteArray feedbackReply(uint8_t channel) {
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 3, 5, CMD_GET_FEEDBACK,
                                             PayloadLength::kFeedbackReply};
    unsigned char payload[PayloadLength::kFeedbackReply] = {channel};
    const float values[3] = {12.5f, -30.0f, 2.0f};
    std::memcpy(payload + 1, values, sizeof values);
    completeFrame(frame, payload);
    return compactFrame(frame);
}

QByteArray statusReply(uint8_t channel) {
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 4, 5, CMD_GET_STATUS,
                                             PayloadLength::kStatusReply};
    const unsigned char payload[PayloadLength::kStatusReply] = {channel, 35, 0, 0, 0};
    completeFrame(frame, payload);
    return compactFrame(frame);
}

// The window ends running bridges when it is built: here it sees none.
class NoProcesses : public ProcessTable {
public:
    std::vector<ProcessEntry> list() const override { return {}; }
    bool terminate(const ProcessEntry &) override { return false; }
    uid_t ownUid() const override { return getuid(); }
};

karvcurve &window() {
    static karvcurve *w = new karvcurve;
    return *w;
}

void parseOne(benchmark::State &state, const QByteArray &reply) {
    karvcurve &w = window();
    for (auto _ : state) {
        receiveBuffer = reply;
        QMetaObject::invokeMethod(&w, "dealWithSerialData", Qt::DirectConnection);
    }
}

void BM_ParseFeedbackReply(benchmark::State &state) {
    parseOne(state, feedbackReply(0));
}
BENCHMARK(BM_ParseFeedbackReply);

void BM_ParseStatusReply(benchmark::State &state) {
    parseOne(state, statusReply(0));
}
BENCHMARK(BM_ParseStatusReply);

// A tick with nothing to parse: the common case between replies.
void BM_ParseEmptyBuffer(benchmark::State &state) {
    receiveBuffer.clear();
    for (auto _ : state) {
        QMetaObject::invokeMethod(&window(), "dealWithSerialData", Qt::DirectConnection);
    }
}
BENCHMARK(BM_ParseEmptyBuffer);

}  // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    NoProcesses noProcesses;
    ProcessTableOverride processes(noProcesses);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
