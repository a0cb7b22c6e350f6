/*
 * Turns typed text into the integers and packed words that the controller records hold, and
 * formats such words for display through device_words. A parser trims the text, splits it where
 * needed, checks each piece, and only then shifts the pieces together, so a bad piece yields an
 * empty optional and never a partial word. editSystemField builds on these parsers and touches the
 * record only after one succeeds. The login and button checks keep no state either: their results
 * depend on the arguments alone.
 */
#include "dialog_entries.h"

#include <QList>
#include <QStringList>
#include <cmath>
#include <cstring>
#include <limits>

#include "device_words.h"

namespace {

// Only ASCII 0 to 9 pass, so a sign, an inner space or another script's digits are refused before
// any Qt number conversion sees them. An empty text is refused too.
bool allDigits(const QString &text) {
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// An integer of two digits at position at of digits, when it fits bits.
std::optional<u32> pairEntry(const QString &digits, int at, int bits) {
    // The caller has already checked that digits holds six decimal digits, so the conversion
    // cannot fail here.
    const u32 value = digits.mid(at, 2).toUInt();
    // With 4 bits the limit is 16: "15" passes and "16" is refused. With 7 bits it is 128, which
    // no two digits reach.
    if (value >= (1u << bits)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<u32> wordEntry(const QString &text) {
    const QString digits = text.trimmed();
    // Ten digits are enough for 4294967295 and far too few to overflow the 64-bit conversion
    // below. Leading zeros count towards the ten.
    if (!allDigits(digits) || digits.size() > 10) {
        return std::nullopt;
    }
    const qulonglong value = digits.toULongLong();
    if (value > std::numeric_limits<u32>::max()) {
        return std::nullopt;
    }
    return static_cast<u32>(value);
}

namespace DeviceText {

QString formatVersion(u32 word) {
    return versionText(word);
}

QString formatSerialNumber(u32 word) {
    return serialNumberText(word);
}

std::optional<u32> parseVersion(const QString &text) {
    QString body = text.trimmed();
    if (body.startsWith(QLatin1String("V "))) {
        body = body.mid(2);
    }
    // Empty parts are kept so that a doubled dot counts: "1.2..3" has four parts and is refused
    // instead of passing as "1.2.3".
    const QStringList parts = body.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    u32 word = 0;
    for (int i = 0; i < 3; ++i) {
        const std::optional<uint8_t> part = byteEntry(parts[i]);
        if (!part) {
            return std::nullopt;
        }
        // "V 1.2.3" gives 0x00030201. Byte 3 stays 0, so a word that is formatted and parsed again
        // loses its top byte.
        word |= u32(*part) << (8 * i);
    }
    return word;
}

std::optional<u32> parseSerialNumber(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 3) {
        return std::nullopt;
    }
    const std::optional<uint8_t> type = byteEntry(parts[0]);
    const QString middle = parts[1];
    const std::optional<uint8_t> last = byteEntry(parts[2]);
    if (!type || !last || middle.size() != 6 || !allDigits(middle)) {
        return std::nullopt;
    }
    const std::optional<u32> s3 = pairEntry(middle, 0, 7);
    const std::optional<u32> s2 = pairEntry(middle, 2, 4);
    const std::optional<u32> s1 = pairEntry(middle, 4, 5);
    if (!s3 || !s2 || !s1) {
        return std::nullopt;
    }
    // "01.240315.07" gives 1 | 24 << 8 | 3 << 15 | 15 << 19 | 7 << 24 = 0x07799801. The range
    // checks above keep each part from spilling into its neighbour's bits.
    return u32(*type) | *s3 << 8 | *s2 << 15 | *s1 << 19 | u32(*last) << 24;
}

QString formatDotted(u32 word) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(word & 0xFFu)
        .arg((word >> 8) & 0xFFu)
        .arg((word >> 16) & 0xFFu)
        .arg((word >> 24) & 0xFFu);
}

std::optional<u32> parseDotted(const QString &text) {
    const QStringList parts = text.trimmed().split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4) {
        return std::nullopt;
    }
    u32 word = 0;
    for (int i = 0; i < 4; ++i) {
        const std::optional<uint8_t> part = byteEntry(parts[i]);
        if (!part) {
            return std::nullopt;
        }
        word |= u32(*part) << (8 * i);
    }
    return word;
}

}  // namespace DeviceText

FieldEdit editSystemField(UART_set_sys_config_t &record, int row, const QString &text) {
    std::optional<u32> value;
    u32 *field = nullptr;
    switch (row) {
        case 0:
            value = DeviceText::parseVersion(text);
            field = &record.Hardware_version;
            break;
        case 1:
            value = DeviceText::parseVersion(text);
            field = &record.Device_version;
            break;
        case 2:
            value = DeviceText::parseSerialNumber(text);
            field = &record.Serial_number;
            break;
        case 3:
            value = wordEntry(text);
            field = &record.Channels_number;
            break;
        default:
            return FieldEdit::NoField;
    }
    // Nothing has been written yet, so a refused text leaves the record as it was.
    if (!value) {
        return FieldEdit::Refused;
    }
    // The record is packed: the field is written byte by byte.
    std::memcpy(field, &*value, sizeof(u32));
    return FieldEdit::Stored;
}

QString accessCodeOf(const QByteArray &configText) {
    const QString key = QStringLiteral("passwd=");
    QString code;
    for (QByteArray line : configText.split('\n')) {
        // Text behind a NUL byte is ignored, for this line only.
        const int nul = line.indexOf('\0');
        if (nul >= 0) {
            line.truncate(nul);
        }
        const QString text = QString::fromLocal8Bit(line);
        // The key may stand anywhere in the line, not just at its start, and its case matters.
        const int at = text.indexOf(key);
        if (at < 0) {
            continue;
        }
        QString value = text.mid(at + key.size());
        const int further = value.indexOf(key);
        if (further >= 0) {
            value.truncate(further);
        }
        // This also drops the carriage return of a CRLF line end. "passwd= 12  34" gives "12 34".
        value = value.simplified();
        if (!value.isEmpty()) {
            code = value;
        }
    }
    return code;
}

Login checkLogin(const QString &typed, const QString &code) {
    // Without the check for an empty code, an empty entry would equal a missing code and be
    // accepted. As equality comes before length, a code of "abc" lets "abc" in, while "abd" is
    // TooShort and "abcdef" is Wrong.
    if (!code.isEmpty() && typed == code) {
        return Login::Accepted;
    }
    if (typed.isEmpty()) {
        return Login::Empty;
    }
    return typed.size() > 5 ? Login::Wrong : Login::TooShort;
}

bool validButton(int button, int deviceType) {
    if (deviceType != 1 && deviceType != 2) {
        return false;
    }
    for (const int valid : kValidButtons) {
        if (valid == button) {
            return true;
        }
    }
    return false;
}

namespace {

std::optional<int> buttonEntry(const QString &text, int deviceType) {
    bool ok = false;
    const int button = text.trimmed().toInt(&ok);
    // The ok flag separates a failed conversion from a typed number; numbers outside the list are
    // then refused by validButton.
    if (!ok || !validButton(button, deviceType)) {
        return std::nullopt;
    }
    return button;
}

}  // namespace

std::optional<uint16_t> trimKeysEntry(const QString &upText, const QString &downText,
                                      int deviceType) {
    const std::optional<int> up = buttonEntry(upText, deviceType);
    const std::optional<int> down = buttonEntry(downText, deviceType);
    if (!up || !down || *up == *down) {
        return std::nullopt;
    }
    // Valid buttons end at 16, so each fits its byte: up 3 and down 4 give 0x0304.
    return static_cast<uint16_t>(*up << 8 | *down);
}

std::optional<uint8_t> masterKeyEntry(const QString &text, int deviceType) {
    const std::optional<int> key = buttonEntry(text, deviceType);
    if (!key) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(*key);
}
