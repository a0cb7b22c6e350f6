// The test support itself: box catcher, working folder, file-chooser seam.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "box_catcher.h"
#include "file_chooser.h"
#include "file_dialogs.h"
#include "work_folder.h"

// Checks the helpers that keep GUI tests from blocking or touching real files. The catcher has to
// exist before a modal box opens, since the call that opens the box returns only once something
// closes it. The work folder and the file chooser act for as long as their object lives, so their
// tests use an inner block and look again after it.
TEST(BoxCatcher, RecordsStackedBoxesInTheOrderShown) {
    BoxCatcher catcher;
    // The second box opens while the first one's loop runs.
    QTimer::singleShot(0, [] {
        QMessageBox::warning(nullptr, QStringLiteral("WARNING"),
                             QStringLiteral("Device Not Answer"));
    });
    // The call runs its own event loop, in which the zero timer fires and stacks the second box.
    // It returns only after the catcher has closed both.
    QMessageBox::warning(nullptr, QStringLiteral("WARNING"), QStringLiteral("Device Offline"));
    ASSERT_TRUE(catcher.waitForBoxes(2));
    EXPECT_EQ(catcher.titles(), QStringList({"WARNING", "WARNING"}));
    EXPECT_EQ(catcher.texts(), QStringList({"Device Offline", "Device Not Answer"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(BoxCatcher, CatchesABoxThatComesLate) {
    BoxCatcher catcher;
    // Nothing blocks after this line, so the box can appear only if waitForBoxes() itself
    // processes events.
    QTimer::singleShot(300, [] {
        QMessageBox::information(nullptr, QStringLiteral("Success"), QStringLiteral("Success"));
    });
    ASSERT_TRUE(catcher.waitForBoxes(1));
    EXPECT_EQ(catcher.boxes().at(0).answer, QMessageBox::Ok);
}

TEST(BoxCatcher, GivesTheChosenAnswersInTurn) {
    BoxCatcher catcher;
    // Answers are used up in the order queued, one for each box.
    catcher.answerNext(QMessageBox::No);
    catcher.answerNext(QMessageBox::Yes);
    const auto ask = [] {
        return QMessageBox::question(nullptr, QStringLiteral("Q"), QStringLiteral("Reset?"),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    };
    EXPECT_EQ(ask(), QMessageBox::No);
    EXPECT_EQ(ask(), QMessageBox::Yes);
    // Nothing queued: the box's default button.
    EXPECT_EQ(ask(), QMessageBox::Yes);
    // Takes the place of the box's own default button, Yes here, once the queue is empty.
    catcher.setDefaultAnswer(QMessageBox::No);
    EXPECT_EQ(ask(), QMessageBox::No);
    EXPECT_EQ(catcher.count(), 4);
}

TEST(BoxCatcher, AnswersPlainDialogs) {
    BoxCatcher catcher;
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Factory Settings"));
    // A plain dialog has no buttons to press, so with nothing queued it is rejected; a queued Ok
    // accepts it.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    catcher.answerNext(QMessageBox::Ok);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(catcher.titles(), QStringList({"Factory Settings", "Factory Settings"}));
}

TEST(BoxCatcher, LeavesNonModalWindowsAlone) {
    BoxCatcher catcher;
    QDialog dialog;
    dialog.show();
    // Gives the catcher time to act, as a check right after show() would pass even if it closed
    // the dialog a moment later.
    QTest::qWait(50);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(catcher.count(), 0);
}

TEST(WorkFolder, EntersAFreshFolderWithTheTreeFileAndLeavesIt) {
    const QString before = QDir::currentPath();
    // Declared outside the block so that the path can still be tested after the folder object is
    // gone.
    QString inside;
    {
        WorkFolder folder;
        ASSERT_TRUE(folder.isValid());
        inside = QDir::currentPath();
        // Canonical paths are compared because the temporary folder may be reached through a
        // symbolic link and so be spelled in two ways.
        EXPECT_EQ(QDir(inside).canonicalPath(), QDir(folder.path()).canonicalPath());
        EXPECT_TRUE(QFile::exists(QStringLiteral("SimConnect/tree_profile.txt")));
        EXPECT_FALSE(QFile::exists(QStringLiteral("Effect.ini")));

        folder.writeEffectIni({{"flag/simulator", 2}, {"flag/state", 1}});
        EXPECT_EQ(folder.effectValue("flag/simulator").toInt(), 2);
        folder.writeEffectIni({{"flag/state", 2}});
        // The second write replaces the file instead of merging into it, so a key left out is
        // gone.
        EXPECT_FALSE(folder.effectValue("flag/simulator").isValid());

        folder.copyData(QStringLiteral("config.ini"), QStringLiteral("config.ini"));
        // Declared after the folder, so it is destroyed and closed first; an open file can prevent
        // the folder's removal on Windows.
        QFile config(QStringLiteral("config.ini"));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        EXPECT_TRUE(config.readAll().contains("passwd="));
    }
    EXPECT_EQ(QDir::currentPath(), before);
    EXPECT_FALSE(QDir(inside).exists());
}

TEST(WorkFolder, TreeFileHasTheSystemRowsAndFifteenRowsPerChannel) {
    QFile file(WorkFolder::treeProfilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QVector<int> children;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        const QList<QByteArray> columns = line.trimmed().split('\t');
        EXPECT_EQ(columns.size(), 6) << line.constData();
        // Looks at the untrimmed line, since the leading space is what marks a child row. An
        // unindented line starts a new top-level entry with no children yet.
        if (!line.startsWith(' ')) {
            children.append(0);
        } else {
            // A child row before any top-level row stops the test here, because last() must not be
            // called on an empty vector.
            ASSERT_FALSE(children.isEmpty());
            ++children.last();
        }
    }
    EXPECT_EQ(children, QVector<int>({4, 15, 15}));
}

TEST(FileChooser, AnswersAndRecordsEveryRequestWhileItLives) {
    {
        // A name in a folder of this run's own: nothing is written there.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString profile = folder.filePath(QStringLiteral("profile.csv"));
        ScopedFileChooser chooser(profile);
        EXPECT_EQ(FileDialogs::getOpenFileName(nullptr, QStringLiteral("Load"), QString(),
                                               QStringLiteral("Files (*.csv)")),
                  profile);
        // An empty answer stands for a cancelled dialog.
        chooser.setAnswer(QString());
        EXPECT_TRUE(FileDialogs::getSaveFileName(nullptr, QStringLiteral("Save"), QString(),
                                                 QStringLiteral("Files (*.csv)"))
                        .isEmpty());
        // Fatal on a wrong count, as the lines below index both requests.
        ASSERT_EQ(chooser.requests().size(), 2);
        EXPECT_FALSE(chooser.requests()[0].save);
        EXPECT_TRUE(chooser.requests()[1].save);
        EXPECT_EQ(chooser.requests()[1].filter, QStringLiteral("Files (*.csv)"));
    }
    // Afterwards the real dialog opens again; the catcher cancels it.
    BoxCatcher catcher;
    EXPECT_TRUE(FileDialogs::getOpenFileName(nullptr, QStringLiteral("Load Firmware"), QString(),
                                             QStringLiteral("Files (*.bin)"))
                    .isEmpty());
    // The chooser's last answer was empty too, so the empty result alone would not show that it is
    // gone. The caught title proves that a real dialog opened.
    EXPECT_EQ(catcher.titles(), QStringList({"Load Firmware"}));
}
