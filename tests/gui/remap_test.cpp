// The button remap dialog: which typed buttons it accepts for each device
// type, what it shows for buttons not assigned, and the road of an accepted
// assignment through the main window to the emulated controller.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <vector>

#include "box_catcher.h"
#include "remap.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// Both window tests share this one emulator, so they set the channels they rely on before
// connecting, and they count frames from a mark taken just before the step under test instead of
// from zero.
Emulator &emu() {
    return Emulator::instance();
}

// In this dialog the user_ fields hold what is typed and the sys_ fields what is shown as in
// effect, so the name passed in picks the side that a check is about.
QLineEdit *edit(Remap &remap, const char *name) {
    return findOne<QLineEdit>(&remap, QLatin1String(name));
}

// click() runs the connected slots before it returns, so a signal or message box that the dialog
// raises directly can be checked on the next line. A disabled button would ignore the click.
void press(Remap &remap, const char *name) {
    findOne<QPushButton>(&remap, QLatin1String(name))->click();
}

}  // namespace

// Trim pair and master button are judged apart: each row presses both buttons on the same dialog,
// and one may be accepted while the other is refused.
TEST(RemapDialog, AcceptsOnlyListedDistinctButtonsOfAKnownDeviceType) {
    BoxCatcher boxes;
    // The trim pair travels as one number with trim up in the high byte: 3 and 4 give 3 * 256 + 4
    // = 772. The row 259 would turn into 3 if it were cut to 8 bits before the check, and -1 into
    // 255, so both must be refused as typed.
    const struct {
        const char *up;
        const char *down;
        const char *masterText;
        int trim;    // emitted for device type 1, -1 none
        int master;  // the same
    } cases[] = {
        {"3", "4", "3", 772, 3},     {"7", "7", "7", -1, 7},
        {"5", "4", "5", -1, -1},     {"3", "6", "6", -1, -1},
        {"259", "4", "259", -1, -1}, {"-1", "4", "-1", -1, -1},
        {"abc", "4", "abc", -1, -1}, {"16", "1", "16", 16 << 8 | 1, 16},
    };
    // Device type 99 is the unknown one: with it even the rows with valid buttons must be refused,
    // which gives two boxes for every row.
    for (const int deviceType : {1, 99}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(::testing::Message() << "type " << deviceType << ": " << c.up << "/"
                                              << c.down << ", master " << c.masterText);
            // A new dialog for each row keeps typed texts and connections of the previous row out
            // of this one.
            Remap remap;
            remap.deviceTypeFlag = deviceType;
            // Lists instead of single values, so that a signal sent twice, or sent along with a
            // refusal, fails the comparison too.
            std::vector<int> trim;
            std::vector<int> master;
            QObject::connect(&remap, &Remap::saveKeySet,
                             [&](uint16_t keys) { trim.push_back(keys); });
            QObject::connect(&remap, &Remap::masterkey,
                             [&](uint8_t key) { master.push_back(key); });
            edit(remap, "user_up")->setText(QLatin1String(c.up));
            edit(remap, "user_down")->setText(QLatin1String(c.down));
            edit(remap, "user_oh")->setText(QLatin1String(c.masterText));
            boxes.clear();
            press(remap, "save");
            press(remap, "send");

            // A row's numbers count only for type 1; for the other type the expected lists are
            // empty whatever the table says.
            const bool trimAccepted = deviceType == 1 && c.trim >= 0;
            const bool masterAccepted = deviceType == 1 && c.master >= 0;
            EXPECT_EQ(trim, trimAccepted ? std::vector<int>{c.trim} : std::vector<int>{});
            EXPECT_EQ(master, masterAccepted ? std::vector<int>{c.master} : std::vector<int>{});
            // For type 1, the row 7/7 with master 7 gives one refusal: equal trim buttons are
            // turned down while the master button passes. The row 3/4 with master 3 gives none.
            const int refusals = int(!trimAccepted) + int(!masterAccepted);
            // The vector holds the same text once for each refusal, and is empty for none, so this
            // checks the number of boxes as well as their wording.
            EXPECT_EQ(boxes.texts(),
                      QStringList(QVector<QString>(
                                      refusals, QStringLiteral("Button assigned is out of range"))
                                      .toList()));
            EXPECT_EQ(boxes.titles(),
                      QStringList(QVector<QString>(refusals, QStringLiteral("WARNING")).toList()));
            // The typed texts stay.
            EXPECT_EQ(edit(remap, "user_up")->text(), QLatin1String(c.up));
        }
    }
}

// 255 stands for a button that is not assigned. The show routines put the default in its place,
// both on screen and in the dialog's own fields.
TEST(RemapDialog, ButtonsNotAssignedShowAndBecomeTheDefaults) {
    Remap remap;
    remap.trimUpKey = 255;
    remap.trimDownKey = 255;
    remap.masterKey = 255;
    // Texts left over from earlier typing, which the show routines must clear.
    edit(remap, "user_up")->setText(QStringLiteral("7"));
    edit(remap, "user_oh")->setText(QStringLiteral("9"));
    remap.showTrimKeys();
    remap.showMasterKey();
    EXPECT_EQ(edit(remap, "sys_up")->text(), QStringLiteral("3"));
    EXPECT_EQ(edit(remap, "sys_down")->text(), QStringLiteral("4"));
    EXPECT_EQ(edit(remap, "sys_oh")->text(), QStringLiteral("1"));
    // The fields themselves change from 255 to the defaults, so code that reads them after the
    // show routines sees the same buttons as the user.
    EXPECT_EQ(remap.trimUpKey, 3);
    EXPECT_EQ(remap.trimDownKey, 4);
    EXPECT_EQ(remap.masterKey, 1);
    EXPECT_TRUE(edit(remap, "user_up")->text().isEmpty());
    EXPECT_TRUE(edit(remap, "user_oh")->text().isEmpty());

    // Assigned buttons are shown as they are. Only 255 is replaced, so 12 and 16 must not fall
    // back to 3 and 1.
    remap.trimUpKey = 12;
    remap.masterKey = 16;
    remap.showTrimKeys();
    remap.showMasterKey();
    EXPECT_EQ(edit(remap, "sys_up")->text(), QStringLiteral("12"));
    EXPECT_EQ(edit(remap, "sys_oh")->text(), QStringLiteral("16"));
}

// Adds nothing to WindowTest. TEST_F names the suite after the class, so these tests are listed
// and filtered under a name of their own.
class RemapWindow : public WindowTest {
protected:
};

TEST_F(RemapWindow, UnassignedButtonsShowAsDefaultsAndAcceptedOnesAreWrittenAndStored) {
    // Starting from the emulator's default channel leaves everything but the three buttons at
    // ordinary values. Both channels are set before connected(), so that the window reads them
    // while it connects.
    yoke::ChannelConfig pitch = Emulator::defaultUserChannel(0);
    pitch.masterButton = pitch.trimUpButton = pitch.trimDownButton = 255;
    emu().setUserChannel(0, pitch);
    yoke::ChannelConfig roll = Emulator::defaultUserChannel(1);
    roll.masterButton = 9;
    roll.trimUpButton = 10;
    roll.trimDownButton = 11;
    emu().setUserChannel(1, roll);

    karvcurve &w = connected();
    w.stopTxTrimTimerIfActive();
    settle(w);
    // Drops boxes raised while connecting; the comparison below expects exactly one box.
    boxes.clear();
    Remap &remap = *w.remapDialog;
    // The order is master, trim up, trim down. Three different numbers make a swapped pair
    // visible.
    EXPECT_EQ(remap.rollKeys, (std::array<int, 3>{9, 10, 11}));
    EXPECT_EQ(remap.deviceTypeFlag, 1);

    findOne<QAction>(&w, QStringLiteral("actionKey_Remap"))->trigger();
    EXPECT_TRUE(remap.isVisible());
    EXPECT_EQ(remap.parentWidget(), &w);
    EXPECT_EQ(edit(remap, "sys_up")->text(), QStringLiteral("3"));
    EXPECT_EQ(edit(remap, "sys_down")->text(), QStringLiteral("4"));
    EXPECT_EQ(edit(remap, "sys_oh")->text(), QStringLiteral("1"));

    // A master button on trim up, as shown: refused by the window, nothing
    // written. (Pressed before the late copies of the read-back's replies
    // are parsed: they store 255 again.)
    const std::size_t from = emu().framesOut(CMD_SET_USER_CHAN_CONFIG).size();
    // Button 3 is on the dialog's own list and would be accepted there. It is refused here because
    // the window compares it with trim up, which is 3 by default.
    edit(remap, "user_oh")->setText(QStringLiteral("3"));
    press(remap, "send");
    settle(w);
    EXPECT_EQ(boxes.texts(), QStringList{"Button assigned conflicts with trim up"});
    EXPECT_EQ(emu().framesOut(CMD_SET_USER_CHAN_CONFIG).size(), from);

    // New trim buttons: written, then stored.
    boxes.clear();
    // A mark in the log of all commands, not only of writes, because the order of write and store
    // is checked next.
    const std::size_t before = emu().framesOut().size();
    edit(remap, "user_up")->setText(QStringLiteral("7"));
    edit(remap, "user_down")->setText(QStringLiteral("8"));
    press(remap, "save");
    settle(w);
    // Kept in a local vector because write points into it; the vector must stay unchanged for as
    // long as write is used.
    const std::vector<yoke::LogEntry> all = emu().framesOut();
    std::vector<uint8_t> commands;
    const yoke::LogEntry *write = nullptr;
    for (std::size_t i = before; i < all.size(); ++i) {
        const uint8_t command = all[i].command;
        // Feedback and status requests can fall between the commands under test and say nothing
        // about their order.
        if (command == CMD_GET_FEEDBACK || command == CMD_GET_STATUS) {
            continue;
        }
        // A command sent several times in a row counts once: write, write, store becomes write,
        // store.
        if (commands.empty() || commands.back() != command) {
            commands.push_back(command);
        }
        if (command == CMD_SET_USER_CHAN_CONFIG && write == nullptr) {
            write = &all[i];
        }
    }
    // Further commands may follow the store, so only a lower bound is asked for; it also guards
    // the two index accesses below.
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(commands[0], CMD_SET_USER_CHAN_CONFIG);
    EXPECT_EQ(commands[1], CMD_SAVE_CONFIG);
    ASSERT_NE(write, nullptr);
    ASSERT_EQ(write->payload.size(), 52u);
    // The first payload byte is the channel, here 0 for pitch.
    EXPECT_EQ(write->payload[0], 0);
    // Indexes 50 and 51 are the last two of the 52 bytes: trim up, then trim down.
    EXPECT_EQ(write->payload[55 - 5], 7);
    EXPECT_EQ(write->payload[56 - 5], 8);
    // Read from the saved copy, not the live one, so this holds only once the store command has
    // taken effect.
    EXPECT_EQ(emu().savedUserChannel(0).trimUpButton, 7);
    EXPECT_EQ(emu().savedUserChannel(0).trimDownButton, 8);
    EXPECT_EQ(edit(remap, "sys_up")->text(), QStringLiteral("7"));
}

// The controller's buttons are not assigned (255). Replies parsed after the
// dialog has shown the defaults 3, 4 and 1 (late copies of its repeated
// request, or any read-back) store 255 again; the window's checks still
// compare with the buttons in effect, so no button ends up with two roles.
TEST_F(RemapWindow, ConflictChecksUseTheButtonsInEffectAfterLateReplies) {
    yoke::ChannelConfig pitch = Emulator::defaultUserChannel(0);
    pitch.masterButton = pitch.trimUpButton = pitch.trimDownButton = 255;
    emu().setUserChannel(0, pitch);

    // Each row takes a button that is free when compared with the raw 255 but taken when compared
    // with the defaults: 3 and 4 are trim up and down, 1 is the master button.
    const struct {
        const char *up;  // trim buttons typed, or nullptr for a master button
        const char *down;
        const char *master;
        const char *box;
    } cases[] = {
        {nullptr, nullptr, "3", "Button assigned conflicts with trim up"},
        {nullptr, nullptr, "4", "Button assigned conflicts with trim down"},
        {"1", "7", nullptr, "Trim Up conflict with button assignment"},
        {"7", "1", nullptr, "Trim Down conflict with button assignment"},
    };
    karvcurve &w = connected();
    w.stopTxTrimTimerIfActive();
    settle(w);
    Remap &remap = *w.remapDialog;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        // Set again for each row, so that a row which wrongly gets written does not spoil the rows
        // after it.
        emu().setUserChannel(0, pitch);
        findOne<QAction>(&w, QStringLiteral("actionKey_Remap"))->trigger();
        settle(w);
        // Whether or not a late copy of the dialog's own request came after
        // the show routines, a read-back now surely does.
        w.ui->pushButton_loadConfigure->click();
        settle(w);
        // Every reply has been parsed: the dialog's fields hold 255 again,
        // while it shows the defaults.
        ASSERT_EQ(remap.masterKey, 255);
        // These are preconditions: were the fields to hold the defaults here, the rows would pass
        // without testing the case of late replies.
        ASSERT_EQ(remap.trimUpKey, 255);
        ASSERT_EQ(remap.trimDownKey, 255);
        EXPECT_EQ(edit(remap, "sys_up")->text(), QStringLiteral("3"));
        EXPECT_EQ(edit(remap, "sys_down")->text(), QStringLiteral("4"));
        EXPECT_EQ(edit(remap, "sys_oh")->text(), QStringLiteral("1"));

        boxes.clear();
        // Marks for both ways a refusal could leak through: a write to the controller and a store.
        const std::size_t from = emu().framesOut(CMD_SET_USER_CHAN_CONFIG).size();
        const int saves = emu().saveCount();
        // A row with a master button goes through "send", a row with trim buttons through "save";
        // the unused half of the row is nullptr and must not be turned into a text.
        if (c.master != nullptr) {
            edit(remap, "user_oh")->setText(QLatin1String(c.master));
            press(remap, "send");
        } else {
            edit(remap, "user_up")->setText(QLatin1String(c.up));
            edit(remap, "user_down")->setText(QLatin1String(c.down));
            press(remap, "save");
        }
        settle(w);
        EXPECT_EQ(boxes.texts(), QStringList{QLatin1String(c.box)});
        EXPECT_EQ(boxes.titles(), QStringList{QStringLiteral("WARNING")});
        EXPECT_EQ(emu().framesOut(CMD_SET_USER_CHAN_CONFIG).size(), from);
        // The whole channel is compared, so a change to any other setting would show as well as
        // one to the buttons.
        EXPECT_EQ(emu().userChannel(0), pitch);
        EXPECT_EQ(emu().saveCount(), saves);
    }
}
