// A value typed for one field of an axis channel's configuration record,
// checked before anything is stored. The rows are those of a channel's
// branch in the parameter tree: rows 0 to 3 are bytes and take an unsigned
// decimal integer from 0 to 255; rows 4 to 14 are 32-bit floats and take a
// finite number within the float range. Other rows name no field.
#pragma once

#include <QString>
#include <QStringList>

#include "uart_records.h"

// The row of HW_default_speed.
constexpr int kHwDefaultSpeedRow = 14;

enum class FieldEdit {
    Stored,   // the value is in the record
    NoField,  // the row names no field: the record is unchanged
    Refused,  // the text is no value for the row's field: the record is unchanged
};

#include <optional>

// An unsigned decimal integer from 0 to 255 (leading zeros allowed),
// surrounding white space allowed.
std::optional<uint8_t> byteEntry(const QString &text);
// A finite number within the float range.
std::optional<fp32> floatEntry(const QString &text);

// The texts of rows 0 to 14 as the parameter tree shows them: the bytes as
// integers, the floats with two decimals. record holds a channel record's
// bytes from its header on.
QStringList channelFieldTexts(const unsigned char *record);

// Writes the value of text into the field that row names.
FieldEdit editChannelField(UART_set_chan_config_t &record, int row, const QString &text);
