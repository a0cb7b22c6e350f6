// Little-endian fields of the controller's payloads, and hexadecimal text
// for the frame log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace yoke::codec {

// Turns numbers into bytes and back by shifting, least significant byte first, so the result does
// not depend on the host's byte order. The float functions pass their bits through the integer
// ones: 1.5 is 0x3FC00000 and becomes 00 00 C0 3F. Four bytes must be readable at the pointer
// given to a reader. The text helpers write upper-case digits.
inline void putU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

inline void putF32(std::vector<uint8_t> &out, float f) {
    uint32_t v;
    // Copies the bit pattern; a plain conversion would turn 1.5 into 1.
    std::memcpy(&v, &f, sizeof v);
    putU32(out, v);
}

inline uint32_t getU32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline float getF32(const uint8_t *p) {
    const uint32_t v = getU32(p);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// "AE0130..." with no separators.
inline std::string hex(const uint8_t *data, std::size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    s.reserve(length * 2);
    for (std::size_t i = 0; i < length; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 0x0F]);
    }
    return s;
}

// "0x5A".
inline std::string hexByte(unsigned v) {
    char buf[8];
    // The mask keeps the text at two digits: 0x15A prints as 0x5A.
    std::snprintf(buf, sizeof buf, "0x%02X", v & 0xFFu);
    return buf;
}

}  // namespace yoke::codec
