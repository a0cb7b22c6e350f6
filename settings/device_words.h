// Texts of the controller's version and serial-number words.
#pragma once

#include <QString>
#include <cstdint>

// "V a.b.c" from bits 0-7, 8-15 and 16-23; bits 24-31 are not shown.
QString versionText(std::uint32_t word);

// Serial number: part 1 (bits 0-7) is the device type, then parts 2 to 5
// (bits 8-14, 15-18, 19-23, 24-31). Each part in decimal, below 10 with a
// leading zero: "01.240315.07" for 1, 24, 3, 15, 7.
QString serialNumberText(std::uint32_t word);

// 1 when the serial number names a known device type (1 or 2), else 99.
int deviceTypeOfSerial(std::uint32_t word);
