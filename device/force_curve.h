// The force curve of an axis: force against yoke position, three straight
// segments through the origin's middle segment. In device units, with
// slopes s1, s2, s3 and breakpoints b1 < b2:
//   b1 <= p <= b2:  F = s2 * p
//   p < b1:         F = s2 * b1 + s1 * (p - b1)
//   p > b2:         F = s2 * b2 + s3 * (p - b2)
// The curve is shown and edited from p = -20 to p = +20. Positions are shown
// as the device value times the channel's position factor (millimetres for
// pitch, degrees for roll); forces are shown as they are, in newtons.
#pragma once

#include <array>

#include "uart_records.h"

// The five parameters, as the controller holds them.
struct CurveParameters {
    fp32 slope1 = 0.0f;
    fp32 slope2 = 0.0f;
    fp32 slope3 = 0.0f;
    fp32 point1 = 0.0f;
    fp32 point2 = 0.0f;

    bool operator==(const CurveParameters &o) const {
        return slope1 == o.slope1 && slope2 == o.slope2 && slope3 == o.slope3 &&
               point1 == o.point1 && point2 == o.point2;
    }
};

struct CurvePoint {
    double position = 0.0;
    double force = 0.0;

    bool operator==(const CurvePoint &o) const {
        return position == o.position && force == o.force;
    }
};

// The ends of the drawn and edited curve, in device units.
constexpr double kCurveEnd = 20.0;

// The points shown for a curve, in display units, in the order left end,
// first breakpoint, centre (0, 0), second breakpoint, right end.
using CurveShape = std::array<CurvePoint, 5>;
CurveShape curveShape(const CurveParameters &curve, double positionFactor);

// The points the user edits, in display units. The second breakpoint is not
// edited: it mirrors the first through the origin.
struct CurveEdit {
    CurvePoint leftEnd;
    CurvePoint firstBreak;
    CurvePoint rightEnd;

    CurvePoint secondBreak() const { return {-firstBreak.position, -firstBreak.force}; }
    // The edited curve as it is drawn, in the order of CurveShape.
    CurveShape shape() const;
};

// The parameters of an edited curve: positions back to device units, each
// slope the rise over the run of its segment (exactly 1.0 for a segment of
// no width), in double precision and stored as f32. The order of the points
// is not checked.
CurveParameters curveFromEdit(const CurveEdit &edit, double positionFactor);

// The rise over the run from a to b, or 1.0 when a and b have one position.
double segmentSlope(const CurvePoint &a, const CurvePoint &b);

// The axes the curve of a channel is drawn on (0 pitch, anything else roll):
// positions and forces from -limit to +limit.
struct CurveAxes {
    double positionLimit;
    double forceLimit;
    bool degrees;  // roll positions are degrees, pitch millimetres
};
CurveAxes curveAxes(int channel);

// The parameters in a channel configuration record, and into the 0x40 record.
CurveParameters curveOf(const UART_get_chan_config_t &record);
CurveParameters curveOf(const UART_set_chan_config_t &record);
void writeCurve(UART_set_force_curve_t &record, const CurveParameters &curve);
