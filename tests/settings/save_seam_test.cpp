// Saving whole or not at all: a save that fails at any step leaves the
// earlier file byte for byte (or no file where there was none), beside the
// target or in place; a folder that refuses new files takes the file in
// place; and Effect.ini's writes go the same way and tell their callers.
#include "save_seam.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "profile_csv.h"
#include "save_failures.h"
#include "setini.h"
#include "settings_files.h"

namespace {

using Step = SaveSeam::Step;

// Larger than one write buffer, so that part of it reaches the disk early.
QByteArray newBytes() {
    return QByteArray("0,174\n").repeated(5000);
}

}  // namespace

TEST(SaveSeam, AFailingStepLeavesTheEarlierFile) {
    const struct {
        const char *name;
        QList<Step> steps;  // empty: nothing fails
    } failures[] = {
        {"none", {}},
        {"write", {Step::Write}},
        {"flush", {Step::Flush}},
        {"commit", {Step::Commit}},
    };
    for (const bool inPlace : {false, true}) {
        for (const bool earlier : {true, false}) {
            for (const auto &failure : failures) {
                SCOPED_TRACE(
                    QStringLiteral("%1, %2, %3")
                        .arg(QLatin1String(failure.name),
                             inPlace ? QStringLiteral("in place") : QStringLiteral("beside"),
                             earlier ? QStringLiteral("earlier file") : QStringLiteral("no file"))
                        .toStdString());
                QTemporaryDir dir;
                const QString path = dir.filePath(QStringLiteral("p.csv"));
                if (earlier) {
                    ASSERT_TRUE(put(path, "earlier profile\n"));
                }
                QList<Step> steps = failure.steps;
                if (inPlace) {
                    steps << Step::Temporary;
                }
                ScopedSaveFailure seam(steps);
                QString error;
                const bool saved = SaveSeam::saveFile(path, newBytes(), &error);

                EXPECT_EQ(seam.failedSteps(), steps.size());
                if (failure.steps.isEmpty()) {
                    EXPECT_TRUE(saved) << error.toStdString();
                    EXPECT_EQ(bytesOf(path), newBytes());
                } else {
                    EXPECT_FALSE(saved);
                    EXPECT_FALSE(error.isEmpty());
                    EXPECT_EQ(bytesOf(path),
                              earlier ? QByteArray("earlier profile\n") : QByteArray("<missing>"));
                }
                // No temporary file left beside it.
                EXPECT_EQ(
                    QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                    (earlier || failure.steps.isEmpty()) ? QStringList{"p.csv"} : QStringList{});
            }
        }
    }
}

// Where the file may be changed but the system refuses a new file in the
// folder, the save goes in place, and a failure there puts the earlier bytes
// back. The refusal is the system's own (the seam's in-place path is
// AFailingStepLeavesTheEarlierFile's); where no folder here can be made to
// refuse, the test says why and skips.
TEST(SaveSeam, AFolderThatRefusesNewFilesTakesTheFileInPlace) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.csv"));
    ASSERT_TRUE(put(path, "earlier profile\n"));
    RefusingFolder refusing(dir.path());
    if (!refusing.refuses()) {
        GTEST_SKIP() << refusing.why().toStdString();
    }
    ASSERT_FALSE(QFile(dir.filePath(QStringLiteral("new.csv"))).open(QIODevice::NewOnly))
        << "the folder must refuse new files";
    {
        QString error;
        EXPECT_TRUE(SaveSeam::saveFile(path, newBytes(), &error)) << error.toStdString();
        EXPECT_EQ(bytesOf(path), newBytes());
    }
    {
        ScopedSaveFailure seam({Step::Flush});
        EXPECT_FALSE(SaveSeam::saveFile(path, "later profile\n"));
        EXPECT_EQ(seam.failedSteps(), 1);
        EXPECT_EQ(bytesOf(path), newBytes());
    }
    // A new file cannot be made there at all, and the system says why.
    const QString other = dir.filePath(QStringLiteral("other.csv"));
    QString error;
    EXPECT_FALSE(SaveSeam::saveFile(other, newBytes(), &error));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"p.csv"});
}

// Every write to Effect.ini that fails leaves the file byte for byte and
// tells its caller: by its result, by lastError() and by a warning that names
// the file and the cause.
TEST(EffectIniSaves, AFailingWriteLeavesTheFileAndIsTold) {
    const struct {
        const char *name;
        const char *before;  // null: no Effect.ini
        std::function<bool(setini &)> reportsFailure;
    } cases[] = {
        {"first run", nullptr, [](setini &c) { return c.init() == 0; }},
        {"default set restored", "[flag]\nstate=1\n\n[serial]\nnum=1\n",
         [](setini &c) { return c.init() == 1; }},
        {"custom set", "[flag]\nstate=1\n",
         [](setini &c) { return c.saveUserConf(QStringLiteral("3")) == setini::kNotWritten; }},
        {"selection", "[flag]\nstate=1\n",
         [](setini &c) { return !c.writeConfSelection(QStringLiteral("3"), 2); }},
        {"simulator", "[flag]\nstate=1\nsimulator=1\n",
         [](setini &c) { return !c.writeSimulator(2); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        InFolder folder;
        const QString path = folder.filePath(QStringLiteral("Effect.ini"));
        if (c.before != nullptr) {
            ASSERT_TRUE(put(path, c.before));
        }
        setini conf;
        WarningCatcher catcher;
        ScopedSaveFailure seam({Step::Flush}, QStringLiteral("/Effect.ini"));
        EXPECT_TRUE(c.reportsFailure(conf));
        EXPECT_EQ(seam.failedSteps(), 1);
        EXPECT_EQ(bytesOf(path), c.before != nullptr ? QByteArray(c.before) : "<missing>");
        EXPECT_EQ(conf.lastError(), QStringLiteral("flush failed"));
        const QStringList named = WarningCatcher::warnings().filter(path);
        ASSERT_EQ(named.size(), 1) << WarningCatcher::warnings().join('\n').toStdString();
        EXPECT_TRUE(named[0].endsWith(QStringLiteral(" not saved: flush failed")))
            << named[0].toStdString();
    }
}

// The file as QSettings itself writes it: the same bytes as a write of the
// same keys straight into the file.
TEST(EffectIniSaves, TheFileKeepsQSettingsOwnFormat) {
    InFolder folder;
    const QString path = folder.filePath(QStringLiteral("Effect.ini"));
    const QString direct = folder.filePath(QStringLiteral("direct.ini"));
    setini conf;
    ASSERT_EQ(conf.init(), 0);
    QFile::copy(path, direct);
    ASSERT_TRUE(conf.writeConfSelection(QStringLiteral("3"), 2));
    ASSERT_TRUE(conf.writeSimulator(2));
    conf.Ground_Height = 3.5f;
    ASSERT_EQ(conf.saveUserConf(QStringLiteral("10")), 1);
    {
        QSettings file(direct, QSettings::IniFormat);
        file.setValue(QStringLiteral("serial/num"), QStringLiteral("3"));
        file.setValue(QStringLiteral("flag/state"), 2);
        file.setValue(QStringLiteral("flag/simulator"), 2);
        setini &c = conf;
        const QString p = QStringLiteral("10user_");
        // Every member, as saveUserConf writes it.
        const QList<QPair<const char *, QVariant>> members = {
            {"Trim/state", c.Trim_state},
            {"Trim/softtrim", c.Trim_softtrim},
            {"Trim/softtrimspd", c.Trim_softtrimspd},
            {"Engine/state", c.Engine_state},
            {"Engine/force_precent", c.Engine_force_precent},
            {"physics/state", c.physics_state},
            {"physics/force_precent", c.physics_force_precent},
            {"physics/speed_start", c.physics_speed_start},
            {"physics/speed_middle", c.physics_speed_middle},
            {"Dynamic/state", c.Dynamic_state},
            {"Dynamic/pitch_mid", c.Dynamic_pitch_mid},
            {"Dynamic/roll_mid", c.Dynamic_roll_mid},
            {"Dynamic/pitch_max", c.Dynamic_pitch_max},
            {"Dynamic/roll_max", c.Dynamic_roll_max},
            {"Dynamic/pitch_ratio", c.Dynamic_pitch_ratio},
            {"Dynamic/roll_ratio", c.Dynamic_roll_ratio},
            {"Dynamic/pitch_zone", c.Dynamic_pitch_zone},
            {"Dynamic/roll_zone", c.Dynamic_roll_zone},
            {"softTrim/speed", c.softTrim_speed},
            {"physics/prop", c.physics_prop},
            {"physics/prop_ele", c.physics_prop_ele},
            {"physics/prop_ail", c.physics_prop_ail},
            {"physics/prop_rud", c.physics_prop_rud},
            {"physics/rpm_idle", c.physics_rpm_idle},
            {"physics/rpm_middle", c.physics_rpm_middle},
            {"Ground/state", c.Ground_state},
            {"Ground/force_precent_min", c.Ground_force_precent_min},
            {"Ground/force_precent_max", c.Ground_force_precent_max},
            {"Ground/Ele", c.Ground_Ele},
            {"Ground/Ail", c.Ground_Ail},
            {"Ground/Rudder", c.Ground_Rudder},
            {"Ground/speed", c.Ground_speed},
            {"Ground/setting", c.Ground_setting},
            {"Ground/Height", c.Ground_Height},
            {"Ground/Landing", c.Ground_Landing},
            {"Ground/type", c.Ground_type},
            {"Ground/landmax", c.Ground_landmax},
            {"Turbulences/state", c.Turbulences_state},
            {"Turbulences/force_precent_min", c.Turbulences_force_precent_min},
            {"Turbulences/force_precent_max", c.Turbulences_force_precent_max},
            {"Turbulences/sensitivity", c.Turbulences_sensitivity},
            {"Turbulences/ramp", c.Turbulences_ramp},
            {"stick/state", c.stick_state},
            {"stick/user", c.stick_user},
            {"stick/speed_min", c.stick_speed_min},
            {"stick/speed_max", c.stick_speed_max},
            {"stick/aoa_min", c.stick_aoa_min},
            {"stick/aoa_max", c.stick_aoa_max},
            {"stick/over", c.stick_over},
            {"stick/speed_over", c.stick_speed_over},
            {"stick/ele", c.stick_ele},
            {"stick/rudder", c.stick_rudder},
            {"stick/force_precent", c.stick_force_precent},
            {"ap/state", c.ap_state},
        };
        for (const auto &m : members) {
            file.setValue(p + QLatin1String(m.first), m.second);
        }
    }
    EXPECT_EQ(bytesOf(path), bytesOf(direct));
}

// A disk that takes only part of a file: a profile's bytes sit in the write
// buffer until the flush, which is where the system refuses them; Effect.ini's
// new content is refused while QSettings writes its working copy, a failure
// QSettings itself does not see. Either way the failure is told with the
// system's reason, and the earlier file stays byte for byte.
TEST(RealFailures, AFileTheDiskTakesOnlyPartOfIsNotSaved) {
    InFolder folder;
    const QString profile = folder.filePath(QStringLiteral("p.csv"));
    const QString ini = folder.filePath(QStringLiteral("Effect.ini"));
    ASSERT_EQ(setini().init(), 0);
    ASSERT_TRUE(put(profile, "earlier profile\n"));
    const QByteArray profileBefore = bytesOf(profile);
    const QByteArray iniBefore = bytesOf(ini);
    const QByteArray profileText = ProfileCsv::toText(ProfileCsv::Bytes{});
    ASSERT_LT(profileText.size(), 16 * 1024) << "the text must fit the write buffer";

    const struct {
        const char *name;
        rlim_t limit;
        std::function<QString()> save;
        QString told;
    } cases[] = {
        {"profile", 256,
         [&] {
             QString why;
             return ProfileCsv::save(profile, ProfileCsv::Bytes{}, &why) ? QStringLiteral("saved")
                                                                         : why;
         },
         QStringLiteral("File too large")},
        {"custom set", static_cast<rlim_t>(iniBefore.size() + 64),
         [] {
             WarningCatcher catcher;
             setini conf;
             conf.loadDefaultConf();
             if (conf.saveUserConf(QStringLiteral("3")) != setini::kNotWritten) {
                 return QStringLiteral("saved");
             }
             return conf.lastError() + QLatin1Char('|') + WarningCatcher::warnings().join('|');
         },
         QStringLiteral("the settings were not written whole: File too large|") + ini +
             QStringLiteral(": custom set 3 not saved: the settings were not written whole: "
                            "File too large")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(toldWithFileSizeLimit(c.limit, c.save).toStdString(), c.told.toStdString());
        EXPECT_EQ(bytesOf(profile), profileBefore);
        EXPECT_EQ(bytesOf(ini), iniBefore);
        EXPECT_EQ(QDir(QFileInfo(ini).path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  (QStringList{"Effect.ini", "p.csv"}));
    }
    // Without the limit both go through.
    EXPECT_TRUE(ProfileCsv::save(profile, ProfileCsv::Bytes{}));
    EXPECT_EQ(bytesOf(profile), profileText);
    setini conf;
    conf.loadDefaultConf();
    EXPECT_EQ(conf.saveUserConf(QStringLiteral("3")), 1);
}
