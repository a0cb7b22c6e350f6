// Counting the paint events a widget gets, and the pixels they ask it to
// paint, while `counting` is set.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>

class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget *widget) { widget->installEventFilter(this); }

    int count = 0;
    long long pixels = 0;
    bool counting = true;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        if (counting && event->type() == QEvent::Paint) {
            ++count;
            for (const QRect &rect : static_cast<QPaintEvent *>(event)->region()) {
                pixels += static_cast<long long>(rect.width()) * rect.height();
            }
        }
        return false;
    }
};
