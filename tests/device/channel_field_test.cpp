// The check of a value typed for a channel field: what each row takes, what
// lands where in the record, and that a refused text changes nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "channel_field.h"
#include "uart_records.h"

namespace {

// A record whose every byte is 0xA5, so a write anywhere shows.
UART_set_chan_config_t patterned() {
    UART_set_chan_config_t record;
    std::memset(&record, 0xA5, sizeof record);
    return record;
}

TEST(ChannelField, AcceptedTextsLandInTheirRowsField) {
    const struct {
        int row;
        const char *text;
        // Rows 0 to 3 are single bytes at 6 + row. From row 4 on the fields are 4-byte floats at
        // 10 + 4 * (row - 4), so row 13 lies at 10 + 36 = 46.
        std::size_t offset;
        int byteValue;  // -1: a float field
        fp32 floatValue;
    } cases[] = {
        {0, "0", 6, 0, 0},
        {1, "255", 7, 255, 0},
        {2, " 44 ", 8, 44, 0},
        {3, "007", 9, 7, 0},
        {4, "12.5", 10, -1, 12.5f},
        {5, "-3", 14, -1, -3.0f},
        {13, "1e-3", 46, -1, 1e-3f},
        {14, "2.5", 50, -1, 2.5f},
        {14, "3.4e38", 50, -1, 3.4e38f},
        {9, "-3.4e38", 30, -1, -3.4e38f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " text " << c.text);
        UART_set_chan_config_t record = patterned();
        ASSERT_EQ(editChannelField(record, c.row, QString::fromLatin1(c.text)), FieldEdit::Stored);
        UART_set_chan_config_t expected = patterned();
        auto *bytes = reinterpret_cast<unsigned char *>(&expected);
        if (c.byteValue >= 0) {
            bytes[c.offset] = static_cast<unsigned char>(c.byteValue);
        } else {
            // Copied bytewise because offsets such as 10 and 14 are not aligned for a float.
            std::memcpy(bytes + c.offset, &c.floatValue, sizeof(fp32));
        }
        // Compares the whole record, so a write beside the field fails as much as a wrong value.
        EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
    }
}

TEST(ChannelField, RefusedTextsChangeNothing) {
    // The byte rows refuse signs, decimal points, hex and anything above 255. The float rows
    // refuse text that is not a complete number, non-finite values, and 1e39, which is beyond the
    // largest fp32 of about 3.4e38.
    const struct {
        int row;
        const char *text;
    } cases[] = {
        {2, "300"},  {0, "256"},   {1, "-1"},   {3, "+5"},   {0, "1.0"},   {1, ""},
        {2, "abc"},  {3, "0x10"},  {0, "1000"}, {4, "nan"},  {5, "inf"},   {6, "-inf"},
        {7, "1e39"}, {8, "-1e39"}, {14, ""},    {14, "2,5"}, {12, "fast"}, {10, "1.5x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "row " << c.row << " text '" << c.text << "'");
        UART_set_chan_config_t record = patterned();
        EXPECT_EQ(editChannelField(record, c.row, QString::fromLatin1(c.text)), FieldEdit::Refused);
        const UART_set_chan_config_t untouched = patterned();
        EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    }
}

TEST(ChannelField, RowsBeyondTheFieldsNameNone) {
    // Valid rows are 0 to 14, so -1 and 15 are the nearest misses on either side.
    for (const int row : {-1, 15, 16, 1000, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(row);
        UART_set_chan_config_t record = patterned();
        EXPECT_EQ(editChannelField(record, row, QStringLiteral("1")), FieldEdit::NoField);
        // Text that a real row would refuse still gives NoField, so the row is judged before the
        // text.
        EXPECT_EQ(editChannelField(record, row, QStringLiteral("nonsense")), FieldEdit::NoField);
        const UART_set_chan_config_t untouched = patterned();
        EXPECT_EQ(std::memcmp(&record, &untouched, sizeof record), 0);
    }
}

}  // namespace
