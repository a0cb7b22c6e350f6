// Fields and LCDs that nobody can see keep the values they are given and
// show them once they are shown.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLCDNumber>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cmath>
#include <limits>

#include "paint_count.h"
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

// A number given as a value and its decimals.
struct Number {
    const char *name;
    double value;
    int decimals;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const Number kNumbers[] = {
    {"positive", 12.5, 5},
    {"negative", -3.141592653589793, 5},
    {"rounds up at the last decimal", 1.999996, 5},
    {"binary value just below the half", 1.234565, 5},
    {"a half, no decimals", 2.5, 0},
    {"a negative half, no decimals", -0.5, 0},
    {"an exact half at two decimals", 0.125, 2},
    {"small negative, rounds to zero", -0.000001, 5},
    {"large", 1.2345678901234567e17, 5},
    {"very large", 1e300, 2},
    {"not a number", kNaN, 5},
    {"infinite", kInf, 0},
    {"negative infinite", -kInf, 2},
};

// What the display showed for the number before it kept numbers unformatted.
QString formattedDirectly(const Number &n) {
    return QString::number(n.value, 'f', n.decimals);
}

long formatted() {
    return widget_updates::textsFormatted;
}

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

// A number given to a field or LCD that nobody can see is kept as it is,
// however often it is given: it becomes text only when the widget is shown,
// and then the very text the display made of it before.
TEST(HiddenText, ANumberForAHiddenWidgetIsFormattedOnlyOnceTheWidgetIsShown) {
    for (const Number &n : kNumbers) {
        SCOPED_TRACE(n.name);
        HiddenWidget f(true);
        QLineEdit *edit = f.edit;
        QLCDNumber *lcd = f.lcd;
        ASSERT_FALSE(edit->isVisible());

        const long before = formatted();
        for (int tick = 0; tick < 3; ++tick) {
            showFixed(edit, 99.0, n.decimals);
            showNumber(lcd, 99.0, n.decimals);
            showFixed(edit, n.value, n.decimals);
            showNumber(lcd, n.value, n.decimals);
        }
        EXPECT_EQ(formatted(), before) << "formatted while nobody could see it";
        EXPECT_EQ(edit->text(), "old");
        EXPECT_EQ(lcd->value(), 7);

        f.tabs->setCurrentWidget(f.second);
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(formatted(), before + 2) << "once for the field, once for the LCD";
        const QString expected = formattedDirectly(n);
        EXPECT_EQ(edit->text(), expected);
        EXPECT_EQ(textToShow(edit), expected);
        EXPECT_EQ(numberToShow(lcd), expected);
        if (std::isfinite(n.value)) {
            EXPECT_EQ(lcd->value(), expected.toDouble());
        }
    }
}

// What will show can be read while the widget is hidden; reading it sets
// nothing.
TEST(HiddenText, AKeptNumberReadsAsTheTextItWillShow) {
    for (const Number &n : kNumbers) {
        SCOPED_TRACE(n.name);
        HiddenWidget f(false);
        f.edit->hide();
        f.lcd->hide();
        showFixed(f.edit, n.value, n.decimals);
        showNumber(f.lcd, n.value, n.decimals);
        EXPECT_EQ(textToShow(f.edit), formattedDirectly(n));
        EXPECT_EQ(numberToShow(f.lcd), formattedDirectly(n));
        EXPECT_EQ(f.edit->text(), "old");
        EXPECT_EQ(f.lcd->value(), 7);
    }
}

// A visible widget shows the number at once, as it did before; the periodic
// converted call sites wrote QString::asprintf("%.<n>f"), which reads the same.
TEST(HiddenText, ANumberForAVisibleWidgetShowsAtOnce) {
    for (const Number &n : kNumbers) {
        SCOPED_TRACE(n.name);
        HiddenWidget f(false);
        ASSERT_TRUE(f.edit->isVisible());
        showFixed(f.edit, n.value, n.decimals);
        showNumber(f.lcd, n.value, n.decimals);
        EXPECT_EQ(f.edit->text(), formattedDirectly(n));
        EXPECT_EQ(numberToShow(f.lcd), formattedDirectly(n));
        EXPECT_EQ(formattedDirectly(n), QString::asprintf("%.*f", n.decimals, n.value));
        if (std::isfinite(n.value)) {
            EXPECT_EQ(f.lcd->value(), formattedDirectly(n).toDouble());
        }
    }
}

// The same value with other decimals is another number, hidden or not.
TEST(HiddenText, TheSameValueWithOtherDecimalsIsANewNumber) {
    for (const bool hidden : {true, false}) {
        SCOPED_TRACE(hidden ? "hidden" : "visible");
        HiddenWidget f(hidden);
        showFixed(f.edit, 2.5, 0);
        showNumber(f.lcd, 2.5, 0);
        showFixed(f.edit, 2.5, 2);
        showNumber(f.lcd, 2.5, 2);
        f.tabs->setCurrentWidget(f.second);
        f.tabs->setCurrentWidget(f.first);
        f.tabs->setCurrentWidget(f.second);
        EXPECT_EQ(textToShow(f.edit), "2.50");
        EXPECT_EQ(numberToShow(f.lcd), "2.50");
        EXPECT_EQ(f.lcd->value(), 2.5);
    }
}

// A shown LCD given the number it shows, not a number (which never equals
// itself) included, neither formats it again nor repaints.
TEST(HiddenText, AShownLcdGivenTheSameNumberAgainDoesNothing) {
    for (const double value : {42.4, kNaN, -kInf}) {
        SCOPED_TRACE(value);
        HiddenWidget f(false);
        PaintCount paints(f.lcd);
        showNumber(f.lcd, value, 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
        QCoreApplication::processEvents();
        paints.count = 0;
        const long before = formatted();
        for (int tick = 0; tick < 3; ++tick) {
            showNumber(f.lcd, value, 0);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(formatted(), before);
        EXPECT_EQ(paints.count, 0);
        EXPECT_EQ(numberToShow(f.lcd), QString::number(value, 'f', 0));
    }
}

// A text set straight into the field after a kept number is the newer.
TEST(HiddenText, ATextSetDirectlyAfterAKeptNumberStays) {
    HiddenWidget f(true);
    showFixed(f.edit, 1.5, 5);
    f.edit->setText(QStringLiteral("direct"));
    EXPECT_EQ(textToShow(f.edit), "direct");
    f.tabs->setCurrentWidget(f.second);
    EXPECT_EQ(f.edit->text(), "direct");

    // ...until the next number comes, hidden again.
    f.tabs->setCurrentWidget(f.first);
    showFixed(f.edit, 1.5, 5);
    f.tabs->setCurrentWidget(f.second);
    EXPECT_EQ(f.edit->text(), "1.50000");
}

// A page shown while its window is not: the field can be seen from then on,
// though no show reaches it until the window shows. What it is given then is
// the newest, also when the field already says so.
TEST(HiddenText, AValueGivenBeforeTheWindowShowsIsTheNewest) {
    const struct {
        const char *name;
        void (*give)(QLineEdit *edit, double value);
    } kinds[] = {
        {"text",
         [](QLineEdit *edit, double value) { showText(edit, QString::number(value, 'f', 5)); }},
        {"number", [](QLineEdit *edit, double value) { showFixed(edit, value, 5); }},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        QWidget window;
        auto *page = new QWidget(&window);
        auto *edit = new QLineEdit(QStringLiteral("1.00000"), page);
        page->hide();
        kind.give(edit, 2.0);  // kept: the page is hidden
        page->show();
        ASSERT_TRUE(edit->isVisibleTo(&window));
        kind.give(edit, 1.0);
        EXPECT_EQ(textToShow(edit), "1.00000");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        EXPECT_EQ(edit->text(), "1.00000");
    }
}
