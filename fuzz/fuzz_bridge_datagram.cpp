// A bridge datagram of any length: decoded (only 424 bytes are accepted),
// converted and published into the bridge's flight-data record as the
// reader does, then range-checked as the effect tick does first.
#include "effects.h"
#include "flight_data.h"
#include "fuzz_support.h"
#include "sim_bridge_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    SimBridgePacket packet;
    packet.connected = 0xA5;
    const bool accepted = SimBridgePacket::decode(data, static_cast<long>(size), packet);
    FUZZ_CHECK(accepted == (size == kSimBridgePacketSize));
    if (!accepted) {
        FUZZ_CHECK(packet.connected == 0xA5);
        return 0;
    }
    FUZZ_CHECK(packet.connected == data[0]);
    SimVarBlock converted;
    convertBridgeValues(packet.values, converted);
    FlightDataBlock record;
    publishBridge(converted, record);
    // The effect tick's range check on the record, as before any effect runs.
    const int error = flightDataError(record);
    FUZZ_CHECK(error >= 0 && error <= 8);
    return 0;
}
