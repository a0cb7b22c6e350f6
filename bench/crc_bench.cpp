// The catalogue's table-driven and bit-by-bit forms over one device frame's
// checked bytes and over a longer block.
#include <benchmark/benchmark.h>

#include <vector>

#include "crc_catalogue.h"

namespace {

using CrcFunction = unsigned int (*)(const unsigned char *, unsigned int);

template <CrcFunction crc>
void BM_Crc(benchmark::State &state) {
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 7);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc(data.data(), static_cast<unsigned int>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

unsigned int modbus(const unsigned char *data, unsigned int length) {
    return crc16Modbus(data, length);
}

BENCHMARK_TEMPLATE(BM_Crc, modbus)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc16ModbusBitwise)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc8Smbus)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32IsoHdlc)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32IsoHdlcBitwise)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32Mpeg2)->Arg(62)->Arg(4096);

}  // namespace
