// The configuration profile file: the system record and both channel
// records, one byte a line as "index,value". The main window and the
// factory settings dialog read and write the same format.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace ProfileCsv {

constexpr int kBytes = 139;
constexpr int kSysBytes = 25;   // bytes 0-24: the system record
constexpr int kChanBytes = 57;  // 25-81 channel 0, 82-138 channel 1
constexpr int kChan0Offset = kSysBytes;
constexpr int kChan1Offset = kSysBytes + kChanBytes;
using Bytes = std::array<uint8_t, kBytes>;

// 139 lines "index,value\n" (decimal, no spaces, no leading zeros), LF only.
QByteArray toText(const Bytes &bytes);

// The suffix the profile save dialogs add to a name without an extension.
inline QString fileSuffix() {
    return QStringLiteral("csv");
}

// Saves the profile's text to path whole or not at all (SaveSeam): false
// leaves an earlier file as it was, and error says why.
bool save(const QString &path, const Bytes &bytes, QString *error = nullptr);

struct Result {
    // Exactly 139 lines, each with at least two parts after empty parts are
    // dropped, every value a decimal number from 0 to 255, and every float
    // field of both channel records a finite number.
    bool good = false;
    bool tooLarge = false;  // over the size limit (below): nothing was read
    Bytes bytes{};          // valid only when good
    int lineCount = 0;      // a trailing blank line counts as a line
    QStringList indexes;    // each line's index text (first part), in order
    QString lastIndex;      // index text of the last line
};

// Reads by line position: the index column is ignored. CR LF reads like LF.
Result fromText(const QByteArray &text);

// A good profile is about 1 KB; a larger file than this is not read at all.
constexpr qint64 kMaxFileSize = 64 * 1024;

// The same from an open file; a file over kMaxFileSize is bad and is not
// read (at most one byte more than the limit is taken from a device whose
// size is not known).
Result fromFile(QIODevice &file);

}  // namespace ProfileCsv
