// Setting a widget's text, number or style only when it changes, so that
// the periodic displays never repaint (or re-polish) what did not change.
//
// A text or number for a field or LCD that nobody can see (the widget or a
// page it sits on is hidden, so it would not show even with its window shown)
// is not set: setting it would lay the text out for nothing. It is kept beside
// the widget and set when the widget is shown, so the widget then shows what
// it would have shown. A number given as a value and its decimals (showFixed,
// showNumber) is not even formatted while nobody can see it: the value is
// kept and becomes text when the widget is shown or its text is asked for,
// the same text QString::number(value, 'f', decimals) gives. textToShow() and
// numberToShow() give what a widget shows, or will show once it is visible:
// read those, not text() or value(), where the widget may be hidden.
#pragma once

#include <QEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>
#include <QWidget>
#include <cstring>

namespace widget_updates {

// A number to show in fixed notation with so many decimals.
struct FixedNumber {
    double value = 0.0;
    int decimals = 0;

    // The same number bit for bit, so that a NaN equals itself. Values that
    // merely compare equal (0 and -0) count as another number: at most one
    // more formatting, never a wrong text.
    bool operator==(const FixedNumber &o) const {
        return decimals == o.decimals && std::memcmp(&value, &o.value, sizeof value) == 0;
    }
};

// How many numbers were made text so far; tests read it to see that a number
// nobody can see costs no formatting.
inline long textsFormatted = 0;

inline QString fixedText(FixedNumber number) {
    ++textsFormatted;
    return QString::number(number.value, 'f', number.decimals);
}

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

    // What the widget was last given (LCDs: always; fields: while pending) is
    // a text, or a number not made text yet.
    bool pending = false;
    bool given = false;  // a value was given through these helpers

    // The value just kept waits for the widget to be shown.
    void waitForShow() {
        pending = true;
        given = true;
    }

    void keepText(const QString &text) {
        text_ = text;
        hasNumber_ = false;
        unformatted_ = false;
    }
    void keepNumber(FixedNumber number) {
        number_ = number;
        hasNumber_ = true;
        unformatted_ = true;
    }
    // A number and the text it was just made; whether that text is another
    // than the one kept.
    bool keepFormatted(FixedNumber number, const QString &text) {
        const bool changed = unformatted_ || text_ != text;
        if (changed) {
            text_ = text;
        }
        number_ = number;
        hasNumber_ = true;
        unformatted_ = false;
        return changed;
    }
    // Whether the value last given is this number.
    bool holds(FixedNumber number) const { return hasNumber_ && number_ == number; }

    // The text of the value last given.
    QString text() const { return unformatted_ ? fixedText(number_) : text_; }

    // Sets the kept value now.
    void apply() {
        if (!pending) {
            return;
        }
        pending = false;
        if (unformatted_) {
            text_ = fixedText(number_);
            unformatted_ = false;
        }
        if (auto *edit = qobject_cast<QLineEdit *>(widget_)) {
            if (edit->text() != text_) {
                edit->setText(text_);
            }
        } else if (auto *lcd = qobject_cast<QLCDNumber *>(widget_)) {
            lcd->display(text_);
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
    QString text_;
    FixedNumber number_;
    bool hasNumber_ = false;    // the value last given is number_
    bool unformatted_ = false;  // ... and text_ is not its text yet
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
    return kept != nullptr && kept->pending ? kept->text() : edit->text();
}

// The text the LCD was last given through showNumber() (shown, or shown once
// it is visible); empty when it was given none.
inline QString numberToShow(const QLCDNumber *lcd) {
    const widget_updates::Kept *kept = widget_updates::Kept::of(lcd);
    return kept != nullptr && kept->given ? kept->text() : QString();
}

namespace widget_updates {

// Shows the text in a field that can be seen: anything kept for it is older.
inline void setFieldText(QLineEdit *edit, const QString &text) {
    if (Kept *kept = Kept::of(edit)) {
        kept->pending = false;
    }
    if (edit->text() != text) {
        edit->setText(text);
    }
}

}  // namespace widget_updates

inline void showText(QLineEdit *edit, const QString &text) {
    if (!widget_updates::canBeSeen(edit)) {
        widget_updates::Kept &kept = widget_updates::Kept::on(edit);
        if ((kept.pending ? kept.text() : edit->text()) != text) {
            kept.keepText(text);
            kept.waitForShow();
        }
        return;
    }
    widget_updates::setFieldText(edit, text);
}

// The value with so many decimals, as QString::number(value, 'f', decimals)
// writes it; formatted only when the field can be seen.
inline void showFixed(QLineEdit *edit, double value, int decimals) {
    const widget_updates::FixedNumber number{value, decimals};
    if (!widget_updates::canBeSeen(edit)) {
        widget_updates::Kept &kept = widget_updates::Kept::on(edit);
        if (!kept.pending || !kept.holds(number)) {
            kept.keepNumber(number);
            kept.waitForShow();
        }
        return;
    }
    widget_updates::setFieldText(edit, widget_updates::fixedText(number));
}

inline void showText(QLabel *label, const QString &text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

inline void showNumber(QLCDNumber *lcd, const QString &text) {
    widget_updates::Kept &kept = widget_updates::Kept::on(lcd);
    if (kept.given && kept.text() == text) {
        return;
    }
    kept.keepText(text);
    kept.given = true;
    if (widget_updates::canBeSeen(lcd)) {
        kept.pending = false;
        lcd->display(text);
    } else {
        kept.pending = true;
    }
}

// The value with so many decimals, as showNumber(lcd, QString::number(value,
// 'f', decimals)) shows it; formatted only when the LCD can be seen and the
// value changed.
inline void showNumber(QLCDNumber *lcd, double value, int decimals) {
    widget_updates::Kept &kept = widget_updates::Kept::on(lcd);
    const widget_updates::FixedNumber number{value, decimals};
    if (kept.given && kept.holds(number)) {
        return;
    }
    if (!widget_updates::canBeSeen(lcd)) {
        kept.keepNumber(number);
        kept.waitForShow();
        return;
    }
    const bool showsKept = kept.given && !kept.pending;  // and it is made text
    const QString text = widget_updates::fixedText(number);
    const bool changed = kept.keepFormatted(number, text);
    kept.given = true;
    kept.pending = false;
    if (changed || !showsKept) {
        lcd->display(text);
    }
}

inline void showStyle(QWidget *widget, const QString &style) {
    if (widget->styleSheet() != style) {
        widget->setStyleSheet(style);
    }
}
