/*
 * Copies compact reply frames into fixed-size records and reads single floats from them. Both go
 * through headerAndPayload, which limits reading to the header and payload present, so the
 * checksum is not mistaken for data. The QByteArray overloads only forward.
 */
#include "reply_record.h"

#include <QtGlobal>
#include <cstring>

#include "device_frame.h"

namespace {

// Header plus payload bytes actually present in the compact frame.
int headerAndPayload(const unsigned char *compact, int size) {
    if (size < kFrameHeaderSize) {
        return size;
    }
    const int n = compact[kFrameLength];
    const int available = size - 2;  // without the checksum
    // The smaller of declared and present bytes wins, but never less than the header. A 12-byte
    // frame declaring n = 10 gives min(15, 10) = 10.
    return qMin(kFrameHeaderSize + n, qMax(available, kFrameHeaderSize));
}

const unsigned char *bytesOf(const QByteArray &compact) {
    return reinterpret_cast<const unsigned char *>(compact.constData());
}

}  // namespace

void copyReplyRecord(void *record, std::size_t recordSize, const unsigned char *compact, int size,
                     bool withChecksum) {
    auto *out = static_cast<unsigned char *>(record);
    std::memset(out, 0, recordSize);
    const std::size_t used = static_cast<std::size_t>(headerAndPayload(compact, size));
    std::size_t count = qMin(used, recordSize);
    // The checksum is copied only if it lands exactly in the record's last two bytes; after a
    // shorter payload it would fall into data fields. A 16-byte record needs used = 14.
    if (withChecksum && used + 2 == recordSize && static_cast<std::size_t>(size) >= recordSize) {
        count = recordSize;
    }
    if (count > 0) {
        std::memcpy(out, compact, count);
    }
}

void copyReplyRecord(void *record, std::size_t recordSize, const QByteArray &compact,
                     bool withChecksum) {
    copyReplyRecord(record, recordSize, bytesOf(compact), compact.size(), withChecksum);
}

float replyFloat(const unsigned char *compact, int size, int offset) {
    unsigned char bytes[4] = {};
    const int end = headerAndPayload(compact, size);
    for (int i = 0; i < 4; ++i) {
        if (offset + i < end) {
            bytes[i] = compact[offset + i];
        }
    }
    float value;
    // Copying the bytes avoids a misaligned read, as the offset need not be a multiple of 4.
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

float replyFloat(const QByteArray &compact, int offset) {
    return replyFloat(bytesOf(compact), compact.size(), offset);
}
