/*
 * Translates a force curve between the five parameters the controller holds and the points that
 * are drawn and edited. curveShape goes from parameters to points and curveFromEdit goes back;
 * both scale positions only, so forces pass through unchanged. The remaining functions copy the
 * parameters out of and into the UART records and pick the axis limits.
 */
#include "force_curve.h"

namespace {

template <class Record>
CurveParameters curveOfRecord(const Record &record) {
    CurveParameters curve;
    curve.slope1 = record.slope_1;
    curve.slope2 = record.slope_2;
    curve.slope3 = record.slope_3;
    curve.point1 = record.point_1;
    curve.point2 = record.point_2;
    return curve;
}

}  // namespace

CurveShape curveShape(const CurveParameters &curve, double positionFactor) {
    const double s1 = curve.slope1;
    const double s2 = curve.slope2;
    const double s3 = curve.slope3;
    const double b1 = curve.point1;
    const double b2 = curve.point2;
    // The outer line is s1 * p plus an offset that makes it meet the middle segment at b1. With s1
    // = 2, s2 = 1, b1 = -5 the offset is -5 + 10 = 5, so the force at -20 is -35.
    const CurvePoint left{-kCurveEnd, s1 * -kCurveEnd + (s2 * b1 - b1 * s1)};
    const CurvePoint firstBreak{b1, s2 * b1};
    const CurvePoint secondBreak{b2, s2 * b2};
    const CurvePoint right{kCurveEnd, s3 * kCurveEnd + (s2 * b2 - b2 * s3)};
    CurveShape shape{left, firstBreak, CurvePoint{}, secondBreak, right};
    // Scaling comes last because the line equations above need device positions.
    for (CurvePoint &point : shape) {
        point.position *= positionFactor;
    }
    return shape;
}

CurveShape CurveEdit::shape() const {
    return {leftEnd, firstBreak, CurvePoint{}, secondBreak(), rightEnd};
}

double segmentSlope(const CurvePoint &a, const CurvePoint &b) {
    const double run = b.position - a.position;
    if (run == 0.0) {
        return 1.0;
    }
    return (b.force - a.force) / run;
}

CurveParameters curveFromEdit(const CurveEdit &edit, double positionFactor) {
    // Slopes must be taken in device units, so the factor is divided out first; it must not be
    // zero. With factor 2, a display run of 10 is a device run of 5, which doubles the slope.
    auto toDevice = [positionFactor](const CurvePoint &p) {
        return CurvePoint{p.position / positionFactor, p.force};
    };
    const CurvePoint p1 = toDevice(edit.leftEnd);
    const CurvePoint p2 = toDevice(edit.firstBreak);
    const CurvePoint p4 = toDevice(edit.secondBreak());
    const CurvePoint p5 = toDevice(edit.rightEnd);
    CurveParameters curve;
    curve.slope1 = static_cast<fp32>(segmentSlope(p1, p2));
    curve.slope2 = static_cast<fp32>(segmentSlope(p2, p4));
    curve.slope3 = static_cast<fp32>(segmentSlope(p4, p5));
    curve.point1 = static_cast<fp32>(p2.position);
    curve.point2 = static_cast<fp32>(p4.position);
    return curve;
}

CurveAxes curveAxes(int channel) {
    if (channel == 0) {
        return {83.0, 120.0, false};
    }
    return {90.0, 60.0, true};
}

CurveParameters curveOf(const UART_get_chan_config_t &record) {
    return curveOfRecord(record);
}

CurveParameters curveOf(const UART_set_chan_config_t &record) {
    return curveOfRecord(record);
}

void writeCurve(UART_set_force_curve_t &record, const CurveParameters &curve) {
    record.slope_1 = curve.slope1;
    record.slope_2 = curve.slope2;
    record.slope_3 = curve.slope3;
    record.point_1 = curve.point1;
    record.point_2 = curve.point2;
}
