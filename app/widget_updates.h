// Setting a widget's text, number or style only when it changes, so that
// the periodic displays never repaint (or re-polish) what did not change.
//
// A text or number for a field or LCD that nobody can see (the widget or a
// page it sits on is hidden, so it would not show even with its window shown)
// is not set: setting it would lay the text out for nothing. It is kept beside
// the widget and set when the widget is shown, so the widget then shows what
// it would have shown. textToShow() and numberToShow() give what a widget
// shows, or will show once it is visible: read those, not text() or value(),
// where the widget may be hidden.
#pragma once

#include <QEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>

namespace widget_updates {

// The value kept for one widget; a child of the widget, watching its show.
class Kept : public QObject {
public:
    explicit Kept(QWidget *widget) : QObject(widget), widget_(widget) {
        widget->installEventFilter(this);
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            // A text set by other means is newer than the kept one.
            QObject::connect(edit, &QLineEdit::textChanged, this, [this] { pending = false; });
        }
    }

    // The one of this widget; nullptr when none was made yet.
    static Kept *of(const QWidget *widget) {
        for (QObject *child : widget->children()) {
            if (auto *kept = dynamic_cast<Kept *>(child)) {
                return kept;
            }
        }
        return nullptr;
    }
    static Kept &on(QWidget *widget) {
        Kept *kept = of(widget);
        return kept != nullptr ? *kept : *new Kept(widget);
    }

    // What the widget was last given (LCDs: always; fields: while pending).
    QString text;
    bool pending = false;
    bool given = false;  // text holds a value given through these helpers

    // Sets the kept value now.
    void apply() {
        if (!pending) {
            return;
        }
        pending = false;
        if (auto *edit = qobject_cast<QLineEdit *>(widget_)) {
            edit->setText(text);
        } else if (auto *lcd = qobject_cast<QLCDNumber *>(widget_)) {
            lcd->display(text);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == widget_ && event->type() == QEvent::Show) {
            apply();
        }
        return false;
    }

private:
    QWidget *widget_;
};

// Whether the widget shows when its window does: neither it nor a page it
// sits on is hidden (QWidget::isVisibleTo() its window, in one walk up).
inline bool canBeSeen(const QWidget *widget) {
    for (const QWidget *w = widget; !w->isWindow(); w = w->parentWidget()) {
        if (w->isHidden()) {
            return false;
        }
        if (w->parentWidget() == nullptr) {
            break;
        }
    }
    return true;
}

}  // namespace widget_updates

// The text the field shows, or will show once it is visible.
inline QString textToShow(const QLineEdit *edit) {
    const widget_updates::Kept *kept = widget_updates::Kept::of(edit);
    return kept != nullptr && kept->pending ? kept->text : edit->text();
}

// The text the LCD was last given through showNumber() (shown, or shown once
// it is visible); empty when it was given none.
inline QString numberToShow(const QLCDNumber *lcd) {
    const widget_updates::Kept *kept = widget_updates::Kept::of(lcd);
    return kept != nullptr && kept->given ? kept->text : QString();
}

inline void showText(QLineEdit *edit, const QString &text) {
    if (!widget_updates::canBeSeen(edit)) {
        widget_updates::Kept &kept = widget_updates::Kept::on(edit);
        if ((kept.pending ? kept.text : edit->text()) != text) {
            kept.text = text;
            kept.pending = true;
            kept.given = true;
        }
        return;
    }
    if (widget_updates::Kept *kept = widget_updates::Kept::of(edit)) {
        kept->pending = false;
    }
    if (edit->text() != text) {
        edit->setText(text);
    }
}

inline void showText(QLabel *label, const QString &text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

inline void showNumber(QLCDNumber *lcd, const QString &text) {
    widget_updates::Kept &kept = widget_updates::Kept::on(lcd);
    if (kept.given && kept.text == text) {
        return;
    }
    kept.text = text;
    kept.given = true;
    if (widget_updates::canBeSeen(lcd)) {
        kept.pending = false;
        lcd->display(text);
    } else {
        kept.pending = true;
    }
}

inline void showStyle(QWidget *widget, const QString &style) {
    if (widget->styleSheet() != style) {
        widget->setStyleSheet(style);
    }
}
