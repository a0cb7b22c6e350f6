// The catalogue's table-driven and bit-by-bit forms over one device frame's
// checked bytes and over longer blocks; CRC-16/MODBUS also against Boost.CRC
// where Boost is installed (tools/bench compares the two throughputs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "crc_catalogue.h"

#ifdef VORNIX_HAVE_BOOST_CRC
#include <boost/crc.hpp>
#endif

namespace {

using CrcFunction = unsigned int (*)(const unsigned char *, unsigned int);

// The catalogue's check value of CRC-16/MODBUS: the CRC of "123456789".
constexpr unsigned int kModbusCheck = 0x4B37;

std::vector<unsigned char> blockOf(benchmark::State &state) {
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 7);
    }
    return data;
}

// Runs crc over a block of range(0) bytes; a function that does not give the
// check value reports an error instead of a figure.
template <CrcFunction crc>
void runCrc(benchmark::State &state, unsigned int checkValue) {
    static const unsigned char kCheckInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    if (checkValue != 0 && crc(kCheckInput, sizeof kCheckInput) != checkValue) {
        state.SkipWithError("wrong check value: the CRC computes something else");
        return;
    }
    const std::vector<unsigned char> data = blockOf(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(crc(data.data(), static_cast<unsigned int>(data.size())));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

template <CrcFunction crc>
void BM_Crc(benchmark::State &state) {
    runCrc<crc>(state, 0);
}

unsigned int modbus(const unsigned char *data, unsigned int length) {
    return crc16Modbus(data, length);
}

void BM_Crc16Modbus(benchmark::State &state) {
    runCrc<modbus>(state, kModbusCheck);
}

// 62 bytes: the checked part of one device frame.
BENCHMARK(BM_Crc16Modbus)->Arg(62)->Arg(4096)->Arg(65536);

#ifdef VORNIX_HAVE_BOOST_CRC
unsigned int boostModbus(const unsigned char *data, unsigned int length) {
    boost::crc_optimal<16, 0x8005, 0xFFFF, 0, true, true> crc;
    crc.process_bytes(data, length);
    return crc.checksum();
}

void BM_BoostCrc16Modbus(benchmark::State &state) {
    runCrc<boostModbus>(state, kModbusCheck);
}
BENCHMARK(BM_BoostCrc16Modbus)->Arg(62)->Arg(4096)->Arg(65536);
#endif

BENCHMARK_TEMPLATE(BM_Crc, crc16ModbusBitwise)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc8Smbus)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32IsoHdlc)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32IsoHdlcBitwise)->Arg(62)->Arg(4096);
BENCHMARK_TEMPLATE(BM_Crc, crc32Mpeg2)->Arg(62)->Arg(4096);

}  // namespace
