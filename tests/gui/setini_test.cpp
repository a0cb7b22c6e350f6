// The effect settings file Effect.ini.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QStringList>

#include "setini.h"
#include "work_folder.h"

namespace {

// Warnings raised while an object of this class lives.
class WarningCatcher {
public:
    // Qt has one message handler for the whole process. Installing returns the one in place
    // before, which the destructor puts back.
    WarningCatcher() { previous = qInstallMessageHandler(&WarningCatcher::handle); }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
    // A copy would restore the previous handler a second time, possibly while another catcher is
    // at work.
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;

    // Outlives the catcher, so the warnings can be read after the handler is restored. The
    // constructor does not empty it: whoever uses it clears it first.
    static QStringList warnings;

private:
    // Static because Qt takes a plain function pointer, which is also why the list is static.
    // Other message types are dropped, not passed on to the previous handler.
    static void handle(QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtWarningMsg) {
            warnings << message;
        }
    }
    QtMessageHandler previous = nullptr;
};
QStringList WarningCatcher::warnings;

// A file that cannot be opened gives the same empty result as an empty one. The comparisons below
// are with contents that are not empty, so a missing file fails them.
QByteArray fileBytes(const QString &name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Start-up on a file the user has used: custom set 4 chosen, X-Plane as the
// simulator, a default set that differs from the first-run values. Only a
// missing file or a flag/state of 0 or none is a first run; a value that is
// no whole number is reported and the file kept byte for byte.
TEST(Setini, InitTellsFirstRunSetAndDamagedFlagApart) {
    enum Expect { FirstRun, Read, Damaged };
    struct Case {
        const char *stateLine;  // null: no Effect.ini at all; "": no flag/state in it
        Expect expect;
        int result;
        const char *shown;  // the value the warning names
    };
    // A damaged value gives result 1, the same as a stored 1, so the two are told apart by the
    // warning and the untouched file. A key with nothing after the equals sign is damaged, not
    // absent.
    const Case cases[] = {
        {nullptr, FirstRun, 0, nullptr},        {"", FirstRun, 0, nullptr},
        {"state=0\n", FirstRun, 0, nullptr},    {"state=1\n", Read, 1, nullptr},
        {"state=2\n", Read, 2, nullptr},        {"state=abc\n", Damaged, 1, "\"abc\""},
        {"state=1.5\n", Damaged, 1, "\"1.5\""}, {"state=\" \"\n", Damaged, 1, "\" \""},
        {"state=\n", Damaged, 1, "\"\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stateLine != nullptr ? c.stateLine : "no file");
        WorkFolder folder;
        QByteArray before;
        if (c.stateLine != nullptr) {
            // Every value differs from its first-run one: simulator 0 instead of 1, set 4 instead
            // of 0, force -35 instead of -20. So each check shows whether the file was kept or
            // rewritten.
            before = QByteArray("[flag]\n") + c.stateLine +
                     "simulator=0\n\n[serial]\nnum=4\n\n[physics]\nforce_precent=-35\n\n"
                     "[4user_physics]\nforce_precent=12\n";
            folder.writeFile(QStringLiteral("Effect.ini"), before);
        }
        WarningCatcher::warnings.clear();
        setini conf;
        // No row expects -1, so a result that was never assigned cannot pass.
        int result = -1;
        {
            // The catcher covers init() alone; warnings from later calls do not count.
            WarningCatcher catcher;
            result = conf.init();
        }
        EXPECT_EQ(result, c.result);

        switch (c.expect) {
            case FirstRun:
                EXPECT_TRUE(WarningCatcher::warnings.isEmpty());
                // init() returns 0 on a first run but stores 1, so the next start no longer counts
                // as one. The user's -35 and simulator 0 give way to the first-run values.
                EXPECT_EQ(folder.effectValue(QStringLiteral("flag/state")).toInt(), 1);
                EXPECT_EQ(folder.effectValue(QStringLiteral("physics/force_precent")).toInt(), -20);
                EXPECT_EQ(conf.readSimulator(), 1);
                break;
            case Read:
                EXPECT_TRUE(WarningCatcher::warnings.isEmpty());
                // Every key of the user's kept; the default set's absent keys
                // come back with their first-run values.
                EXPECT_EQ(folder.effectValue(QStringLiteral("flag/state")).toInt(), c.result);
                EXPECT_EQ(folder.effectValue(QStringLiteral("serial/num")).toInt(), 4);
                EXPECT_EQ(folder.effectValue(QStringLiteral("flag/simulator")).toInt(), 0);
                EXPECT_EQ(folder.effectValue(QStringLiteral("physics/force_precent")).toInt(), -35);
                // The groups of custom sets are outside the default set and must survive as well.
                EXPECT_EQ(folder.effectValue(QStringLiteral("4user_physics/force_precent")).toInt(),
                          12);
                EXPECT_EQ(conf.serial_num, 4);
                break;
            case Damaged: {
                EXPECT_EQ(fileBytes(QStringLiteral("Effect.ini")), before);
                // Exactly one warning, and a stop otherwise, because first() needs a list that is
                // not empty.
                ASSERT_EQ(WarningCatcher::warnings.size(), 1);
                const QString warning = WarningCatcher::warnings.first();
                EXPECT_TRUE(warning.contains(folder.filePath(QStringLiteral("Effect.ini"))))
                    << warning.toStdString();
                EXPECT_TRUE(warning.contains(QLatin1String(c.shown))) << warning.toStdString();
                // Result 1 has the window load the default set: the user's, untouched.
                conf.loadDefaultConf();
                EXPECT_EQ(conf.physics_force_precent, -35);
                EXPECT_EQ(conf.readSimulator(), 0);
                EXPECT_EQ(fileBytes(QStringLiteral("Effect.ini")), before);
                break;
            }
        }
    }
}

// Tests the decision by itself, without a file: flagStateOf() takes the value as QSettings would
// hand it over.
TEST(Setini, FlagStateOfTheStoredValue) {
    using Kind = FlagState::Kind;
    struct Case {
        QVariant stored;
        Kind kind;
        int set;
    };
    // An invalid QVariant means that the key is absent, which is a first run, while an empty text
    // is damaged. 99999999999 consists of digits only but exceeds the largest 32-bit int,
    // 2147483647. A QStringList is what QSettings returns for an unquoted value with commas.
    const Case cases[] = {
        {QVariant(), Kind::FirstRun, 0},
        {QVariant(QStringLiteral("0")), Kind::FirstRun, 0},
        {QVariant(QStringLiteral("1")), Kind::Set, 1},
        {QVariant(QStringLiteral("2")), Kind::Set, 2},
        {QVariant(QStringLiteral("7")), Kind::Set, 7},
        {QVariant(QStringLiteral("-1")), Kind::Set, -1},
        {QVariant(QStringLiteral("abc")), Kind::Damaged, 0},
        {QVariant(QStringLiteral("1.5")), Kind::Damaged, 0},
        {QVariant(QStringLiteral(" ")), Kind::Damaged, 0},
        {QVariant(QString()), Kind::Damaged, 0},
        {QVariant(QStringList{"1", "2"}), Kind::Damaged, 0},
        {QVariant(QStringLiteral("99999999999")), Kind::Damaged, 0},
    };
    for (const Case &c : cases) {
        // For kinds other than Set the number must be 0, so a caller never sees half-read digits
        // such as the 1 of 1.5.
        const FlagState flag = flagStateOf(c.stored);
        EXPECT_EQ(flag.kind, c.kind) << c.stored.toString().toStdString();
        EXPECT_EQ(flag.set, c.set) << c.stored.toString().toStdString();
    }
}

TEST(Setini, FirstRunWritesTheDefaultsOnce) {
    WorkFolder folder;
    setini conf;
    EXPECT_EQ(conf.init(), 0);
    QSettings file(QStringLiteral("Effect.ini"), QSettings::IniFormat);
    // The exact count catches a default that is added or lost without this test being updated.
    EXPECT_EQ(file.allKeys().size(), 57);
    struct Expect {
        const char *key;
        QVariant value;
    };
    // Compared as numbers because an INI file holds only text, so a stored value may come back as
    // a string and not in the type of the table.
    for (const Expect &e : {Expect{"flag/state", 1}, Expect{"serial/num", 0},
                            Expect{"flag/simulator", 1}, Expect{"physics/force_precent", -20},
                            Expect{"Ground/Height", 2.4}, Expect{"Dynamic/pitch_max", 120.0},
                            Expect{"stick/speed_min", 50}, Expect{"Turbulences/state", 0}}) {
        EXPECT_EQ(file.value(QLatin1String(e.key)).toDouble(), e.value.toDouble()) << e.key;
    }
    // The first call stored flag/state 1, so the second one finds an initialised file and returns
    // that 1.
    EXPECT_EQ(conf.init(), 1);
    EXPECT_EQ(conf.serial_num, 0);
    EXPECT_EQ(conf.readSimulator(), 1);

    conf.loadDefaultConf();
    EXPECT_EQ(conf.physics_force_precent, -20);
    EXPECT_FLOAT_EQ(conf.Ground_Height, 2.4f);
    EXPECT_FLOAT_EQ(conf.softTrim_speed, 2.0f);
    EXPECT_EQ(conf.Trim_softtrimspd, 5);
}

// The file holds Engine/state 1 and the object 5. The 5 must still be there afterwards: the
// effects of a custom set are not loaded by init().
TEST(Setini, InitOfACustomSelectionReadsOnlyTheSetNumber) {
    WorkFolder folder;
    folder.writeEffectIni({{"flag/state", 2}, {"serial/num", "7"}, {"Engine/state", 1}});
    setini conf;
    conf.Engine_state = 5;
    EXPECT_EQ(conf.init(), 2);
    EXPECT_EQ(conf.serial_num, 7);
    EXPECT_EQ(conf.Engine_state, 5);
}

TEST(Setini, CustomSetsOneAndTenKeepApart) {
    WorkFolder folder;
    setini conf;
    // Needed first: saveUserConf() writes nothing and returns 0 when Effect.ini is not there, as a
    // later test shows.
    conf.init();
    conf.loadDefaultConf();
    conf.Engine_force_precent = 11;
    conf.stick_aoa_max = 1.5f;
    ASSERT_EQ(conf.saveUserConf(QStringLiteral("1")), 1);
    // Both fields change between the saves, so a set that reads the other's group gives a wrong
    // number.
    conf.Engine_force_precent = 99;
    conf.stick_aoa_max = 9.5f;
    ASSERT_EQ(conf.saveUserConf(QStringLiteral("10")), 1);

    // Set 1 is read after set 10 was saved. Its group prefix 1user_ must not be mixed up with
    // 10user_, so it still holds 11 and not 99.
    conf.loadUserConf(QStringLiteral("1"));
    EXPECT_EQ(conf.Engine_force_precent, 11);
    EXPECT_FLOAT_EQ(conf.stick_aoa_max, 1.5f);
    conf.loadUserConf(QStringLiteral("10"));
    EXPECT_EQ(conf.Engine_force_precent, 99);
    EXPECT_EQ(folder.effectValue("10user_Engine/force_precent").toInt(), 99);
    // A set never saved reads as zeros.
    conf.loadUserConf(QStringLiteral("4"));
    // The 99 from set 10 is replaced by 0, not left standing, while flag_state keeps its 1.
    EXPECT_EQ(conf.Engine_force_precent, 0);
    EXPECT_EQ(conf.flag_state, 1);
}

TEST(Setini, SavingAfterTheFileWasRemovedWritesNothing) {
    WorkFolder folder;
    setini conf;
    conf.init();
    folder.removeFile(QStringLiteral("Effect.ini"));
    // Returns 0 where a successful save returns 1, and must not create a file that holds a custom
    // set but no defaults.
    EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("Effect.ini")));
    // Without a file the simulator reads as 0, unlike the 1 that a first run stores.
    EXPECT_EQ(conf.readSimulator(), 0);
}

TEST(Setini, SimulatorChoiceAndSelectionRoundTrip) {
    WorkFolder folder;
    setini conf;
    // Works on a folder with no Effect.ini and without init() before it.
    conf.writeSimulator(2);
    EXPECT_EQ(conf.readSimulator(), 2);
    // The first argument is the set number and the second the flag/state: init() returns the 2,
    // and the 10 arrives in serial_num.
    conf.writeConfSelection(QStringLiteral("10"), 2);
    EXPECT_EQ(conf.init(), 2);
    EXPECT_EQ(conf.serial_num, 10);
}

// Choosing the simulator the file already holds leaves the file as it is,
// so selecting the stored simulator at start writes nothing.
TEST(Setini, SimulatorChoiceRewritesTheFileOnlyForAChange) {
    WorkFolder folder;
    // The spaces around the equals signs are the probe: QSettings writes keys without them, so any
    // rewrite changes the bytes even if every value stays the same.
    const QByteArray handWritten = "[flag]\nstate = abc\nsimulator = 2\n";
    {
        // The inner block closes the file, so its contents are on disk before setini reads it.
        QFile file(QStringLiteral("Effect.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(handWritten);
    }
    setini conf;
    conf.writeSimulator(2);
    EXPECT_EQ(fileBytes(QStringLiteral("Effect.ini")), handWritten);
    conf.writeSimulator(1);
    EXPECT_EQ(conf.readSimulator(), 1);
    EXPECT_NE(fileBytes(QStringLiteral("Effect.ini")), handWritten);
}

// The four operations kept for the file's other users, one row each.
TEST(Setini, OperationsNoPathCalls) {
    struct Case {
        const char *what;
        // Plain function pointers suffice because the lambdas below capture nothing; all they work
        // on comes in as arguments.
        void (*run)(WorkFolder &folder, setini &conf);
    };
    const Case cases[] = {
        {"writeIfSet writes group/key+suffix only on an initialised file",
         [](WorkFolder &folder, setini &conf) {
             // Before init() the call returns 0 and must not create the file; after it, the same
             // call returns 1 and writes the key force_x, made of key and suffix.
             EXPECT_EQ(conf.writeIfSet("Engine", "force", "_x", 7), 0);
             EXPECT_FALSE(QFile::exists(QStringLiteral("Effect.ini")));
             conf.init();
             EXPECT_EQ(conf.writeIfSet("Engine", "force", "_x", 7), 1);
             EXPECT_EQ(folder.effectValue("Engine/force_x").toInt(), 7);
         }},
        {"writeChannelIni writes both records unless the other file has a flag/state",
         [](WorkFolder &folder, setini &conf) {
             conf.chanConfig[0].slope_1 = 1.5f;
             conf.chanConfig[0].HW_default_speed = 8.25f;
             conf.chanConfig[1].damping_variable = -2.5f;
             conf.writeChannelIni("yoke");
             QSettings written(QStringLiteral("yoke.ini"), QSettings::IniFormat);
             // The 16 keys are those of both records together, in the groups yokePitch for channel
             // 0 and yokeRoll for channel 1.
             EXPECT_EQ(written.allKeys().size(), 16);
             EXPECT_FLOAT_EQ(written.value("yokePitch/slope_1").toFloat(), 1.5f);
             EXPECT_FLOAT_EQ(written.value("yokePitch/HW_default_speed").toFloat(), 8.25f);
             EXPECT_FLOAT_EQ(written.value("yokeRoll/damping_variable").toFloat(), -2.5f);
             // The name is also entered in Effect.ini under config, the group that listChannelIni
             // reads.
             EXPECT_EQ(folder.effectValue("config/yoke").toInt(), 1);

             // A flag/state in the target file protects its contents, but the name is still
             // entered under config.
             folder.writeFile("kept.ini", "[flag]\nstate=1\n");
             conf.writeChannelIni("kept");
             EXPECT_EQ(fileBytes("kept.ini"), QByteArray("[flag]\nstate=1\n"));
             EXPECT_EQ(folder.effectValue("config/kept").toInt(), 1);

             conf.writeChannelIni("");
             EXPECT_FALSE(QFile::exists(QStringLiteral(".ini")));
         }},
        {"removeGroup removes only the group of that exact name",
         [](WorkFolder &folder, setini &conf) {
             // The neighbours differ from the removed group only in the case of one letter or by
             // the missing prefix, so a loose match would take one of them along.
             folder.writeEffectIni({{"3user_Engine/state", 1},
                                    {"3user_Engine/force_precent", 5},
                                    {"3user_engine/state", 1},
                                    {"Engine/state", 1}});
             conf.removeGroup("3user_Engine");
             QSettings file(QStringLiteral("Effect.ini"), QSettings::IniFormat);
             EXPECT_EQ(file.allKeys(), (QStringList{"3user_engine/state", "Engine/state"}));
         }},
        {"listChannelIni lists the config keys, or leaves the list",
         [](WorkFolder &folder, setini &conf) {
             // The marker text shows the difference between leaving the list alone, when there is
             // nothing to read, and filling it. In the second call it must be gone.
             QStringList names{"untouched"};
             conf.listChannelIni(names);
             EXPECT_EQ(names, QStringList{"untouched"});
             folder.writeEffectIni({{"config/yoke", 1}, {"config/spare", 1}, {"flag/state", 1}});
             conf.listChannelIni(names);
             // Sorted so that the check does not depend on the order in which the keys are listed.
             names.sort();
             EXPECT_EQ(names, (QStringList{"spare", "yoke"}));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder and object, so rows can rely on starting without an
        // Effect.ini and can be reordered freely.
        WorkFolder folder;
        setini conf;
        c.run(folder, conf);
    }
}
