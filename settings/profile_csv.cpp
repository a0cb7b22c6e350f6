#include "profile_csv.h"

#include <QList>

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
    if (everyLineGood && lines.size() == kBytes) {
        result.good = true;
        result.bytes = bytes;
    }
    return result;
}

}  // namespace ProfileCsv
