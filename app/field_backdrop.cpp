#include "field_backdrop.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

FieldBackdrop::FieldBackdrop(QWidget *field) : QObject(field), field_(field) {
    watchBeneath();
    field->installEventFilter(this);
    field->setAttribute(Qt::WA_OpaquePaintEvent);
    field->update();
}

// Watches the field's ancestors of now, and no longer those it had before.
void FieldBackdrop::watchBeneath() {
    for (const QPointer<QWidget> &widget : qAsConst(beneath_)) {
        if (widget != nullptr) {
            widget->removeEventFilter(this);
        }
    }
    beneath_.clear();
    for (QWidget *widget = field_->parentWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        beneath_.append(widget);
        widget->installEventFilter(this);
        if (widget->isWindow()) {
            break;
        }
    }
}

bool FieldBackdrop::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
        case QEvent::Paint:
            if (watched == field_) {
                // However the ratio changed, the picture is never resampled.
                if (stale_ || picture_.devicePixelRatio() != field_->devicePixelRatioF()) {
                    takePicture();
                }
                QPainter painter(field_);
                painter.drawPixmap(0, 0, picture_);
            }
            break;
        case QEvent::ParentChange:
            // Shown again under its new parent, the field is painted anew.
            watchBeneath();
            stale_ = true;
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::StyleChange:
        case QEvent::PaletteChange:
        case QEvent::EnabledChange:
        case QEvent::ScreenChangeInternal:
        case QEvent::ActivationChange:
            stale_ = true;
            if (watched != field_) {
                field_->update();
            }
            break;
        default:
            break;
    }
    return false;
}

// What the widgets beneath paint over the field's rectangle, each as it
// paints itself (its own background and drawing, none of its children),
// from the window up to the field's parent.
void FieldBackdrop::takePicture() {
    const qreal ratio = field_->devicePixelRatioF();
    picture_ = QPixmap(field_->size() * ratio);
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    for (auto it = beneath_.crbegin(); it != beneath_.crend(); ++it) {
        QWidget *widget = *it;
        if (widget == nullptr) {
            continue;
        }
        const QRect area(field_->mapTo(widget, QPoint(0, 0)), field_->size());
        const QWidget::RenderFlags flags = widget->isWindow() || widget->autoFillBackground()
                                               ? QWidget::RenderFlags(QWidget::DrawWindowBackground)
                                               : QWidget::RenderFlags();
        widget->render(&picture_, QPoint(0, 0), QRegion(area), flags);
    }
    stale_ = false;
    ++picturesTaken_;
}
