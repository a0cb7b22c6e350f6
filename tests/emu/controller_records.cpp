// Checksum and payload coding of the controller's records.
#include "controller_records.h"

#include "byte_codec.h"

namespace yoke {

using codec::getF32;
using codec::getU32;
using codec::putF32;
using codec::putU32;

// Zero length returns the start value 0xFFFF. The ASCII digits 123456789 give 0x4B37, a handy
// check after a change.
uint16_t crc16Modbus(const uint8_t *data, std::size_t length) {
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // The bit about to be shifted out decides whether the polynomial is applied.
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// The order of the calls is the layout: fromPayload reads the same fields at offsets 0, 4, 8, 12
// and 16.
std::vector<uint8_t> SystemConfig::toPayload() const {
    std::vector<uint8_t> out;
    out.reserve(20);
    putU32(out, hardwareVersion);
    putU32(out, deviceVersion);
    putU32(out, serialNumber);
    putU32(out, channelsNumber);
    putU32(out, reserved);
    return out;
}

SystemConfig SystemConfig::fromPayload(const uint8_t *p) {
    SystemConfig c;
    c.hardwareVersion = getU32(p);
    c.deviceVersion = getU32(p + 4);
    c.serialNumber = getU32(p + 8);
    c.channelsNumber = getU32(p + 12);
    c.reserved = getU32(p + 16);
    return c;
}

bool SystemConfig::operator==(const SystemConfig &o) const {
    // Compares encoded bytes, so a new field counts only once toPayload writes it.
    return toPayload() == o.toPayload();
}

std::vector<uint8_t> ChannelConfig::toPayload() const {
    std::vector<uint8_t> out;
    // 5 leading bytes, 11 floats of 4 bytes and 3 buttons make 52.
    out.reserve(52);
    out.push_back(channel);
    out.push_back(param0);
    out.push_back(motorModel);
    out.push_back(param2);
    out.push_back(param3);
    for (float f : {velocityLimit, forceLimit, rangeLimit, slope1, slope2, slope3, point1, point2,
                    damping, inertia, hwDefaultSpeed}) {
        putF32(out, f);
    }
    out.push_back(masterButton);
    out.push_back(trimUpButton);
    out.push_back(trimDownButton);
    return out;
}

// Reads 52 bytes with no length check; the caller must supply them.
ChannelConfig ChannelConfig::fromPayload(const uint8_t *p) {
    ChannelConfig c;
    c.channel = p[0];
    c.param0 = p[1];
    c.motorModel = p[2];
    c.param2 = p[3];
    c.param3 = p[4];
    // Must list the floats in the order toPayload writes them, or values end up in the wrong
    // fields.
    float *floats[] = {&c.velocityLimit, &c.forceLimit, &c.rangeLimit,    &c.slope1,
                       &c.slope2,        &c.slope3,     &c.point1,        &c.point2,
                       &c.damping,       &c.inertia,    &c.hwDefaultSpeed};
    // The offsets run from 5 for the first float to 45 for the last, which ends just before the
    // buttons at 49.
    for (int i = 0; i < 11; ++i) {
        *floats[i] = getF32(p + 5 + 4 * i);
    }
    c.masterButton = p[49];
    c.trimUpButton = p[50];
    c.trimDownButton = p[51];
    return c;
}

bool ChannelConfig::operator==(const ChannelConfig &o) const {
    // The channel byte takes part, so otherwise equal records of two channels differ.
    return toPayload() == o.toPayload();
}

}  // namespace yoke
