// The effect sets of the "Effects" tab: what a start shows, Default and
// Custom, Save and Apply of the numbered sets, and the soft-trim and engine
// captions a load brings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <iterator>

#include "setini.h"
#include "window_fixture.h"

namespace {

// Every effect check box the sets show.
const char *const kEffectBoxes[] = {
    "Motor_checkBox",      "Turbulences_enable_state",
    "Ground_enable_state", "yoke_checkBox",
    "wash_checkBox",       "Stick_enable_state",
    "Stick_user_state",    "Stick_overspeed_state",
    "AP_enable",           "Trimstate",
    "Ground_landing",      "dynamic_state",
    "AP_enable_2",         "yoke_enginetype",
};

// Finds the widgets of the tab by object name in the current window. Tests that replace the window
// can therefore go on using these helpers, while a reference to the old window is no longer valid.
class EffectSets : public WindowTest {
protected:
    QCheckBox *box(const char *name) { return widget<QCheckBox>(QLatin1String(name)); }
    QSpinBox *spin(const char *name) { return widget<QSpinBox>(QLatin1String(name)); }
    QDoubleSpinBox *dspin(const char *name) { return widget<QDoubleSpinBox>(QLatin1String(name)); }
    QComboBox *serial() { return widget<QComboBox>(QStringLiteral("serial")); }
    // Checks a sample of the number widgets but every effect box. A set whose keys are missing or
    // whose selection is unknown has to look like this.
    void expectZeros() {
        for (const char *name :
             {"Motor_spinBox_force", "yoke_spinBox_force", "Ground_Landing_present",
              "yoke_Affect_max", "Turbulences_precent_ramp"}) {
            EXPECT_EQ(spin(name)->value(), 0) << name;
        }
        for (const char *name : {"Ground_height", "Stick_AoA_max", "dynamic_spd_4", "softTrim"}) {
            EXPECT_EQ(dspin(name)->value(), 0.0) << name;
        }
        for (const char *name : kEffectBoxes) {
            EXPECT_FALSE(box(name)->isChecked()) << name;
        }
    }
};

TEST_F(EffectSets, AFreshFolderShowsTheDefaultSet) {
    karvcurve &w = makeWindow();
    EXPECT_EQ(spin("yoke_spinBox_force")->value(), -20);
    // Comparing the text pins the two shown decimals and avoids an exact comparison with 2.4,
    // which has no exact binary form.
    EXPECT_EQ(dspin("Ground_height")->text(), QStringLiteral("2.40"));
    EXPECT_EQ(dspin("Stick_AoA_max")->text(), QStringLiteral("20.00"));
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 20);
    EXPECT_EQ(dspin("softTrim")->value(), 5.0);
    for (const char *name : kEffectBoxes) {
        // The QByteArray makes this a comparison of the characters. Two plain `const char *` would
        // be compared by address. Four boxes start unchecked and the other ten checked.
        const bool on = QByteArray(name) != "Turbulences_enable_state" &&
                        QByteArray(name) != "Stick_overspeed_state" &&
                        QByteArray(name) != "AP_enable_2" && QByteArray(name) != "yoke_enginetype";
        EXPECT_EQ(box(name)->isChecked(), on) << name;
    }
    EXPECT_TRUE(box("defult_conf")->isChecked());
    EXPECT_FALSE(box("user_conf")->isChecked());
    // The default set cannot be overwritten: Save is available only while Custom is chosen.
    EXPECT_FALSE(w.ui->conf_save->isEnabled());
    EXPECT_EQ(serial()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(w.userConfSelected, 0);
    // The switches of the shown boxes and the trim state that goes with them.
    EXPECT_EQ(w.Motor_checkBoxFlag, 1);
    EXPECT_EQ(w.Turbulences_enable_stateFlag, 0);
    EXPECT_EQ(w.AP_enableFlag, 1);
    // The one Trimstate box stands behind two values, the run-time flag and the ground rule, and a
    // start has to set both.
    EXPECT_EQ(w.hardwareTrimFlag, 1);
    EXPECT_EQ(w.trimGroundRule, 1);
    EXPECT_EQ(w.softTrimOn, 0);
    EXPECT_EQ(w.ui->yoke_lable_ldle->text(), QStringLiteral("Idle engine RPM"));
    EXPECT_EQ(boxes.count(), 0);
}

TEST_F(EffectSets, SavedCustomSetIsShownAfterARestart) {
    karvcurve &w = makeWindow();
    // Custom has to be chosen before the save, since Save is disabled for the default set.
    box("user_conf")->click();
    serial()->setCurrentText(QStringLiteral("3"));
    spin("Motor_spinBox_force")->setValue(42);
    w.ui->conf_save->click();
    EXPECT_EQ(boxes.titles(), QStringList{"Success"});
    EXPECT_EQ(boxes.texts(), QStringList{"Configuration Saved"});
    // A numbered set has its own groups with the number and "user_" in front, here "3user_Engine".
    // The default set uses the bare group name, so the two never share a key.
    EXPECT_EQ(folder.effectValue("3user_Engine/force_precent").toInt(), 42);
    // Saving also stores the selection, with state 2 for Custom and the number of the set. The
    // restart below depends on it to find the set again.
    EXPECT_EQ(folder.effectValue("flag/state").toInt(), 2);
    EXPECT_EQ(folder.effectValue("serial/num").toString(), QStringLiteral("3"));
    // The default set stays as the first run wrote it.
    EXPECT_EQ(folder.effectValue("Engine/force_precent").toInt(), 20);

    // The first window has to be gone before the second one starts on the same folder. From here
    // on `w` refers to a destroyed window, so the checks go through the helpers.
    win.reset();
    makeWindow();
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 42);
    EXPECT_TRUE(box("user_conf")->isChecked());
    EXPECT_FALSE(box("defult_conf")->isChecked());
    EXPECT_EQ(serial()->currentText(), QStringLiteral("3"));
}

TEST_F(EffectSets, ApplyOfANeverSavedSetShowsZeros) {
    karvcurve &w = makeWindow();
    box("user_conf")->click();
    // Nothing was ever written for set 7 in this folder. Its missing keys have to read as 0 and
    // off, not as the default values and not as what was shown before.
    serial()->setCurrentText(QStringLiteral("7"));
    w.ui->conf_apply->click();
    expectZeros();
    EXPECT_EQ(boxes.titles(), QStringList{"Success"});
    EXPECT_EQ(boxes.texts(), QStringList{"Configuration Loaded"});
    // Apply stores the selection as well, so the next start would open set 7 even though nothing
    // was saved into it.
    EXPECT_EQ(folder.effectValue("flag/state").toInt(), 2);
    EXPECT_EQ(folder.effectValue("serial/num").toString(), QStringLiteral("7"));
    EXPECT_EQ(w.Motor_checkBoxFlag, 0);
    EXPECT_EQ(w.hardwareTrimFlag, 0);
}

TEST_F(EffectSets, SaveWithoutTheFileSaysSoAndWritesNothing) {
    karvcurve &w = makeWindow();
    box("user_conf")->click();
    // The file goes away only after the window has started, because a start in an empty folder
    // writes the default set.
    folder.removeFile(QStringLiteral("Effect.ini"));
    w.ui->conf_save->click();
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
    EXPECT_EQ(boxes.texts(), QStringList{"NO INI FILE"});
    // The save must not create the file anew, or a file with just one set would take the place of
    // the missing one.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("Effect.ini"))));
}

TEST_F(EffectSets, AnUnknownSelectionShowsZeros) {
    // The default set in this file holds 30 and an enabled engine. Zeros on the screen therefore
    // prove that an unknown selection does not fall back to it.
    folder.writeEffectIni({{"flag/state", 5}, {"Engine/force_precent", 30}, {"Engine/state", 1}});
    makeWindow();
    expectZeros();
}

TEST_F(EffectSets, DefaultAndCustomAreAnExclusivePair) {
    karvcurve &w = makeWindow();
    struct Step {
        const char *click;
        bool custom;
    };
    // Each click turns the pair over, also a click on the box that is checked already: the second
    // click on Custom brings Default back. Both boxes are never on or off together, and Save
    // follows Custom.
    for (const Step &s : {Step{"user_conf", true}, Step{"user_conf", false},
                          Step{"defult_conf", true}, Step{"defult_conf", false}}) {
        box(s.click)->click();
        EXPECT_EQ(box("user_conf")->isChecked(), s.custom) << s.click;
        EXPECT_EQ(box("defult_conf")->isChecked(), !s.custom) << s.click;
        EXPECT_EQ(w.ui->conf_save->isEnabled(), s.custom) << s.click;
        EXPECT_EQ(w.userConfSelected, s.custom ? 1 : 0) << s.click;
    }
}

// A hand-edited set: its out-of-range value is shown clamped and saved so;
// the soft-trim ratio comes back as it was.
TEST_F(EffectSets, SaveStoresWhatTheWidgetsShow) {
    // The keys that are not given here read as 0, so the file needs only the values this test
    // looks at.
    folder.writeEffectIni({{"flag/state", 2},
                           {"serial/num", "2"},
                           {"2user_Engine/force_precent", 150},
                           {"2user_Trim/softtrimspd", 17},
                           {"2user_Ground/Height", 3.5}});
    karvcurve &w = makeWindow();
    // The spin box limits the stored 150 to its maximum of 100. The file keeps the 150 until the
    // save below writes what is shown.
    EXPECT_EQ(spin("Motor_spinBox_force")->value(), 100);
    w.ui->conf_save->click();
    EXPECT_EQ(boxes.texts(), QStringList{"Configuration Saved"});
    EXPECT_EQ(folder.effectValue("2user_Engine/force_precent").toInt(), 100);
    EXPECT_EQ(folder.effectValue("2user_Trim/softtrimspd").toInt(), 17);
    EXPECT_FLOAT_EQ(folder.effectValue("2user_Ground/Height").toFloat(), 3.5f);
}

// The software-trim call and the engine captions follow every load, also
// when their boxes were checked already.
TEST_F(EffectSets, SoftTrimAndJetEngineActOnEveryLoad) {
    // The key Trim/softtrim belongs to the box AP_enable_2, and Ground/type to the box
    // yoke_enginetype. The two ASSERT lines below confirm this before the rest relies on it.
    folder.writeEffectIni({{"flag/state", 2},
                           {"serial/num", "4"},
                           {"4user_Trim/softtrim", 1},
                           {"4user_Ground/type", 1}});
    karvcurve &w = makeWindow();
    ASSERT_TRUE(box("AP_enable_2")->isChecked());
    ASSERT_TRUE(box("yoke_enginetype")->isChecked());
    // Switches the software trim off behind the back of its box, which stays checked. The slot is
    // called by name, and afterwards the state and the box disagree on purpose.
    w.ui->softTrim_disable_2->setEnabled(true);
    QMetaObject::invokeMethod(&w, "on_softTrim_disable_2_clicked");
    // The marker text and the cleared request make the effect of the load visible, since both
    // would otherwise already have the expected values from the start.
    w.ui->yoke_lable_ldle_4->setText(QStringLiteral("-"));
    w.trimResendRequest = 0;
    ASSERT_EQ(w.softTrimOn, 0);

    // The boxes are already checked, so loading the same set changes no box and emits no signal.
    // Everything checked below has to be done by the load itself.
    w.ui->conf_apply->click();
    EXPECT_EQ(w.softTrimOn, 1);
    EXPECT_EQ(w.trimResendRequest, 1);
    // The two buttons show the opposite of each other: with the trim on, only the one that
    // disables it can be pressed.
    EXPECT_FALSE(w.ui->softTrim_enable_2->isEnabled());
    EXPECT_TRUE(w.ui->softTrim_disable_2->isEnabled());
    EXPECT_EQ(w.ui->yoke_lable_ldle_4->text(), QStringLiteral("Engine RPM/N1"));
    EXPECT_EQ(w.ui->yoke_lable_ldle->text(), QStringLiteral("Idle engine RPM/N1"));
    EXPECT_EQ(w.ui->yoke_lable_mami->text(), QStringLiteral("Maximum engine RPM/N2"));
}

// A load sets the nine switches itself: a box that keeps its state emits
// nothing. The other boxes' flags stay as they are.
TEST_F(EffectSets, LoadSetsTheNineSwitchesOfUnchangedBoxes) {
    karvcurve &w = makeWindow();
    // The order is that of the first nine names in kEffectBoxes, and the list of expected values
    // below follows it too.
    int *const nine[] = {&w.Motor_checkBoxFlag,
                         &w.Turbulences_enable_stateFlag,
                         &w.Ground_enable_stateFlag,
                         &w.yoke_checkBoxFlag,
                         &w.wash_checkBoxFlag,
                         &w.Stick_enable_stateFlag,
                         &w.Stick_user_stateFlag,
                         &w.Stick_overspeed_stateFlag,
                         &w.AP_enableFlag};
    // 7 is neither of the two values a load writes, so a flag that was skipped is seen whatever
    // its box shows.
    for (int *flag : nine) {
        *flag = 7;
    }
    // This flag is not among the nine and serves as the counter-check: it has to keep its 7.
    w.dynamic_stateFlag = 7;
    w.ui->conf_apply->click();
    // The default set leaves only Turbulences_enable_state and Stick_overspeed_state off among
    // these nine, which gives the zeros at index 1 and index 7.
    const int shown[] = {1, 0, 1, 1, 1, 1, 1, 0, 1};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(*nine[i], shown[i]) << i;
    }
    EXPECT_EQ(w.dynamic_stateFlag, 7);
}

// A load sets the run-time hardware-trim flag with its setting, also when
// the Trimstate box keeps its state and so runs no slot.
TEST_F(EffectSets, LoadSetsTheHardwareTrimFlagOfAnUnchangedBox) {
    karvcurve &w = makeWindow();
    ASSERT_TRUE(box("Trimstate")->isChecked());
    w.hardwareTrimFlag = 0;  // as the trim tick leaves it on the ground
    w.ui->conf_apply->click();
    EXPECT_TRUE(box("Trimstate")->isChecked());
    // The setting and the run-time flag are separate values. The trim tick may clear the flag
    // while the setting stays 1, and a load has to bring the two together again.
    EXPECT_EQ(w.effectConf->Trim_state, 1);
    EXPECT_EQ(w.hardwareTrimFlag, 1);
}

// Every value widget of a set with a value of its own (none is 0, a default
// or another widget's), and the applied parameter that Apply copies it into
// (none for the landing maximum and the software-trim ratio).
struct ValueWidget {
    // At most one of the two member pointers is set, depending on whether the applied parameter is
    // an int or a float. Both are null where there is none to compare.
    const char *name;
    // The fractions are multiples of 0.25, which double and float hold exactly and two decimals
    // show in full. That is why the tests can compare with == after a save or a cast.
    double value;
    int karvcurve::*appliedInt;
    float karvcurve::*appliedFloat;
};

// A new value widget of the sets needs a row here, with a value inside its range. A value outside
// would be limited by the widget and the comparison would fail.
const ValueWidget kValueWidgets[] = {
    {"Motor_spinBox_force", 31, &karvcurve::Motor_spinBox_force, nullptr},
    {"Turbulences_precent_ramp", 7, &karvcurve::Turbulences_precent_ramp, nullptr},
    {"Turbulences_precent_min", 12, &karvcurve::Turbulences_precent_min, nullptr},
    {"Turbulences_precent_max", 63, &karvcurve::Turbulences_precent_max, nullptr},
    {"Turbulences_precent_Sensitivity", 44, &karvcurve::Turbulences_precent_Sensitivity, nullptr},
    {"Ground_precent_min", 9, &karvcurve::Ground_precent_min, nullptr},
    {"Ground_precent_max", 71, &karvcurve::Ground_precent_max, nullptr},
    {"Ground_take_speed", 88, &karvcurve::Ground_take_speed, nullptr},
    {"Ground_type", 37, &karvcurve::Ground_type, nullptr},
    {"Ground_height", 4.75, nullptr, &karvcurve::Ground_height},
    {"Ground_Landing_present", 58, nullptr, nullptr},
    {"yoke_spinBox_force", -45, &karvcurve::yoke_spinBox_force, nullptr},
    {"yoke_spinBox_min", 23, &karvcurve::yoke_spinBox_min, nullptr},
    {"yoke_spinBox_max", 97, &karvcurve::yoke_spinBox_max, nullptr},
    {"yoke_Affect_min", 1100, &karvcurve::yoke_Affect_min, nullptr},
    {"yoke_Affect_max", 2700, &karvcurve::yoke_Affect_max, nullptr},
    {"Stick_precent_force", 66, &karvcurve::Stick_precent_force, nullptr},
    {"Stick_speed_min", 61, &karvcurve::Stick_speed_min, nullptr},
    {"Stick_speed_max", 42, &karvcurve::Stick_speed_max, nullptr},
    {"Stick_AoA_min", 8.5, nullptr, &karvcurve::Stick_AoA_min},
    {"Stick_AoA_max", 17.25, nullptr, &karvcurve::Stick_AoA_max},
    {"Stick_overspeed", 230, &karvcurve::Stick_overspeed, nullptr},
    {"dynamic_spd", 35.5, nullptr, &karvcurve::dynamic_spd},
    {"dynamic_ratio", 14.25, nullptr, &karvcurve::dynamic_ratio},
    {"dynamic_zone", 2.5, nullptr, &karvcurve::dynamic_zone},
    {"dynamic_spd_2", 45.75, nullptr, &karvcurve::dynamic_spd_2},
    {"dynamic_ratio_2", 16.5, nullptr, &karvcurve::dynamic_ratio_2},
    {"dynamic_zone_2", 3.75, nullptr, &karvcurve::dynamic_zone_2},
    {"dynamic_spd_3", 135.25, nullptr, &karvcurve::dynamic_spd_3},
    {"dynamic_spd_4", 150.5, nullptr, &karvcurve::dynamic_spd_4},
    {"softTrim", 11, nullptr, nullptr},
};

// The effect boxes in the order of kEffectBoxes, with what Apply makes of
// each (nothing for the software trim and the jet engine).
int karvcurve::*const kAppliedEnables[] = {
    &karvcurve::Motor_checkBox,
    &karvcurve::Turbulences_enable_state,
    &karvcurve::Ground_enable_state,
    &karvcurve::yoke_checkBox,
    &karvcurve::wash_checkBox,
    &karvcurve::Stick_enable_state,
    &karvcurve::Stick_user_state,
    &karvcurve::Stick_overspeed_state,
    &karvcurve::AP_enable,
    nullptr,  // Trimstate: the ground rule, a reference member, checked on its own
    &karvcurve::groundLandingEnabled,
    &karvcurve::dynamic_state,
    nullptr,
    nullptr,
};
// This compares only the lengths. The order has to be kept by hand, because the loops use one
// index for both tables and a swapped pair would still compile.
static_assert(std::size(kAppliedEnables) == std::size(kEffectBoxes), "one entry per box");

// Neighbouring boxes differ; the second pattern turns every box over.
bool boxChecked(size_t index, int pattern) {
    // Pattern 0 checks the boxes with an even index and pattern 1 those with an odd one. Index 3
    // gives 3 % 2 = 1 and stays off in the first, then 4 % 2 = 0 and is on in the second.
    return (index + static_cast<size_t>(pattern)) % 2 == 0;
}

// Lets the tests go through kValueWidgets and kEffectBoxes without knowing what kind of widget
// stands behind a name.
class EffectSetWidgets : public EffectSets {
protected:
    double valueOf(const char *name) {
        QWidget *w = widget<QWidget>(QLatin1String(name));
        // qobject_cast gives null for a widget of another class, so the kinds are tried one after
        // the other. QSpinBox and QDoubleSpinBox do not derive from each other, so their order
        // does not matter.
        if (auto *s = qobject_cast<QSpinBox *>(w)) {
            return s->value();
        }
        if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
            return d->value();
        }
        if (auto *slider = qobject_cast<QSlider *>(w)) {
            return slider->value();
        }
        // ADD_FAILURE marks the test as failed but lets it go on, so one wrong name does not hide
        // the results of the other rows.
        ADD_FAILURE() << "no value widget " << name;
        return 0.0;
    }
    void setValueOf(const char *name, double value) {
        QWidget *w = widget<QWidget>(QLatin1String(name));
        if (auto *s = qobject_cast<QSpinBox *>(w)) {
            // The cast loses nothing as long as the rows for whole-number widgets hold whole
            // numbers. A fraction there would be cut off and then fail the comparison with the
            // table.
            s->setValue(static_cast<int>(value));
        } else if (auto *d = qobject_cast<QDoubleSpinBox *>(w)) {
            d->setValue(value);
        } else if (auto *slider = qobject_cast<QSlider *>(w)) {
            slider->setValue(static_cast<int>(value));
        } else {
            ADD_FAILURE() << "no value widget " << name;
        }
    }
    void fill(int pattern) {
        for (const ValueWidget &v : kValueWidgets) {
            setValueOf(v.name, v.value);
        }
        for (size_t i = 0; i < std::size(kEffectBoxes); ++i) {
            // setChecked emits a signal only when the state really changes. Since pattern 1 is the
            // reverse of pattern 0, filling the second after the first changes every box.
            box(kEffectBoxes[i])->setChecked(boxChecked(i, pattern));
        }
    }
};

TEST_F(EffectSetWidgets, ASavedSetComesBackWidgetByWidgetAfterARestart) {
    makeWindow();
    box("user_conf")->click();
    serial()->setCurrentText(QStringLiteral("6"));
    // Over the two rounds every box is saved and loaded once on and once off. A box that always
    // comes back in the same state would pass one round but not the other.
    for (int pattern : {0, 1}) {
        fill(pattern);
        // The recorded texts add up, so without this the second save would be compared against two
        // entries.
        boxes.clear();
        // The window is fetched anew each time, because the end of the first round has replaced
        // it.
        window().ui->conf_save->click();
        ASSERT_EQ(boxes.texts(), QStringList{"Configuration Saved"}) << pattern;

        // Only the file can carry the values across this point: the old widgets are destroyed
        // before the new window loads the set.
        win.reset();
        makeWindow();
        ASSERT_TRUE(box("user_conf")->isChecked()) << pattern;
        ASSERT_EQ(serial()->currentText(), QStringLiteral("6")) << pattern;
        for (const ValueWidget &v : kValueWidgets) {
            // An exact comparison works here because all the values in the table have an exact
            // binary form.
            EXPECT_EQ(valueOf(v.name), v.value) << v.name << " pattern " << pattern;
        }
        for (size_t i = 0; i < std::size(kEffectBoxes); ++i) {
            EXPECT_EQ(box(kEffectBoxes[i])->isChecked(), boxChecked(i, pattern))
                << kEffectBoxes[i] << " pattern " << pattern;
        }
    }
}

TEST_F(EffectSetWidgets, ApplyTakesEveryWidgetIntoItsParameter) {
    karvcurve &w = connected();
    for (int pattern : {0, 1}) {
        fill(pattern);
        // The two ways to take over the widgets are tested in turn: the first round starts the
        // effects, the second applies new box states while they are running.
        if (pattern == 0) {
            w.ui->btn_test->click();
            ASSERT_EQ(w.effectsRunning, 1);
        } else {
            w.ui->btn_apply->click();
        }
        for (const ValueWidget &v : kValueWidgets) {
            if (v.appliedInt != nullptr) {
                // The int parameter is widened to double for the comparison, so a value cut or
                // rounded on the way would be noticed.
                EXPECT_EQ(w.*v.appliedInt, v.value) << v.name << " pattern " << pattern;
            } else if (v.appliedFloat != nullptr) {
                EXPECT_EQ(w.*v.appliedFloat, static_cast<float>(v.value))
                    << v.name << " pattern " << pattern;
            }
        }
        for (size_t i = 0; i < std::size(kEffectBoxes); ++i) {
            // A null entry has no plain int member to look at. Trimstate is one of them and is
            // checked after this loop.
            if (kAppliedEnables[i] != nullptr) {
                EXPECT_EQ(w.*kAppliedEnables[i], boxChecked(i, pattern) ? 1 : 0)
                    << kEffectBoxes[i] << " pattern " << pattern;
            }
        }
        // No pointer to member can be formed for a reference member, so the rule is read directly.
        // Trimstate has index 9, so pattern 0 expects 0 and pattern 1 expects 1.
        EXPECT_EQ(w.trimGroundRule, box("Trimstate")->isChecked() ? 1 : 0) << pattern;
    }
    // Neither starting the effects nor applying the second pattern may bring up a message. If one
    // does, its text is printed with the failure.
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

}  // namespace
