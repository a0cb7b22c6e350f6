// The force curve on the "General" tab against the emulated controller: the
// selected channel's curve in graph 0, the spin boxes and the tree, and
// "Send" (0x40, store, read-back, re-select). Frame checks leave out the
// feedback and status polls (0x30, 0x43).
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDoubleSpinBox>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "qcustomplot.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

// Drives the window through its own widgets and compares what it shows with what the emulated
// controller received. A test seeds channel curves, opens the window, selects a channel, clicks a
// button, then reads the spin boxes, graph, tree and frame log. Helpers and window share the one
// emulator instance, so a seeded curve comes back in the replies and a sent one can be looked up
// there. Seeding comes before selecting, and the log size is noted before the click under test,
// because later checks count from that index.
Emulator &emu() {
    return Emulator::instance();
}

struct Curve {
    float s1, s2, s3, b1, b2;
};

constexpr Curve kSample{2, 1, 3, -4, 4};

// Starts from the channel's default configuration, so a test changes the five curve values and
// nothing else. The tests call it before connecting, so that every reply already carries the
// curve.
void setUserCurve(int channel, const Curve &c) {
    yoke::ChannelConfig config = Emulator::defaultUserChannel(channel);
    config.slope1 = c.s1;
    config.slope2 = c.s2;
    config.slope3 = c.s3;
    config.point1 = c.b1;
    config.point2 = c.b2;
    emu().setUserChannel(channel, config);
}

// A missing curve ends this helper through ASSERT_TRUE before the optional is dereferenced. That
// leaves only the helper: the calling test carries on with its remaining checks.
void expectCurve(const std::optional<yoke::ForceCurve> &sent, int channel, const Curve &c) {
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->channel, channel);
    EXPECT_EQ(sent->slope1, c.s1);
    EXPECT_EQ(sent->slope2, c.s2);
    EXPECT_EQ(sent->slope3, c.s3);
    EXPECT_EQ(sent->point1, c.b1);
    EXPECT_EQ(sent->point2, c.b2);
}

// Command and first payload byte of consecutive frames, and their count.
struct FrameRun {
    int command;
    int first;
    int copies;
    bool operator==(const FrameRun &o) const {
        return command == o.command && first == o.first && copies == o.copies;
    }
};

std::string describe(const std::vector<FrameRun> &runs) {
    std::string text;
    for (const FrameRun &r : runs) {
        text += QString::asprintf("0x%02X/%d x%d  ", r.command, r.first, r.copies).toStdString();
    }
    return text;
}

class CurveWindow : public WindowTest {
protected:
    // Connected, polls stopped, replies taken, no boxes.
    karvcurve &ready() {
        karvcurve &w = connected();
        settle(w);
        // Boxes caught while connecting are dropped here, so a test that expects none, or an exact
        // list, sees just those of its own actions.
        boxes.clear();
        return w;
    }
    // Selects the channel and waits for its reply to reach the boxes.
    void select(karvcurve &w, int channel, double pos2) {
        (channel == 0 ? w.ui->pushButton_channel_0 : w.ui->pushButton_channel_1)->click();
        // The first box's value serves as the sign that the reply has arrived, so it proves
        // something only if pos2 held another value before the click. A timeout is recorded as a
        // failure but does not stop the test.
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.ui->pos2->value() == pos2; }, 5000))
            << w.ui->pos2->value();
        settle(w);
    }

    // Frames after the first `from`, polls left out, as runs.
    std::vector<FrameRun> runsSince(std::size_t from) const {
        // The index counts the unfiltered log, polls included, so `from` has to come from
        // framesOut().size() and not from a filtered list.
        const std::vector<yoke::LogEntry> all = emu().framesOut();
        std::vector<FrameRun> runs;
        for (std::size_t i = from; i < all.size(); ++i) {
            const yoke::LogEntry &e = all[i];
            // Skipping happens before the comparison with the last run, so a poll between two
            // equal frames does not split them: 0x40/0, 0x30, 0x40/0 gives one run of two copies.
            if (e.command == CMD_GET_FEEDBACK || e.command == CMD_GET_STATUS) {
                continue;
            }
            // A frame without payload gets -1, which no payload byte can equal, so it stays
            // distinct from a frame for channel 0.
            const int first = e.payload.empty() ? -1 : e.payload[0];
            if (runs.empty() || runs.back().command != e.command || runs.back().first != first) {
                // A new run starts at zero copies because the increment below also counts its
                // first frame.
                runs.push_back({e.command, first, 0});
            }
            ++runs.back().copies;
        }
        return runs;
    }

    static QVector<double> keys(karvcurve &w) {
        QVector<double> out;
        // data() returns a shared pointer that is gone once the loop starts; the container stays
        // valid because the graph holds it too.
        for (const QCPGraphData &d : *w.ui->customplot1->graph(0)->data()) {
            out << d.key;
        }
        return out;
    }
    QStringList treeValues(int topRow, int from, int to) {
        QAbstractItemModel *model = window().ui->view->model();
        // Values are read from column 1 under a top-level row, with both row bounds included. The
        // tests pass channel + 1, as row 0 is not a channel.
        const QModelIndex parent = model->index(topRow, 0);
        QStringList out;
        for (int row = from; row <= to; ++row) {
            out << model->index(row, 1, parent).data().toString();
        }
        return out;
    }
    // Leaves pos4 and foc4 alone: "Send" fills them by mirroring pos3 and foc3, which the tests
    // check.
    void setBoxes(karvcurve &w, double pos2, double foc2, double pos3, double foc3, double pos5,
                  double foc5) {
        w.ui->pos2->setValue(pos2);
        w.ui->foc2->setValue(foc2);
        w.ui->pos3->setValue(pos3);
        w.ui->foc3->setValue(foc3);
        w.ui->pos5->setValue(pos5);
        w.ui->foc5->setValue(foc5);
    }
};

// --- showing a channel's curve ---

struct ShowCase {
    const char *name;
    int channel;
    double limitX;
    double limitY;
    const char *labelX;
    // Left end, first breakpoint, second breakpoint and right end in display units. A controller
    // unit is 4.125 mm on pitch and 4.5 degrees on roll, so breakpoint -4 shows as -16.5 or -18
    // and the end at 20 as 82.5 or 90.
    QVector<double> positions;
};

// GoogleTest finds this overload through the parameter's namespace, so it must stay beside the
// type. Without it a failure would print the struct as raw bytes.
void PrintTo(const ShowCase &c, std::ostream *os) {
    *os << c.name;
}

class CurveDisplay : public CurveWindow, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(CurveDisplay, ShowsTheSelectedChannelsCurve) {
    const ShowCase &c = GetParam();
    setUserCurve(0, kSample);
    setUserCurve(1, kSample);
    karvcurve &w = ready();
    select(w, c.channel, c.positions[0]);

    // Follows from kSample in controller units: the middle slope 1 gives -4 and 4 at the
    // breakpoints, the left end is -4 - 2 * (20 - 4) = -36 and the right end 4 + 3 * (20 - 4) =
    // 52. Both channels share these forces because only positions are scaled.
    const QVector<double> forces{-36, -4, 4, 52};
    EXPECT_EQ(curveBoxValues(w), c.positions + forces);
    // The graph has one point more than the boxes, the origin between the two breakpoints.
    const QVector<double> graphKeys{c.positions[0], c.positions[1], 0, c.positions[2],
                                    c.positions[3]};
    EXPECT_EQ(keys(w), graphKeys);
    EXPECT_EQ(curveGraphValues(w), (QVector<double>{-36, -4, 0, 4, 52}));
    QCustomPlot *plot = w.ui->customplot1;
    EXPECT_EQ(plot->xAxis->range(), QCPRange(-c.limitX, c.limitX));
    EXPECT_EQ(plot->yAxis->range(), QCPRange(-c.limitY, c.limitY));
    EXPECT_EQ(plot->xAxis->label(), QString::fromUtf8(c.labelX));
    EXPECT_EQ(plot->yAxis->label(), QStringLiteral("Force（N）"));
    EXPECT_EQ(plot->xAxis->ticker()->tickCount(), 11);
    EXPECT_EQ(plot->yAxis->ticker()->tickCount(), 11);
    EXPECT_EQ(treeValues(c.channel + 1, 7, 11),
              (QStringList{"2.00", "1.00", "3.00", "-4.00", "4.00"}));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Channels, CurveDisplay,
    ::testing::Values(ShowCase{"Pitch", 0, 83, 120, "Position（mm）", {-82.5, -16.5, 16.5, 82.5}},
                      ShowCase{"Roll", 1, 90, 60, "Position（°）", {-90, -18, 18, 90}}),
    [](const ::testing::TestParamInfo<ShowCase> &info) { return std::string(info.param.name); });

// "Read Configure" reads both channels: the tree shows both, the editor keeps
// the selected channel's curve, and "Send" writes that curve, not the other.
TEST_F(CurveWindow, ReadingBothChannelsKeepsTheSelectedCurve) {
    // Differs from kSample in all five values, so a mix-up of the channels shows whichever value
    // is looked at.
    const Curve roll{1, 0.5f, 2, -2, 6};
    setUserCurve(0, kSample);
    setUserCurve(1, roll);
    emu().setCurveEcho(true);
    karvcurve &w = ready();
    select(w, 0, -82.5);
    const QVector<double> pitchBoxes = curveBoxValues(w);

    const std::size_t from = emu().framesOut().size();
    w.ui->pushButton_loadConfigure->click();
    settle(w);
    // Repeated requests are merged, so this counts distinct consecutive requests and not frames.
    ASSERT_EQ(runsSince(from).size(), 3u) << describe(runsSince(from));
    EXPECT_EQ(curveBoxValues(w), pitchBoxes);
    EXPECT_EQ(curveGraphValues(w), (QVector<double>{-36, -4, 0, 4, 52}));
    EXPECT_EQ(treeValues(1, 7, 11), (QStringList{"2.00", "1.00", "3.00", "-4.00", "4.00"}));
    EXPECT_EQ(treeValues(2, 7, 11), (QStringList{"1.00", "0.50", "2.00", "-2.00", "6.00"}));

    w.ui->pushButtonFocPos->click();
    settle(w);
    expectCurve(emu().lastCurve(0), 0, kSample);
    // Channel 1 was seeded as well, yet has no value here: lastCurve() reports curves the window
    // sent, not the stored configuration.
    EXPECT_FALSE(emu().lastCurve(1).has_value());
}

// --- "Send" ---

struct SendCase {
    const char *name;
    bool echo;
    // Copies of the curve frame expected on the wire: five when the controller never echoes it,
    // two when it does.
    int curveCopies;
};

void PrintTo(const SendCase &c, std::ostream *os) {
    *os << c.name;
}

class CurveSend : public CurveWindow, public ::testing::WithParamInterface<SendCase> {};

TEST_P(CurveSend, WritesStoresReadsBackAndReselects) {
    setUserCurve(0, kSample);
    emu().setCurveEcho(GetParam().echo);
    karvcurve &w = ready();
    select(w, 0, -82.5);
    const std::size_t from = emu().framesOut().size();

    w.ui->pushButtonFocPos->click();
    settle(w);

    const std::vector<FrameRun> runs = runsSince(from);
    // The order matters as much as the counts: the curve is written before it is stored, and the
    // read-back follows the store. The last run asks for channel 0 again, which is the
    // re-selection; it stays separate because other requests lie between.
    const std::vector<FrameRun> expected{{CMD_SET_FORCE_CURVE, 0, GetParam().curveCopies},
                                         {CMD_SAVE_CONFIG, -1, 1},
                                         {CMD_GET_USER_CHAN_CONFIG, 0, 2},
                                         {CMD_GET_USER_CHAN_CONFIG, 1, 2},
                                         {CMD_GET_SYS_CONFIG, -1, 2},
                                         {CMD_GET_USER_CHAN_CONFIG, 0, 2}};
    EXPECT_EQ(runs, expected) << describe(runs);

    const std::vector<yoke::LogEntry> curves = emu().framesOut(CMD_SET_FORCE_CURVE);
    ASSERT_FALSE(curves.empty());
    EXPECT_EQ(curves.front().length, 21);
    // The channel byte followed by five floats of four bytes, copied in the host's byte order: 1 +
    // 5 * 4 = 21, the length checked above.
    std::vector<uint8_t> payload{0};
    for (float f : {2.0f, 1.0f, 3.0f, -4.0f, 4.0f}) {
        uint8_t bytes[sizeof f];
        std::memcpy(bytes, &f, sizeof f);
        for (uint8_t byte : bytes) {
            payload.push_back(byte);
        }
    }
    EXPECT_EQ(curves.front().payload, payload);
    expectCurve(emu().lastCurve(0), 0, kSample);
    EXPECT_EQ(emu().saveCount(), 1);
    // Redrawn from the read-back.
    EXPECT_EQ(curveGraphValues(w), (QVector<double>{-36, -4, 0, 4, 52}));
}

INSTANTIATE_TEST_SUITE_P(Echo, CurveSend,
                         ::testing::Values(SendCase{"Unanswered", false, 5},
                                           SendCase{"Echoed", true, 2}),
                         [](const ::testing::TestParamInfo<SendCase> &info) {
                             return std::string(info.param.name);
                         });

// Boxes in display units of the selected channel (millimetres on pitch,
// degrees on roll); what reaches the controller and what the second
// breakpoint's boxes show right after "Send".
struct EditCase {
    const char *name;
    int channel;
    double pos2, foc2, pos3, foc3, pos5, foc5;
    Curve sent;
};

void PrintTo(const EditCase &c, std::ostream *os) {
    *os << c.name;
}

class CurveEditSend : public CurveWindow, public ::testing::WithParamInterface<EditCase> {};

TEST_P(CurveEditSend, SlopesAndMirror) {
    const EditCase &c = GetParam();
    setUserCurve(0, kSample);
    setUserCurve(1, kSample);
    emu().setCurveEcho(true);
    karvcurve &w = ready();
    select(w, c.channel, c.channel == 0 ? -82.5 : -90);
    setBoxes(w, c.pos2, c.foc2, c.pos3, c.foc3, c.pos5, c.foc5);
    // QDoubleSpinBox emits valueChanged only on a real change. Starting from values far from any
    // expected mirror makes sure that the mirroring emits, even where the selected curve already
    // showed the same number.
    w.ui->pos4->setValue(99);
    w.ui->foc4->setValue(199);
    // The read-back writes the boxes again: the first values shown count.
    QSignalSpy pos4(w.ui->pos4, SIGNAL(valueChanged(double)));
    QSignalSpy foc4(w.ui->foc4, SIGNAL(valueChanged(double)));

    w.ui->pushButtonFocPos->click();
    settle(w);
    expectCurve(emu().lastCurve(c.channel), c.channel, c.sent);
    EXPECT_FALSE(emu().lastCurve(1 - c.channel).has_value());
    ASSERT_FALSE(pos4.isEmpty());
    ASSERT_FALSE(foc4.isEmpty());
    // With the breakpoint at the centre and foc3 = 7, the mirrored force is -7. The frame carries
    // slopes and breakpoints but no forces, so the later read-back cannot be relied on to show it.
    EXPECT_EQ(pos4.first().first().toDouble(), -c.pos3);
    EXPECT_EQ(foc4.first().first().toDouble(), -c.foc3);
}

// The expected slopes are force differences over position differences in controller units. On roll
// the positions become -20, -6 and 20, so slope 1 is (-6 + 27) / 14 = 1.5, slope 2 is -6 / -6 = 1
// and slope 3 is (55 - 6) / 14 = 3.5. Where the divisor is zero, 1.0 is expected instead.
INSTANTIATE_TEST_SUITE_P(
    Slopes, CurveEditSend,
    ::testing::Values(
        // pos2 = pos3: no width, slope_1 1.0.
        EditCase{
            "LeftEndOnBreakpoint", 0, -41.25, -20, -41.25, -5, 82.5, 50, {1, 0.5f, 4.5f, -10, 10}},
        // pos3 = 0: both breakpoints 0, slope_2 1.0.
        EditCase{"BreakpointAtCentre", 0, -82.5, -33, 0, 7, 82.5, 53, {2, 1, 3, 0, 0}},
        // Right end on the second breakpoint: slope_3 1.0.
        EditCase{"RightEndOnBreakpoint", 0, -82.5, -36, -16.5, -4, 16.5, 30, {2, 1, 1, -4, 4}},
        // Roll in degrees: 4.5 per device unit, and the curve goes out on channel 1.
        EditCase{"RollInDegrees", 1, -90, -27, -27, -6, 90, 55, {1.5f, 1, 3.5f, -6, 6}}),
    [](const ::testing::TestParamInfo<EditCase> &info) { return std::string(info.param.name); });

TEST_F(CurveWindow, SendWithoutLinkRefusesFourTimesAndStillDraws) {
    karvcurve &w = makeWindow();
    setBoxes(w, -82.5, -36, -16.5, -4, 82.5, 52);

    w.ui->pushButtonFocPos->click();
    // Checked without settling, so the refusals, the mirroring and the drawing must all be
    // finished when click() returns. The first refusal does not end the sequence.
    EXPECT_EQ(boxes.texts(), (QStringList{"Device Offline", "Device Offline", "Device Offline",
                                          "Device Offline"}));
    EXPECT_TRUE(emu().framesOut().empty());
    EXPECT_EQ(w.ui->pos4->value(), 16.5);
    EXPECT_EQ(w.ui->foc4->value(), 4);
    EXPECT_EQ(keys(w), (QVector<double>{-82.5, -16.5, 0, 16.5, 82.5}));
    EXPECT_EQ(curveGraphValues(w), (QVector<double>{-36, -4, 0, 4, 52}));
    // No channel was selected in this test, so the pitch scale is what the window uses from the
    // start.
    EXPECT_EQ(w.ui->customplot1->xAxis->range(), QCPRange(-83, 83));
}

}  // namespace
