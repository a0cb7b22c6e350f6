// The profile and firmware dialog: the six fields it shows and sends, and
// the button and progress-bar states of a firmware update.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstring>

#include "box_catcher.h"
#include "setconf.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// The emulator is shared, so the window test below looks only at frames logged after its own mark.
Emulator &emu() {
    return Emulator::instance();
}

// This order, pitch before roll and damping, inertia, speed within each, is shared by the typed
// values and the expected texts below. Changing it means changing those lists too.
const char *const kEdits[] = {"pitch_dam", "pitch_ine", "pitch_spd",
                              "roll_dam",  "roll_ine",  "roll_spd"};

QLineEdit *edit(SetConf &conf, const char *name) {
    return findOne<QLineEdit>(&conf, QLatin1String(name));
}

QPushButton *button(SetConf &conf, const char *name) {
    return findOne<QPushButton>(&conf, QLatin1String(name));
}

// Reads what the dialog shows, not chanConfig, so rounding and stale texts are part of the
// comparison.
QStringList texts(SetConf &conf) {
    QStringList out;
    for (const char *name : kEdits) {
        out << edit(conf, name)->text();
    }
    return out;
}

}  // namespace

// Channel 0 fills the pitch fields and channel 1 the roll fields. 0.125 lies exactly between two
// texts and must round up to 0.13, while 3.456 becomes 3.46.
TEST(ProfileDialog, ShowsDampingInertiaAndSpeedWithTwoDecimals) {
    SetConf conf;
    conf.chanConfig[0].damping_variable = 2.5f;
    conf.chanConfig[0].inertia_variable = 0.125f;
    conf.chanConfig[0].HW_default_speed = 10.0f;
    conf.chanConfig[1].damping_variable = -1.0f;
    conf.chanConfig[1].inertia_variable = 0.0f;
    conf.chanConfig[1].HW_default_speed = 3.456f;
    conf.showConf();
    EXPECT_EQ(texts(conf), QStringList({"2.50", "0.13", "10.00", "-1.00", "0.00", "3.46"}));
}

// The only bad value stands in the last field, so the five good ones before it would already be
// stored if the dialog checked and stored field by field.
TEST(ProfileDialog, ChangeChecksEveryFieldBeforeItStoresOrSends) {
    BoxCatcher boxes;
    SetConf conf;
    // The signal is named by a string that is matched at run time. With a wrong name the count
    // would stay 0, which the later check for exactly one signal catches.
    QSignalSpy sent(&conf, SIGNAL(confSend(int)));
    const char *values[] = {"0.75", "0.125", "2", "1.5", "0.5", "abc"};
    for (int i = 0; i < 6; ++i) {
        edit(conf, kEdits[i])->setText(QLatin1String(values[i]));
    }
    button(conf, "change")->click();
    EXPECT_EQ(sent.count(), 0);
    EXPECT_EQ(boxes.titles(), QStringList{"WARNING"});
    EXPECT_EQ(boxes.texts(), QStringList{"Invalid value: abc"});
    EXPECT_EQ(float(conf.chanConfig[0].damping_variable), 0.0f);

    // Only the refused field is corrected; the other five must still hold what was typed before
    // the warning.
    edit(conf, "roll_spd")->setText(QStringLiteral("4.25"));
    button(conf, "change")->click();
    // One signal covers both channels. Stopping here if it is missing keeps sent.at(0) from
    // reading an empty list.
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), 1);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[0].damping_variable), 0.75f);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[0].inertia_variable), 0.125f);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[0].HW_default_speed), 2.0f);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[1].damping_variable), 1.5f);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[1].inertia_variable), 0.5f);
    EXPECT_FLOAT_EQ(float(conf.chanConfig[1].HW_default_speed), 4.25f);
    // Still the one box from the first click: the accepted change raises none.
    EXPECT_EQ(boxes.count(), 1);
}

// The steps run on one dialog, and each state builds on the one before, so their order matters.
TEST(ProfileDialog, UpdateButtonsFollowTheStepsOfAnUpdate) {
    SetConf conf;
    QProgressBar *bar = findOne<QProgressBar>(&conf, QStringLiteral("bar"));
    // Which of ready, exit, loadfirm, start are enabled, and whether the bar shows.
    auto state = [&] {
        QString s;
        for (const char *name : {"ready", "exit", "loadfirm", "start"}) {
            s += button(conf, name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        // isHidden() rather than isVisible(): the dialog itself is never shown here, so
        // isVisible() would be false for the bar in every step.
        return s + (bar->isHidden() ? QLatin1String(" hidden") : QLatin1String(" shown"));
    };
    EXPECT_EQ(state(), QStringLiteral("1111 hidden"));

    button(conf, "ready")->click();
    EXPECT_EQ(state(), QStringLiteral("0111 shown"));
    EXPECT_EQ(bar->value(), 0);
    button(conf, "loadfirm")->click();
    EXPECT_EQ(state(), QStringLiteral("0101 shown"));

    // The maximum goes first because QProgressBar ignores a value outside its range.
    conf.setUpdateMaximum(40);
    conf.setUpdateValue(25);
    EXPECT_EQ(bar->maximum(), 40);
    EXPECT_EQ(bar->value(), 25);
    // updateProgress() must report the same numbers as the bar.
    EXPECT_EQ(conf.updateProgress().maximum, 40);
    EXPECT_EQ(conf.updateProgress().value, 25);

    // Ending the update enables "ready", "exit" and "loadfirm" again but leaves "start" off, since
    // 0101 turns into 1110.
    conf.endUpdate();
    EXPECT_EQ(state(), QStringLiteral("1110 hidden"));
    EXPECT_FALSE(button(conf, "ready")->isHidden());
    EXPECT_EQ(conf.updateProgress().ends, 1);

    // In boot mode "ready" is off and "exit" on; leaving it by "exit" swaps the two, from 0110 to
    // 1010.
    conf.showBootMode();
    EXPECT_EQ(state(), QStringLiteral("0110 hidden"));
    button(conf, "exit")->click();
    EXPECT_EQ(state(), QStringLiteral("1010 hidden"));

    // A refused "Enter Boot Mode": the window resets the bar inside the
    // request, and the slot changes the buttons after it.
    QObject::connect(&conf, &SetConf::readyupdate, &conf, &SetConf::resetUpdateBar);
    // The reset runs first, inside the click, and then the slot disables "ready" and shows the
    // bar. This gives 0010 with the bar shown although one reset is already counted.
    button(conf, "ready")->click();
    EXPECT_EQ(state(), QStringLiteral("0010 shown"));
    EXPECT_EQ(conf.updateProgress().resets, 1);
    // Called after the slot has finished, the reset holds: "ready" is enabled again and the bar
    // hidden.
    conf.resetUpdateBar();
    EXPECT_EQ(state(), QStringLiteral("1010 hidden"));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(conf.updateProgress().resets, 2);
    EXPECT_EQ(conf.updateProgress().value, 0);
}

// An empty subclass that gives the tests which need a connected window their own suite name.
class ProfileDialogWindow : public WindowTest {
protected:
};

TEST_F(ProfileDialogWindow, ChangeWritesRollThenPitchThenStores) {
    karvcurve &w = connected();
    w.stopTxTrimTimerIfActive();
    quiet(w);
    // Replies from connecting must be parsed before the fields are filled, or a late one could
    // replace the typed values.
    EXPECT_TRUE(QTest::qWaitFor([] { return receiveBuffer.isEmpty(); }, 5000));
    SetConf &conf = *w.confDialog;
    const std::size_t from = emu().framesOut().size();
    const char *values[] = {"0.75", "0.125", "2", "1.5", "0.5", "4.25"};
    for (int i = 0; i < 6; ++i) {
        edit(conf, kEdits[i])->setText(QLatin1String(values[i]));
    }
    button(conf, "change")->click();
    quiet(w);
    EXPECT_TRUE(QTest::qWaitFor([] { return receiveBuffer.isEmpty(); }, 5000));

    QStringList runs;
    const std::vector<yoke::LogEntry> all = emu().framesOut();
    for (std::size_t i = from; i < all.size(); ++i) {
        const yoke::LogEntry &e = all[i];
        if (e.command == CMD_GET_FEEDBACK || e.command == CMD_GET_STATUS) {
            continue;
        }
        // Channel writes get the channel from the first payload byte added, as in 0x15/1 for roll,
        // so that the two writes stay distinct when repeats are merged.
        QString name = QString::asprintf("0x%02X", e.command);
        if (e.command == CMD_SET_USER_CHAN_CONFIG) {
            name += QStringLiteral("/%1").arg(e.payload.at(0));
        }
        // Repeats in a row count as one run, so resending a command does not change the expected
        // order.
        if (runs.isEmpty() || runs.last() != name) {
            runs << name;
        }
    }
    ASSERT_GE(runs.size(), 3);
    // Only the first three runs are fixed; what follows the store, such as the read-back, is left
    // open.
    EXPECT_EQ(runs.mid(0, 3), QStringList({"0x15/1", "0x15/0", "0x16"}));
    EXPECT_FLOAT_EQ(float(emu().savedUserChannel(0).damping), 0.75f);
    EXPECT_FLOAT_EQ(float(emu().savedUserChannel(0).hwDefaultSpeed), 2.0f);
    EXPECT_FLOAT_EQ(float(emu().savedUserChannel(1).inertia), 0.5f);
    EXPECT_FLOAT_EQ(float(emu().savedUserChannel(1).hwDefaultSpeed), 4.25f);
    // The read-back shows what the controller now holds.
    EXPECT_EQ(texts(conf), QStringList({"0.75", "0.13", "2.00", "1.50", "0.50", "4.25"}));
}
