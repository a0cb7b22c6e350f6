#include "profile_csv.h"

#include <QList>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "uart_records.h"

#include "save_seam.h"

namespace ProfileCsv {

namespace {

// A decimal number from 0 to 255 written with digits only; -1 otherwise.
int byteValue(const QByteArray &text) {
    if (text.isEmpty()) {
        return -1;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
        if (value > 255) {
            return -1;
        }
    }
    return value;
}

// The float fields of a channel record: velocity limit to HW_default_speed.
constexpr int kFirstFloat = static_cast<int>(offsetof(UART_set_chan_config_t, velocity_limit));
constexpr int kLastFloat = static_cast<int>(offsetof(UART_set_chan_config_t, HW_default_speed));

bool channelFloatsFinite(const Bytes &bytes) {
    for (const int record : {kChan0Offset, kChan1Offset}) {
        for (int at = kFirstFloat; at <= kLastFloat; at += static_cast<int>(sizeof(fp32))) {
            fp32 value = 0.0f;
            std::memcpy(&value, bytes.data() + record + at, sizeof value);
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

// The lines as a line-by-line reader sees them: a final line feed ends the
// last line, anything after it (even an empty line) is one more line.
QList<QByteArray> linesOf(const QByteArray &text) {
    QList<QByteArray> lines;
    if (text.isEmpty()) {
        return lines;
    }
    lines = text.split('\n');
    if (text.endsWith('\n')) {
        lines.removeLast();
    }
    for (QByteArray &line : lines) {
        if (line.endsWith('\r')) {
            line.chop(1);
        }
    }
    return lines;
}

}  // namespace

QByteArray toText(const Bytes &bytes) {
    QByteArray text;
    text.reserve(kBytes * 8);
    for (int i = 0; i < kBytes; ++i) {
        text += QByteArray::number(i);
        text += ',';
        text += QByteArray::number(static_cast<unsigned>(bytes[static_cast<size_t>(i)]));
        text += '\n';
    }
    return text;
}

bool save(const QString &path, const Bytes &bytes, QString *error) {
    return SaveSeam::saveFile(path, toText(bytes), error);
}

Result fromText(const QByteArray &text) {
    Result result;
    const QList<QByteArray> lines = linesOf(text);
    result.lineCount = lines.size();
    bool everyLineGood = true;
    Bytes bytes{};
    for (int i = 0; i < lines.size(); ++i) {
        QList<QByteArray> parts = lines[i].split(',');
        parts.removeAll(QByteArray());
        const QString index = parts.isEmpty() ? QString() : QString::fromLatin1(parts.first());
        result.indexes.append(index);
        result.lastIndex = index;
        const int value = parts.size() >= 2 ? byteValue(parts[1]) : -1;
        if (value < 0) {
            everyLineGood = false;
        } else if (i < kBytes) {
            bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(value);
        }
    }
    if (everyLineGood && lines.size() == kBytes && channelFloatsFinite(bytes)) {
        result.good = true;
        result.bytes = bytes;
    }
    return result;
}

Result fromFile(QIODevice &file) {
    Result tooLarge;
    tooLarge.tooLarge = true;
    if (!file.isSequential() && file.size() > kMaxFileSize) {
        return tooLarge;
    }
    // The size may not tell (a device or a pipe): never more than one byte
    // beyond the limit is taken.
    QByteArray text;
    while (text.size() <= kMaxFileSize) {
        const QByteArray chunk = file.read(kMaxFileSize + 1 - text.size());
        if (chunk.isEmpty()) {
            break;
        }
        text += chunk;
    }
    if (text.size() > kMaxFileSize) {
        return tooLarge;
    }
    return fromText(text);
}

}  // namespace ProfileCsv
