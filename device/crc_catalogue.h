// The catalogue of cyclic redundancy checks: the published CRC models from 4
// to 32 bits, each as a table-driven function and, for many, as a bit-by-bit
// function that gives the same value. The device link uses CRC-16/MODBUS;
// the others are part of the checksum toolkit.
//
// Every function takes the bytes and their count and returns the checksum in
// the low width bits (crc16Modbus keeps its 16-bit result). Length 0 gives
// the initial value (reflected for reflected models) XOR the final XOR.
//
// Models below 8 bits work on an 8-bit register: reflected ones in its low
// bits, normal ones (CRC-5/EPC-C1G2, CRC-7/MMC) in its top bits with the
// polynomial and initial value shifted up, and the result shifted down.
//
// The lookup tables are constants; each has a builder that computes it from
// its polynomial (named after the polynomial as the table uses it).
#pragma once

#include <array>
#include <cstdint>

using CrcTable8 = std::array<uint8_t, 256>;
using CrcTable16 = std::array<uint16_t, 256>;
using CrcTable32 = std::array<uint32_t, 256>;

// ---- Table-driven functions (and bit-by-bit forms, suffix Bitwise) ----

unsigned int crc4G704(const unsigned char *data, unsigned int length);
// No function here takes a running value, so a message must lie whole in one buffer; a checksum
// cannot be continued from a first piece to a second.
unsigned int crc4G704Bitwise(const unsigned char *data, unsigned int length);
// The model starts from 0x09 and has no final XOR, so length 0 gives 9, not 0.
unsigned int crc5EpcC1g2(const unsigned char *data, unsigned int length);
unsigned int crc5EpcC1g2Bitwise(const unsigned char *data, unsigned int length);
unsigned int crc5G704(const unsigned char *data, unsigned int length);
unsigned int crc5G704Bitwise(const unsigned char *data, unsigned int length);
// The count is in whole bytes, so an 11-bit USB token field cannot be passed as it is.
unsigned int crc5Usb(const unsigned char *data, unsigned int length);
unsigned int crc5UsbBitwise(const unsigned char *data, unsigned int length);
unsigned int crc6G704(const unsigned char *data, unsigned int length);
unsigned int crc6G704Bitwise(const unsigned char *data, unsigned int length);
// The result sits in the low 7 bits. An MMC or SD command frame carries it above an end bit of 1,
// so a caller building one needs (crc << 1) | 1.
unsigned int crc7Mmc(const unsigned char *data, unsigned int length);
unsigned int crc7MmcBitwise(const unsigned char *data, unsigned int length);
unsigned int crc8Smbus(const unsigned char *data, unsigned int length);
unsigned int crc8SmbusBitwise(const unsigned char *data, unsigned int length);
// Same polynomial and start as crc8Smbus with a final XOR of 0x55, so for equal input the two
// differ by exactly 0x55.
unsigned int crc8I4321(const unsigned char *data, unsigned int length);
unsigned int crc8I4321Bitwise(const unsigned char *data, unsigned int length);
unsigned int crc8Rohc(const unsigned char *data, unsigned int length);
unsigned int crc8RohcBitwise(const unsigned char *data, unsigned int length);
unsigned int crc8MaximDow(const unsigned char *data, unsigned int length);
unsigned int crc8MaximDowBitwise(const unsigned char *data, unsigned int length);
unsigned int crc8Cdma2000(const unsigned char *data, unsigned int length);
unsigned int crc8Darc(const unsigned char *data, unsigned int length);
unsigned int crc8DvbS2(const unsigned char *data, unsigned int length);
unsigned int crc8Tech3250(const unsigned char *data, unsigned int length);
// Shares polynomial 0x1D with crc8Tech3250, but runs top bit first from 0xFD, where that model is
// reflected and starts from 0xFF; neither can stand in for the other.
unsigned int crc8ICode(const unsigned char *data, unsigned int length);
unsigned int crc8Wcdma(const unsigned char *data, unsigned int length);
unsigned int crc16Arc(const unsigned char *data, unsigned int length);
unsigned int crc16ArcBitwise(const unsigned char *data, unsigned int length);
// For equal input this is crc16Arc XOR 0xFFFF.
unsigned int crc16MaximDow(const unsigned char *data, unsigned int length);
unsigned int crc16MaximDowBitwise(const unsigned char *data, unsigned int length);
// For equal input this is crc16Modbus XOR 0xFFFF, so length 0 gives 0 here and 0xFFFF there.
unsigned int crc16Usb(const unsigned char *data, unsigned int length);
unsigned int crc16UsbBitwise(const unsigned char *data, unsigned int length);
// completeFrame, frameIsGood and compactFrame all rest on this value, so a change to it breaks
// both sending and receiving.
uint16_t crc16Modbus(const unsigned char *data, unsigned int length);
unsigned int crc16ModbusBitwise(const unsigned char *data, unsigned int length);
unsigned int crc16Kermit(const unsigned char *data, unsigned int length);
unsigned int crc16KermitBitwise(const unsigned char *data, unsigned int length);
unsigned int crc16Ibm3740(const unsigned char *data, unsigned int length);
unsigned int crc16Ibm3740Bitwise(const unsigned char *data, unsigned int length);
// For equal input this is crc16Mcrf4xx XOR 0xFFFF.
unsigned int crc16IbmSdlc(const unsigned char *data, unsigned int length);
unsigned int crc16IbmSdlcBitwise(const unsigned char *data, unsigned int length);
// The start value is 0, so zero bytes in front of a message do not change the result; crc16Ibm3740
// has the same polynomial but starts from 0xFFFF and does notice them.
unsigned int crc16Xmodem(const unsigned char *data, unsigned int length);
unsigned int crc16XmodemBitwise(const unsigned char *data, unsigned int length);
unsigned int crc16Dnp(const unsigned char *data, unsigned int length);
unsigned int crc16DnpBitwise(const unsigned char *data, unsigned int length);
// Starts from 0x1D0F, which is what crc16Ibm3740 gives for two zero bytes; the result therefore
// equals crc16Ibm3740 over the message with two zero bytes put in front.
unsigned int crc16SpiFujitsu(const unsigned char *data, unsigned int length);
unsigned int crc16Umts(const unsigned char *data, unsigned int length);
unsigned int crc16Cdma2000(const unsigned char *data, unsigned int length);
unsigned int crc16Dds110(const unsigned char *data, unsigned int length);
// Differs from crc16DectX only by a final XOR of 1.
unsigned int crc16DectR(const unsigned char *data, unsigned int length);
unsigned int crc16DectX(const unsigned char *data, unsigned int length);
unsigned int crc16En13757(const unsigned char *data, unsigned int length);
unsigned int crc16Genibus(const unsigned char *data, unsigned int length);
unsigned int crc16Mcrf4xx(const unsigned char *data, unsigned int length);
// The start value 0xB2AA is reflected in the register, so length 0 gives 0x554D.
unsigned int crc16Riello(const unsigned char *data, unsigned int length);
unsigned int crc16T10Dif(const unsigned char *data, unsigned int length);
unsigned int crc16Teledisk(const unsigned char *data, unsigned int length);
unsigned int crc16Tms37157(const unsigned char *data, unsigned int length);
unsigned int crc16IsoIec144433A(const unsigned char *data, unsigned int length);
unsigned int crc32IsoHdlc(const unsigned char *data, unsigned int length);
unsigned int crc32IsoHdlcBitwise(const unsigned char *data, unsigned int length);
unsigned int crc32Mpeg2(const unsigned char *data, unsigned int length);
unsigned int crc32Mpeg2Bitwise(const unsigned char *data, unsigned int length);
unsigned int crc32Bzip2(const unsigned char *data, unsigned int length);
// The POSIX cksum command also feeds in the byte count after the data; this value matches the
// command's only if the caller has appended that count.
unsigned int crc32Cksum(const unsigned char *data, unsigned int length);
// The bitwise complement of crc32IsoHdlc for equal input, as crc32Bzip2 is of crc32Mpeg2.
unsigned int crc32Jamcrc(const unsigned char *data, unsigned int length);
unsigned int crc32Xfer(const unsigned char *data, unsigned int length);
unsigned int crc32Iscsi(const unsigned char *data, unsigned int length);
unsigned int crc32Base91D(const unsigned char *data, unsigned int length);
unsigned int crc32Aixm(const unsigned char *data, unsigned int length);

// ---- Lookup tables ----

extern const CrcTable8 crcTableReflected0C;
// The 5-bit polynomial 0x09 moved up 8 - 5 = 3 bits: 0x09 << 3 = 0x48.
extern const CrcTable8 crcTableNormal48;
extern const CrcTable8 crcTableReflected15;
// A reflected polynomial is reversed within its own width, not within 8 bits: 0x05 is 00101 in 5
// bits, which reversed is 10100, or 0x14.
extern const CrcTable8 crcTableReflected14;
extern const CrcTable8 crcTableReflected30;
// The 7-bit polynomial 0x09 moved up one bit; the same number as in CRC-5/EPC-C1G2, but another
// shift and so another table.
extern const CrcTable8 crcTableNormal12;
extern const CrcTable8 crcTableNormal07;
extern const CrcTable8 crcTableReflectedE0;
extern const CrcTable8 crcTableReflected8C;
extern const CrcTable8 crcTableNormal9B;
extern const CrcTable8 crcTableReflected9C;
extern const CrcTable8 crcTableNormalD5;
extern const CrcTable8 crcTableReflectedB8;
extern const CrcTable8 crcTableNormal1D;
extern const CrcTable8 crcTableReflectedD9;
// 0x8005 reversed over 16 bits, the polynomial of the ARC, MAXIM-DOW, USB and MODBUS models; they
// differ only in start value and final XOR.
extern const CrcTable16 crcTableReflectedA001;
extern const CrcTable16 crcTableReflected8408;
extern const CrcTable16 crcTableNormal1021;
// The reverse of 0x3D65: DNP and EN-13757 share a polynomial but take the bits in opposite order,
// hence two tables.
extern const CrcTable16 crcTableReflectedA6BC;
extern const CrcTable16 crcTableNormal8005;
extern const CrcTable16 crcTableNormalC867;
extern const CrcTable16 crcTableNormal0589;
extern const CrcTable16 crcTableNormal3D65;
extern const CrcTable16 crcTableNormal8BB7;
extern const CrcTable16 crcTableNormalA097;
extern const CrcTable32 crcTableReflectedEDB88320;
extern const CrcTable32 crcTableNormal04C11DB7;
extern const CrcTable32 crcTableNormal000000AF;
extern const CrcTable32 crcTableReflected82F63B78;
extern const CrcTable32 crcTableReflectedD419CC15;
extern const CrcTable32 crcTableNormal814141AB;

// ---- Table builders: each computes the table of the same polynomial ----

CrcTable8 makeReflected0CTable();
// Entry i of a normal table is what eight left shifts make of i in the register's top byte, XORing
// in the polynomial when a 1 drops out. For i = 1 that happens on the last shift, so entry 1 is
// the polynomial itself, here 0x48.
CrcTable8 makeNormal48Table();
CrcTable8 makeReflected15Table();
CrcTable8 makeReflected14Table();
CrcTable8 makeReflected30Table();
CrcTable8 makeNormal12Table();
CrcTable8 makeNormal07Table();
CrcTable8 makeReflectedE0Table();
CrcTable8 makeReflected8CTable();
CrcTable8 makeNormal9BTable();
CrcTable8 makeReflected9CTable();
CrcTable8 makeNormalD5Table();
CrcTable8 makeReflectedB8Table();
CrcTable8 makeNormal1DTable();
CrcTable8 makeReflectedD9Table();
// Entry i of a reflected table comes from eight right shifts of i, XORing in the polynomial when a
// 1 drops out. Entry 0x80 is thus 0xA001, and entry 0x40 is 0x5000 XOR 0xA001 = 0xF001.
CrcTable16 makeReflectedA001Table();
CrcTable16 makeReflected8408Table();
// Entries combine by XOR, which gives a quick check of a table: entry 1 is 0x1021, entry 2 is
// 0x2042 and entry 3 is their XOR, 0x3063.
CrcTable16 makeNormal1021Table();
CrcTable16 makeReflectedA6BCTable();
CrcTable16 makeNormal8005Table();
CrcTable16 makeNormalC867Table();
CrcTable16 makeNormal0589Table();
CrcTable16 makeNormal3D65Table();
CrcTable16 makeNormal8BB7Table();
CrcTable16 makeNormalA097Table();
CrcTable32 makeReflectedEDB88320Table();
CrcTable32 makeNormal04C11DB7Table();
// The polynomial's highest set bit is bit 7, so no entry reaches 0x8000; the zero upper halves are
// correct.
CrcTable32 makeNormal000000AFTable();
CrcTable32 makeReflected82F63B78Table();
CrcTable32 makeReflectedD419CC15Table();
CrcTable32 makeNormal814141ABTable();
