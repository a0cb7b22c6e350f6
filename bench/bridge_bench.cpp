// Exact figures the tests only judge loosely: the spacing of the bridge's
// datagrams (about 15 ms) and the cost of building one packet.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bridge_link.h"
#include "udp_socket.h"

namespace {

void BM_FillPacket(benchmark::State &state) {
    BridgeLink link;
    std::uint8_t packet[kSimBridgePacketSize];
    for (auto _ : state) {
        link.fillPacket(packet);
        benchmark::DoNotOptimize(packet);
    }
}
BENCHMARK(BM_FillPacket);

// One iteration per received datagram, so the real time per iteration is the
// send period of the program (15 ms).
void BM_SendPeriod(benchmark::State &state) {
    CUdpSocket reader;
    reader.openAt("127.0.0.1", 0);
    BridgeOptions options;
    options.localPort = 0;
    options.destinationPort = reader.localPort();
    std::atomic<bool> stop{false};
    std::thread program([&] { runBridgeProgram(options, stop); });
    char buffer[1024];
    reader.receive(buffer, sizeof buffer, nullptr, 1000);  // first one starts the clock
    for (auto _ : state) {
        if (reader.receive(buffer, sizeof buffer, nullptr, 1000) != 424) {
            state.SkipWithError("no datagram");
            break;
        }
    }
    stop = true;
    program.join();
}
BENCHMARK(BM_SendPeriod)->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
