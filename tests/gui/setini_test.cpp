// The effect settings file Effect.ini.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "setini.h"
#include "work_folder.h"

TEST(Setini, FirstRunWritesTheDefaultsOnce) {
    WorkFolder folder;
    setini conf;
    EXPECT_EQ(conf.init(), 0);
    QSettings file(QStringLiteral("Effect.ini"), QSettings::IniFormat);
    EXPECT_EQ(file.allKeys().size(), 57);
    struct Expect {
        const char *key;
        QVariant value;
    };
    for (const Expect &e : {Expect{"flag/state", 1}, Expect{"serial/num", 0},
                            Expect{"flag/simulator", 1}, Expect{"physics/force_precent", -20},
                            Expect{"Ground/Height", 2.4}, Expect{"Dynamic/pitch_max", 120.0},
                            Expect{"stick/speed_min", 50}, Expect{"Turbulences/state", 0}}) {
        EXPECT_EQ(file.value(QLatin1String(e.key)).toDouble(), e.value.toDouble()) << e.key;
    }
    EXPECT_EQ(conf.init(), 1);
    EXPECT_EQ(conf.serial_num, 0);
    EXPECT_EQ(conf.readSimulator(), 1);

    conf.loadDefaultConf();
    EXPECT_EQ(conf.physics_force_precent, -20);
    EXPECT_FLOAT_EQ(conf.Ground_Height, 2.4f);
    EXPECT_FLOAT_EQ(conf.softTrim_speed, 2.0f);
    EXPECT_EQ(conf.Trim_softtrimspd, 5);
}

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
    conf.init();
    conf.loadDefaultConf();
    conf.Engine_force_precent = 11;
    conf.stick_aoa_max = 1.5f;
    ASSERT_EQ(conf.saveUserConf(QStringLiteral("1")), 1);
    conf.Engine_force_precent = 99;
    conf.stick_aoa_max = 9.5f;
    ASSERT_EQ(conf.saveUserConf(QStringLiteral("10")), 1);

    conf.loadUserConf(QStringLiteral("1"));
    EXPECT_EQ(conf.Engine_force_precent, 11);
    EXPECT_FLOAT_EQ(conf.stick_aoa_max, 1.5f);
    conf.loadUserConf(QStringLiteral("10"));
    EXPECT_EQ(conf.Engine_force_precent, 99);
    EXPECT_EQ(folder.effectValue("10user_Engine/force_precent").toInt(), 99);
    // A set never saved reads as zeros.
    conf.loadUserConf(QStringLiteral("4"));
    EXPECT_EQ(conf.Engine_force_precent, 0);
    EXPECT_EQ(conf.flag_state, 1);
}

TEST(Setini, SavingAfterTheFileWasRemovedWritesNothing) {
    WorkFolder folder;
    setini conf;
    conf.init();
    folder.removeFile(QStringLiteral("Effect.ini"));
    EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), 0);
    EXPECT_FALSE(QFile::exists(QStringLiteral("Effect.ini")));
    EXPECT_EQ(conf.readSimulator(), 0);
}

TEST(Setini, SimulatorChoiceAndSelectionRoundTrip) {
    WorkFolder folder;
    setini conf;
    conf.writeSimulator(2);
    EXPECT_EQ(conf.readSimulator(), 2);
    conf.writeConfSelection(QStringLiteral("10"), 2);
    EXPECT_EQ(conf.init(), 2);
    EXPECT_EQ(conf.serial_num, 10);
}
