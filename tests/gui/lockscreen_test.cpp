// The access-code screen: what Login does with each kind of entry, what the
// field lets the user type, where the code comes from, and that an accepted
// code opens the factory settings dialog and the console once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <QVector>

#include "lockscreenw.h"
#include "setting.h"
#include "window_fixture.h"
#include "work_folder.h"

namespace {

const char kCode[] = "246810";

void focusIn(QLineEdit *edit) {
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QApplication::sendEvent(edit, &event);
}

// The screen alone, shown as the menu action shows it. No box catcher: it
// would answer the window-modal screen itself.
class AccessCode : public ::testing::Test {
protected:
    void SetUp() override {
        folder.writeConfigIni(QByteArrayLiteral("[access]\npasswd=246810\n"));
        screen.show();
    }

    QLineEdit *edit() { return findOne<QLineEdit>(&screen, QStringLiteral("lineEdit")); }
    QLabel *info() { return findOne<QLabel>(&screen, QStringLiteral("infoLabel")); }
    void login() { findOne<QPushButton>(&screen, QStringLiteral("loginButton"))->click(); }

    WorkFolder folder;
    lockScreenW screen;
};

}  // namespace

TEST_F(AccessCode, LoginAnswersEachKindOfEntry) {
    const struct {
        const char *name;
        bool focus;         // the field had focus before (the hint was cleared)
        const char *typed;  // keys typed into the field
        int emitted;
        const char *info;
        const char *fieldAfter;
    } cases[] = {
        {"the right code", true, kCode, 1, "Please enter the password", kCode},
        {"five digits", true, "24681", 0, "Password is less than 6-digit!", ""},
        {"empty", true, "", 0, "Password cannot be empty!", ""},
        {"six wrong digits", true, "135790", 0, "Password error,please re-enter.", ""},
        {"the hint before focus", false, "", 0, "Password error,please re-enter.", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        lockScreenW fresh;
        fresh.show();
        auto *field = findOne<QLineEdit>(&fresh, QStringLiteral("lineEdit"));
        auto *label = findOne<QLabel>(&fresh, QStringLiteral("infoLabel"));
        if (c.focus) {
            focusIn(field);
        }
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        QSignalSpy shown(&fresh, SIGNAL(sendShowSetting()));
        findOne<QPushButton>(&fresh, QStringLiteral("loginButton"))->click();
        EXPECT_EQ(shown.count(), c.emitted);
        EXPECT_EQ(fresh.isVisible(), c.emitted == 0);
        EXPECT_EQ(fresh.unlocked, c.emitted == 1);
        EXPECT_EQ(label->text(), QLatin1String(c.info));
        EXPECT_EQ(label->styleSheet(),
                  QLatin1String(c.emitted == 1 ? "color: rgb(76, 76, 76);" : "color:red"));
        EXPECT_EQ(field->text(), QLatin1String(c.fieldAfter));
        EXPECT_EQ(field->echoMode(), c.focus ? QLineEdit::Password : QLineEdit::Normal);
    }
}

TEST_F(AccessCode, TheFieldTakesSixDigitsAndClearsTheHintOnlyOnce) {
    EXPECT_EQ(edit()->text(), QStringLiteral("Limit input to 6 digits"));
    focusIn(edit());
    EXPECT_EQ(edit()->text(), QString());
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit(), QStringLiteral("12a3456789"));
    EXPECT_EQ(edit()->text(), QStringLiteral("123456"));
    // Later focus-ins keep what was typed.
    focusIn(edit());
    EXPECT_EQ(edit()->text(), QStringLiteral("123456"));
}

TEST_F(AccessCode, TheCodeIsReadAtEachLoginAndNeverLogged) {
    MessageLog log;
    focusIn(edit());
    QTest::keyClicks(edit(), QStringLiteral("123456"));
    QSignalSpy shown(&screen, SIGNAL(sendShowSetting()));
    login();
    EXPECT_EQ(shown.count(), 0);

    // A trailing blank is simplified away; the file is read anew.
    folder.writeConfigIni(QByteArrayLiteral("passwd=123456 \n"));
    QTest::keyClicks(edit(), QStringLiteral("123456"));
    login();
    EXPECT_EQ(shown.count(), 1);
    // Opened again, the masked code is still there: Login at once opens again.
    screen.show();
    login();
    EXPECT_EQ(shown.count(), 2);
    for (const QString &line : log.lines()) {
        EXPECT_FALSE(line.contains(QLatin1String("123456"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String(kCode))) << line.toStdString();
    }
}

// Without a code no entry can open the dialog; six characters are told that
// no code is configured, shorter entries get their usual messages.
TEST_F(AccessCode, WithoutAConfiguredCodeSaysSo) {
    const struct {
        const char *name;
        const char *config;  // nullptr: no config.ini at all
    } configs[] = {
        {"no config.ini", nullptr},
        {"no passwd= line", "[access]\npassword=246810\n"},
        {"passwd= without a code", "[access]\npasswd=  \n"},
    };
    const struct {
        const char *typed;
        const char *info;
    } entries[] = {
        {"", "Password cannot be empty!"},
        {"24681", "Password is less than 6-digit!"},
        {kCode, "No access code configured (config.ini)"},
    };
    for (const auto &config : configs) {
        SCOPED_TRACE(config.name);
        if (config.config == nullptr) {
            folder.removeFile(QStringLiteral("config.ini"));
        } else {
            folder.writeConfigIni(QByteArray(config.config));
        }
        for (const auto &entry : entries) {
            SCOPED_TRACE(entry.typed);
            QSignalSpy shown(&screen, SIGNAL(sendShowSetting()));
            focusIn(edit());
            edit()->clear();
            QTest::keyClicks(edit(), QLatin1String(entry.typed));
            login();
            EXPECT_EQ(shown.count(), 0);
            EXPECT_FALSE(screen.unlocked);
            EXPECT_TRUE(screen.isVisible());
            EXPECT_EQ(info()->text(), QLatin1String(entry.info));
            EXPECT_EQ(info()->styleSheet(), QStringLiteral("color:red"));
            EXPECT_EQ(edit()->text(), QString());
        }
    }
}

TEST_F(AccessCode, CancelClosesAndKeepsFieldAndMessage) {
    focusIn(edit());
    QTest::keyClicks(edit(), QStringLiteral("12"));
    login();
    QTest::keyClicks(edit(), QStringLiteral("98"));
    findOne<QPushButton>(&screen, QStringLiteral("cancelButton"))->click();
    EXPECT_FALSE(screen.isVisible());
    EXPECT_EQ(edit()->text(), QStringLiteral("98"));
    EXPECT_EQ(info()->text(), QStringLiteral("Password is less than 6-digit!"));
}

// The filter clears the hint and masks the field but leaves the focus-in to
// the field: tabbing into it selects what it holds, so typing replaces it.
TEST_F(AccessCode, FocusInStillReachesTheField) {
    QFocusEvent first(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit(), &first);
    EXPECT_EQ(edit()->text(), QString());
    EXPECT_EQ(edit()->echoMode(), QLineEdit::Password);
    QTest::keyClicks(edit(), QStringLiteral("123456"));
    edit()->deselect();
    QFocusEvent again(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit(), &again);
    EXPECT_EQ(edit()->selectedText().toStdString(), "123456");
}

// An accepted code closes the screen before it asks for the factory
// settings, so the dialog never opens behind a screen still shown.
TEST_F(AccessCode, TheScreenIsClosedWhenItAsksForTheSettings) {
    focusIn(edit());
    QTest::keyClicks(edit(), QLatin1String(kCode));
    QVector<bool> visibleAtSignal;
    QVector<bool> unlockedAtSignal;
    QObject::connect(&screen, &lockScreenW::sendShowSetting, [&] {
        visibleAtSignal << screen.isVisible();
        unlockedAtSignal << screen.unlocked;
    });
    login();
    EXPECT_EQ(visibleAtSignal, QVector<bool>{false});
    EXPECT_EQ(unlockedAtSignal, QVector<bool>{true});
}

// The window's screen is not shown here: the box catcher would answer it.
class AccessCodeWindow : public WindowTest {};

TEST_F(AccessCodeWindow, TheRightCodeOpensTheFactoryDialogAndTheConsole) {
    folder.writeConfigIni(QByteArrayLiteral("[access]\npasswd=246810\n"));
    karvcurve &w = makeWindow();
    auto *edit = findOne<QLineEdit>(w.lockScreen, QStringLiteral("lineEdit"));
    QSignalSpy shown(w.lockScreen, SIGNAL(sendShowSetting()));
    edit->setText(QLatin1String(kCode));
    findOne<QPushButton>(w.lockScreen, QStringLiteral("loginButton"))->click();
    EXPECT_EQ(shown.count(), 1);
    EXPECT_TRUE(w.settingDialog->isVisible());
    EXPECT_FALSE(w.ui->textEdit_Debug->isHidden());
    EXPECT_EQ(w.consoleVisible, 1);
    EXPECT_EQ(boxes.count(), 0);
    w.settingDialog->hide();
}
