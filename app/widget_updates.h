// Setting a widget's text, number or style only when it changes, so that
// the periodic displays never repaint (or re-polish) what did not change.
//
// A field or LCD that cannot be seen (it or a page it sits on is hidden, so
// it would not show even with its window shown) is not given its value at
// all: neither formatted nor laid out for nobody. Nothing is kept for it
// either: whatever shows it again gives it its value then, as the main window
// does when one of its pages is shown (karvcurve::showHeldValues). So the
// text() of a field one can see is what it shows.
//
// Labels and style sheets are set whether they can be seen or not: they
// change seldom, and nothing gives them again when they are shown.
#pragma once

#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace widget_updates {

// Whether the widget shows when its window does: neither it nor a page it
// sits on is hidden. A window not shown yet does not count: the current page
// of a window about to be shown is given its values, and its first show has
// nothing to catch up on.
inline bool canBeSeen(const QWidget *widget) {
    return widget->isVisibleTo(widget->window());
}

inline void setText(QLineEdit *edit, const QString &text) {
    if (edit->text() != text) {
        edit->setText(text);
    }
}

// An LCD has no text to read back: the text it was last given through
// showNumber() is kept on it under this property.
constexpr char kLcdText[] = "widgetUpdatesText";

inline void setNumber(QLCDNumber *lcd, const QString &text) {
    if (lcd->property(kLcdText).toString() != text) {
        lcd->setProperty(kLcdText, text);
        lcd->display(text);
    }
}

}  // namespace widget_updates

inline void showText(QLineEdit *edit, const QString &text) {
    if (widget_updates::canBeSeen(edit)) {
        widget_updates::setText(edit, text);
    }
}

// The value with so many decimals, as QString::number(value, 'f', decimals)
// writes it; formatted only when the field can be seen.
inline void showFixed(QLineEdit *edit, double value, int decimals) {
    if (widget_updates::canBeSeen(edit)) {
        widget_updates::setText(edit, QString::number(value, 'f', decimals));
    }
}

inline void showText(QLabel *label, const QString &text) {
    if (label->text() != text) {
        label->setText(text);
    }
}

// An LCD is given its numbers through these two only: a display() of other
// code is not known to them.
inline void showNumber(QLCDNumber *lcd, const QString &text) {
    if (widget_updates::canBeSeen(lcd)) {
        widget_updates::setNumber(lcd, text);
    }
}

// The value with so many decimals, as showNumber(lcd, QString::number(value,
// 'f', decimals)) shows it; formatted only when the LCD can be seen.
inline void showNumber(QLCDNumber *lcd, double value, int decimals) {
    if (widget_updates::canBeSeen(lcd)) {
        widget_updates::setNumber(lcd, QString::number(value, 'f', decimals));
    }
}

inline void showStyle(QWidget *widget, const QString &style) {
    if (widget->styleSheet() != style) {
        widget->setStyleSheet(style);
    }
}
