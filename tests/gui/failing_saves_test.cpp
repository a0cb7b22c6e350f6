// Saves that fail, from the main window and the factory settings dialog: a
// profile save that fails at any step keeps the earlier file and says so; a
// folder that refuses new files still takes the profile in place; a bare
// profile name gets ".csv"; an effect set that cannot be written is not
// called saved, and the box says why; Effect.ini needs no temporary folder;
// and a default set lost with a removed Effect.ini comes back at the next
// start. Most failures come through the save seam, since the tests may run
// as root.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <functional>

#include "file_chooser.h"
#include "profile_csv.h"
#include "save_failures.h"
#include "setting.h"
#include "unprivileged.h"
#include "window_fixture.h"

namespace {

using Step = SaveSeam::Step;

QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A window that saves profiles: its button and its status bar.
struct ProfileWindow {
    const char *name;
    std::function<QWidget *(karvcurve &)> widget;
};

const ProfileWindow kProfileWindows[] = {
    {"main window", [](karvcurve &w) -> QWidget * { return &w; }},
    {"factory settings dialog", [](karvcurve &w) -> QWidget * { return w.settingDialog; }},
};

class FailingSaves : public WindowTest {
protected:
    // Connected, with the system and factory records read, so that both
    // windows have something to save.
    karvcurve &filled() {
        karvcurve &w = connected();
        settle(w);
        findOne<QPushButton>(w.settingDialog, QStringLiteral("pushButton_loadConfigure"))->click();
        settle(w);
        boxes.clear();
        return w;
    }

    void saveProfile(karvcurve &w, const ProfileWindow &from, const QString &answer) {
        ScopedFileChooser chooser(answer);
        findOne<QPushButton>(from.widget(w), QStringLiteral("pushButton_saveProfile"))->click();
        ASSERT_EQ(chooser.requests().size(), 1);
    }
    QString status(karvcurve &w, const ProfileWindow &from) {
        return findOne<QStatusBar>(from.widget(w), QStringLiteral("statusbar"))->currentMessage();
    }
    QStringList shown() const {
        QStringList out;
        for (const BoxCatcher::Box &b : boxes.boxes()) {
            out << b.title + QLatin1Char('|') + b.text;
        }
        return out;
    }
    QStringList filesIn(const QString &path) const {
        return QDir(path).entryList(QDir::Files | QDir::Hidden);
    }

    QCheckBox *box(const char *name) { return widget<QCheckBox>(QLatin1String(name)); }
    QSpinBox *spin(const char *name) { return widget<QSpinBox>(QLatin1String(name)); }
    QComboBox *serial() { return widget<QComboBox>(QStringLiteral("serial")); }
};

}  // namespace

TEST_F(FailingSaves, AProfileSaveFailingAtAnyStepKeepsTheEarlierFile) {
    karvcurve &w = filled();
    const QString path = folder.filePath(QStringLiteral("p.csv"));
    const QByteArray earlier = ProfileCsv::toText(ProfileCsv::Bytes{});
    folder.writeFile(QStringLiteral("p.csv"), earlier);
    const QStringList files = filesIn(folder.path());
    for (const ProfileWindow &from : kProfileWindows) {
        for (const Step step : {Step::Write, Step::Flush, Step::Commit}) {
            SCOPED_TRACE(QStringLiteral("%1, step %2")
                             .arg(QLatin1String(from.name))
                             .arg(static_cast<int>(step))
                             .toStdString());
            boxes.clear();
            {
                ScopedSaveFailure failure({step});
                saveProfile(w, from, path);
                EXPECT_EQ(failure.failedSteps(), 1);
            }
            EXPECT_EQ(bytesOf(path), earlier);
            EXPECT_EQ(filesIn(folder.path()), files);
            EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Profile file not written: ") +
                                           QFileInfo(path).absoluteFilePath()});
            EXPECT_FALSE(status(w, from).contains(QStringLiteral("success")))
                << status(w, from).toStdString();
        }
    }
}

// A save that cannot be done at all (no such folder) is told too.
TEST_F(FailingSaves, AProfileThatCannotBeSavedAtAllIsTold) {
    karvcurve &w = filled();
    const QString path = folder.filePath(QStringLiteral("missing/p.csv"));
    for (const ProfileWindow &from : kProfileWindows) {
        SCOPED_TRACE(from.name);
        boxes.clear();
        saveProfile(w, from, path);
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Profile file not written: ") +
                                       QFileInfo(path).absoluteFilePath()});
        EXPECT_FALSE(status(w, from).contains(QStringLiteral("success")))
            << status(w, from).toStdString();
    }
}

// Where the user may change the file but the system refuses to make one
// beside it, the profile is written in place. The refusal is the system's
// own (the save seam's in-place path is tested on its own in
// SaveSeam.AFailingStepLeavesTheEarlierFile); where no folder here can be
// made to refuse, the test says why and skips.
TEST_F(FailingSaves, AProfileSaveWhereTheFolderRefusesNewFiles) {
    karvcurve &w = filled();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("profiles")));
    const QString path = folder.filePath(QStringLiteral("profiles/p.csv"));
    folder.writeFile(QStringLiteral("profiles/p.csv"), "earlier profile\n");
    RefusingFolder refusing(folder.filePath(QStringLiteral("profiles")));
    if (!refusing.refuses()) {
        GTEST_SKIP() << refusing.why().toStdString();
    }
    ASSERT_FALSE(
        QFile(folder.filePath(QStringLiteral("profiles/new.csv"))).open(QIODevice::NewOnly))
        << "the folder must refuse new files";
    for (const ProfileWindow &from : kProfileWindows) {
        SCOPED_TRACE(from.name);
        boxes.clear();
        QFile::resize(path, 0);
        saveProfile(w, from, path);
        const ProfileCsv::Result saved = ProfileCsv::fromText(bytesOf(path));
        EXPECT_TRUE(saved.good);
        EXPECT_EQ(saved.bytes[0], 174);
        EXPECT_EQ(status(w, from), QStringLiteral("creat profile success:") + path);
        EXPECT_TRUE(shown().isEmpty()) << shown().join('\n').toStdString();
        EXPECT_EQ(filesIn(folder.filePath(QStringLiteral("profiles"))), QStringList{"p.csv"});
    }
}

// A name typed without an extension gets ".csv", as the Load dialog lists
// only those; a name with one is kept.
TEST_F(FailingSaves, AProfileNameWithoutExtensionGetsCsv) {
    karvcurve &w = filled();
    const struct {
        const char *typed;
        const char *written;
    } names[] = {
        {"myprofile", "myprofile.csv"},
        {"my.profile.txt", "my.profile.txt"},
        // The folder's dot is no extension of the name.
        {"first.last/myprofile", "first.last/myprofile.csv"},
    };
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("first.last")));
    for (const ProfileWindow &from : kProfileWindows) {
        for (const auto &name : names) {
            SCOPED_TRACE(QStringLiteral("%1, %2")
                             .arg(QLatin1String(from.name), QLatin1String(name.typed))
                             .toStdString());
            const QString written = folder.filePath(QLatin1String(name.written));
            QFile::remove(written);
            saveProfile(w, from, folder.filePath(QLatin1String(name.typed)));
            EXPECT_TRUE(ProfileCsv::fromText(bytesOf(written)).good);
            EXPECT_EQ(status(w, from), QStringLiteral("creat profile success:") + written);
            if (QLatin1String(name.typed) != QLatin1String(name.written)) {
                EXPECT_FALSE(QFile::exists(folder.filePath(QLatin1String(name.typed))));
            }
        }
    }
    EXPECT_TRUE(boxes.boxes().isEmpty()) << shown().join('\n').toStdString();
}

// Save and Apply of an effect set whose Effect.ini cannot be written: the
// file stays as it was and the box says so; Apply still shows the set.
TEST_F(FailingSaves, AnEffectSetThatCannotBeWrittenIsNotCalledSaved) {
    karvcurve &w = makeWindow();
    const QString ini = folder.filePath(QStringLiteral("Effect.ini"));
    const QString notSaved = QStringLiteral("WARNING|Configuration not saved: ") +
                             QFileInfo(ini).absoluteFilePath() + QStringLiteral(": flush failed");
    box("user_conf")->click();
    serial()->setCurrentText(QStringLiteral("7"));
    spin("Motor_spinBox_force")->setValue(42);
    const QByteArray before = bytesOf(ini);
    boxes.clear();
    {
        ScopedSaveFailure failure({Step::Flush}, QStringLiteral("/Effect.ini"));
        w.ui->conf_save->click();
        EXPECT_EQ(failure.failedSteps(), 1);
    }
    EXPECT_EQ(shown(), QStringList{notSaved});
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 42);

    // Set 7 was never saved: Apply shows its zeros all the same.
    boxes.clear();
    {
        ScopedSaveFailure failure({Step::Flush}, QStringLiteral("/Effect.ini"));
        w.ui->conf_apply->click();
        EXPECT_EQ(failure.failedSteps(), 1);
    }
    EXPECT_EQ(shown(), QStringList{notSaved});
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 0);
    EXPECT_FALSE(box("Motor_checkBox")->isChecked());
}

// Apply after Effect.ini was removed leaves a file of the selection alone;
// the next start writes the default set's keys back and keeps the rest.
TEST_F(FailingSaves, ApplyAfterTheFileWasRemovedThenANewWindow) {
    karvcurve &w = makeWindow();
    folder.removeFile(QStringLiteral("Effect.ini"));
    w.ui->conf_apply->click();
    ASSERT_EQ(folder.effectValue(QStringLiteral("flag/state")).toInt(), 1);
    // The user's set, saved after that.
    box("user_conf")->click();
    serial()->setCurrentText(QStringLiteral("3"));
    spin("Motor_spinBox_force")->setValue(42);
    w.ui->conf_save->click();
    ASSERT_EQ(boxes.texts(), (QStringList{"Configuration Loaded", "Configuration Saved"}));

    win.reset();
    karvcurve &again = makeWindow();
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 42);
    EXPECT_TRUE(box("user_conf")->isChecked());
    EXPECT_EQ(serial()->currentText(), QStringLiteral("3"));
    EXPECT_EQ(folder.effectValue(QStringLiteral("3user_Engine/force_precent")).toInt(), 42);
    EXPECT_EQ(folder.effectValue(QStringLiteral("flag/state")).toInt(), 2);
    EXPECT_FALSE(folder.effectValue(QStringLiteral("flag/simulator")).isValid());

    box("defult_conf")->click();
    again.ui->conf_apply->click();
    EXPECT_EQ(spin("yoke_spinBox_force")->value(), -20);
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 20);
    EXPECT_EQ(widget<QDoubleSpinBox>(QStringLiteral("Ground_height"))->text(),
              QStringLiteral("2.40"));
    EXPECT_TRUE(box("Motor_checkBox")->isChecked());
    EXPECT_FALSE(box("Turbulences_enable_state")->isChecked());
    EXPECT_EQ(folder.effectValue(QStringLiteral("3user_Engine/force_precent")).toInt(), 42);
}

// Effect.ini is read and saved beside itself: a temporary folder that cannot
// be used (a file in its place, or none at all) plays no part, and nothing is
// left beside the file.
TEST_F(FailingSaves, EffectSetsNeedNoTemporaryFolder) {
    const QByteArray tmpdir = qgetenv("TMPDIR");
    folder.writeFile(QStringLiteral("a-file"), "not a folder\n");
    const QString unusable[] = {folder.filePath(QStringLiteral("a-file")),
                                folder.filePath(QStringLiteral("none/such"))};
    int number = 3;
    for (const QString &temporary : unusable) {
        SCOPED_TRACE(temporary.toStdString());
        const QString set = QString::number(++number);
        qputenv("TMPDIR", temporary.toLocal8Bit());
        MessageLog log;
        boxes.clear();
        {
            karvcurve &w = makeWindow();
            box("user_conf")->setChecked(true);
            serial()->setCurrentText(set);
            spin("Motor_spinBox_force")->setValue(40 + number);
            w.ui->conf_save->click();
            w.ui->conf_apply->click();
            EXPECT_EQ(boxes.texts(), (QStringList{"Configuration Saved", "Configuration Loaded"}))
                << boxes.titledTexts().join(QLatin1Char(10)).toStdString();
        }
        win.reset();
        makeWindow();
        qputenv("TMPDIR", tmpdir);
        EXPECT_EQ(spin("Motor_spinBox_force")->value(), 40 + number);
        EXPECT_EQ(serial()->currentText(), set);
        EXPECT_EQ(folder.effectValue(set + QStringLiteral("user_Engine/force_precent")).toInt(),
                  40 + number);
        EXPECT_TRUE(log.matching(QStringLiteral("not saved")).isEmpty())
            << log.lines().join('\n').toStdString();
        EXPECT_TRUE(QDir(folder.path())
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                        .filter(QStringLiteral("Effect.ini-"))
                        .isEmpty());
        win.reset();
    }
}

// A folder that takes no new file, with an Effect.ini its user may write:
// Save and Apply go through in place and make nothing else there. With the
// file read-only as well, both are refused with the system's reason and the
// file stays as it was.
TEST_F(FailingSaves, EffectSetsInAFolderThatTakesNoNewFileAreSavedInPlace) {
    karvcurve &w = makeWindow();
    const QString ini = folder.filePath(QStringLiteral("Effect.ini"));
    const QStringList entries = QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden);
    box("user_conf")->click();
    serial()->setCurrentText(QStringLiteral("5"));
    spin("Motor_spinBox_force")->setValue(42);
    FolderWithoutNewFiles closed(folder.path(), ini);
    ASSERT_TRUE(closed.ok());
    MessageLog log;
    {
        Unprivileged nobody;
        ASSERT_TRUE(nobody.ok());
        ASSERT_FALSE(QFile(folder.filePath(QStringLiteral("probe"))).open(QIODevice::NewOnly))
            << "the folder must refuse new files";
        boxes.clear();
        w.ui->conf_save->click();
        w.ui->conf_apply->click();
        EXPECT_EQ(boxes.texts(), (QStringList{"Configuration Saved", "Configuration Loaded"}))
            << shown().join('\n').toStdString();
        EXPECT_EQ(folder.effectValue(QStringLiteral("5user_Engine/force_precent")).toInt(), 42);
        EXPECT_EQ(folder.effectValue(QStringLiteral("flag/state")).toInt(), 2);
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden), entries);
    }
    ASSERT_TRUE(QFile::setPermissions(ini, Unprivileged::kReadable));
    const QByteArray before = bytesOf(ini);
    spin("Motor_spinBox_force")->setValue(43);
    {
        Unprivileged nobody;
        boxes.clear();
        w.ui->conf_save->click();
        w.ui->conf_apply->click();
        const QString told = QStringLiteral("WARNING|Configuration not saved: ") +
                             QFileInfo(ini).absoluteFilePath() +
                             QStringLiteral(": its new content could not be written: ");
        const QStringList shown = this->shown();
        ASSERT_EQ(shown.size(), 2) << shown.join('\n').toStdString();
        for (const QString &text : shown) {
            EXPECT_TRUE(text.startsWith(told)) << text.toStdString();
            EXPECT_GT(text.size(), told.size()) << "no reason given";
        }
        EXPECT_EQ(log.matching(QStringLiteral("not saved: its new content")).size(), 2)
            << log.lines().join('\n').toStdString();
        EXPECT_EQ(bytesOf(ini), before);
    }
}
