/*
 * Shifts and masks packed 32-bit words into bit fields and joins these as decimal text, without
 * checking them for plausible values.
 */
#include "device_words.h"

#include <QStringList>

namespace {

QString twoDigits(std::uint32_t part) {
    // Pads to at least two digits: 7 gives "07", while 200 keeps all three.
    return part < 10 ? QLatin1Char('0') + QString::number(part) : QString::number(part);
}

}  // namespace

QString versionText(std::uint32_t word) {
    return QStringLiteral("V %1.%2.%3")
        .arg(word & 0xFFu)
        .arg((word >> 8) & 0xFFu)
        .arg((word >> 16) & 0xFFu);
}

QString serialNumberText(std::uint32_t word) {
    const std::uint32_t type = word & 0xFFu;
    const std::uint32_t part2 = (word >> 8) & 0x7Fu;
    const std::uint32_t part3 = (word >> 15) & 0x0Fu;
    const std::uint32_t part4 = (word >> 19) & 0x1Fu;
    const std::uint32_t part5 = (word >> 24) & 0xFFu;
    return twoDigits(type) + QLatin1Char('.') + twoDigits(part2) + twoDigits(part3) +
           twoDigits(part4) + QLatin1Char('.') + twoDigits(part5);
}

int deviceTypeOfSerial(std::uint32_t word) {
    const std::uint32_t type = word & 0xFFu;
    // Types 1 and 2 both give 1, so the result does not tell them apart.
    return type == 1 || type == 2 ? 1 : 99;
}
