// Fields and LCDs that nobody can see keep the values they are given and
// show them once they are shown.
#include <gtest/gtest.h>

#include <QLCDNumber>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "widget_updates.h"

namespace {

// A shown window with two tab pages, the first one current, and a field
// and an LCD on the page chosen.
struct HiddenWidget {
    QWidget window;
    QTabWidget *tabs = new QTabWidget(&window);
    QWidget *first = new QWidget;
    QWidget *second = new QWidget;
    QLineEdit *edit = new QLineEdit(QStringLiteral("old"));
    QLCDNumber *lcd = new QLCDNumber;

    explicit HiddenWidget(bool onSecondPage) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        tabs->addTab(first, QStringLiteral("first"));
        tabs->addTab(second, QStringLiteral("second"));
        new QVBoxLayout(first);
        auto *page = new QVBoxLayout(second);
        if (!onSecondPage) {
            page = static_cast<QVBoxLayout *>(first->layout());
        }
        page->addWidget(edit);
        page->addWidget(lcd);
        lcd->display(7);
        window.show();
    }
};

struct Case {
    const char *name;
    bool onSecondPage;  // else on the current page, hidden by itself
};

}  // namespace

TEST(HiddenText, AValueSetWhileItsWidgetIsHiddenShowsOnceTheWidgetIsShown) {
    for (const Case &c :
         {Case{"on a page that is not shown", true}, Case{"hidden by itself", false}}) {
        SCOPED_TRACE(c.name);
        HiddenWidget f(c.onSecondPage);
        QLineEdit *edit = f.edit;
        QLCDNumber *lcd = f.lcd;
        if (!c.onSecondPage) {
            ASSERT_TRUE(edit->isVisible());
            edit->hide();
            lcd->hide();
        }
        ASSERT_FALSE(edit->isVisible());
        ASSERT_FALSE(lcd->isVisible());

        showText(edit, QStringLiteral("12.50000"));
        showNumber(lcd, QStringLiteral("42"));
        // Kept, not laid out while nobody sees it...
        EXPECT_EQ(edit->text(), "old");
        EXPECT_EQ(lcd->value(), 7);
        // ...and readable as what will show.
        EXPECT_EQ(textToShow(edit), "12.50000");
        EXPECT_EQ(numberToShow(lcd), "42");

        if (c.onSecondPage) {
            f.tabs->setCurrentWidget(f.second);
        } else {
            edit->show();
            lcd->show();
        }
        ASSERT_TRUE(edit->isVisible());
        ASSERT_TRUE(lcd->isVisible());
        EXPECT_EQ(edit->text(), "12.50000");
        EXPECT_EQ(lcd->value(), 42);
        EXPECT_EQ(textToShow(edit), "12.50000");
        EXPECT_EQ(numberToShow(lcd), "42");

        // Visible now: set at once.
        showText(edit, QStringLiteral("13.00000"));
        showNumber(lcd, QStringLiteral("43"));
        EXPECT_EQ(edit->text(), "13.00000");
        EXPECT_EQ(lcd->value(), 43);
    }
}

// A text set straight into the field after a kept one is the newer: showing
// the field keeps it.
TEST(HiddenText, ATextSetDirectlyAfterAKeptOneStays) {
    HiddenWidget f(true);
    QLineEdit *edit = f.edit;
    showText(edit, QStringLiteral("kept"));
    edit->setText(QStringLiteral("direct"));
    EXPECT_EQ(textToShow(edit), "direct");
    f.tabs->setCurrentWidget(f.second);
    EXPECT_EQ(edit->text(), "direct");
}
