#include "reply_record.h"

#include <cstring>

#include "device_frame.h"

namespace {

// Header plus payload bytes actually present in the compact frame.
int headerAndPayload(const QByteArray &compact) {
    if (compact.size() < kFrameHeaderSize) {
        return compact.size();
    }
    const int n = static_cast<unsigned char>(compact[kFrameLength]);
    const int available = compact.size() - 2;  // without the checksum
    return qMin(kFrameHeaderSize + n, qMax(available, kFrameHeaderSize));
}

}  // namespace

void copyReplyRecord(void *record, std::size_t recordSize, const QByteArray &compact,
                     bool withChecksum) {
    auto *out = static_cast<unsigned char *>(record);
    std::memset(out, 0, recordSize);
    const std::size_t used = static_cast<std::size_t>(headerAndPayload(compact));
    std::size_t count = qMin(used, recordSize);
    if (withChecksum && used + 2 == recordSize &&
        static_cast<std::size_t>(compact.size()) >= recordSize) {
        count = recordSize;
    }
    std::memcpy(out, compact.constData(), count);
}

float replyFloat(const QByteArray &compact, int offset) {
    unsigned char bytes[4] = {};
    const int end = headerAndPayload(compact);
    for (int i = 0; i < 4; ++i) {
        if (offset + i < end) {
            bytes[i] = static_cast<unsigned char>(compact[offset + i]);
        }
    }
    float value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}
