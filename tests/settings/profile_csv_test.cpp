#include "profile_csv.h"

#include <gtest/gtest.h>

namespace {

ProfileCsv::Bytes sampleBytes() {
    ProfileCsv::Bytes bytes{};
    for (int i = 0; i < ProfileCsv::kBytes; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + 11) % 256);
    }
    bytes[0] = 174;
    bytes[1] = 0;
    bytes[2] = 255;
    return bytes;
}

QByteArray replaceLine(const QByteArray &text, int line, const QByteArray &with) {
    QList<QByteArray> lines = text.split('\n');
    lines[line] = with;
    return lines.join('\n');
}

TEST(ProfileCsv, TextIs139LfLinesOfIndexAndValue) {
    const QByteArray text = ProfileCsv::toText(sampleBytes());
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_FALSE(text.contains(' '));
    ASSERT_TRUE(text.endsWith('\n'));
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    ASSERT_EQ(lines.size(), 139);
    EXPECT_EQ(lines[0], "0,174");
    EXPECT_EQ(lines[1], "1,0");
    EXPECT_EQ(lines[2], "2,255");
    EXPECT_EQ(lines[3], "3,122");
    EXPECT_TRUE(lines[138].startsWith("138,"));
}

TEST(ProfileCsv, ZeroRecordsGive139ZeroValues) {
    const QByteArray text = ProfileCsv::toText(ProfileCsv::Bytes{});
    EXPECT_EQ(text.count(",0\n"), 139);
}

TEST(ProfileCsv, TextReadsBackToTheSameBytes) {
    const ProfileCsv::Result result = ProfileCsv::fromText(ProfileCsv::toText(sampleBytes()));
    ASSERT_TRUE(result.good);
    EXPECT_EQ(result.bytes, sampleBytes());
    EXPECT_EQ(result.lineCount, 139);
    ASSERT_EQ(result.indexes.size(), 139);
    EXPECT_EQ(result.indexes[0], "0");
    EXPECT_EQ(result.indexes[138], "138");
    EXPECT_EQ(result.lastIndex, "138");
}

struct GoodCase {
    const char *name;
    QByteArray (*make)(const QByteArray &saved);
    int byte0;
};

void PrintTo(const GoodCase &c, std::ostream *os) {
    *os << c.name;
}

class GoodProfile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodProfile, LoadsByLinePosition) {
    const QByteArray saved = ProfileCsv::toText(sampleBytes());
    const ProfileCsv::Result result = ProfileCsv::fromText(GetParam().make(saved));
    ASSERT_TRUE(result.good);
    ProfileCsv::Bytes expected = sampleBytes();
    expected[0] = static_cast<uint8_t>(GetParam().byte0);
    EXPECT_EQ(result.bytes, expected);
    EXPECT_EQ(result.lineCount, 139);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoodProfile,
    ::testing::Values(
        GoodCase{"CrLf", [](const QByteArray &t) { return QByteArray(t).replace("\n", "\r\n"); },
                 174},
        GoodCase{"WrongIndex", [](const QByteArray &t) { return replaceLine(t, 0, "5,174"); }, 174},
        GoodCase{"NoFinalLineFeed", [](const QByteArray &t) { return t.left(t.size() - 1); }, 174},
        GoodCase{"EmptyPartsDropped",
                 [](const QByteArray &t) { return replaceLine(t, 0, ",,0,,9"); }, 9},
        GoodCase{"ExtraPartsIgnored",
                 [](const QByteArray &t) { return replaceLine(t, 0, "0,200,7"); }, 200}),
    [](const ::testing::TestParamInfo<GoodCase> &info) { return std::string(info.param.name); });

struct BadCase {
    const char *name;
    QByteArray (*make)(const QByteArray &saved);
    int lineCount;
    const char *lastIndex;
};

void PrintTo(const BadCase &c, std::ostream *os) {
    *os << c.name;
}

class BadProfile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadProfile, IsNotGood) {
    const QByteArray saved = ProfileCsv::toText(sampleBytes());
    const ProfileCsv::Result result = ProfileCsv::fromText(GetParam().make(saved));
    EXPECT_FALSE(result.good);
    EXPECT_EQ(result.bytes, ProfileCsv::Bytes{});
    EXPECT_EQ(result.lineCount, GetParam().lineCount);
    EXPECT_EQ(result.indexes.size(), GetParam().lineCount);
    EXPECT_EQ(result.lastIndex, QString::fromLatin1(GetParam().lastIndex));
}

// The last line of the saved text begins at "138,".
QByteArray withoutLastLine(const QByteArray &t) {
    return t.left(t.lastIndexOf("138,"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadProfile,
    ::testing::Values(
        BadCase{"Lines138", withoutLastLine, 138, "137"},
        BadCase{"Lines140", [](const QByteArray &t) { return t + "139,0\n"; }, 140, "139"},
        BadCase{"TrailingBlankLine", [](const QByteArray &t) { return t + "\n"; }, 140, ""},
        BadCase{"TrailingBlankCrLfLine",
                [](const QByteArray &t) { return QByteArray(t).replace("\n", "\r\n") + "\r\n"; },
                140, ""},
        BadCase{"BlankLineInside", [](const QByteArray &t) { return replaceLine(t, 7, ""); }, 139,
                "138"},
        BadCase{"NoComma", [](const QByteArray &t) { return replaceLine(t, 7, "7 44"); }, 139,
                "138"},
        BadCase{"NoValue", [](const QByteArray &t) { return replaceLine(t, 7, "7,"); }, 139, "138"},
        BadCase{"OutOfRange", [](const QByteArray &t) { return replaceLine(t, 7, "7,300"); }, 139,
                "138"},
        BadCase{"JustOutOfRange", [](const QByteArray &t) { return replaceLine(t, 7, "7,256"); },
                139, "138"},
        BadCase{"NotANumber", [](const QByteArray &t) { return replaceLine(t, 7, "7,abc"); }, 139,
                "138"},
        BadCase{"Negative", [](const QByteArray &t) { return replaceLine(t, 7, "7,-1"); }, 139,
                "138"},
        BadCase{"Spaced", [](const QByteArray &t) { return replaceLine(t, 7, "7, 5"); }, 139,
                "138"},
        BadCase{"Empty", [](const QByteArray &) { return QByteArray(); }, 0, ""}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

}  // namespace
