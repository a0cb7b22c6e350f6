/*
 * Checks a catalogue of CRC functions and lookup tables against published numbers and an
 * independent bit-by-bit calculation. The rows of kModels drive most tests: run() calls a row's
 * table function, and its bitwise one where there is one, while referenceCrc() computes the same
 * value from the row's parameters alone. Fixed check values and empty input pin down the
 * parameters first; random buffers then compare the implementations on other data. A separate set
 * of cases rebuilds the lookup tables and compares them entry by entry with the stored constants.
 * The tests share only constant data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "crc_catalogue.h"

namespace {

using CrcFunction = unsigned int (*)(const unsigned char *, unsigned int);

// Lets crc16Modbus stand in the table column of kModels. A function pointer must match CrcFunction
// exactly, while a plain call like this one may convert the arguments and the result.
unsigned int modbus(const unsigned char *data, unsigned int length) {
    return crc16Modbus(data, length);
}

// One published model: its parameters, its check value over "123456789",
// its value over no bytes, and the catalogue's functions for it.
struct Model {
    const char *name;
    // Register size in bits. referenceCrc() shifts by width - 1 and by width, so a row needs a
    // value from 1 to 32.
    int width;
    // The highest term is left out, as the bit shifted out of the register stands for it: a width
    // of 8 with 0x07 means x^8 + x^2 + x + 1.
    uint32_t poly;  // normal form
    // Kept unreflected even when reflected is true, because referenceCrc() turns the whole
    // register round only at the end. Writing an already reflected start here would break rows
    // whose value is not symmetric, such as 0xB2AA.
    uint32_t init;  // as published
    bool reflected;
    uint32_t xorOut;
    uint32_t check;
    // Follows from the other fields: init, reflected over width bits if the model is reflected,
    // then XORed with xorOut. For crc16Riello, 0xB2AA reflects to 0x554D and the XOR with 0 leaves
    // it so.
    uint32_t empty;
    CrcFunction table;
    CrcFunction bitwise;  // nullptr: the model has no bit-by-bit form
};

// A new row also changes the counts expected in HasEveryModelAndBitwiseForm. The fields are
// positional, so poly, init, xorOut, check and empty are easily swapped without a compile error;
// the check value and empty input tests are what catch that.
const Model kModels[] = {
    {"crc4G704", 4, 0x3, 0x0, true, 0x0, 0x7, 0x0, crc4G704, crc4G704Bitwise},
    {"crc5EpcC1g2", 5, 0x09, 0x09, false, 0x00, 0x00, 0x09, crc5EpcC1g2, crc5EpcC1g2Bitwise},
    {"crc5G704", 5, 0x15, 0x00, true, 0x00, 0x07, 0x00, crc5G704, crc5G704Bitwise},
    {"crc5Usb", 5, 0x05, 0x1F, true, 0x1F, 0x19, 0x00, crc5Usb, crc5UsbBitwise},
    {"crc6G704", 6, 0x03, 0x00, true, 0x00, 0x06, 0x00, crc6G704, crc6G704Bitwise},
    {"crc7Mmc", 7, 0x09, 0x00, false, 0x00, 0x75, 0x00, crc7Mmc, crc7MmcBitwise},
    {"crc8Smbus", 8, 0x07, 0x00, false, 0x00, 0xF4, 0x00, crc8Smbus, crc8SmbusBitwise},
    {"crc8I4321", 8, 0x07, 0x00, false, 0x55, 0xA1, 0x55, crc8I4321, crc8I4321Bitwise},
    {"crc8Rohc", 8, 0x07, 0xFF, true, 0x00, 0xD0, 0xFF, crc8Rohc, crc8RohcBitwise},
    {"crc8MaximDow", 8, 0x31, 0x00, true, 0x00, 0xA1, 0x00, crc8MaximDow, crc8MaximDowBitwise},
    {"crc8Cdma2000", 8, 0x9B, 0xFF, false, 0x00, 0xDA, 0xFF, crc8Cdma2000, nullptr},
    {"crc8Darc", 8, 0x39, 0x00, true, 0x00, 0x15, 0x00, crc8Darc, nullptr},
    {"crc8DvbS2", 8, 0xD5, 0x00, false, 0x00, 0xBC, 0x00, crc8DvbS2, nullptr},
    {"crc8Tech3250", 8, 0x1D, 0xFF, true, 0x00, 0x97, 0xFF, crc8Tech3250, nullptr},
    {"crc8ICode", 8, 0x1D, 0xFD, false, 0x00, 0x7E, 0xFD, crc8ICode, nullptr},
    {"crc8Wcdma", 8, 0x9B, 0x00, true, 0x00, 0x25, 0x00, crc8Wcdma, nullptr},
    {"crc16Arc", 16, 0x8005, 0x0000, true, 0x0000, 0xBB3D, 0x0000, crc16Arc, crc16ArcBitwise},
    {"crc16MaximDow", 16, 0x8005, 0x0000, true, 0xFFFF, 0x44C2, 0xFFFF, crc16MaximDow,
     crc16MaximDowBitwise},
    {"crc16Usb", 16, 0x8005, 0xFFFF, true, 0xFFFF, 0xB4C8, 0x0000, crc16Usb, crc16UsbBitwise},
    {"crc16Modbus", 16, 0x8005, 0xFFFF, true, 0x0000, 0x4B37, 0xFFFF, modbus, crc16ModbusBitwise},
    {"crc16Kermit", 16, 0x1021, 0x0000, true, 0x0000, 0x2189, 0x0000, crc16Kermit,
     crc16KermitBitwise},
    {"crc16Ibm3740", 16, 0x1021, 0xFFFF, false, 0x0000, 0x29B1, 0xFFFF, crc16Ibm3740,
     crc16Ibm3740Bitwise},
    {"crc16IbmSdlc", 16, 0x1021, 0xFFFF, true, 0xFFFF, 0x906E, 0x0000, crc16IbmSdlc,
     crc16IbmSdlcBitwise},
    {"crc16Xmodem", 16, 0x1021, 0x0000, false, 0x0000, 0x31C3, 0x0000, crc16Xmodem,
     crc16XmodemBitwise},
    {"crc16Dnp", 16, 0x3D65, 0x0000, true, 0xFFFF, 0xEA82, 0xFFFF, crc16Dnp, crc16DnpBitwise},
    {"crc16SpiFujitsu", 16, 0x1021, 0x1D0F, false, 0x0000, 0xE5CC, 0x1D0F, crc16SpiFujitsu,
     nullptr},
    {"crc16Umts", 16, 0x8005, 0x0000, false, 0x0000, 0xFEE8, 0x0000, crc16Umts, nullptr},
    {"crc16Cdma2000", 16, 0xC867, 0xFFFF, false, 0x0000, 0x4C06, 0xFFFF, crc16Cdma2000, nullptr},
    {"crc16Dds110", 16, 0x8005, 0x800D, false, 0x0000, 0x9ECF, 0x800D, crc16Dds110, nullptr},
    {"crc16DectR", 16, 0x0589, 0x0000, false, 0x0001, 0x007E, 0x0001, crc16DectR, nullptr},
    {"crc16DectX", 16, 0x0589, 0x0000, false, 0x0000, 0x007F, 0x0000, crc16DectX, nullptr},
    {"crc16En13757", 16, 0x3D65, 0x0000, false, 0xFFFF, 0xC2B7, 0xFFFF, crc16En13757, nullptr},
    {"crc16Genibus", 16, 0x1021, 0xFFFF, false, 0xFFFF, 0xD64E, 0x0000, crc16Genibus, nullptr},
    {"crc16Mcrf4xx", 16, 0x1021, 0xFFFF, true, 0x0000, 0x6F91, 0xFFFF, crc16Mcrf4xx, nullptr},
    {"crc16Riello", 16, 0x1021, 0xB2AA, true, 0x0000, 0x63D0, 0x554D, crc16Riello, nullptr},
    {"crc16T10Dif", 16, 0x8BB7, 0x0000, false, 0x0000, 0xD0DB, 0x0000, crc16T10Dif, nullptr},
    {"crc16Teledisk", 16, 0xA097, 0x0000, false, 0x0000, 0x0FB3, 0x0000, crc16Teledisk, nullptr},
    {"crc16Tms37157", 16, 0x1021, 0x89EC, true, 0x0000, 0x26B1, 0x3791, crc16Tms37157, nullptr},
    {"crc16IsoIec144433A", 16, 0x1021, 0xC6C6, true, 0x0000, 0xBF05, 0x6363, crc16IsoIec144433A,
     nullptr},
    {"crc32IsoHdlc", 32, 0x04C11DB7, 0xFFFFFFFF, true, 0xFFFFFFFF, 0xCBF43926, 0x00000000,
     crc32IsoHdlc, crc32IsoHdlcBitwise},
    {"crc32Mpeg2", 32, 0x04C11DB7, 0xFFFFFFFF, false, 0x00000000, 0x0376E6E7, 0xFFFFFFFF,
     crc32Mpeg2, crc32Mpeg2Bitwise},
    {"crc32Bzip2", 32, 0x04C11DB7, 0xFFFFFFFF, false, 0xFFFFFFFF, 0xFC891918, 0x00000000,
     crc32Bzip2, nullptr},
    {"crc32Cksum", 32, 0x04C11DB7, 0x00000000, false, 0xFFFFFFFF, 0x765E7680, 0xFFFFFFFF,
     crc32Cksum, nullptr},
    {"crc32Jamcrc", 32, 0x04C11DB7, 0xFFFFFFFF, true, 0x00000000, 0x340BC6D9, 0xFFFFFFFF,
     crc32Jamcrc, nullptr},
    {"crc32Xfer", 32, 0x000000AF, 0x00000000, false, 0x00000000, 0xBD0BE338, 0x00000000, crc32Xfer,
     nullptr},
    {"crc32Iscsi", 32, 0x1EDC6F41, 0xFFFFFFFF, true, 0xFFFFFFFF, 0xE3069283, 0x00000000, crc32Iscsi,
     nullptr},
    {"crc32Base91D", 32, 0xA833982B, 0xFFFFFFFF, true, 0xFFFFFFFF, 0x87315576, 0x00000000,
     crc32Base91D, nullptr},
    {"crc32Aixm", 32, 0x814141AB, 0x00000000, false, 0x00000000, 0x3010BF7F, 0x00000000, crc32Aixm,
     nullptr},
};

// Mirrors the lowest bits of value: bit i moves to bits - 1 - i, and anything above is dropped.
// With 8 bits, 0x31 (00110001) becomes 0x8C (10001100).
uint32_t reflect(uint32_t value, int bits) {
    uint32_t out = 0;
    for (int i = 0; i < bits; ++i) {
        if ((value >> i) & 1u) {
            out |= 1u << (bits - 1 - i);
        }
    }
    return out;
}

// The textbook definition, one message bit at a time, most significant
// register bit first; reflection is done on the bytes and on the result.
uint32_t referenceCrc(const Model &m, const std::vector<unsigned char> &data) {
    // Width 32 is handled apart because shifting a 32-bit one by 32 is undefined in C++. For width
    // 5 the expression gives 0x1F.
    const uint32_t mask = m.width == 32 ? 0xFFFFFFFFu : (1u << m.width) - 1u;
    uint32_t reg = m.init;
    for (unsigned char byte : data) {
        // The loop below takes bits from 7 down to 0, so a reflected byte is fed in least
        // significant bit first, as these models require.
        const uint32_t in = m.reflected ? reflect(byte, 8) : byte;
        for (int k = 7; k >= 0; --k) {
            // The message bit is combined with the register's top bit one at a time, which is why
            // widths below 8 need no special alignment. Higher bits of both shifted values are cut
            // off by the final & 1u. For crc8Smbus and the single byte 0x01, seven zero bits leave
            // the register at 0, then the last bit makes top 1 and the result 0x07.
            const uint32_t top = ((reg >> (m.width - 1)) ^ (in >> k)) & 1u;
            reg = (reg << 1) & mask;
            if (top != 0) {
                reg ^= m.poly;
            }
        }
    }
    // Reflection comes before the final XOR. The reflected rows have an xorOut of zero or all
    // ones, which looks the same either way round, but the order would matter for a new row with
    // any other value.
    if (m.reflected) {
        reg = reflect(reg, m.width);
    }
    return reg ^ m.xorOut;
}

// For an empty vector data() may be null, so the functions are expected not to read through the
// pointer when the length is 0.
unsigned int run(CrcFunction f, const std::vector<unsigned char> &data) {
    return f(data.data(), static_cast<unsigned int>(data.size()));
}

// Nine ASCII bytes with no terminating zero; building this from the array of a string literal
// would add a tenth byte and change the results.
const std::vector<unsigned char> kCheckString = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};

// The other tests loop over kModels, so a deleted row or a bitwise entry turned into nullptr would
// only shrink their coverage silently. These counts make such a loss visible.
TEST(CrcCatalogue, HasEveryModelAndBitwiseForm) {
    int bitwise = 0;
    for (const Model &m : kModels) {
        bitwise += m.bitwise != nullptr ? 1 : 0;
    }
    EXPECT_EQ(std::size(kModels), 48u);
    EXPECT_EQ(bitwise, 21);
}

TEST(CrcCatalogue, CheckValueInEveryForm) {
    for (const Model &m : kModels) {
        EXPECT_EQ(run(m.table, kCheckString), m.check) << m.name;
        if (m.bitwise != nullptr) {
            EXPECT_EQ(run(m.bitwise, kCheckString), m.check) << m.name << "Bitwise";
        }
        // Tests the row and referenceCrc() themselves. If this fails while the two checks above
        // pass, look at the row's parameters or the reference, not at the catalogue.
        EXPECT_EQ(referenceCrc(m, kCheckString), m.check) << m.name << " (test model)";
    }
}

TEST(CrcCatalogue, EmptyInputGivesRegisterStartXorFinal) {
    for (const Model &m : kModels) {
        EXPECT_EQ(run(m.table, {}), m.empty) << m.name;
        if (m.bitwise != nullptr) {
            EXPECT_EQ(run(m.bitwise, {}), m.empty) << m.name << "Bitwise";
        }
        EXPECT_EQ(referenceCrc(m, {}), m.empty) << m.name << " (test model)";
    }
    // The reflected register starts at the reflected initial value.
    EXPECT_EQ(crc16Riello(nullptr, 0), 0x554Du);
    EXPECT_EQ(crc16Tms37157(nullptr, 0), 0x3791u);
    EXPECT_EQ(crc16IsoIec144433A(nullptr, 0), 0x6363u);
    // The final XOR decides what is seen here: Modbus and Usb both start at 0xFFFF, but Usb XORs
    // with 0xFFFF and ends at 0. DectR starts at 0 and shows its final XOR of 1.
    EXPECT_EQ(crc16Modbus(nullptr, 0), 0xFFFF);
    EXPECT_EQ(crc16Usb(nullptr, 0), 0x0000u);
    EXPECT_EQ(crc16DectR(nullptr, 0), 0x0001u);
}

TEST(CrcCatalogue, EveryFunctionMatchesTheBitModelOnRandomBuffers) {
    // The fixed seed repeats the same buffers on each run with a given standard library. The
    // distributions' algorithm is left to the library, so another one may produce different
    // buffers.
    std::mt19937 random(20261217);
    std::uniform_int_distribution<int> lengths(0, 300);
    // Drawn as int and cast below, since the standard does not allow character types for this
    // distribution.
    std::uniform_int_distribution<int> bytes(0, 255);
    for (int round = 0; round < 40; ++round) {
        std::vector<unsigned char> data(static_cast<size_t>(lengths(random)));
        for (unsigned char &b : data) {
            b = static_cast<unsigned char>(bytes(random));
        }
        for (const Model &m : kModels) {
            const uint32_t expected = referenceCrc(m, data);
            // ASSERT ends the test at the first mismatch, so one wrong function does not report
            // again for the remaining rounds.
            ASSERT_EQ(run(m.table, data), expected) << m.name << ", " << data.size() << " bytes";
            if (m.bitwise != nullptr) {
                ASSERT_EQ(run(m.bitwise, data), expected)
                    << m.name << "Bitwise, " << data.size() << " bytes";
            }
        }
    }
}

// Both models are 8 bits wide but differ in polynomial and bit order: 0x1D unreflected against
// 0x9B reflected. Swapping their tables would change these values.
TEST(CrcCatalogue, ModelsOfOneWidthUseTheirOwnPolynomialsTable) {
    EXPECT_EQ(run(crc8ICode, kCheckString), 0x7Eu);
    EXPECT_EQ(run(crc8Wcdma, kCheckString), 0x25u);
}

template <typename Table>
struct TableCase {
    const char *name;
    // A reference, so a case points at the catalogue's own table and does not copy it.
    const Table &constant;
    Table (*builder)();
};

// Taking the array by reference lets the compiler deduce N along with Table. A failed ASSERT
// returns from this function only, so the caller still goes on to the tables of the next entry
// width.
template <typename Table, size_t N>
void expectBuildersReproduce(const TableCase<Table> (&cases)[N]) {
    for (const TableCase<Table> &c : cases) {
        const Table built = c.builder();
        for (size_t i = 0; i < built.size(); ++i) {
            ASSERT_EQ(built[i], c.constant[i]) << c.name << " entry " << i;
        }
    }
}

TEST(CrcCatalogue, EveryBuilderReproducesItsTable) {
    const TableCase<CrcTable8> tables8[] = {
        {"crcTableReflected0C", crcTableReflected0C, makeReflected0CTable},
        {"crcTableNormal48", crcTableNormal48, makeNormal48Table},
        {"crcTableReflected15", crcTableReflected15, makeReflected15Table},
        {"crcTableReflected14", crcTableReflected14, makeReflected14Table},
        {"crcTableReflected30", crcTableReflected30, makeReflected30Table},
        {"crcTableNormal12", crcTableNormal12, makeNormal12Table},
        {"crcTableNormal07", crcTableNormal07, makeNormal07Table},
        {"crcTableReflectedE0", crcTableReflectedE0, makeReflectedE0Table},
        {"crcTableReflected8C", crcTableReflected8C, makeReflected8CTable},
        {"crcTableNormal9B", crcTableNormal9B, makeNormal9BTable},
        {"crcTableReflected9C", crcTableReflected9C, makeReflected9CTable},
        {"crcTableNormalD5", crcTableNormalD5, makeNormalD5Table},
        {"crcTableReflectedB8", crcTableReflectedB8, makeReflectedB8Table},
        {"crcTableNormal1D", crcTableNormal1D, makeNormal1DTable},
        {"crcTableReflectedD9", crcTableReflectedD9, makeReflectedD9Table},
    };
    const TableCase<CrcTable16> tables16[] = {
        {"crcTableReflectedA001", crcTableReflectedA001, makeReflectedA001Table},
        {"crcTableReflected8408", crcTableReflected8408, makeReflected8408Table},
        {"crcTableNormal1021", crcTableNormal1021, makeNormal1021Table},
        {"crcTableReflectedA6BC", crcTableReflectedA6BC, makeReflectedA6BCTable},
        {"crcTableNormal8005", crcTableNormal8005, makeNormal8005Table},
        {"crcTableNormalC867", crcTableNormalC867, makeNormalC867Table},
        {"crcTableNormal0589", crcTableNormal0589, makeNormal0589Table},
        {"crcTableNormal3D65", crcTableNormal3D65, makeNormal3D65Table},
        {"crcTableNormal8BB7", crcTableNormal8BB7, makeNormal8BB7Table},
        {"crcTableNormalA097", crcTableNormalA097, makeNormalA097Table},
    };
    const TableCase<CrcTable32> tables32[] = {
        {"crcTableReflectedEDB88320", crcTableReflectedEDB88320, makeReflectedEDB88320Table},
        {"crcTableNormal04C11DB7", crcTableNormal04C11DB7, makeNormal04C11DB7Table},
        {"crcTableNormal000000AF", crcTableNormal000000AF, makeNormal000000AFTable},
        {"crcTableReflected82F63B78", crcTableReflected82F63B78, makeReflected82F63B78Table},
        {"crcTableReflectedD419CC15", crcTableReflectedD419CC15, makeReflectedD419CC15Table},
        {"crcTableNormal814141AB", crcTableNormal814141AB, makeNormal814141ABTable},
    };
    expectBuildersReproduce(tables8);
    expectBuildersReproduce(tables16);
    expectBuildersReproduce(tables32);
    // Fixes the number of cases at 15 + 10 + 6, so that a table dropped from the lists does not go
    // unnoticed.
    EXPECT_EQ(std::size(tables8) + std::size(tables16) + std::size(tables32), 31u);
}

}  // namespace
