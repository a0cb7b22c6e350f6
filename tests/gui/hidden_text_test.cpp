// The display helpers: a field or LCD one can see is given its text or number
// when it differs from what it shows; one that cannot be seen (it or its page
// hidden) is given nothing, and nothing is kept for it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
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

// A window with two tab pages, the first one current, and a field showing
// "old" and an LCD showing 7 on the page chosen. Shown unless told not to.
struct PagedWidgets {
    QWidget window;
    QTabWidget *tabs = new QTabWidget(&window);
    QWidget *first = new QWidget;
    QWidget *second = new QWidget;
    QLineEdit *edit = new QLineEdit(QStringLiteral("old"));
    QLCDNumber *lcd = new QLCDNumber;

    explicit PagedWidgets(bool onSecondPage, bool showWindow = true) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        tabs->addTab(first, QStringLiteral("first"));
        tabs->addTab(second, QStringLiteral("second"));
        auto *page = new QVBoxLayout(onSecondPage ? second : first);
        page->addWidget(edit);
        page->addWidget(lcd);
        lcd->display(7);
        if (showWindow) {
            window.show();
        }
    }
    QWidget *page() const { return edit->parentWidget(); }
    void showPage() { tabs->setCurrentWidget(page()); }
    void hidePage() { tabs->setCurrentWidget(page() == first ? second : first); }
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

QString fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// Whether the LCD's digits are those of the text: it looks the same after a
// display() of the text (which changes it only where they differ). Its
// value() cannot tell "2" from "2.00", "-0" from "0", or show a NaN.
bool lcdShows(QLCDNumber *lcd, const QString &text) {
    const QImage before = lcd->grab().toImage();
    lcd->display(text);
    return lcd->grab().toImage() == before;
}

}  // namespace

// Neither a text nor a number reaches a widget that cannot be seen, and
// nothing of it shows later: whoever shows the widget gives it its value.
TEST(HiddenText, AWidgetThatCannotBeSeenIsGivenNothing) {
    for (const bool onPage : {true, false}) {
        SCOPED_TRACE(onPage ? "on a page that is not shown" : "hidden by itself");
        PagedWidgets f(onPage);
        if (!onPage) {
            f.edit->hide();
            f.lcd->hide();
        }
        ASSERT_FALSE(f.edit->isVisible());
        ASSERT_FALSE(f.lcd->isVisible());

        showText(f.edit, QStringLiteral("12.50000"));
        showFixed(f.edit, 13.5, 5);
        showNumber(f.lcd, QStringLiteral("42"));
        showNumber(f.lcd, 43.0, 0);
        EXPECT_EQ(f.edit->text(), "old");
        EXPECT_EQ(f.lcd->value(), 7);

        if (onPage) {
            f.showPage();
        } else {
            f.edit->show();
            f.lcd->show();
        }
        ASSERT_TRUE(f.edit->isVisible());
        ASSERT_TRUE(f.lcd->isVisible());
        EXPECT_EQ(f.edit->text(), "old");
        EXPECT_EQ(f.lcd->value(), 7);

        // Seen now: set at once.
        showFixed(f.edit, 13.5, 5);
        showNumber(f.lcd, 43.0, 0);
        EXPECT_EQ(f.edit->text(), "13.50000");
        EXPECT_EQ(f.lcd->value(), 43);
        showText(f.edit, QStringLiteral("14"));
        showNumber(f.lcd, QStringLiteral("44"));
        EXPECT_EQ(f.edit->text(), "14");
        EXPECT_EQ(f.lcd->value(), 44);
    }
}

// A number given to a widget one can see is what it shows at once: the text
// QString::number(value, 'f', decimals) makes, which the periodic displays
// wrote as QString::asprintf("%.<n>f") before.
TEST(HiddenText, AValueGivenToAWidgetOneCanSeeIsWhatItShows) {
    for (const Number &n : kNumbers) {
        SCOPED_TRACE(n.name);
        PagedWidgets f(false);
        ASSERT_TRUE(f.edit->isVisible());
        showFixed(f.edit, n.value, n.decimals);
        showNumber(f.lcd, n.value, n.decimals);
        const QString expected = fixed(n.value, n.decimals);
        EXPECT_EQ(f.edit->text(), expected);
        EXPECT_EQ(expected, QString::asprintf("%.*f", n.decimals, n.value));
        EXPECT_TRUE(lcdShows(f.lcd, expected));
        if (std::isfinite(n.value)) {
            EXPECT_EQ(f.lcd->value(), expected.toDouble());
        }
    }
}

// The current page of a window not shown yet is seen once the window shows:
// its widgets are given their values, and the window's first show has
// nothing to catch up on. So also a page shown before its window.
TEST(HiddenText, TheCurrentPageOfAWindowNotShownYetIsGivenItsValues) {
    {
        SCOPED_TRACE("the current page");
        PagedWidgets f(false, false);
        ASSERT_FALSE(f.edit->isVisible());
        showFixed(f.edit, 1.5, 5);
        showNumber(f.lcd, 42.0, 0);
        EXPECT_EQ(f.edit->text(), "1.50000");
        EXPECT_EQ(f.lcd->value(), 42);
        f.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
        EXPECT_EQ(f.edit->text(), "1.50000");
        EXPECT_EQ(f.lcd->value(), 42);
    }
    {
        SCOPED_TRACE("a page shown before its window");
        PagedWidgets f(true, false);
        showFixed(f.edit, 2.0, 5);  // the page is hidden: not given
        showNumber(f.lcd, 2.0, 0);
        EXPECT_EQ(f.edit->text(), "old");
        f.showPage();
        f.edit->setText(QStringLiteral("1.00000"));
        showFixed(f.edit, 1.0, 5);  // the field says so already
        showNumber(f.lcd, 1.0, 0);
        EXPECT_EQ(f.edit->text(), "1.00000");
        EXPECT_EQ(f.lcd->value(), 1);
        f.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
        EXPECT_EQ(f.edit->text(), "1.00000");
        EXPECT_EQ(f.lcd->value(), 1);
    }
}

// A text set straight into a field while its page is hidden, equal to what
// the field shows, is what shows with the page, though a number came for the
// field while it was hidden; the same for a number displayed straight into an
// LCD. (A value kept for the hidden field and set when it is shown
// overwrote both.)
TEST(HiddenText, AValueSetDirectlyWhileThePageIsHiddenStaysWhenItIsShown) {
    PagedWidgets f(true);
    f.showPage();
    showFixed(f.edit, 1.0, 2);
    showNumber(f.lcd, 1.0, 0);
    ASSERT_EQ(f.edit->text(), "1.00");
    f.hidePage();
    showFixed(f.edit, 2.0, 2);
    showNumber(f.lcd, 2.0, 0);
    f.edit->setText(QStringLiteral("1.00"));
    f.lcd->display(5);
    f.showPage();
    EXPECT_EQ(f.edit->text(), "1.00");
    EXPECT_EQ(f.lcd->value(), 5);
}

// An LCD given a text while hidden and the same number once it can be seen
// shows the number, also when its page is shown before its window (no show
// reaches the LCD then).
TEST(HiddenText, AnLcdGivenATextWhileHiddenAndTheNumberOnceSeenShowsTheNumber) {
    for (const bool windowShown : {false, true}) {
        SCOPED_TRACE(windowShown ? "window shown" : "window not shown yet");
        PagedWidgets f(true, windowShown);
        showNumber(f.lcd, QStringLiteral("42"));
        EXPECT_EQ(f.lcd->value(), 7);
        f.showPage();
        showNumber(f.lcd, 42.0, 0);
        EXPECT_EQ(f.lcd->value(), 42);
    }
}

// The same value with other decimals is another number, and -0 another
// than 0: an LCD shows the digits, whatever their value.
TEST(HiddenText, TheSameValueWithOtherDigitsIsANewNumber) {
    PagedWidgets f(false);
    const struct {
        double value;
        int decimals;
    } steps[] = {{2.5, 0}, {2.5, 2}, {2.0, 0}, {2.0, 2}, {0.0, 0}, {-0.25, 0}};
    for (const auto &step : steps) {
        const QString expected = fixed(step.value, step.decimals);
        SCOPED_TRACE(expected.toStdString());
        showFixed(f.edit, step.value, step.decimals);
        showNumber(f.lcd, step.value, step.decimals);
        EXPECT_EQ(f.edit->text(), expected);
        EXPECT_TRUE(lcdShows(f.lcd, expected));
    }
}

// A shown field or LCD given what it shows, not a number (which never equals
// itself) included, is not set again: no repaint, and the field keeps the
// selection and cursor of a user reading or copying it.
TEST(HiddenText, AShownWidgetGivenWhatItShowsIsNotRepainted) {
    for (const double value : {42.4, kNaN, -kInf}) {
        SCOPED_TRACE(value);
        PagedWidgets f(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.window));
        PaintCount fieldPaints(f.edit);
        PaintCount lcdPaints(f.lcd);
        showFixed(f.edit, value, 2);
        showNumber(f.lcd, value, 0);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return fieldPaints.count > 0 && lcdPaints.count > 0; }, 5000));
        f.edit->setSelection(1, 2);
        QTest::qWait(20);
        fieldPaints.count = 0;
        lcdPaints.count = 0;
        for (int tick = 0; tick < 3; ++tick) {
            showFixed(f.edit, value, 2);
            showText(f.edit, fixed(value, 2));
            showNumber(f.lcd, value, 0);
            showNumber(f.lcd, fixed(value, 0));
            QCoreApplication::processEvents();
        }
        QTest::qWait(20);
        EXPECT_EQ(fieldPaints.count, 0);
        EXPECT_EQ(lcdPaints.count, 0);
        EXPECT_EQ(f.edit->text(), fixed(value, 2));
        EXPECT_EQ(f.edit->selectionStart(), 1);
        EXPECT_EQ(f.edit->selectedText(), fixed(value, 2).mid(1, 2));
    }
}
