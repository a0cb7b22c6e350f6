// What the feedback display shows: the selected channel's position, force
// and trim position, in the channel's display unit (millimetres for pitch,
// degrees for roll). The window redraws only when this changes.
#pragma once

#include "uart_records.h"

struct FeedbackView {
    int channel = 0;
    double position = 0.0;
    double force = 0.0;
    double trim = 0.0;

    bool operator==(const FeedbackView &o) const {
        return channel == o.channel && position == o.position && force == o.force && trim == o.trim;
    }
    bool operator!=(const FeedbackView &o) const { return !(*this == o); }
};

// The view of the current channel (1 roll, anything else pitch) from the
// stored feedback and the channels' position factors.
inline FeedbackView feedbackView(int currentChannel, const fp32 (&feedback)[2][3],
                                 const float (&positionFactor)[2]) {
    const int c = currentChannel == 1 ? 1 : 0;
    FeedbackView view;
    view.channel = c;
    view.position = double(feedback[c][0]) * double(positionFactor[c]);
    view.force = feedback[c][1];
    view.trim = double(feedback[c][2]) * double(positionFactor[c]);
    return view;
}
