// A force curve sent with "Send" stays: after "Read Configure" the editor,
// the plot and the parameter tree show the sent curve, and the emulated
// controller's user record (in use and saved) holds it.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDoubleSpinBox>
#include <QTest>
#include <string>

#include "qcustomplot.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

Emulator &emu() {
    return Emulator::instance();
}

struct RoundTrip {
    const char *name;
    int channel;
    double factor;  // display units per device unit
};

void PrintTo(const RoundTrip &c, std::ostream *os) {
    *os << c.name;
}

class CurveWindow : public WindowTest {
protected:
    QStringList curveRows(karvcurve &w, int channel) {
        QAbstractItemModel *model = w.ui->view->model();
        const QModelIndex parent = model->index(channel + 1, 0);
        QStringList out;
        for (int row = 7; row <= 11; ++row) {
            out << model->index(row, 1, parent).data().toString();
        }
        return out;
    }
};

class CurveRoundTrip : public CurveWindow, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(CurveRoundTrip, SentCurveIsReadBack) {
    const RoundTrip &c = GetParam();
    karvcurve &w = connected();
    settle(w);
    (c.channel == 0 ? w.ui->pushButton_channel_0 : w.ui->pushButton_channel_1)->click();
    settle(w);
    ASSERT_EQ(w.currentChannel, c.channel);
    boxes.clear();

    // In device units: ends at -20 and 20, breakpoints at -10 and 10; forces
    // -25, -5, 5, 30: slopes 2, 0.5, 2.5.
    w.ui->pos2->setValue(-20 * c.factor);
    w.ui->foc2->setValue(-25);
    w.ui->pos3->setValue(-10 * c.factor);
    w.ui->foc3->setValue(-5);
    w.ui->pos5->setValue(20 * c.factor);
    w.ui->foc5->setValue(30);
    w.ui->pushButtonFocPos->click();
    settle(w);
    w.ui->pushButton_loadConfigure->click();
    settle(w);

    for (const yoke::ChannelConfig &record :
         {emu().userChannel(c.channel), emu().savedUserChannel(c.channel)}) {
        EXPECT_EQ(record.slope1, 2.0f);
        EXPECT_EQ(record.slope2, 0.5f);
        EXPECT_EQ(record.slope3, 2.5f);
        EXPECT_EQ(record.point1, -10.0f);
        EXPECT_EQ(record.point2, 10.0f);
    }
    EXPECT_EQ(curveBoxValues(w), (QVector<double>{-20 * c.factor, -10 * c.factor, 10 * c.factor,
                                                  20 * c.factor, -25, -5, 5, 30}));
    EXPECT_EQ(curveGraphValues(w), (QVector<double>{-25, -5, 0, 5, 30}));
    EXPECT_EQ(curveRows(w, c.channel), (QStringList{"2.00", "0.50", "2.50", "-10.00", "10.00"}));
    EXPECT_EQ(boxes.texts(), QStringList{"Profile Saved"});
}

INSTANTIATE_TEST_SUITE_P(Channels, CurveRoundTrip,
                         ::testing::Values(RoundTrip{"Pitch", 0, 4.125}, RoundTrip{"Roll", 1, 4.5}),
                         [](const ::testing::TestParamInfo<RoundTrip> &info) {
                             return std::string(info.param.name);
                         });

class DefaultCurve : public CurveWindow {};

// The controller's default curves lie inside the drawn range, so the editor
// shows no drop at its edges: both breakpoints between the two ends.
TEST_F(DefaultCurve, LiesInsideTheDrawnRange) {
    karvcurve &w = connected();
    settle(w);
    EXPECT_EQ(w.currentChannel, 0);
    const double left = w.ui->pos2->value();
    const double right = w.ui->pos5->value();
    EXPECT_EQ(left, -82.5);
    EXPECT_EQ(right, 82.5);
    EXPECT_GT(w.ui->pos3->value(), left);
    EXPECT_LT(w.ui->pos3->value(), w.ui->pos4->value());
    EXPECT_LT(w.ui->pos4->value(), right);
    const QVector<double> graph = curveGraphValues(w);
    ASSERT_EQ(graph.size(), 5);
    for (int i = 1; i < graph.size(); ++i) {
        EXPECT_LT(graph[i - 1], graph[i]) << i;
    }
}

}  // namespace
