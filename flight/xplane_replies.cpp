/*
 * Decides whether a received datagram answers the request that was sent, and decodes it. The take
 * functions test length, head and the aircraft or count byte before their first write to an
 * output. The getters assemble little-endian values from single bytes, so neither the host's byte
 * order nor the unaligned offsets of the wire format matter.
 */
#include "xplane_replies.h"

#include <cstring>

namespace XPlaneReplies {

namespace {

bool hasHead(const std::uint8_t *p, const char head[5]) {
    return std::memcmp(p, head, 4) == 0;
}

std::uint32_t getU32(const std::uint8_t *p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

double getF64(const std::uint8_t *p) {
    const std::uint64_t u =
        static_cast<std::uint64_t>(getU32(p)) | static_cast<std::uint64_t>(getU32(p + 4)) << 32;
    // Copies the bit pattern; a cast would convert the integer's value instead. 0x3FF0000000000000
    // becomes 1.0 this way.
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

float getF32(const std::uint8_t *p) {
    const std::uint32_t u = getU32(p);
    float v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

std::int32_t getI32(const std::uint8_t *p) {
    const std::uint32_t u = getU32(p);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

}  // namespace

bool takePosi(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              double values[kPositionValues]) {
    // The length test must come first: || stops there, so neither the head nor p[5] is read from a
    // shorter datagram.
    if ((n != kPosiSize && n != kPosiLegacySize) || !hasHead(p, "POSI") || p[5] != aircraft) {
        return false;
    }
    if (n == kPosiSize) {
        for (int i = 0; i < 3; ++i) {
            values[i] = getF64(p + 6 + 8 * i);
        }
        for (int i = 0; i < 4; ++i) {
            values[3 + i] = getF32(p + 30 + 4 * i);
        }
    } else {
        // The last of the seven floats starts at 6 + 4 * 6 = 30 and ends at 34, the legacy size.
        for (int i = 0; i < kPositionValues; ++i) {
            values[i] = getF32(p + 6 + 4 * i);
        }
    }
    return true;
}

bool takeTerr(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              double values[kTerrainValues]) {
    if (n != kTerrSize || !hasHead(p, "TERR") || p[5] != aircraft) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        values[i] = getF64(p + 6 + 8 * i);
    }
    // Normal (from 30) and velocity (from 42) are adjacent, so one loop fills values[3] to
    // values[8].
    for (int i = 0; i < 6; ++i) {
        values[3 + i] = getF32(p + 30 + 4 * i);
    }
    values[9] = getI32(p + 54);
    values[10] = getI32(p + 58);
    return true;
}

bool takeCtrl(const std::uint8_t *p, std::size_t n, std::uint8_t aircraft,
              float values[kControlValues]) {
    if (n != kCtrlSize || !hasHead(p, "CTRL") || p[26] != aircraft) {
        return false;
    }
    for (int i = 0; i < 4; ++i) {
        values[i] = getF32(p + 5 + 4 * i);
    }
    // The gear byte is signed: 0xFF gives -1, not 255.
    values[4] = static_cast<float>(static_cast<std::int8_t>(p[21]));
    values[5] = getF32(p + 22);
    values[6] = getF32(p + 27);
    return true;
}

bool takeResp(const std::uint8_t *p, std::size_t n, int count, float *const values[], int sizes[]) {
    if (n < 6 || !hasHead(p, "RESP") || p[5] != count) {
        return false;
    }
    // Every row must lie inside the datagram and the rows must fill it.
    std::size_t at = 6;
    for (int i = 0; i < count; ++i) {
        // Guards the read of the count byte p[at] below.
        if (at >= n) {
            return false;
        }
        // With value counts 1 and 2 the rows end at 11 and 20, so only a datagram of exactly 20
        // bytes passes.
        const std::size_t rowEnd = at + 1 + 4 * static_cast<std::size_t>(p[at]);
        if (rowEnd > n) {
            return false;
        }
        at = rowEnd;
    }
    if (at != n) {
        return false;
    }
    // Second pass, reached only once the whole layout has passed, so a bad later row cannot leave
    // earlier ones half written.
    at = 6;
    for (int i = 0; i < count; ++i) {
        const int got = p[at++];
        const int take = got < sizes[i] ? got : sizes[i];
        for (int k = 0; k < take; ++k) {
            values[i][k] = getF32(p + at + 4 * static_cast<std::size_t>(k));
        }
        if (got < sizes[i]) {
            sizes[i] = got;
        }
        // Steps by got, not take: with 3 values sent and room for 2, the third is skipped and the
        // next row still starts correctly.
        at += 4 * static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace XPlaneReplies
