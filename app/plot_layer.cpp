#include "plot_layer.h"

#include <QColor>
#include <QSharedPointer>

#include "qcustomplot.h"

namespace {

// QCPLayer::replot() clears the layer's buffer, draws the layer into it and
// then repaints the whole plot. These reach the protected parts it does that
// with, so that the clear and the repaint can be narrowed.
struct LayerParts : QCPLayer {
    static QSharedPointer<QCPAbstractPaintBuffer> buffer(const QCPLayer &layer) {
        return (layer.*&LayerParts::mPaintBuffer).toStrongRef();
    }
    static void drawToBuffer(QCPLayer &layer) { (layer.*&LayerParts::drawToPaintBuffer)(); }
};

struct PlotParts : QCustomPlot {
    static bool buffersOutOfDate(QCustomPlot &plot) {
        return (plot.*&PlotParts::hasInvalidatedPaintBuffers)();
    }
};

}  // namespace

void replotLayerWithin(QCPLayer *layer, const QRegion &changed) {
    QCustomPlot &plot = *layer->parentPlot();
    const QSharedPointer<QCPAbstractPaintBuffer> buffer = LayerParts::buffer(*layer);
    if (layer->mode() != QCPLayer::lmBuffered || !buffer || PlotParts::buffersOutOfDate(plot)) {
        layer->replot();
        return;
    }
    // The layer draws nothing outside `changed`, now or before: only that
    // part of its buffer is cleared.
    if (QCPPainter *painter = buffer->startPainting()) {
        painter->setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &rect : changed) {
            painter->fillRect(rect, Qt::transparent);
        }
        delete painter;
        buffer->donePainting();
    }
    LayerParts::drawToBuffer(*layer);
    // The buffer holds this layer alone, so it is up to date now.
    buffer->setInvalidated(false);
    plot.update(changed);
}
