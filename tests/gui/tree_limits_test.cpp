// The units and limits of the parameter tree file against the values the
// controller holds: every value of the emulated controller's records lies
// within the Min and Max of its row, and so do the default force curve and
// the negative values a breakpoint and a default speed take.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <memory>
#include <vector>

#include "tree_model.h"
#include "work_folder.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

constexpr int kChannelRows = 15;
constexpr int kFirstCurveRow = 7;  // slope_1, slope_2, slope_3, point_1, point_2
constexpr int kLastCurveRow = 11;

std::unique_ptr<TreeModel> treeFile() {
    QFile file(WorkFolder::treeProfilePath());
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList headers{"Name", "Value", "Unit", "Min", "Max", "Access"};
    return std::make_unique<TreeModel>(headers, treeFileText(file.readAll()));
}

// Column `column` of a row under a top-level row.
QString cell(const TreeModel &model, int topRow, int row, int column) {
    return model.index(row, column, model.index(topRow, 0)).data().toString();
}

// The values of a channel record by tree row: 0-3 the bytes, 4-14 the floats.
std::vector<double> rowValues(const yoke::ChannelConfig &c) {
    return {double(c.param0), double(c.motorModel),
            double(c.param2), double(c.param3),
            c.velocityLimit,  c.forceLimit,
            c.rangeLimit,     c.slope1,
            c.slope2,         c.slope3,
            c.point1,         c.point2,
            c.damping,        c.inertia,
            c.hwDefaultSpeed};
}

// Checks value against the Min and Max of its row; both must be numbers.
void expectWithin(const TreeModel &model, int topRow, int row, double value) {
    const QString name = cell(model, topRow, row, 0);
    SCOPED_TRACE(::testing::Message()
                 << "row " << topRow << "/" << row << " " << name.toStdString() << " = " << value);
    bool minOk = false;
    bool maxOk = false;
    const double min = cell(model, topRow, row, 3).toDouble(&minOk);
    const double max = cell(model, topRow, row, 4).toDouble(&maxOk);
    ASSERT_TRUE(minOk && maxOk) << "limits " << cell(model, topRow, row, 3).toStdString() << " to "
                                << cell(model, topRow, row, 4).toStdString();
    EXPECT_LE(min, value);
    EXPECT_LE(value, max);
}

TEST(TreeLimits, EveryEmulatedRecordValueLiesWithinItsRow) {
    const std::unique_ptr<TreeModel> model = treeFile();
    ASSERT_EQ(model->rowCount(), 3);

    // The system record: the only number among its rows is the channel count.
    expectWithin(*model, 0, 3, double(Emulator::defaultSystemConfig().channelsNumber & 0xFFu));

    const struct {
        const char *name;
        yoke::ChannelConfig (*record)(int channel);
    } records[] = {
        {"factory", Emulator::defaultFactoryChannel},
        {"user", Emulator::defaultUserChannel},
    };
    for (const auto &r : records) {
        for (const int channel : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << r.name << " record, channel " << channel);
            ASSERT_EQ(model->rowCount(model->index(channel + 1, 0)), kChannelRows);
            const std::vector<double> values = rowValues(r.record(channel));
            for (int row = 0; row < kChannelRows; ++row) {
                expectWithin(*model, channel + 1, row, values[size_t(row)]);
            }
        }
    }
}

TEST(TreeLimits, TheDefaultCurveAndNegativeValuesLieWithinTheirRows) {
    const std::unique_ptr<TreeModel> model = treeFile();
    // Slopes 2, 1 and 3; breakpoints -4 and 4 (device units, either side of
    // the centre).
    const double curve[] = {2.0, 1.0, 3.0, -4.0, 4.0};
    for (const int channel : {0, 1}) {
        for (int row = kFirstCurveRow; row <= kLastCurveRow; ++row) {
            expectWithin(*model, channel + 1, row, curve[row - kFirstCurveRow]);
        }
        // The breakpoints are device units (no unit of their own) and may lie
        // anywhere the curve is edited, -20 to 20.
        for (const int row : {10, 11}) {
            EXPECT_EQ(cell(*model, channel + 1, row, 2), QStringLiteral("-"));
            expectWithin(*model, channel + 1, row, -20.0);
            expectWithin(*model, channel + 1, row, 20.0);
        }
        // A default speed may drive either way.
        expectWithin(*model, channel + 1, 14, -1.5);
    }
}

}  // namespace
