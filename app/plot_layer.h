// Redrawing one buffered layer of a plot while repainting only part of the
// plot on screen.
#pragma once

#include <QRegion>

class QCPLayer;

// Redraws the buffered `layer` into its own buffer, as QCPLayer::replot()
// does, but clears only `changed` of that buffer and repaints only `changed`
// of the plot on screen, where replot() clears and repaints all of it.
// `changed` must hold every pixel the layer drew last time and every pixel it
// draws now. Where the plot's buffers are out of date (or the layer has no
// buffer of its own), the whole plot is replotted, as QCPLayer::replot() does
// too.
void replotLayerWithin(QCPLayer *layer, const QRegion &changed);
