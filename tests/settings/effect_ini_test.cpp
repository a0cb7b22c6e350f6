// Effect.ini between processes and against the system's refusals: a folder
// that takes no new file takes the save in place; an unreadable file is
// left alone and the failure told, and so is one that cannot be read whole
// into memory; a file-size limit that cuts the new content anywhere is no
// save; processes killed at any point leave nothing that the next start
// keeps; two processes saving at once lose no key; a lock held too long is a
// told failure; and every read sees the last change.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ini_file.h"
#include "setini.h"
#include "settings_files.h"
#include "unprivileged.h"

namespace {

const QString kIni = QStringLiteral("Effect.ini");

// errno of creating a new file in the folder at path; 0 when it could.
int newFileRefusal(const QString &path) {
    const QByteArray name = QFile::encodeName(path + QStringLiteral("/probe"));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    ::unlink(name.constData());
    return 0;
}

// A child process that runs `work` and ends with its result, 0 or 1.
pid_t startChild(const std::function<int()> &work) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work());
    }
    return child;
}

int exitOf(pid_t child) {
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The same QSettings would make of the file: every key and its text.
QStringList contentOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {QStringLiteral("<unreadable>")};
    }
    // A copy of its own, so that no cache of the path answers.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    put(copy, file.readAll());
    const QSettings settings(copy, QSettings::IniFormat);
    QStringList out;
    for (const QString &key : settings.allKeys()) {
        out << key + QLatin1Char('=') + settings.value(key).toString();
    }
    return out;
}

}  // namespace

// The folder refuses new files to anyone but root (0555), the file may be
// written (0666): every save goes in place, whole, and makes nothing else
// in the folder; a save the disk takes only part of puts the earlier bytes
// back and says why; a save refused by a read-only file leaves nothing that
// a later save would bring in.
TEST(EffectIni, AFolderThatTakesNoNewFileTakesTheSaveInPlace) {
    InFolder folder;
    const QString ini = folder.filePath(kIni);
    setini conf;
    ASSERT_EQ(conf.init(), 0);
    FolderWithoutNewFiles closed(folder.path(), ini);
    ASSERT_TRUE(closed.ok());
    {
        Unprivileged nobody;
        ASSERT_TRUE(nobody.ok());
        ASSERT_EQ(newFileRefusal(folder.path()), EACCES) << "the folder must refuse new files";

        conf.loadDefaultConf();
        conf.Engine_force_precent = 42;
        conf.Ground_Height = 3.5f;
        EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), 1) << conf.lastError().toStdString();
        EXPECT_TRUE(conf.writeConfSelection(QStringLiteral("3"), 2))
            << conf.lastError().toStdString();
        EXPECT_TRUE(conf.writeSimulator(2)) << conf.lastError().toStdString();
        EXPECT_EQ(conf.writeIfSet(QStringLiteral("extra"), QStringLiteral("key"), QString(), 7), 1);
        conf.writeChannelIni(QStringLiteral("ch"));  // ch.ini cannot be made; config/ch can
        EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});

        setini again;
        EXPECT_EQ(again.init(), 2);
        EXPECT_EQ(again.serial_num, 3);
        again.loadUserConf(QStringLiteral("3"));
        EXPECT_EQ(again.Engine_force_precent, 42);
        EXPECT_EQ(again.Ground_Height, 3.5f);
        EXPECT_EQ(again.readSimulator(), 2);
        QStringList channels;
        again.listChannelIni(channels);
        EXPECT_EQ(channels, QStringList{QStringLiteral("ch")});
        EXPECT_TRUE(contentOf(ini).contains(QStringLiteral("extra/key=7")));

        // A limit below the new content, above the earlier one: QSettings'
        // write in place falls short, the earlier bytes come back.
        const QByteArray before = bytesOf(ini);
        const QString told = toldWithFileSizeLimit(before.size() + 32, [] {
            setini conf;
            conf.loadUserConf(QStringLiteral("3"));
            return conf.saveUserConf(QStringLiteral("4")) == setini::kNotWritten
                       ? conf.lastError()
                       : QStringLiteral("saved");
        });
        EXPECT_EQ(told, QStringLiteral("the settings were not written whole: File too large"));
        EXPECT_EQ(bytesOf(ini), before);
        EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});
    }

    ASSERT_TRUE(QFile::setPermissions(ini, Unprivileged::kReadable));
    {
        Unprivileged nobody;
        conf.Engine_force_precent = 43;
        EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), setini::kNotWritten);
        EXPECT_EQ(conf.lastError(),
                  QStringLiteral("its new content could not be written: Permission denied"));
    }
    ASSERT_TRUE(QFile::setPermissions(ini, Unprivileged::kReadable | Unprivileged::kWritable));
    {
        Unprivileged nobody;
        EXPECT_TRUE(conf.writeSimulator(1)) << conf.lastError().toStdString();
        setini again;
        again.loadUserConf(QStringLiteral("3"));
        EXPECT_EQ(again.Engine_force_precent, 42) << "the refused save came in later";
        EXPECT_EQ(again.readSimulator(), 1);
    }
}

// A file its user may not read is no first run: nothing is written over
// it, every operation that needs it says why, and reads give the zeros of
// an absent key.
TEST(EffectIni, AnUnreadableFileIsLeftAloneAndTold) {
    InFolder folder;
    const QString ini = folder.filePath(kIni);
    ASSERT_TRUE(put(ini, "[flag]\nstate=2\nsimulator=2\n\n[serial]\nnum=3\n"));
    const QByteArray before = bytesOf(ini);
    // Anyone may make files in the folder, so that writing over the file
    // would go through; nobody may read the file.
    ASSERT_TRUE(Unprivileged::openFolder(folder.path(), true));
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::WriteOwner));
    {
        Unprivileged nobody;
        ASSERT_TRUE(nobody.ok());
        ASSERT_FALSE(QFile(ini).open(QIODevice::ReadOnly)) << "the file must be unreadable";
        const QString cause = QStringLiteral("the file could not be read: ");
        WarningCatcher catcher;
        setini conf;
        EXPECT_EQ(conf.init(), 1);
        EXPECT_TRUE(conf.lastError().startsWith(cause)) << conf.lastError().toStdString();
        EXPECT_GT(conf.lastError().size(), cause.size()) << "no reason given";
        conf.Engine_force_precent = 42;
        EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), setini::kNotWritten);
        EXPECT_FALSE(conf.writeConfSelection(QStringLiteral("3"), 2));
        EXPECT_FALSE(conf.writeSimulator(1));
        EXPECT_EQ(conf.writeIfSet(QStringLiteral("a"), QStringLiteral("b"), QString(), 1), 0);
        EXPECT_EQ(conf.readSimulator(), 0);
        conf.loadUserConf(QStringLiteral("3"));
        EXPECT_EQ(conf.flag_state, 0);
        EXPECT_EQ(conf.Engine_force_precent, 0);
        const QStringList warnings = WarningCatcher::warnings().filter(ini);
        EXPECT_EQ(warnings.size(), 7) << WarningCatcher::warnings().join('\n').toStdString();
        for (const QString &warning : warnings) {
            EXPECT_TRUE(warning.contains(cause)) << warning.toStdString();
        }
    }
    ASSERT_TRUE(QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});
}

// Under a file-size limit below the file's own size, even the copy in memory
// that QSettings parses cannot be made: the file reads as unreadable, not as
// the part that fitted, and nothing is written.
TEST(EffectIni, AFileLargerThanTheFileSizeLimitIsNotReadInPart) {
    InFolder folder;
    const QString ini = folder.filePath(kIni);
    setini first;
    ASSERT_EQ(first.init(), 0);
    first.loadDefaultConf();
    ASSERT_EQ(first.saveUserConf(QStringLiteral("2")), 1);
    const QByteArray before = bytesOf(ini);
    const QString told = toldWithFileSizeLimit(before.size() / 2, [] {
        setini conf;
        const int state = conf.init();
        conf.loadUserConf(QStringLiteral("2"));
        return QStringLiteral("%1 %2 %3|").arg(state).arg(conf.flag_state).arg(conf.Engine_state) +
               conf.lastError();
    });
    EXPECT_EQ(told, QStringLiteral("1 0 0|it could not be read into memory: File too large"));
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});
}

// A file-size limit that cuts the new content inside its last value keeps
// every key: the content read back must hold every value as it was given.
TEST(EffectIni, ALimitThatCutsInsideTheLastValueIsNoSave) {
    InFolder folder;
    const QString ini = folder.filePath(kIni);
    ASSERT_EQ(setini().init(), 0);
    const QByteArray before = bytesOf(ini);
    // The new content, as a save without a limit makes it elsewhere.
    QByteArray whole;
    {
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(kIni);
        ASSERT_TRUE(put(copy, before));
        QSettings settings(copy, QSettings::IniFormat);
        settings.setValue(QStringLiteral("zz/last"), QStringLiteral("123456789"));
        settings.sync();
        whole = bytesOf(copy);
    }
    ASSERT_TRUE(whole.endsWith("last=123456789\n")) << whole.right(40).toStdString();
    const QString told = toldWithFileSizeLimit(whole.size() - 3, [] {
        setini conf;
        return conf.writeIfSet(QStringLiteral("zz"), QStringLiteral("last"), QString(),
                               QStringLiteral("123456789")) == 1
                   ? QStringLiteral("saved")
                   : conf.lastError();
    });
    EXPECT_EQ(told, QStringLiteral("the settings were not written whole: File too large"));
    EXPECT_EQ(bytesOf(ini), before);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});
    // Without the limit it goes through, byte for byte as QSettings writes it.
    setini conf;
    EXPECT_EQ(conf.writeIfSet(QStringLiteral("zz"), QStringLiteral("last"), QString(),
                              QStringLiteral("123456789")),
              1);
    EXPECT_EQ(bytesOf(ini), whole);
}

// Processes killed at any point of their reads and saves: the next start
// leaves nothing beside the file but the file, and the file is whole.
TEST(EffectIni, ProcessesKilledAnywhereLeaveNothingTheNextStartKeeps) {
    InFolder folder;
    ASSERT_EQ(setini().init(), 0);
    int killed = 0;
    int leftBehind = 0;  // kills that left a scratch file
    // Until enough kills fell inside a save's scratch file, within bounds.
    while (killed < 400 && (killed < 40 || leftBehind < 3)) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const pid_t child = startChild([&] {
            ::close(ends[0]);
            setini conf;
            conf.loadDefaultConf();
            for (int i = 0;; ++i) {
                conf.Engine_force_precent = i;
                conf.saveUserConf(QString::number(i % 10 + 1));
                conf.writeSimulator(i % 3);
                conf.loadUserConf(QString::number(i % 10 + 1));
                (void)::write(ends[1], "s", 1);  // one round done
            }
            return 0;
        });
        ::close(ends[1]);
        // A random number of whole rounds, then a kill wherever the child is.
        const int rounds = QRandomGenerator::global()->bounded(1, 4);
        char byte = 0;
        for (int i = 0; i < rounds && ::read(ends[0], &byte, 1) == 1; ++i) {
        }
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        ASSERT_EQ(exitOf(child), 128 + SIGKILL);
        ::close(ends[0]);
        ++killed;
        if (entriesOf(folder.path()).size() > 1) {
            ++leftBehind;
        }
    }
    ASSERT_GT(leftBehind, 0) << "no kill of " << killed << " fell inside a save";
    setini next;
    const int state = next.init();
    EXPECT_TRUE(state == 1 || state == 2) << state;
    EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni}) << leftBehind << " of " << killed;
    // Every custom set a child saved is whole.
    for (int set = 1; set <= 10; ++set) {
        next.loadUserConf(QString::number(set));
        EXPECT_TRUE(next.Engine_state == 1 || next.Engine_force_precent == 0) << set;
    }
}

// Two processes each saving keys of their own at the same time: every key
// that was reported saved is in the file.
TEST(EffectIni, TwoProcessesSavingAtOnceLoseNoKey) {
    InFolder folder;
    ASSERT_EQ(setini().init(), 0);
    constexpr int kKeys = 60;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (int p = 0; p < 2; ++p) {
        children[p] = startChild([&, p] {
            ::close(go[1]);
            char byte = 0;
            (void)::read(go[0], &byte, 1);  // both start on one signal
            setini conf;
            int saved = 0;
            for (int i = 0; i < kKeys; ++i) {
                saved += conf.writeIfSet(QStringLiteral("p%1").arg(p), QStringLiteral("k%1").arg(i),
                                         QString(), i);
            }
            return saved == kKeys ? 0 : 1;
        });
    }
    ::close(go[0]);
    ::close(go[1]);  // go
    for (const pid_t child : children) {
        EXPECT_EQ(exitOf(child), 0) << "a save was refused";
    }
    const QStringList content = contentOf(folder.filePath(kIni));
    int missing = 0;
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < kKeys; ++i) {
            missing += content.contains(QStringLiteral("p%1/k%2=%2").arg(p).arg(i)) ? 0 : 1;
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(entriesOf(folder.path()), QStringList{kIni});
}

// Another process that holds the file's lock longer than the wait: the
// operation fails and says so, no hang and no write; once it lets go, all
// works again.
TEST(EffectIni, ALockHeldTooLongIsAToldFailure) {
    InFolder folder;
    ASSERT_EQ(setini().init(), 0);
    const QByteArray before = bytesOf(folder.filePath(kIni));
    const int wait = IniFile::lockWaitMs;
    IniFile::lockWaitMs = 50;
    const int fd = ::open(QFile::encodeName(folder.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    setini conf;
    {
        WarningCatcher catcher;
        EXPECT_FALSE(conf.writeSimulator(2));
        EXPECT_EQ(conf.lastError(),
                  QStringLiteral("another process kept it busy for more than 50 ms"));
        EXPECT_EQ(WarningCatcher::warnings().filter(QStringLiteral("kept it busy")).size(), 1);
        EXPECT_EQ(bytesOf(folder.filePath(kIni)), before);
    }
    ::close(fd);
    IniFile::lockWaitMs = wait;
    EXPECT_TRUE(conf.writeSimulator(2));
    EXPECT_EQ(conf.readSimulator(), 2);
}

// QSettings answers a path it read before out of its cache while the file's
// size and time look the same: a read right after a change of the same size,
// by a save or by another program, must see it.
TEST(EffectIni, EveryReadSeesTheLastChange) {
    InFolder folder;
    setini conf;
    ASSERT_EQ(conf.init(), 0);
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(conf.writeSimulator(i % 3));
        ASSERT_EQ(conf.readSimulator(), i % 3) << "after save " << i;
    }
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(put(folder.filePath(kIni),
                        QStringLiteral("[flag]\nstate=1\nsimulator=%1\n").arg(i % 3).toUtf8()));
        ASSERT_EQ(conf.readSimulator(), i % 3) << "after change " << i;
    }
}
