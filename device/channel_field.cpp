/*
 * Converts between a channel record's fields and the text typed or shown for them, using one row
 * numbering in both directions. byteEntry and floatEntry turn text into a checked value or
 * nothing; editChannelField picks one of them by row and writes only after it succeeds.
 * channelFieldTexts walks the same rows the other way. Both reach a field by offset from the first
 * byte or first float field, so the record must keep its byte fields, and its float fields,
 * adjacent and in row order.
 */
#include "channel_field.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int kLastByteRow = 3;
constexpr int kLastFloatRow = 14;
constexpr std::size_t kFirstByteOffset = offsetof(UART_set_chan_config_t, channel_param_0);
constexpr std::size_t kFirstFloatOffset = offsetof(UART_set_chan_config_t, velocity_limit);

}  // namespace

// Only the characters 0 to 9 pass, so a sign, a decimal point or an inner space is refused.
std::optional<uint8_t> byteEntry(const QString &text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // Leading zeros add nothing ("0010" is 10); what is left must fit a byte.
    int first = 0;
    // Stopping one short of the end leaves a digit for all-zero text: "000" becomes "0".
    while (first < digits.size() - 1 && digits[first] == QLatin1Char('0')) {
        ++first;
    }
    // The length limit comes before toUInt, which returns 0 on overflow and would turn a huge
    // number into a valid entry.
    if (digits.size() - first > 3) {
        return std::nullopt;
    }
    const uint value = digits.mid(first).toUInt();
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(value);
}

std::optional<fp32> floatEntry(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // The range test must precede the cast, since converting a double beyond the float range is
    // undefined; 1e39 is refused here.
    if (!ok || !std::isfinite(value) ||
        std::fabs(value) > double(std::numeric_limits<fp32>::max())) {
        return std::nullopt;
    }
    return static_cast<fp32>(value);
}

QStringList channelFieldTexts(const unsigned char *record) {
    QStringList values;
    for (int row = 0; row <= kLastByteRow; ++row) {
        values << QString::number(record[kFirstByteOffset + row]);
    }
    for (int row = kLastByteRow + 1; row <= kLastFloatRow; ++row) {
        fp32 value = 0.0f;
        // Row 4 is the first float and row 14 lies 40 bytes after it; memcpy needs no alignment.
        std::memcpy(&value, record + kFirstFloatOffset + sizeof(fp32) * (row - kLastByteRow - 1),
                    sizeof value);
        values << QString::number(double(value), 'f', 2);
    }
    return values;
}

FieldEdit editChannelField(UART_set_chan_config_t &record, int row, const QString &text) {
    auto *bytes = reinterpret_cast<unsigned char *>(&record);
    if (row >= 0 && row <= kLastByteRow) {
        const std::optional<uint8_t> value = byteEntry(text);
        if (!value) {
            return FieldEdit::Refused;
        }
        bytes[kFirstByteOffset + row] = *value;
        return FieldEdit::Stored;
    }
    if (row > kLastByteRow && row <= kLastFloatRow) {
        const std::optional<fp32> value = floatEntry(text);
        if (!value) {
            return FieldEdit::Refused;
        }
        std::memcpy(bytes + kFirstFloatOffset + sizeof(fp32) * (row - kLastByteRow - 1), &*value,
                    sizeof(fp32));
        return FieldEdit::Stored;
    }
    return FieldEdit::NoField;
}
