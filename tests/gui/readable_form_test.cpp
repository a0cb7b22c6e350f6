// Every text of the main window and of its dialogs reads whole in the
// application font (the access-code screen keeps a font of its own): each
// label, button and check box, shown on its tab, is wide and tall enough for
// its text as QFontMetrics measures it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocumentFragment>

#include "lockscreenw.h"
#include "remap.h"
#include "setconf.h"
#include "setting.h"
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

struct TextWalk {
    int widgets = 0;  // labels, buttons and check boxes that are not hidden
    int checked = 0;  // of those, shown with a text
};

// Expects every label, button and check box under root that is not hidden to
// show its whole text, each on its page.
TextWalk expectWholeTexts(QWidget *root) {
    QList<QWidget *> widgets;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if ((qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)) &&
            !w->objectName().startsWith(QLatin1String("qt_")) && !w->isHidden()) {
            widgets << w;
        }
    }
    TextWalk walk;
    walk.widgets = widgets.size();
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
        ++walk.checked;
    }
    return walk;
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

    const TextWalk walk = expectWholeTexts(&window);
    ASSERT_GT(walk.widgets, 50);
    EXPECT_GT(walk.checked, 50);
}

// The dialogs as the window shows them: the factory settings dialog, the
// access-code screen with each of its messages, the remap dialog with both
// tabs and the profile and firmware dialog with its three tabs.
TEST_F(ReadableWindow, EveryDialogShowsItsWholeText) {
    karvcurve::useReadableFont();
    karvcurve &window = connected();
    settle(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    window.ui->actionKey_Remap->trigger();
    settle(window);
    window.ui->actionConf_Setting->trigger();
    const struct {
        const char *name;
        QWidget *dialog;
        int atLeast;  // texts checked
    } dialogs[] = {
        {"factory settings", window.settingDialog, 22},
        {"remap", window.remapDialog, 9},
        {"profile and firmware", window.confDialog, 14},
    };
    window.settingDialog->show();
    for (const auto &d : dialogs) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.dialog));
        EXPECT_GE(expectWholeTexts(d.dialog).checked, d.atLeast);
    }

    // The access-code screen, with every message Login can give.
    lockScreenW *screen = window.lockScreen;
    window.ui->action_1->trigger();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen));
    auto *field = findOne<QLineEdit>(screen, QStringLiteral("lineEdit"));
    auto *info = findOne<QLabel>(screen, QStringLiteral("infoLabel"));
    auto *login = findOne<QPushButton>(screen, QStringLiteral("loginButton"));
    const struct {
        const char *config;  // nullptr: no config.ini
        const char *typed;   // nullptr: Login is not pressed
        const char *info;
    } messages[] = {
        {"passwd=246810\n", nullptr, "Please enter the password"},
        {"passwd=246810\n", "", "Password cannot be empty!"},
        {"passwd=246810\n", "2468", "Password is less than 6-digit!"},
        {"passwd=246810\n", "135790", "Password error,please re-enter."},
        {nullptr, "135790", "No access code configured (config.ini)"},
    };
    for (const auto &m : messages) {
        SCOPED_TRACE(m.info);
        if (m.config == nullptr) {
            folder.removeFile(QStringLiteral("config.ini"));
        } else {
            folder.writeConfigIni(QByteArray(m.config));
        }
        if (m.typed != nullptr) {
            field->setText(QLatin1String(m.typed));
            login->click();
        }
        ASSERT_EQ(info->text(), QLatin1String(m.info));
        EXPECT_EQ(expectWholeTexts(screen).checked, 3);
    }
    screen->close();
}
