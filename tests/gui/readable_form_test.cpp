// Every text of the main window reads whole in the application font: each
// label, button and check box, shown on its tab, is wide and tall enough for
// its text as QFontMetrics measures it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "window_fixture.h"

namespace {

// Brings the pages that hold w to the front of their tab widgets.
void reveal(QWidget *w) {
    for (QWidget *child = w; child->parentWidget() != nullptr; child = child->parentWidget()) {
        if (auto *stack = qobject_cast<QStackedWidget *>(child->parentWidget())) {
            stack->setCurrentWidget(child);
        }
    }
    QApplication::processEvents();
}

// The rectangle the widget draws its text in, and the text's flags.
QRect textRect(QWidget *w, int *flags) {
    *flags = Qt::TextSingleLine;
    if (auto *label = qobject_cast<QLabel *>(w)) {
        *flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        const int margin = label->margin() + qMax(label->indent(), 0);
        return label->contentsRect().adjusted(margin, margin, -margin, -margin);
    }
    auto *button = qobject_cast<QAbstractButton *>(w);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox *>(w) != nullptr) {
        element = QStyle::SE_CheckBoxContents;
    } else if (qobject_cast<QRadioButton *>(w) != nullptr) {
        element = QStyle::SE_RadioButtonContents;
    }
    return button->style()->subElementRect(element, &option, button);
}

QString textOf(QWidget *w) {
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const bool rich =
            label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        // A rich text's words as the label shows them.
        return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText().trimmed()
                    : label->text();
    }
    return qobject_cast<QAbstractButton *>(w)->text();
}

}  // namespace

class ReadableWindow : public WindowTest {};

// The family is installed: otherwise Qt would quietly use another one.
TEST_F(ReadableWindow, TheApplicationFontIsInstalled) {
    karvcurve::useReadableFont();
    const QFontInfo info(QApplication::font());
    EXPECT_EQ(info.family(), QApplication::font().family());
    EXPECT_EQ(info.pointSize(), QApplication::font().pointSize());
}

TEST_F(ReadableWindow, EveryLabelButtonAndCheckBoxShowsItsWholeText) {
    karvcurve::useReadableFont();
    karvcurve &window = makeWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QList<QWidget *> widgets;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if ((qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)) &&
            !w->objectName().startsWith(QLatin1String("qt_")) && !w->isHidden()) {
            widgets << w;
        }
    }
    ASSERT_GT(widgets.size(), 50);
    int checked = 0;
    for (QWidget *w : widgets) {
        const QString text = textOf(w).remove(QLatin1Char('&'));
        if (text.trimmed().isEmpty()) {
            continue;
        }
        reveal(w);
        if (!w->isVisible()) {
            continue;  // inside a widget that is hidden
        }
        int flags = 0;
        const QRect rect = textRect(w, &flags);
        const QRect needed = w->fontMetrics().boundingRect(rect, flags, text);
        EXPECT_TRUE(needed.width() <= rect.width() && needed.height() <= rect.height())
            << w->metaObject()->className() << " " << w->objectName().toStdString() << " \""
            << text.toStdString() << "\" needs " << needed.width() << "x" << needed.height()
            << ", has " << rect.width() << "x" << rect.height();
        ++checked;
    }
    EXPECT_GT(checked, 50);
}
