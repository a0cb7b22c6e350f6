// The configuration exchange of the main window against the emulated
// controller: which frames each operation sends, in which order and how
// often, which boxes it shows, the tree edit, the button assignment and the
// refusals while the link is down. Frame checks leave out the feedback and
// status polls (0x30, 0x43), which run between the steps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "device_frame.h"
#include "remap.h"
#include "setconf.h"
#include "setting.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// One emulator serves the whole process, so its frame log and settings outlast a window. Tests
// that go through several cases reset it between them.
Emulator &emu() {
    return Emulator::instance();
}

// Consecutive frames of one command and first payload byte (-1: none).
struct Run {
    uint8_t command = 0;
    // An int and not a byte, so that -1 cannot be mistaken for a payload value from 0 to 255.
    int first = -1;
    int copies = 0;
};

// What a run must be: the first payload byte is not checked when -1.
struct Expect {
    uint8_t command;
    int first;
    int minCopies;
    int maxCopies;
};

// A plain send goes out once, a verified one two to five times.
Expect plain(uint8_t command, int first = -1) {
    return {command, first, 1, 1};
}
// A range and not a fixed number, because repeats stop once the reply has been seen, and that
// depends on timing. Five copies is what a write without any echo reaches.
Expect verified(uint8_t command, int first = -1) {
    return {command, first, 2, 5};
}

// The polls run on timers and can fall between any two frames, so leaving them in would break up
// the runs at random.
bool isPoll(const yoke::LogEntry &e) {
    return e.command == CMD_GET_FEEDBACK || e.command == CMD_GET_STATUS;
}

// The frames the controller took after the first `from`, polls left out.
std::vector<yoke::LogEntry> framesSince(std::size_t from) {
    // Takes one copy of the log and works on that. A start at or past its end gives an empty
    // result.
    const std::vector<yoke::LogEntry> all = emu().framesOut();
    std::vector<yoke::LogEntry> out;
    for (std::size_t i = from; i < all.size(); ++i) {
        if (!isPoll(all[i])) {
            out.push_back(all[i]);
        }
    }
    return out;
}

// Folds repeated frames together, so that a test can check the order of steps without knowing how
// often each was resent. Frames starting with 0, 0, 1, 1, 1 under one command become two runs, of
// two and three copies.
std::vector<Run> runsOf(const std::vector<yoke::LogEntry> &frames) {
    std::vector<Run> runs;
    for (const yoke::LogEntry &e : frames) {
        const int first = e.payload.empty() ? -1 : e.payload[0];
        // Only neighbours are merged: the same command and first byte coming back later, after
        // something else, starts a new run.
        if (runs.empty() || runs.back().command != e.command || runs.back().first != first) {
            // Starts at 0 because the line after the branch counts this frame too.
            runs.push_back({e.command, first, 0});
        }
        ++runs.back().copies;
    }
    return runs;
}

std::string describe(const std::vector<Run> &runs) {
    std::string text;
    for (const Run &r : runs) {
        text += QString::asprintf("0x%02X/%d x%d  ", r.command, r.first, r.copies).toStdString();
    }
    return text;
}

void expectRuns(const std::vector<Run> &runs, const std::vector<Expect> &expected) {
    // A failed ASSERT leaves this helper but not the test that called it. Callers that go on to
    // read frames[0] therefore need a check of their own.
    ASSERT_EQ(runs.size(), expected.size()) << describe(runs);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "run " << i << ": " << describe(runs));
        EXPECT_EQ(runs[i].command, expected[i].command);
        // A negative value means that the caller does not care about the first byte, as with
        // commands whose payload is not a channel.
        if (expected[i].first >= 0) {
            EXPECT_EQ(runs[i].first, expected[i].first);
        }
        EXPECT_GE(runs[i].copies, expected[i].minCopies);
        EXPECT_LE(runs[i].copies, expected[i].maxCopies);
    }
}

// A channel record of the controller as a set record; by default the
// controller's own user record of that channel.
UART_set_chan_config_t setRecord(const yoke::ChannelConfig &config) {
    // The payload goes in behind the record's leading bytes, which stay zero. That does no harm to
    // comparisons, since payloadOf leaves out the same bytes.
    const std::vector<uint8_t> payload = config.toPayload();
    UART_set_chan_config_t record{};
    std::memcpy(reinterpret_cast<unsigned char *>(&record) + kRecordPayloadOffset, payload.data(),
                payload.size());
    return record;
}
UART_set_chan_config_t userRecord(int channel) {
    return setRecord(Emulator::defaultUserChannel(channel));
}

QStringList repeated(int times, const QString &text) {
    QStringList out;
    for (int i = 0; i < times; ++i) {
        out << text;
    }
    return out;
}

// The size is that of the whole record, leading bytes included, and must be at least
// kRecordPayloadOffset. A channel record of 57 bytes gives a payload of 52.
std::vector<uint8_t> payloadOf(const void *record, std::size_t size) {
    const auto *bytes = static_cast<const unsigned char *>(record);
    return std::vector<uint8_t>(bytes + kRecordPayloadOffset, bytes + size);
}

class ConfigExchange : public WindowTest {
protected:
    // Connected, polls stopped, nothing queued, no boxes.
    karvcurve &ready() {
        karvcurve &w = connected();
        quiet(w);
        settle(w);
        boxes.clear();
        from = emu().framesOut().size();
        return w;
    }

    // Stops the polls the read-backs started again and lets the parser take
    // every reply the controller queued.

    std::vector<yoke::LogEntry> sent() const { return framesSince(from); }

    // "title|text" of every box shown.
    QStringList shown() const {
        QStringList out;
        for (const BoxCatcher::Box &b : boxes.boxes()) {
            out << b.title + QLatin1Char('|') + b.text;
        }
        return out;
    }

    // Place in the emulator's log where the test's own frames begin; sent() looks at nothing
    // before it. It has to be taken anew whenever a window is connected.
    std::size_t from = 0;
};

// --- one operation each: frames, bytes, boxes ---

TEST_F(ConfigExchange, OperationsSendTheirFramesAndShowTheirBoxes) {
    // One operation with all it should cause: the frames by run, the boxes, and an optional closer
    // look at the payload or the controller's state.
    struct Case {
        const char *name;
        std::function<void(karvcurve &)> act;
        std::vector<Expect> frames;
        QStringList shown;
        std::function<void(karvcurve &, const std::vector<yoke::LogEntry> &)> check;
        // The operation starts both polls again (ready() stopped them).
        bool restartsPolls = false;
    };
    // These live outside the cases because the signals carry pointers to them, and because the
    // checks look at them afterwards to see what the window wrote into the sender's record.
    UART_set_sys_config_t system{};
    UART_set_chan_config_t factory{};
    UART_set_channel_intForce_t force{};
    UART_set_channel_switch_t trim{};
    const Case cases[] = {
        {"Read Configure",
         [](karvcurve &w) { w.ui->pushButton_loadConfigure->click(); },
         {verified(CMD_GET_USER_CHAN_CONFIG, 0), verified(CMD_GET_USER_CHAN_CONFIG, 1),
          verified(CMD_GET_SYS_CONFIG)},
         {},
         nullptr,
         true},
        {"Save Configure, stored",
         [](karvcurve &w) { w.ui->pushButton_saveConfigure->click(); },
         {plain(CMD_SAVE_CONFIG)},
         {"Success|Profile Saved"},
         [](karvcurve &, const std::vector<yoke::LogEntry> &) { EXPECT_EQ(emu().saveCount(), 1); }},
        {"Save Configure, refused",
         [](karvcurve &w) {
             // Makes the emulator answer the save with a status other than success. The reset at
             // the start of the next case has to clear this again.
             emu().setCommandStatus(CMD_SAVE_CONFIG, 2);
             w.ui->pushButton_saveConfigure->click();
         },
         {plain(CMD_SAVE_CONFIG)},
         {"Fail|Profile Save Failed"},
         nullptr},
        {"system record",
         [&](karvcurve &w) {
             system.Hardware_version = 0x00030201;
             system.Serial_number = 0x07785801;
             system.Channels_number = 2;
             emit w.settingDialog->send_uart_Config_u32(&system);
         },
         {plain(CMD_SET_SYS_CONFIG)},
         {"Success|Profile Saved"},
         [&](karvcurve &, const std::vector<yoke::LogEntry> &frames) {
             EXPECT_EQ(frames[0].length, 20);
             EXPECT_EQ(frames[0].payload, payloadOf(&system, sizeof system));
         }},
        {"factory channel record",
         [&](karvcurve &w) {
             factory = userRecord(0);
             // Deliberately not the channel passed with the signal. The frame must carry 1, so the
             // argument wins over what the record says.
             factory.channel = 0;
             factory.force_limit = 99.5f;
             emit w.settingDialog->send_uart_Config_chan(1, &factory);
         },
         {plain(CMD_SET_FACTORY_CHAN_CONFIG, 1)},
         {"Success|Profile Saved"},
         [&](karvcurve &, const std::vector<yoke::LogEntry> &frames) {
             EXPECT_EQ(factory.channel, 1);  // the sender's record too
             EXPECT_EQ(frames[0].length, 52);
             EXPECT_EQ(frames[0].payload, payloadOf(&factory, sizeof factory));
             EXPECT_FLOAT_EQ(emu().factoryChannel(1).forceLimit, 99.5f);
         }},
        {"force input",
         [&](karvcurve &w) {
             // The record's own channel is left at 0, so the 1 expected in the frame has to come
             // from the window's current channel.
             w.currentChannel = 1;
             force.force_1 = 12.5f;
             force.force_2 = -3.0f;
             force.force_3 = 0.25f;
             force.force_4 = 77.0f;  // not sent with n 13
             emit w.settingDialog->send_uart_force_input(&force);
         },
         {plain(CMD_FORCE_INPUT, 1)},
         {},
         [&](karvcurve &, const std::vector<yoke::LogEntry> &frames) {
             EXPECT_EQ(force.channel, 1);
             // One channel byte and three 4-byte floats make 1 + 3 * 4 = 13, so the fourth force
             // falls outside the frame.
             EXPECT_EQ(frames[0].length, 13);
             EXPECT_EQ(frames[0].payload, payloadOf(&force, kRecordPayloadOffset + 13));
         }},
        {"trim and autopilot switch",
         [&](karvcurve &w) {
             w.currentChannel = 1;
             trim.mode = 3;
             trim.hardware_trim = 1;
             trim.speed = 40.0f;
             trim.position = -12.0f;
             trim.value_4 = 6.5f;
             emit w.settingDialog->send_uart_trimAP_switch(&trim);
         },
         {plain(CMD_SET_TRIM_AP, 1)},
         {},
         [&](karvcurve &, const std::vector<yoke::LogEntry> &frames) {
             // Here too the window fills in its current channel, and it does so in the caller's
             // record and not in a copy.
             EXPECT_EQ(trim.channel, 1);
             EXPECT_EQ(frames[0].length, 20);
             EXPECT_EQ(frames[0].payload, payloadOf(&trim, sizeof trim));
         }},
        {"factory dialog read-back",
         [](karvcurve &w) { emit w.settingDialog->send_Configure_COM(1); },
         {plain(CMD_GET_SYS_CONFIG), plain(CMD_GET_FACTORY_CHAN_CONFIG, 0),
          plain(CMD_GET_FACTORY_CHAN_CONFIG, 1)},
         {},
         nullptr,
         true},
        {"factory dialog reset: no question",
         [](karvcurve &w) { emit w.settingDialog->send_Configure_COM(3); },
         // The success reply closes the link; switching the coupling off on
         // the way runs one trim tick while the link is still up.
         {plain(CMD_FACTORY_RESET), plain(CMD_SET_TRIM_AP, 0), plain(CMD_SET_TRIM_AP, 1)},
         {"Success|Factory Reset Successful"},
         [](karvcurve &w, const std::vector<yoke::LogEntry> &) {
             EXPECT_EQ(emu().factoryResetCount(), 1);
             EXPECT_EQ(w.portOpen, 0);  // the success reply closes the link
         }},
        {"profile dialog write",
         [](karvcurve &w) {
             w.confDialog->chanConfig[0] = userRecord(0);
             w.confDialog->chanConfig[1] = userRecord(1);
             w.confDialog->chanConfig[0].damping_variable = 0.75f;
             w.confDialog->chanConfig[1].inertia_variable = 0.125f;
             // The writer puts in the channel it was given.
             w.confDialog->chanConfig[0].channel = 1;
             w.confDialog->chanConfig[1].channel = 0;
             emit w.confDialog->confSend(1);
         },
         {verified(CMD_SET_USER_CHAN_CONFIG, 1), verified(CMD_SET_USER_CHAN_CONFIG, 0),
          plain(CMD_SAVE_CONFIG), verified(CMD_GET_USER_CHAN_CONFIG, 0),
          verified(CMD_GET_USER_CHAN_CONFIG, 1), verified(CMD_GET_SYS_CONFIG)},
         {"Success|Profile Saved"},
         [](karvcurve &w, const std::vector<yoke::LogEntry> &) {
             // Looks at the stored settings and not the working ones, so the save has to come
             // after both channel writes.
             EXPECT_FLOAT_EQ(emu().savedUserChannel(0).damping, 0.75f);
             EXPECT_FLOAT_EQ(emu().savedUserChannel(1).inertia, 0.125f);
             // The read-back refreshed the dialog's records.
             EXPECT_FLOAT_EQ(w.confDialog->chanConfig[1].inertia_variable, 0.125f);
         }},
        {"address scan",
         [](karvcurve &w) { w.scanDeviceAddresses(); },
         {{CMD_GET_SYS_CONFIG, -1, 254, 254}},
         {},
         [](karvcurve &, const std::vector<yoke::LogEntry> &frames) {
             for (std::size_t i = 0; i < frames.size(); ++i) {
                 // The addresses run from 1 to 254 without a gap, so frame i went to address i +
                 // 1. The frames form a single run because they share the command and first byte.
                 ASSERT_EQ(frames[i].address, i + 1);
             }
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The emulator is reset before the window connects, so the window reads default settings
        // and nothing from the case before.
        emu().reset();
        karvcurve &w = ready();
        // Begins listening once the window is connected, so messages from connecting are not
        // counted.
        MessageLog messages;
        c.act(w);
        // Has to be looked at before settle, which stops the polls again.
        if (c.restartsPolls) {
            EXPECT_TRUE(w.timerNamed("txTimer")->isActive());
            EXPECT_TRUE(w.timerNamed("txInforTimer")->isActive());
        }
        settle(w);
        const std::vector<yoke::LogEntry> frames = sent();
        expectRuns(runsOf(frames), c.frames);
        EXPECT_EQ(shown(), c.shown);
        // The checks read frames[0], so they are skipped when nothing was sent; expectRuns has
        // reported that by then.
        if (c.check && !frames.empty()) {
            c.check(w, frames);
        }
        // Of all these operations the profile write alone logs ChangeForceConf, so the others are
        // checked for not doing so.
        const bool writesProfile = std::string(c.name) == "profile dialog write";
        EXPECT_EQ(messages.matching("ChangeForceConf").size(), writesProfile ? 1 : 0);
        // Takes the window down before the next pass resets the emulator, so its timers and open
        // port cannot add frames to the next case.
        win.reset();
        boxes.clear();
    }
}

TEST_F(ConfigExchange, FactoryDialogResetNeedsOnlyTheOpenPort) {
    // The port opens but no reply comes, which gives the state wanted here: portOpen is 1 while
    // deviceConnected is still 0.
    emu().setSilent(true);
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    ASSERT_EQ(w.portOpen, 1);
    ASSERT_EQ(w.deviceConnected, 0);
    boxes.clear();
    // The window has already sent requests of its own while opening the port, so the log position
    // is taken here by hand; ready() cannot be used without a controller that answers.
    from = emu().framesOut().size();
    emit w.settingDialog->send_Configure_COM(3);
    std::vector<yoke::LogEntry> frames = sent();
    // The silent controller's watch may still be asking for the system record.
    frames.erase(
        std::remove_if(frames.begin(), frames.end(),
                       [](const yoke::LogEntry &e) { return e.command != CMD_FACTORY_RESET; }),
        frames.end());
    EXPECT_EQ(frames.size(), 1u);
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
}

TEST_F(ConfigExchange, FactoryResetAnsweredNoSendsAndLogsNothing) {
    karvcurve &w = ready();
    MessageLog messages;
    // The answer must be lined up before the click, because the click does not return until the
    // question has been answered.
    boxes.answerNext(QMessageBox::No);
    w.ui->pushButton_FactoryReset->click();
    settle(w);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(shown(), QStringList{"Please Confirm|Confirm Factory Restore?"});
    // Tells the question box apart from other kinds of dialog with the same title and text.
    EXPECT_EQ(boxes.boxes().value(0).className, QStringLiteral("QMessageBox"));
    EXPECT_TRUE(messages.matching("FactoryReset").isEmpty());
    EXPECT_EQ(w.portOpen, 1);
    EXPECT_EQ(emu().factoryResetCount(), 0);
}

TEST_F(ConfigExchange, FactoryResetAnsweredYesClosesTheLinkInsideTheVerifiedSend) {
    karvcurve &w = ready();
    MessageLog messages;
    boxes.answerNext(QMessageBox::Yes);
    w.ui->pushButton_FactoryReset->click();
    // Read straight after the click without settling: the link has been closed by then, so nothing
    // further can be sent.
    const std::vector<yoke::LogEntry> frames = sent();
    // The reply to the first copy is parsed in the first wait of the
    // verified send: its box, then the link closes (its own close finds the
    // link still up and refuses nothing; switching the coupling off runs one
    // trim tick, whose two frames go out before the device closes). The
    // reset copies after the close are built but not written. The slot's own
    // close then finds the link down: stopping the effects refuses once.
    expectRuns(
        runsOf(frames),
        {{CMD_FACTORY_RESET, -1, 2, 2}, plain(CMD_SET_TRIM_AP, 0), plain(CMD_SET_TRIM_AP, 1)});
    EXPECT_EQ(shown(), (QStringList{"Please Confirm|Confirm Factory Restore?",
                                    "Success|Factory Reset Successful", "WARNING|Device Offline"}));
    EXPECT_EQ(w.portOpen, 0);
    EXPECT_EQ(w.deviceConnected, 0);
    // Checked on the emulator's side as well, so the device itself has been closed and not just
    // the window's flags.
    EXPECT_EQ(emu().openHandles(), 0);
    // Two copies of the reset went out, and the controller may have acted on one or both.
    EXPECT_GE(emu().factoryResetCount(), 1);
    EXPECT_EQ(messages.matching("FactoryReset").size(), 1);
}

// --- the tree edit ---

class TreeEdit : public ConfigExchange {
protected:
    // Connected, both working records as the controller has them, the cell
    // (parent row, row) selected and the text typed.
    karvcurve &select(int parentRow, int row, const QString &text) {
        karvcurve &w = ready();
        // Set after ready(), so they replace whatever connecting left there and the expected
        // payload can be worked out from known values.
        w.workChanConfig[0] = userRecord(0);
        w.workChanConfig[1] = userRecord(1);
        // Parent row 0 holds the system values, 1 is channel 0 (pitch) and 2 is channel 1 (roll).
        // The selection is set directly, without clicking in the tree.
        w.treeParentRow = parentRow;
        w.treeRow = row;
        w.ui->lineEdit_send_value->setText(text);
        return w;
    }
};

TEST_F(TreeEdit, PitchDefaultSpeedIsWrittenThenReadBack) {
    // Row 14 is the one row that is also kept in hwDefaultSpeed, which is why it gets a test of
    // its own.
    karvcurve &w = select(1, 14, QStringLiteral("2.5"));
    const UART_set_chan_config_t before = w.workChanConfig[0];
    float speedAtWrite = 0.0f;
    float workingAtWrite = 0.0f;
    // Runs inside the emit, before the read-back that follows. It catches the two values at a
    // point the test could not reach after the click, when both are already 2.5.
    QObject::connect(&w, &karvcurve::send_uart_Config_chan, &w, [&] {
        speedAtWrite = w.hwDefaultSpeed[0];
        workingAtWrite = w.workChanConfig[0].HW_default_speed;
    });
    w.ui->pushButton_send_value->click();
    settle(w);

    const std::vector<yoke::LogEntry> frames = sent();
    expectRuns(runsOf(frames),
               {verified(CMD_SET_USER_CHAN_CONFIG, 0), verified(CMD_GET_USER_CHAN_CONFIG, 0),
                verified(CMD_GET_USER_CHAN_CONFIG, 1), verified(CMD_GET_SYS_CONFIG)});
    ASSERT_FALSE(frames.empty());
    UART_set_chan_config_t expected = before;
    expected.HW_default_speed = 2.5f;
    // Compares all 52 payload bytes, so the edit must change its one field and send the others as
    // they were.
    EXPECT_EQ(frames[0].payload, payloadOf(&expected, sizeof expected));
    EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
    EXPECT_EQ(emu().saveCount(), 0);  // written, not stored

    // The default speed at once, the working record only with the reply.
    EXPECT_FLOAT_EQ(speedAtWrite, 2.5f);
    EXPECT_FLOAT_EQ(workingAtWrite, before.HW_default_speed);
    EXPECT_FLOAT_EQ(emu().userChannel(0).hwDefaultSpeed, 2.5f);
    // The read-back has brought the new speed from the controller into both the user record and
    // the working record.
    EXPECT_FLOAT_EQ(w.userChanConfig[0].HW_default_speed, 2.5f);
    EXPECT_FLOAT_EQ(w.workChanConfig[0].HW_default_speed, 2.5f);
}

TEST_F(TreeEdit, WhatIsSelectedDecidesWhatIsSent) {
    // A cell needs a parent row of 0 or more to count as selected. System rows write nothing and
    // lead to the read-back alone, while a channel row is written first.
    const struct {
        const char *name;
        int parentRow;
        int row;
        const char *text;
        std::vector<Expect> frames;
    } cases[] = {
        {"nothing selected", -1, -1, "1", {}},
        {"a top-level row", -1, 1, "1", {}},
        {"a system row",
         0,
         2,
         "01.240315.07",
         {verified(CMD_GET_USER_CHAN_CONFIG, 0), verified(CMD_GET_USER_CHAN_CONFIG, 1),
          verified(CMD_GET_SYS_CONFIG)}},
        {"roll byte row",
         2,
         1,
         "200",
         {verified(CMD_SET_USER_CHAN_CONFIG, 1), verified(CMD_GET_USER_CHAN_CONFIG, 0),
          verified(CMD_GET_USER_CHAN_CONFIG, 1), verified(CMD_GET_SYS_CONFIG)}},
        {"a row beyond the fields: the record unchanged",
         1,
         15,
         "anything",
         {verified(CMD_SET_USER_CHAN_CONFIG, 0), verified(CMD_GET_USER_CHAN_CONFIG, 0),
          verified(CMD_GET_USER_CHAN_CONFIG, 1), verified(CMD_GET_SYS_CONFIG)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emu().reset();
        karvcurve &w = select(c.parentRow, c.row, QString::fromLatin1(c.text));
        w.ui->pushButton_send_value->click();
        settle(w);
        const std::vector<yoke::LogEntry> frames = sent();
        expectRuns(runsOf(frames), c.frames);
        EXPECT_EQ(boxes.count(), 0) << boxes.texts().join(", ").toStdString();
        // The write, when there is one, comes first, so its payload can be compared; cases without
        // a write end here.
        if (!frames.empty() && frames[0].command == CMD_SET_USER_CHAN_CONFIG) {
            const int channel = c.parentRow - 1;
            UART_set_chan_config_t expected = userRecord(channel);
            // Among the cases that write, row 1 occurs once, for roll. The other one uses row 15,
            // which names no field, so the default record must go out unchanged.
            if (c.row == 1) {
                expected.motor_model = 200;
            }
            EXPECT_EQ(frames[0].payload, payloadOf(&expected, sizeof expected));
        }
        win.reset();
        boxes.clear();
    }
}

TEST_F(TreeEdit, RefusedTextsShowOneBoxAndSendNothing) {
    // One or more bad texts for byte rows and float rows on both channels. The empty text on row
    // 14 matters because a conversion giving 0 would wipe the default speed.
    const struct {
        int parentRow;
        int row;
        const char *text;
    } cases[] = {
        {2, 2, "300"}, {1, 0, "-1"}, {1, 3, "abc"}, {1, 14, "nan"}, {2, 5, "1e39"}, {1, 14, ""},
    };
    karvcurve &w = select(1, 14, QString());
    // Kept from before the first attempt, since a refused text must not reach the window's
    // separate copy of the speed either.
    const float speed = w.hwDefaultSpeed[0];
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.parentRow << "/" << c.row << " '" << c.text << "'");
        boxes.clear();
        // The same window serves all the cases: a refusal sends nothing, so the place in the log
        // stays right and anything sent by an earlier case would still show.
        w.treeParentRow = c.parentRow;
        w.treeRow = c.row;
        w.ui->lineEdit_send_value->setText(QString::fromLatin1(c.text));
        w.ui->pushButton_send_value->click();
        settle(w);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(shown(),
                  QStringList{QStringLiteral("WARNING|Invalid value: ") + QLatin1String(c.text)});
        EXPECT_FLOAT_EQ(w.hwDefaultSpeed[0], speed);
    }
}

TEST_F(TreeEdit, AnUnechoedWriteGoesOutFiveTimesThenTheReadBackFollows) {
    karvcurve &w = select(1, 4, QStringLiteral("250"));
    // Far more than the five attempts, so no copy of the write is echoed and the retries run to
    // their end.
    emu().ignoreRequests(CMD_SET_USER_CHAN_CONFIG, 1000);
    w.ui->pushButton_send_value->click();
    settle(w);
    // With no echo the count is exact: five copies. The read-back still follows, and no box tells
    // of the failure.
    expectRuns(runsOf(sent()), {{CMD_SET_USER_CHAN_CONFIG, 0, 5, 5},
                                verified(CMD_GET_USER_CHAN_CONFIG, 0),
                                verified(CMD_GET_USER_CHAN_CONFIG, 1),
                                verified(CMD_GET_SYS_CONFIG)});
    EXPECT_EQ(boxes.count(), 0);
}

// --- the button assignment ---

TEST_F(ConfigExchange, RemapConflictsAreRefusedAndGoodAssignmentsWritten) {
    enum Kind { TrimKeys, MasterKey };
    // Some rows break several rules at once to fix the order of the checks. In 2/2/2 trim up
    // equals both the master and trim down, and the master conflict is the one reported; in 3/3/3
    // trim up is named before trim down.
    const struct {
        Kind kind;
        int up, down, master;  // the new ones for the kind, the dialog's for the rest
        const char *warning;   // nullptr: written
    } cases[] = {
        {TrimKeys, 2, 2, 2, "Trim Up conflict with button assignment"},
        {TrimKeys, 1, 5, 1, "Trim Up conflict with button assignment"},
        {TrimKeys, 5, 1, 1, "Trim Down conflict with button assignment"},
        {TrimKeys, 6, 6, 1, "Remap button assignment"},
        {TrimKeys, 7, 8, 1, nullptr},
        {MasterKey, 3, 4, 3, "Button assigned conflicts with trim up"},
        {MasterKey, 3, 3, 3, "Button assigned conflicts with trim up"},
        {MasterKey, 3, 4, 4, "Button assigned conflicts with trim down"},
        {MasterKey, 3, 4, 9, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.kind == TrimKeys ? "trim " : "master ") << c.up
                                          << "/" << c.down << "/" << c.master);
        emu().reset();
        // The controller and the dialog agree on the buttons before.
        yoke::ChannelConfig before = Emulator::defaultUserChannel(0);
        // Whatever is not being changed comes from the row, and the part about to change starts
        // elsewhere: master 1, trim up 3, trim down 4. For the trim row 7/8/1 the dialog starts at
        // 3/4/1.
        before.masterButton = c.kind == TrimKeys ? uint8_t(c.master) : 1;
        before.trimUpButton = c.kind == MasterKey ? uint8_t(c.up) : 3;
        before.trimDownButton = c.kind == MasterKey ? uint8_t(c.down) : 4;
        // Must come before ready(), because the dialog learns its buttons from what the window
        // reads while connecting.
        emu().setUserChannel(0, before);
        karvcurve &w = ready();
        ASSERT_EQ(w.remapDialog->masterKey, before.masterButton);
        ASSERT_EQ(w.remapDialog->trimUpKey, before.trimUpButton);
        w.workChanConfig[0] = setRecord(before);
        if (c.kind == TrimKeys) {
            // Trim up goes in the high byte and trim down in the low one, so 7 and 8 are sent as
            // 0x0708.
            emit w.remapDialog->saveKeySet(uint16_t(c.up << 8 | c.down));
        } else {
            emit w.remapDialog->masterkey(uint8_t(c.master));
        }
        settle(w);
        const std::vector<yoke::LogEntry> frames = sent();
        if (c.warning != nullptr) {
            EXPECT_TRUE(frames.empty());
            EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|") + c.warning});
            // A refused choice must not stay behind in the dialog, or later conflicts would be
            // judged against a button that was not written.
            EXPECT_EQ(w.remapDialog->masterKey, before.masterButton);
        } else {
            // Write, save and full read-back, then pitch once more. The last run stands apart from
            // the earlier read of channel 0 because other frames lie between them.
            expectRuns(
                runsOf(frames),
                {verified(CMD_SET_USER_CHAN_CONFIG, 0), plain(CMD_SAVE_CONFIG),
                 verified(CMD_GET_USER_CHAN_CONFIG, 0), verified(CMD_GET_USER_CHAN_CONFIG, 1),
                 verified(CMD_GET_SYS_CONFIG), verified(CMD_GET_USER_CHAN_CONFIG, 0)});
            ASSERT_FALSE(frames.empty());
            // Record bytes 54 to 56: master, trim up, trim down.
            const std::vector<uint8_t> &p = frames[0].payload;
            // Checked first because the lines below index up to 51. The payload leaves out the
            // record's first five bytes, so record byte 54 is p[49].
            ASSERT_EQ(p.size(), 52u);
            // The buttons that were not edited have to keep their old values, since the whole
            // record is written each time.
            const int master = c.kind == MasterKey ? c.master : before.masterButton;
            const int up = c.kind == TrimKeys ? c.up : before.trimUpButton;
            const int down = c.kind == TrimKeys ? c.down : before.trimDownButton;
            EXPECT_EQ(p[49], master);
            EXPECT_EQ(p[50], up);
            EXPECT_EQ(p[51], down);
            EXPECT_EQ(shown(), QStringList{"Success|Profile Saved"});
            // Read from the stored settings, so the save must have followed the write.
            EXPECT_EQ(emu().savedUserChannel(0).masterButton, master);
            // The dialog has the new buttons from the read-back.
            EXPECT_EQ(w.remapDialog->masterKey, master);
            EXPECT_EQ(w.remapDialog->trimUpKey, up);
            EXPECT_EQ(w.remapDialog->trimDownKey, down);
        }
        win.reset();
        boxes.clear();
    }
}

TEST_F(ConfigExchange, KeyRemapShowsTheDialogAndReadsPitch) {
    karvcurve &w = ready();
    w.ui->actionKey_Remap->trigger();
    settle(w);
    // The buttons are kept in the pitch record, so channel 0 is read and roll is left alone.
    expectRuns(runsOf(sent()), {verified(CMD_GET_USER_CHAN_CONFIG, 0)});
    EXPECT_TRUE(w.remapDialog->isVisible());
    EXPECT_EQ(w.remapDialog->parentWidget(), &w);
    // A tool window owned by the main window stays above it without blocking it.
    EXPECT_EQ(w.remapDialog->windowType(), Qt::Tool);
    EXPECT_EQ(boxes.count(), 0);
}

// --- slots nothing connects to ---

TEST_F(ConfigExchange, IdleSlotsOnlyEmitTheirSignals) {
    karvcurve &w = ready();
    // Both spies watch every slot, so a slot that emits the wrong signal, or both, is caught as
    // well.
    QSignalSpy focus(&w, &karvcurve::sendFocPosWrite);
    QSignalSpy switches(&w, &karvcurve::sendswitchsWrite);
    const struct {
        const char *slot;
        int focus;
        int switches;
    } cases[] = {
        {"OnConnectUDP", 0, 0},    {"OnConnectOstrelKarv", 0, 0}, {"onSTOP_send", 0, 0},
        {"onspare_send", 0, 0},    {"OnChangeChannel", 0, 0},     {"onCommandWord_send", 0, 0},
        {"onAftLimit_send", 1, 0}, {"onCable_send", 1, 0},        {"onAft_send", 1, 0},
        {"onfwd_send", 0, 1},      {"onJamPos_send", 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        focus.clear();
        switches.clear();
        // Called by name, so a slot that was renamed or lost its slot marking makes this return
        // false and not fail the build.
        ASSERT_TRUE(QMetaObject::invokeMethod(&w, c.slot));
        EXPECT_EQ(focus.count(), c.focus);
        EXPECT_EQ(switches.count(), c.switches);
    }
    for (const int channel : {0, 1}) {
        // Qt matches these slots by argument type names, so u32 has to be spelled as in the
        // declaration or the call finds nothing.
        EXPECT_TRUE(QMetaObject::invokeMethod(&w, "doChannel_Configure_karv", Q_ARG(int, 1),
                                              Q_ARG(int, channel), Q_ARG(int, 2), Q_ARG(u32, 3u),
                                              Q_ARG(int, 4)));
        EXPECT_TRUE(QMetaObject::invokeMethod(&w, "doChannel_Configure_karv_ask", Q_ARG(int, 1),
                                              Q_ARG(int, channel), Q_ARG(int, 2), Q_ARG(u32, 3u),
                                              Q_ARG(int, 4)));
    }
    settle(w);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(boxes.count(), 0);
}

// --- link down ---

TEST_F(ConfigExchange, LinkDownRefusesStepByStepAndSendsNothing) {
    const struct {
        const char *name;
        std::function<void(karvcurve &)> act;
        // One box for each step that is refused, since a refusal does not end the operation. The
        // pitch edit is a write and a read-back, which makes 2; the profile write is two channels,
        // a save and a read-back, which makes 4.
        int refusals;
    } cases[] = {
        {"Save Configure", [](karvcurve &w) { w.ui->pushButton_saveConfigure->click(); }, 1},
        {"Read Configure", [](karvcurve &w) { w.ui->pushButton_loadConfigure->click(); }, 1},
        {"Factory Reset", [](karvcurve &w) { w.ui->pushButton_FactoryReset->click(); }, 1},
        {"tree edit, pitch row",
         [](karvcurve &w) {
             // The text is valid on purpose, so the boxes come from the link being down and not
             // from the value.
             w.treeParentRow = 1;
             w.treeRow = 4;
             w.ui->lineEdit_send_value->setText(QStringLiteral("1"));
             w.ui->pushButton_send_value->click();
         },
         2},
        {"tree edit, system row",
         [](karvcurve &w) {
             w.treeParentRow = 0;
             w.treeRow = 0;
             w.ui->pushButton_send_value->click();
         },
         1},
        {"system record",
         [](karvcurve &w) {
             // An empty local record will do, because the refusal comes before anything is sent.
             UART_set_sys_config_t r{};
             emit w.settingDialog->send_uart_Config_u32(&r);
         },
         1},
        {"factory channel record",
         [](karvcurve &w) {
             UART_set_chan_config_t r{};
             emit w.settingDialog->send_uart_Config_chan(0, &r);
         },
         1},
        {"force input",
         [](karvcurve &w) {
             UART_set_channel_intForce_t r{};
             emit w.settingDialog->send_uart_force_input(&r);
         },
         1},
        {"trim switch",
         [](karvcurve &w) {
             UART_set_channel_switch_t r{};
             emit w.settingDialog->send_uart_trimAP_switch(&r);
         },
         1},
        {"factory dialog read-back",
         [](karvcurve &w) { emit w.settingDialog->send_Configure_COM(1); }, 1},
        {"profile dialog read", [](karvcurve &w) { emit w.confDialog->confGet(); }, 1},
        {"profile dialog write", [](karvcurve &w) { emit w.confDialog->confSend(1); }, 4},
        {"Key Remap", [](karvcurve &w) { w.ui->actionKey_Remap->trigger(); }, 1},
        {"trim buttons", [](karvcurve &w) { emit w.remapDialog->saveKeySet(0x0304); }, 1},
        {"master button", [](karvcurve &w) { emit w.remapDialog->masterkey(1); }, 1},
        {"address scan", [](karvcurve &w) { w.scanDeviceAddresses(); }, 1},
    };
    // The port is not opened, and one window serves all the cases because a refusal leaves nothing
    // behind that the next would trip over.
    karvcurve &w = makeWindow();
    MessageLog messages;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        c.act(w);
        // Compares the full list of texts, so a missing box, an extra one or a different message
        // fails.
        EXPECT_EQ(boxes.texts(), repeated(c.refusals, QStringLiteral("Device Offline")));
        EXPECT_EQ(boxes.titles().value(0), QStringLiteral("WARNING"));
    }
    // Looks at the whole log with the polls included, so not even a status request may have gone
    // out.
    EXPECT_TRUE(emu().framesOut().empty());
    // With the link down the dialog must stay hidden, as it would show buttons that were not read
    // from a controller.
    EXPECT_FALSE(w.remapDialog->isVisible());
    // The profile write still logs itself; the reset asked nothing and logs nothing.
    EXPECT_EQ(messages.matching("ChangeForceConf").size(), 1);
    EXPECT_TRUE(messages.matching("FactoryReset").isEmpty());
}

}  // namespace
