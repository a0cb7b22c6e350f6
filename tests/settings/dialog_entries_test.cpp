// What the dialogs accept from their fields: the checked values, the texts
// of the controller's words and their inverses, the access code and the
// button assignment.
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <optional>

#include "dialog_entries.h"

namespace {

// The quotes keep an empty text or outer blanks visible in a failure message.
std::string show(const QString &text) {
    return "'" + text.toStdString() + "'";
}

// A word from its four bytes, low byte first.
constexpr u32 bytes4(u32 b0, u32 b1, u32 b2, u32 b3) {
    // Each argument must be at most 255, or it spills into the next byte. For example, bytes4(1,
    // 2, 3, 0) is 0x00030201.
    return b0 | b1 << 8 | b2 << 16 | b3 << 24;
}

}  // namespace

// Each text goes through all three parsers, which part ways at their limits: 256 is too big for a
// byte but fits a word, 4294967296 is too big for a word but is still a float, and 1e39 exceeds
// even the float range. A sign or a fraction leaves only the float. The float results for
// 4294967295 and 4294967296 are equal, because a float cannot tell the two apart.
TEST(DialogEntries, SingleValuesAreWholeNumbersOrFiniteFloats) {
    const struct {
        const char *text;
        std::optional<uint8_t> byte;
        std::optional<u32> word;
        std::optional<float> real;
    } cases[] = {
        {"0", 0, 0u, 0.0f},
        {"255", 255, 255u, 255.0f},
        {" 7 ", 7, 7u, 7.0f},
        {"256", std::nullopt, 256u, 256.0f},
        {"300", std::nullopt, 300u, 300.0f},
        // Leading zeros add nothing.
        {"0010", 10, 10u, 10.0f},
        {"0255", 255, 255u, 255.0f},
        {"000", 0, 0u, 0.0f},
        {"0000000255", 255, 255u, 255.0f},
        {"0256", std::nullopt, 256u, 256.0f},
        {"-1", std::nullopt, std::nullopt, -1.0f},
        {"12.5", std::nullopt, std::nullopt, 12.5f},
        {"4294967295", std::nullopt, 4294967295u, 4294967295.0f},
        {"4294967296", std::nullopt, std::nullopt, 4294967296.0f},
        {"abc", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"nan", std::nullopt, std::nullopt, std::nullopt},
        {"inf", std::nullopt, std::nullopt, std::nullopt},
        {"1e39", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(byteEntry(text), c.byte) << show(text);
        EXPECT_EQ(wordEntry(text), c.word) << show(text);
        EXPECT_EQ(floatEntry(text), c.real) << show(text);
    }
}

// A version has exactly three parts of 0 to 255, with an optional prefix of "V" and one space;
// without the space the text is refused. The dotted form has four parts and so covers the whole
// word.
TEST(DialogEntries, VersionAndDottedTextsGoBothWays) {
    const struct {
        const char *text;
        std::optional<u32> version;
    } cases[] = {
        {"1.2.3", bytes4(1, 2, 3, 0)},
        {"V 1.2.3", bytes4(1, 2, 3, 0)},
        {"255.0.255", bytes4(255, 0, 255, 0)},
        {"300.0.0", std::nullopt},
        {"V 300.0.0", std::nullopt},
        {"1.2", std::nullopt},
        {"1.2.3.4", std::nullopt},
        {"1..3", std::nullopt},
        {"V1.2.3", std::nullopt},
        {"a.b.c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(DeviceText::parseVersion(text), c.version) << show(text);
    }
    // The top byte, 9 here, is dropped from the text. Parsing gives 0 there, so the round trip
    // below holds only for words whose top byte is 0.
    EXPECT_EQ(DeviceText::formatVersion(bytes4(1, 2, 3, 9)), QStringLiteral("V 1.2.3"));
    EXPECT_EQ(DeviceText::parseVersion(DeviceText::formatVersion(bytes4(7, 0, 12, 0))),
              bytes4(7, 0, 12, 0));

    EXPECT_EQ(DeviceText::formatDotted(bytes4(1, 2, 3, 200)), QStringLiteral("1.2.3.200"));
    EXPECT_EQ(DeviceText::parseDotted(QStringLiteral("1.2.3.200")), bytes4(1, 2, 3, 200));
    EXPECT_EQ(DeviceText::parseDotted(QStringLiteral("1.2.3")), std::nullopt);
    EXPECT_EQ(DeviceText::parseDotted(QStringLiteral("1.2.3.256")), std::nullopt);
}

TEST(DialogEntries, SerialNumberTextsGoBothWaysAndEveryPartMustFit) {
    // 1 | 23 << 8 | 5 << 15 | 12 << 19 | 200 << 24
    const u32 word = 1u | 23u << 8 | 5u << 15 | 12u << 19 | 200u << 24;
    EXPECT_EQ(DeviceText::parseSerialNumber(QStringLiteral("01.230512.200")), word);
    EXPECT_EQ(DeviceText::formatSerialNumber(word), QStringLiteral("01.230512.200"));

    // A part that is too wide must be refused rather than masked: 16 in the 4-bit part would
    // otherwise run into the bits of its neighbour and give a different, valid-looking number.
    for (const char *refused : {
             "01.2305120.200",  // seven digits in the middle
             "01.23051.200",    // five
             "01.2305a2.200",   // not digits
             "01.231612.200",   // 16 does not fit 4 bits
             "01.230532.200",   // 32 does not fit 5 bits
             "256.230512.200",  // first part above 255
             "01.230512.256",   // last part above 255
             "01.230512",       // two parts
             "",
         }) {
        EXPECT_EQ(DeviceText::parseSerialNumber(QString::fromLatin1(refused)), std::nullopt)
            << refused;
    }
    // The second part has 7 bits and could hold 127, but the text gives it two digits, so 99 is
    // the largest value that survives the round trip. The other parts are at their bit limits.
    const u32 widest = 255u | 99u << 8 | 15u << 15 | 31u << 19 | 255u << 24;
    EXPECT_EQ(DeviceText::parseSerialNumber(DeviceText::formatSerialNumber(widest)), widest);
}

TEST(DialogEntries, SystemRowsNameTheirFieldsAndRefuseBadTexts) {
    const struct {
        int row;
        const char *text;
        FieldEdit result;
        // Counted in bytes from the start of the record. The four fields follow each other without
        // padding from byte 5, so the offsets rise by 4. Rows without a stored value leave it at
        // 0, unused.
        std::size_t offset;  // of the changed field
        u32 value;
    } cases[] = {
        {0, "1.2.3", FieldEdit::Stored, 5, bytes4(1, 2, 3, 0)},
        {1, "V 4.5.6", FieldEdit::Stored, 9, bytes4(4, 5, 6, 0)},
        {2, "01.230512.200", FieldEdit::Stored, 13,
         1u | 23u << 8 | 5u << 15 | 12u << 19 | 200u << 24},
        {3, "4294967295", FieldEdit::Stored, 17, 4294967295u},
        {0, "300.0.0", FieldEdit::Refused, 0, 0},
        {2, "01.2305120.200", FieldEdit::Refused, 0, 0},
        {3, "-2", FieldEdit::Refused, 0, 0},
        {3, "4294967296", FieldEdit::Refused, 0, 0},
        {4, "anything", FieldEdit::NoField, 0, 0},
        {-1, "1", FieldEdit::NoField, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.row << " '" << c.text << "'");
        UART_set_sys_config_t record{};
        // A non-zero fill makes a stray write to any other byte visible, including one that writes
        // zeros.
        std::memset(&record, 0xA5, sizeof record);
        UART_set_sys_config_t expected = record;
        if (c.result == FieldEdit::Stored) {
            // Copied bytewise because offsets such as 5 are not aligned for a 32-bit access. For
            // refused texts and unknown rows the expected record keeps the fill, so the edit must
            // not have touched anything.
            std::memcpy(reinterpret_cast<unsigned char *>(&expected) + c.offset, &c.value, 4);
        }
        EXPECT_EQ(editSystemField(record, c.row, QString::fromLatin1(c.text)), c.result);
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    }
}

TEST(DialogEntries, TheAccessCodeIsTheLastNonEmptyPasswdLineSimplified) {
    const struct {
        // A byte array rather than a C string, so that a NUL inside the content and the bytes
        // after it reach the parser. The blank after that NUL in the table also ends the octal
        // escape, which would otherwise take in the following digits.
        QByteArray file;
        const char *code;
    } cases[] = {
        {QByteArrayLiteral("[access]\npasswd=246810\n"), "246810"},
        {QByteArrayLiteral("passwd=123456 \n"), "123456"},
        {QByteArrayLiteral("passwd=  123456\r\n"), "123456"},
        {QByteArrayLiteral("passwd=111111\npasswd=222222\n"), "222222"},
        {QByteArrayLiteral("passwd=111111\npasswd=\npasswd=   \n"), "111111"},
        {QByteArrayLiteral("x passwd=333333passwd=444444\n"), "333333"},
        {QByteArrayLiteral("passwd=55\0 5555\n"), "55"},  // a line ends at its NUL
        {QByteArrayLiteral("[access]\n"), ""},
        {QByteArray(), ""},
    };
    // Later lines win only if something is left after trimming, so empty ones do not displace an
    // earlier code. Within one line the code ends where a second "passwd=" begins.
    for (const auto &c : cases) {
        EXPECT_EQ(accessCodeOf(c.file), QString::fromLatin1(c.code)) << c.file.toStdString();
    }
}

// The order decides which answer a text gets. A five-digit code typed correctly is accepted
// although it is short, while a wrong text of five digits is reported as too short. Two empty
// texts are equal and still give Empty, so a missing code never lets anyone in.
TEST(DialogEntries, LoginComparesFirstThenLooksAtEmptinessAndLength) {
    const struct {
        const char *typed;
        const char *code;
        Login result;
    } cases[] = {
        {"246810", "246810", Login::Accepted},
        {"24681", "246810", Login::TooShort},
        {"2", "246810", Login::TooShort},
        {"", "246810", Login::Empty},
        {"135790", "246810", Login::Wrong},
        {"Limit input to 6 digits", "246810", Login::Wrong},
        {"", "", Login::Empty},  // no code configured: nothing matches
        {"246810", "", Login::Wrong},
        {"12345", "12345", Login::Accepted},  // equality comes before length
    };
    for (const auto &c : cases) {
        EXPECT_EQ(checkLogin(QString::fromLatin1(c.typed), QString::fromLatin1(c.code)), c.result)
            << c.typed << " / " << c.code;
    }
}

TEST(DialogEntries, ButtonsMustBeInTheListOfAKnownDeviceType) {
    const struct {
        const char *up;
        const char *down;
        // The up button goes into the high byte and the down button into the low byte: 3 and 4
        // give 3 * 256 + 4 = 772. Equal buttons give no value, and neither do 5 and 6, which are
        // not in the list.
        std::optional<uint16_t> trim;  // for device type 1
    } cases[] = {
        {"3", "4", 772},           {"16", "1", uint16_t(16 << 8 | 1)}, {"7", "7", std::nullopt},
        {"5", "4", std::nullopt},  {"3", "6", std::nullopt},           {"259", "4", std::nullopt},
        {"-1", "4", std::nullopt}, {"abc", "4", std::nullopt},         {"3", "", std::nullopt},
        {"17", "4", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.up << "/" << c.down);
        const QString up = QString::fromLatin1(c.up);
        const QString down = QString::fromLatin1(c.down);
        // Types 1 and 2 share one button list; 99, the flag for an unknown device, and 0 have
        // none, so even a good pair is refused.
        EXPECT_EQ(trimKeysEntry(up, down, 1), c.trim);
        EXPECT_EQ(trimKeysEntry(up, down, 2), c.trim);
        EXPECT_EQ(trimKeysEntry(up, down, 99), std::nullopt);
        EXPECT_EQ(trimKeysEntry(up, down, 0), std::nullopt);
    }
    // The sweep runs past 255 because 257 to 260 would turn into the listed buttons 1 to 4 if the
    // number were cut to a byte before the check.
    for (int button = -1; button <= 260; ++button) {
        // Fourteen buttons in two runs, with the gap at 5 and 6.
        const bool listed = (button >= 1 && button <= 4) || (button >= 7 && button <= 16);
        const QString text = QString::number(button);
        EXPECT_EQ(masterKeyEntry(text, 1).has_value(), listed) << button;
        EXPECT_EQ(masterKeyEntry(text, 99), std::nullopt) << button;
        if (listed) {
            EXPECT_EQ(masterKeyEntry(text, 1), uint8_t(button));
        }
    }
}
