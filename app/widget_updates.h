// Setting a widget's text, number or style only when it changes, so that
// the periodic displays never repaint (or re-polish) what did not change.
#pragma once

#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QVariant>
#include <QWidget>

inline void showText(QLineEdit *edit, const QString &text) {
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
    static const char kShown[] = "shownText";
    if (lcd->property(kShown).toString() != text) {
        lcd->setProperty(kShown, text);
        lcd->display(text);
    }
}

inline void showStyle(QWidget *widget, const QString &style) {
    if (widget->styleSheet() != style) {
        widget->setStyleSheet(style);
    }
}
