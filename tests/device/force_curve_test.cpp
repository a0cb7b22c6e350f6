/*
 * Checks the conversion between the five curve parameters of the device and the curve shown for a
 * channel, in both directions. One way, the parameters become five points whose positions are
 * multiplied by the channel's factor; the other way, three edited points are divided by it and
 * turned back into slopes and breakpoints. The remaining tests cover the axis limits and the place
 * of the parameters in the UART records. One sample curve serves the shape, round-trip and record
 * tests, so new numbers there also need new expected points and record bytes.
 */
#include "force_curve.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr double kPitch = 4.125;
constexpr double kRoll = 4.5;

// The values are exact in binary floating point, which lets the tests compare with plain equality.
// With the curve's ends at -20 and 20, the outer forces are -4 - 16 * 2 = -36 and 4 + 16 * 3 = 52.
CurveParameters sampleCurve() {
    CurveParameters curve;
    curve.slope1 = 2.0f;
    curve.slope2 = 1.0f;
    curve.slope3 = 3.0f;
    curve.point1 = -4.0f;
    curve.point2 = 4.0f;
    return curve;
}

struct ShapeCase {
    const char *name;
    double factor;
    CurveShape expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. It makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const ShapeCase &c, std::ostream *os) {
    *os << c.name;
}

class CurveShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CurveShapeTest, ScalesPositionsNotForces) {
    // On pitch the end at 20 moves to 20 * 4.125 = 82.5 and the breakpoint at 4 to 16.5, while the
    // forces 52 and 4 stay as they are.
    EXPECT_EQ(curveShape(sampleCurve(), GetParam().factor), GetParam().expected);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Channels, CurveShapeTest,
    ::testing::Values(
        ShapeCase{"Device", 1.0, {{{-20, -36}, {-4, -4}, {0, 0}, {4, 4}, {20, 52}}}},
        ShapeCase{"Pitch", kPitch, {{{-82.5, -36}, {-16.5, -4}, {0, 0}, {16.5, 4}, {82.5, 52}}}},
        ShapeCase{"Roll", kRoll, {{{-90, -36}, {-18, -4}, {0, 0}, {18, 4}, {90, 52}}}}),
    [](const ::testing::TestParamInfo<ShapeCase> &info) { return std::string(info.param.name); });

TEST(CurveEdit, SecondBreakpointMirrorsTheFirst) {
    const CurveEdit edit{{-80, -30}, {-12.5, -7.25}, {70, 40}};
    // The edit stores just the first breakpoint. The second is its negation in both position and
    // force, and the centre stays at (0, 0).
    EXPECT_EQ(edit.secondBreak(), (CurvePoint{12.5, 7.25}));
    EXPECT_EQ(edit.shape(),
              (CurveShape{{{-80, -30}, {-12.5, -7.25}, {0, 0}, {12.5, 7.25}, {70, 40}}}));
}

TEST(CurveEdit, ShownCurveGivesItsParametersBack) {
    for (double factor : {kPitch, kRoll}) {
        const CurveShape shape = curveShape(sampleCurve(), factor);
        // Points 2 and 3 are left out because they follow from the others: the centre is fixed and
        // the second breakpoint is the mirrored first.
        const CurveEdit edit{shape[0], shape[1], shape[4]};
        EXPECT_EQ(curveFromEdit(edit, factor), sampleCurve()) << factor;
    }
}

struct SlopeCase {
    const char *name;
    CurveEdit edit;
    CurveParameters expected;
};

void PrintTo(const SlopeCase &c, std::ostream *os) {
    *os << c.name;
}

class CurveFromEditTest : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(CurveFromEditTest, OnPitch) {
    EXPECT_EQ(curveFromEdit(GetParam().edit, kPitch), GetParam().expected);
}

// The expected values are slope1, slope2, slope3, point1 and point2. In the last case the
// positions divided by 4.125 are -10, -2 and 10, so the slopes are (-1 + 10) / 8, (1 + 1) / 4 and
// (20 - 1) / 8.
INSTANTIATE_TEST_SUITE_P(
    Slopes, CurveFromEditTest,
    ::testing::Values(
        // Left end on the first breakpoint: no width, slope 1.
        SlopeCase{"LeftEndOnBreakpoint",
                  {{-16.5, -10}, {-16.5, -4}, {82.5, 52}},
                  {1.0f, 1.0f, 3.0f, -4.0f, 4.0f}},
        // Breakpoint at the centre: both breakpoints 0, middle slope 1.
        SlopeCase{"BreakpointAtCentre",
                  {{-82.5, -40}, {0, 0}, {82.5, 40}},
                  {2.0f, 1.0f, 2.0f, 0.0f, 0.0f}},
        // Right end on the second breakpoint.
        SlopeCase{"RightEndOnBreakpoint",
                  {{-82.5, -36}, {-16.5, -4}, {16.5, 30}},
                  {2.0f, 1.0f, 1.0f, -4.0f, 4.0f}},
        // Forces are not divided by the factor; slopes of odd values are
        // computed in double and only then stored as f32.
        SlopeCase{"ForcesNotScaled",
                  {{-41.25, -10}, {-8.25, -1}, {41.25, 20}},
                  {float(9.0 / 8.0), float(2.0 / 4.0), float(19.0 / 8.0), -2.0f, 2.0f}}),
    [](const ::testing::TestParamInfo<SlopeCase> &info) { return std::string(info.param.name); });

TEST(CurveFromEdit, SlopeIsComputedInDouble) {
    // Box values whose slope, worked out in float, ends one step away from
    // the double result rounded once to f32.
    const CurveEdit edit{{-50.03, -36.01}, {-1.01, -0.07}, {82.5, 52}};
    // Each position is divided by the factor before the subtraction. Subtracting first could round
    // differently, and the exact comparison below would then fail.
    const double slope = (-0.07 - -36.01) / (-1.01 / kPitch - -50.03 / kPitch);
    EXPECT_EQ(curveFromEdit(edit, kPitch).slope1, static_cast<fp32>(slope));
    EXPECT_EQ(curveFromEdit(edit, kPitch).point1, static_cast<fp32>(-1.01 / kPitch));
}

TEST(SegmentSlope, ZeroWidthIsExactlyOne) {
    // Both points lie at position 3, so the force difference of -60 is ignored and there is no
    // division by zero. The second pair is the normal case, 8 / 4 = 2.
    EXPECT_EQ(segmentSlope({3, 10}, {3, -50}), 1.0);
    EXPECT_EQ(segmentSlope({-2, 0}, {2, 8}), 2.0);
}

TEST(CurveAxes, PitchAndRoll) {
    const CurveAxes pitch = curveAxes(0);
    // The limit has room for the sample curve's end at 82.5; on roll the same end falls exactly on
    // the limit of 90.
    EXPECT_EQ(pitch.positionLimit, 83.0);
    EXPECT_EQ(pitch.forceLimit, 120.0);
    EXPECT_FALSE(pitch.degrees);
    const CurveAxes roll = curveAxes(1);
    EXPECT_EQ(roll.positionLimit, 90.0);
    EXPECT_EQ(roll.forceLimit, 60.0);
    EXPECT_TRUE(roll.degrees);
}

TEST(CurveRecords, ReadFromChannelRecordsWrittenToTheCurveRecord) {
    UART_get_chan_config_t reply{};
    reply.slope_1 = 2.0f;
    reply.slope_2 = 1.0f;
    reply.slope_3 = 3.0f;
    reply.point_1 = -4.0f;
    reply.point_2 = 4.0f;
    EXPECT_EQ(curveOf(reply), sampleCurve());
    UART_set_chan_config_t work{};
    // A raw copy from one record type to the other keeps the curve only if its fields have the
    // same offsets in both. Moving a field in one struct breaks this check.
    std::memcpy(&work, &reply, sizeof work);
    EXPECT_EQ(curveOf(work), sampleCurve());

    UART_set_force_curve_t record{};
    writeCurve(record, sampleCurve());
    unsigned char bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    const float expected[5] = {2.0f, 1.0f, 3.0f, -4.0f, 4.0f};
    // The five floats must lie without gaps from byte 6 to byte 25, in the order of the array
    // above.
    EXPECT_EQ(std::memcmp(bytes + 6, expected, sizeof expected), 0);
}

}  // namespace
