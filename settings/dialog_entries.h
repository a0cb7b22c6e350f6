// What the dialogs accept from their text fields and how they turn the
// controller's words into texts and back. Every function here checks the
// whole text: a text that is no value for its field gives no value, and the
// caller then stores and sends nothing.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

#include "channel_field.h"
#include "uart_records.h"

// --- single values ---

// byteEntry and floatEntry come with the channel record's field check.
// An unsigned decimal integer that fits 32 bits.
std::optional<u32> wordEntry(const QString &text);

// --- the controller's words ---

namespace DeviceText {

// "V a.b.c" from bytes 0, 1 and 2; byte 3 is not shown.
QString formatVersion(u32 word);
// "s4.s3s2s1.s0" (bits 0-7, 8-14, 15-18, 19-23, 24-31), each part below 10
// with a leading zero.
QString formatSerialNumber(u32 word);
// Three "."-separated integers 0-255, low byte first; a leading "V " (as
// the version is shown) is accepted.
std::optional<u32> parseVersion(const QString &text);
// The inverse of formatSerialNumber: a first part 0-255, a middle part of
// exactly six digits whose pairs fit 7, 4 and 5 bits, a last part 0-255.
std::optional<u32> parseSerialNumber(const QString &text);
// The four bytes, low byte first, joined by ".".
QString formatDotted(u32 word);
// Four "."-separated integers 0-255, low byte first.
std::optional<u32> parseDotted(const QString &text);

}  // namespace DeviceText

// --- the factory records ---

// Rows of the system branch of the parameter tree: 0 and 1 the versions,
// 2 the serial number, 3 the channel count (a 32-bit integer). Other rows
// name no field.
FieldEdit editSystemField(UART_set_sys_config_t &record, int row, const QString &text);

// --- the access code ---

// The access code that a "config.ini" text holds: on each line the text
// after "passwd=" (up to a further "passwd="), white space simplified; the
// last line that holds a non-empty one counts. Empty when there is none.
QString accessCodeOf(const QByteArray &configText);

enum class Login {
    Accepted,
    Empty,     // "Password cannot be empty!"
    Wrong,     // "Password error,please re-enter."; the field is cleared
    TooShort,  // "Password is less than 6-digit!"; the field is cleared
};

// Equality first, then an empty text, then the length. Without a code
// nothing is accepted.
Login checkLogin(const QString &typed, const QString &code);

// --- button assignment ---

// The yoke buttons that may act as trim up, trim down or master button.
constexpr std::array<int, 14> kValidButtons = {1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The list applies only to device types 1 and 2; for any other type no
// button is valid.
bool validButton(int button, int deviceType);
// Trim up in the high byte, trim down in the low byte, when both typed
// numbers are valid buttons and differ.
std::optional<uint16_t> trimKeysEntry(const QString &upText, const QString &downText,
                                      int deviceType);
std::optional<uint8_t> masterKeyEntry(const QString &text, int deviceType);
