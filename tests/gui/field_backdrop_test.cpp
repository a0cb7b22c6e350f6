// A field with a backdrop repaints alone when its text changes, and the
// screen shows what it showed without one.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLineEdit>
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
    };
    for (const auto &change : changes) {
        Form form;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form.window));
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

}  // namespace
