// A field with a backdrop repaints alone when its text changes, and the
// screen shows what it showed without one.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "field_backdrop.h"
#include "paint_count.h"

namespace {

// A shown window with a field in a group box on a tab page, as the main
// window holds its live values, or with the field on the window itself.
struct Form {
    QWidget window;
    QTabWidget *tabs = new QTabWidget(&window);
    QWidget *page = new QWidget;
    QWidget *otherPage = new QWidget;
    QGroupBox *box = new QGroupBox(QStringLiteral("Pitch"));
    QLineEdit *field = new QLineEdit(QStringLiteral("12.50"));

    explicit Form(bool onTheWindow = false) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(tabs);
        tabs->addTab(page, QStringLiteral("Live"));
        tabs->addTab(otherPage, QStringLiteral("Other"));
        (new QVBoxLayout(page))->addWidget(box);
        (new QVBoxLayout(box))->addWidget(field);
        if (onTheWindow) {
            layout->addWidget(field);
        }
        field->setReadOnly(true);
        window.resize(260, 160);
        window.show();
    }

    // The window as the screen shows it now.
    QImage onScreen() {
        return window.windowHandle()
            ->screen()
            ->grabWindow(window.winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    // The window as it is drawn with the field see-through, without a backdrop.
    QImage drawnWithoutBackdrop() {
        const QObjectList children = field->children();
        for (QObject *child : children) {
            delete dynamic_cast<FieldBackdrop *>(child);
        }
        field->setAttribute(Qt::WA_OpaquePaintEvent, false);
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

// Paints the widget it is made for with a brush, beneath what the widget
// paints itself, as a widget's own drawing may (not its palette).
class Tint : public QObject {
public:
    Tint(QWidget *widget, const QBrush &brush) : QObject(widget), brush(brush) {
        widget->installEventFilter(this);
    }

    QBrush brush;

    static Tint *of(QWidget *widget) {
        const QObjectList children = widget->children();
        for (QObject *child : children) {
            if (auto *tint = dynamic_cast<Tint *>(child)) {
                return tint;
            }
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint) {
            auto *widget = static_cast<QWidget *>(watched);
            QPainter(widget).fillRect(widget->rect(), brush);
        }
        return false;
    }
};

// A box that fills its background, in another colour while its window is
// inactive.
void paintInactiveWindowsOtherwise(Form &f) {
    QPalette palette = f.window.palette();
    palette.setColor(QPalette::Inactive, QPalette::Window, QColor(170, 200, 230));
    f.window.setPalette(palette);
    f.box->setAutoFillBackground(true);
}

TEST(FieldBackdrop, ATextChangeRepaintsTheFieldAloneAndTheScreenIsAsWithout) {
    for (const bool onTheWindow : {false, true}) {
        SCOPED_TRACE(onTheWindow ? "on the window" : "in a group box on a tab page");
        Form form(onTheWindow);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
        auto *backdrop = new FieldBackdrop(form.field);
        PaintCount field(form.field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.count > 0; }));

        PaintCount window(&form.window);
        PaintCount box(form.box);
        PaintCount tabs(form.tabs);
        const int taken = backdrop->picturesTaken();
        for (const char *text : {"12.75", "-3.00", "100.25"}) {
            const int before = field.count;
            form.field->setText(QString::fromLatin1(text));
            EXPECT_TRUE(QTest::qWaitFor([&] { return field.count > before; })) << text;
        }
        EXPECT_EQ(window.count + box.count + tabs.count, 0);
        EXPECT_EQ(backdrop->picturesTaken(), taken);  // nothing beneath changed

        const QImage screen = form.onScreen();
        EXPECT_EQ(screen, form.drawnWithoutBackdrop());
    }
}

// Whatever moves or changes beneath the field, it is drawn over what lies
// beneath it now.
TEST(FieldBackdrop, TheFieldIsDrawnOverWhatLiesBeneathItNow) {
    const struct {
        const char *change;
        void (*apply)(Form &);
        // Before the backdrop takes its first picture.
        void (*prepare)(Form &) = nullptr;
    } changes[] = {
        {"window resized", [](Form &f) { f.window.resize(330, 240); }},
        {"box moved", [](Form &f) { f.page->layout()->setContentsMargins(30, 25, 5, 5); }},
        {"shown again",
         [](Form &f) {
             f.tabs->setCurrentIndex(1);
             QCoreApplication::processEvents();
             f.tabs->setCurrentIndex(0);
         }},
        {"style changed",
         [](Form &f) {
             static QStyle *const windows = QStyleFactory::create(QStringLiteral("Windows"));
             f.tabs->setStyle(windows);
         }},
        {"palette changed",
         [](Form &f) {
             QPalette palette = f.window.palette();
             palette.setColor(QPalette::Window, QColor(200, 220, 170));
             palette.setColor(QPalette::Button, QColor(150, 190, 220));
             f.window.setPalette(palette);
         }},
        {"disabled",
         [](Form &f) {
             // A box that fills its background, in another colour when disabled.
             QPalette palette = f.box->palette();
             palette.setColor(QPalette::Disabled, QPalette::Window, QColor(230, 200, 200));
             f.box->setPalette(palette);
             f.box->setAutoFillBackground(true);
             QCoreApplication::processEvents();
             f.box->setEnabled(false);
         }},
        {"moved to another screen",
         [](Form &f) {
             // The box is drawn in the colour of the screen it is on. On the
             // window's screenChanged, Qt sends every widget of the window
             // ScreenChangeInternal and repaints it.
             Tint::of(f.box)->brush = QColor(200, 170, 210);
             QWindow *window = f.window.windowHandle();
             emit window->screenChanged(window->screen());
         },
         [](Form &f) { new Tint(f.box, QColor(230, 210, 160)); }},
        {"window deactivated", [](Form &) { QApplication::setActiveWindow(nullptr); },
         [](Form &f) {
             paintInactiveWindowsOtherwise(f);
             QApplication::setActiveWindow(&f.window);
         }},
        {"window activated", [](Form &f) { QApplication::setActiveWindow(&f.window); },
         [](Form &f) {
             paintInactiveWindowsOtherwise(f);
             QApplication::setActiveWindow(nullptr);
         }},
        // Into a box like its own, in the same place but drawn otherwise: the
        // field neither moves nor gets another palette.
        {"moved to another box",
         [](Form &f) {
             f.tabs->setCurrentIndex(1);
             f.otherPage->findChild<QGroupBox *>()->layout()->addWidget(f.field);
         },
         [](Form &f) {
             auto *roll = new QGroupBox(f.box->title());
             new Tint(roll, QColor(210, 230, 190));
             (new QVBoxLayout(f.otherPage))->addWidget(roll);
             new QVBoxLayout(roll);
         }},
        // Onto a page like its own, drawn otherwise: the box stays in place.
        {"its box moved to another page",
         [](Form &f) {
             f.tabs->setCurrentIndex(1);
             f.otherPage->layout()->addWidget(f.box);
         },
         [](Form &f) {
             new Tint(f.otherPage, QColor(240, 220, 180));
             new QVBoxLayout(f.otherPage);
         }},
    };
    for (const auto &change : changes) {
        Form form;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
        if (change.prepare != nullptr) {
            change.prepare(form);
        }
        new FieldBackdrop(form.field);
        PaintCount field(form.field);
        ASSERT_TRUE(QTest::qWaitFor([&] { return field.count > 0; }));

        change.apply(form);
        form.field->setText(QStringLiteral("-7.25"));
        const int before = field.count;
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.count > before; })) << change.change;
        const QImage screen = form.onScreen();
        EXPECT_EQ(screen, form.drawnWithoutBackdrop()) << change.change;
    }
}

// A field given a new parent follows what lies beneath it there, and no
// longer what lay beneath it before.
TEST(FieldBackdrop, AFieldMovedElsewhereFollowsItsNewAncestorsOnly) {
    Form form;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
    // The other page shades from top to bottom, so what lies beneath the
    // field there changes as its box moves down.
    QLinearGradient shade(0, 0, 0, 120);
    shade.setColorAt(0, QColor(250, 230, 200));
    shade.setColorAt(1, QColor(170, 200, 240));
    new Tint(form.otherPage, shade);
    auto *roll = new QGroupBox(QStringLiteral("Roll"));
    (new QVBoxLayout(form.otherPage))->addWidget(roll);
    auto *backdrop = new FieldBackdrop(form.field);
    PaintCount field(form.field);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.count > 0; }));
    const auto newText = [&](const char *text) {
        const int before = field.count;
        form.field->setText(QString::fromLatin1(text));
        return QTest::qWaitFor([&] { return field.count > before; });
    };

    form.tabs->setCurrentIndex(1);
    (new QVBoxLayout(roll))->addWidget(form.field);
    ASSERT_TRUE(newText("1.00"));
    const int taken = backdrop->picturesTaken();
    QPalette palette = form.box->palette();
    palette.setColor(QPalette::Window, QColor(230, 200, 200));
    form.box->setPalette(palette);
    EXPECT_TRUE(newText("2.00"));
    EXPECT_EQ(backdrop->picturesTaken(), taken);  // the old box is not beneath it

    // The new box moves down, keeping its size: the field moves with it.
    const QMargins margins = form.otherPage->layout()->contentsMargins();
    form.otherPage->layout()->setContentsMargins(margins.left(), margins.top() + margins.bottom(),
                                                 margins.right(), 0);
    EXPECT_TRUE(newText("3.00"));
    const QImage screen = form.onScreen();
    EXPECT_EQ(screen, form.drawnWithoutBackdrop());
}

}  // namespace
