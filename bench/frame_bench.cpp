// Every command completes a frame and every reply is checked and compacted,
// on the GUI thread next to the 1 ms parser.
#include <benchmark/benchmark.h>

#include <cstring>

#include "device_frame.h"

namespace {

void BM_Crc16ModbusFrame(benchmark::State &state) {
    unsigned char frame[kDeviceFrameSize];
    for (int i = 0; i < kDeviceFrameSize; ++i) {
        // The cast wraps modulo 256, so i = 37 gives 259 and stores 3.
        frame[i] = static_cast<unsigned char>(i * 7);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc16Modbus(frame, kFrameCrcOffset));
    }
}
BENCHMARK(BM_Crc16ModbusFrame);

void BM_CompleteFrame(benchmark::State &state) {
    // The last value, 21, is the payload length; completeFrame() is passed no length, so the
    // header must be set before the call.
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 0, 1, 0x32, 21};
    unsigned char payload[kMaxPayloadLength] = {};
    for (auto _ : state) {
        completeFrame(frame, payload);
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_CompleteFrame);

void BM_CheckAndCompact(benchmark::State &state) {
    // The length 13 must match the payload array below.
    unsigned char frame[kDeviceFrameSize] = {kFrameStartByte, 0, 1, 0x30, 13};
    unsigned char payload[13] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Completed once, outside the timed loop: without a good checksum frameIsGood() would fail and
    // the loop would time the check alone, never the compaction.
    completeFrame(frame, payload);
    for (auto _ : state) {
        if (frameIsGood(frame)) {
            CompactFrame compact = compactFrame(frame);
            benchmark::DoNotOptimize(compact.constData());
        }
    }
}
BENCHMARK(BM_CheckAndCompact);

}  // namespace
