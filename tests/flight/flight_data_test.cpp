// The flight-data records: which slot each source fills, with which factor,
// and what an integer slot gets from a value it cannot hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "flight_data.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The marker for a value that has no 32-bit integer form. It is also a legitimate result:
// -2147483648.9 truncates to exactly this number, so a slot holding it does not tell the two cases
// apart.
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

// Reads a slot by byte position, so a field that sits at the wrong place in the block shows up:
// slot 22 is bytes 88 to 91. The copy avoids reading the block through a pointer of another type.
// The slot is not range-checked; the highest one used here is 40, ending at byte 163.
float slotFloat(const FlightDataBlock &block, int slot) {
    float value;
    std::memcpy(&value, reinterpret_cast<const char *>(&block) + 4 * slot, 4);
    return value;
}

// Compares raw bits, so it serves integer and float slots alike. It is stricter than a float
// comparison: -0.0f equals 0.0f but has its sign bit set and would fail here.
bool slotIsZero(const FlightDataBlock &block, int slot) {
    std::uint32_t bits;
    std::memcpy(&bits, reinterpret_cast<const char *>(&block) + 4 * slot, 4);
    return bits == 0;
}

}  // namespace

TEST(FlightSlotInt, TruncatesTowardZeroAndMarksWhatDoesNotFit) {
    // The limits apply after truncation: 2147483647.9 still fits because its fraction is cut
    // first, while 2147483648.0 is the first value too large.
    const struct {
        double in;
        std::int32_t out;
    } cases[] = {
        {0.0, 0},
        {3.9, 3},
        {-3.9, -3},
        {19.44012, 19},
        {2147483647.9, 2147483647},
        {-2147483648.9, kIntMin},
        {2147483648.0, kIntMin},
        {1e12, kIntMin},
        {-1e12, kIntMin},
        {kNaN, kIntMin},
        {kInf, kIntMin},
        {-kInf, kIntMin},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(flightSlotInt(c.in), c.out) << c.in;
    }
    // The effect range check compares ground speed as unsigned: the marker
    // lies far outside its 0 to 2000.
    EXPECT_GT(static_cast<std::uint32_t>(kIntMin), 2000u);
}

// Every value k of a bridge packet set to 100 + k; the record shows each read
// value at its slot with its factor, and nothing in the slots a bridge leaves.
TEST(BridgeRecord, EachReadValueLandsInItsSlotWithItsFactor) {
    SimVarBlock raw;
    // Distinct inputs make a mix-up visible: a slot that shows 122 can only have been fed from k =
    // 22 with factor 1.
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        raw.values[k] = 100.0 + static_cast<double>(k);
    }
    SimVarBlock converted;
    convertBridgeValues(raw, converted);
    FlightDataBlock r;
    publishBridge(converted, r);

    // Slot 2, for example, takes k = 21 with factor 57, so it must hold 121 x 57 = 6897.
    const struct {
        int slot;
        int k;
        double factor;
    } floats[] = {
        {0, 6, 1},   {1, 22, 1},   {2, 21, 57},  {3, 27, 1},  {4, 28, 1},  {5, 23, 57},
        {8, 25, 1},  {18, 29, 1},  {19, 30, 1},  {20, 31, 1}, {21, 32, 1}, {22, 33, 60},
        {23, 34, 1}, {24, 35, 1},  {25, 36, 1},  {26, 37, 1}, {27, 38, 1}, {28, 39, 1},
        {29, 40, 1}, {30, 41, 57}, {31, 42, 57}, {32, 43, 1}, {33, 44, 1}, {34, 45, 1},
        {35, 46, 1}, {36, 47, 1},  {37, 48, 1},  {38, 49, 1}, {39, 50, 1}, {40, 51, 1},
    };
    for (const auto &c : floats) {
        EXPECT_FLOAT_EQ(slotFloat(r, c.slot), static_cast<float>((100.0 + c.k) * c.factor))
            << "slot " << c.slot;
    }
    // Integer fields are checked by name, as slotFloat would misread their bits. They come from k
    // = 24, 26 and 8.
    EXPECT_EQ(r.surfaceType, 124);
    EXPECT_EQ(r.stallWarning, 126);
    EXPECT_EQ(r.groundSpeed, 108);
    // The X-Plane record fills all of these slots but 12, so a bridge record must show zero there.
    for (int slot = 10; slot <= 17; ++slot) {
        EXPECT_TRUE(slotIsZero(r, slot)) << "slot " << slot;
    }
}

TEST(BridgeRecord, FactorsNegativeAirspeedAndUnfitValues) {
    SimVarBlock raw;
    // With the factors, 0.1 x 57 gives 5.7 and the vertical speed 10 x 60 gives 600.
    raw.values[kSimVarIncidenceAlpha] = 0.1;
    raw.values[kSimVarVerticalSpeed] = 10.0;
    raw.values[kSimVarAirspeedIndicated] = -4.0;
    raw.values[kSimVarGroundVelocity] = kNaN;
    raw.values[kSimVarSurfaceType] = 1e40;
    raw.values[kSimVarStallWarning] = -0.7;
    raw.values[kSimVarAltAboveGround] = 1e300;
    SimVarBlock converted;
    convertBridgeValues(raw, converted);
    FlightDataBlock r;
    publishBridge(converted, r);
    EXPECT_FLOAT_EQ(r.angleOfAttack, 5.7f);
    EXPECT_FLOAT_EQ(r.verticalSpeed, 600.0f);
    EXPECT_EQ(r.indicatedAirspeed, 0.0f);
    EXPECT_EQ(r.groundSpeed, kIntMin);
    EXPECT_EQ(r.surfaceType, kIntMin);
    EXPECT_EQ(r.stallWarning, 0);
    // Float slots have no marker: 1e300 exceeds the float range and becomes infinity. Refusing
    // such a packet is tested at the reader, not here.
    EXPECT_TRUE(std::isinf(r.heightAboveGround));
}

TEST(XPlaneRecord, DatarefsLandInTheirSlots) {
    float storage[kXPlaneDatarefValues];
    const float *buffers[kXPlaneDatarefCount];
    int at = 0;
    for (int i = 0; i < kXPlaneDatarefCount; ++i) {
        buffers[i] = storage + at;
        for (int j = 0; j < kXPlaneDatarefSizes[i]; ++j) {
            // The value names its origin: 162 is dataref 16, element 2. This stays unambiguous
            // while no dataref has more than ten values.
            storage[at++] = static_cast<float>(10 * i + j);
        }
    }
    ASSERT_EQ(at, kXPlaneDatarefValues);
    // A flat index matches the dataref number only while every dataref before it holds a single
    // value.
    storage[2] = 10.0f;  // groundspeed, m/s
    storage[9] = 3.8f;   // surface type
    XPlaneValues v;
    takeDatarefs(buffers, v);
    // These three bypass the dataref buffers and must appear in slots 15 to 17. The fractions are
    // exact in binary.
    v.ctrlPitch = 0.25f;
    v.ctrlRoll = -0.5f;
    v.ctrlYaw = 0.125f;
    FlightDataBlock r;
    publishXPlane(v, r);

    const struct {
        int slot;
        float value;
    } floats[] = {
        {1, 160},     {2, 40},   {3, 60},   {4, 70},   {5, 80},     {8, 110},
        {10, 130},    {11, 120}, {13, 140}, {14, 150}, {15, 0.25f}, {16, -0.5f},
        {17, 0.125f}, {22, 50},  {23, 160}, {24, 161}, {25, 162},   {26, 163},
        {27, 170},    {28, 171}, {29, 172}, {30, 180}, {31, 190},
    };
    for (const auto &c : floats) {
        EXPECT_FLOAT_EQ(slotFloat(r, c.slot), c.value) << "slot " << c.slot;
    }
    EXPECT_EQ(r.indicatedAirspeed, 0.0f);
    EXPECT_EQ(r.groundSpeed, 19);  // 10 x 1.944012, truncated
    EXPECT_EQ(r.surfaceType, 3);
    EXPECT_EQ(r.stallWarning, 100);
    for (int slot : {12, 18, 19, 20, 21, 32, 33, 34, 35, 36, 37, 38, 39, 40}) {
        EXPECT_TRUE(slotIsZero(r, slot)) << "slot " << slot;
    }

    v.indicatedAirspeed = -1.0f;
    publishXPlane(v, r);
    EXPECT_EQ(r.indicatedAirspeed, 0.0f);
    // A positive speed passes unchanged and replaces the zero left in the same record.
    v.indicatedAirspeed = 87.5f;
    publishXPlane(v, r);
    EXPECT_EQ(r.indicatedAirspeed, 87.5f);
}

// Metres per second become knots in double and are rounded once: a float
// factor puts some speeds a knot too high after truncation.
TEST(XPlaneRecord, KnotsAreFormedInDouble) {
    // 1.54320025 x 1.944012 is about 2.9999998, which must truncate to 2; the slightest upward
    // rounding makes it 3.
    const struct {
        float metresPerSecond;
        std::int32_t groundSpeed;
        const char *note;
    } cases[] = {
        {0.0f, 0, ""},
        {10.0f, 19, ""},
        {1.54320025f, 2, "the float factor gives 3"},
        {919.232971f, 1786, "the float factor gives 1787"},
        {3e38f, kIntMin, "beyond the float range: marked, not undefined"},
    };
    for (const auto &c : cases) {
        float storage[kXPlaneDatarefValues] = {};
        const float *buffers[kXPlaneDatarefCount];
        int at = 0;
        for (int i = 0; i < kXPlaneDatarefCount; ++i) {
            buffers[i] = storage + at;
            at += kXPlaneDatarefSizes[i];
        }
        storage[1] = c.metresPerSecond;  // true airspeed
        storage[2] = c.metresPerSecond;  // groundspeed
        XPlaneValues v;
        takeDatarefs(buffers, v);
        FlightDataBlock r;
        publishXPlane(v, r);
        EXPECT_EQ(r.groundSpeed, c.groundSpeed) << c.metresPerSecond << " " << c.note;
        // The true airspeed takes the same conversion.
        EXPECT_EQ(v.trueAirspeedKts, v.groundSpeedKts) << c.metresPerSecond << " " << c.note;
    }
}
