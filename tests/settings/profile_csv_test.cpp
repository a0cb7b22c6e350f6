/*
 * Tests the conversion of a 139-byte profile to lines of index and value and back, and the size
 * limit on files. Most cases start from one fixed set of bytes, turn it into text with toText,
 * change that text in one place and hand it to fromText, so that a different result can only come
 * from that change. Two tables drive this, one of texts that must still load and one of texts that
 * must be refused. The last test goes through fromFile instead, with one device that knows its
 * size and one that does not.
 */
#include "profile_csv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The step 37 shares no factor with 256, so the formula gives 139 different values and a byte that
// lands in the wrong place shows. Byte 3 is 3 * 37 + 11 = 122, the value the text test looks for.
ProfileCsv::Bytes sampleBytes() {
    ProfileCsv::Bytes bytes{};
    for (int i = 0; i < ProfileCsv::kBytes; ++i) {
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>((i * 37 + 11) % 256);
    }
    // The first three are set by hand: 174 is what the good cases expect in byte 0, and 0 and 255
    // are the two ends of a byte's range.
    bytes[0] = 174;
    bytes[1] = 0;
    bytes[2] = 255;
    return bytes;
}

QByteArray replaceLine(const QByteArray &text, int line, const QByteArray &with) {
    // The saved text ends in a line feed, so the split gives an empty last part and the join puts
    // that line feed back. The line number must exist in the text.
    QList<QByteArray> lines = text.split('\n');
    lines[line] = with;
    return lines.join('\n');
}

// The saved sample with a float written at byte offset at of the profile.
QByteArray withFloat(const QByteArray &saved, int at, float value) {
    // The saved text must be a good one: from a refused text fromText gives all zeros, and the
    // float would land in an empty profile. The offset needs four bytes left after it.
    ProfileCsv::Bytes bytes = ProfileCsv::fromText(saved).bytes;
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return ProfileCsv::toText(bytes);
}

TEST(ProfileCsv, TextIs139LfLinesOfIndexAndValue) {
    const QByteArray text = ProfileCsv::toText(sampleBytes());
    EXPECT_FALSE(text.contains('\r'));
    EXPECT_FALSE(text.contains(' '));
    ASSERT_TRUE(text.endsWith('\n'));
    // The final line feed is cut off first; with it the split would give 140 parts, the last one
    // empty.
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
    // The comma in the pattern keeps an index that ends in 0, such as 10, from counting, so each
    // line matches once, by its value.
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

// One change to the saved text that must still load. Only byte 0 may differ from the sample, and
// byte0 is the value it must then have.
struct GoodCase {
    const char *name;
    QByteArray (*make)(const QByteArray &saved);
    int byte0;
};

// GoogleTest finds this by the argument's type, so it must stay in the type's namespace; without
// it a failure would print the struct as raw bytes.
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

// The second part that is not empty is the value: ",,0,,9" leaves 0 and 9 and gives 9, while
// "0,200,7" gives 200. "5,174" on the first line still fills byte 0, because the position counts
// and not the index.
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

// A text that must be refused, with the line count and last index that the result must still
// report.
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
    // A refusal hands out no half-filled profile: the bytes are all zero, while the count and the
    // indexes still describe the text, one index for each line, blank ones included.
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
        BadCase{"Empty", [](const QByteArray &) { return QByteArray(); }, 0, ""},
        // Each byte is in range, but together they make a float that is no
        // number: force limit, slope 2, HW_default_speed, velocity limit.
        BadCase{"NanForceLimitPitch",
                [](const QByteArray &t) {
                    // The offsets here are written out by hand and must follow the record's layout
                    // if it changes. A quiet NaN is 0x7FC00000, which a little-endian machine
                    // saves as the values 0, 0, 192 and 127.
                    return withFloat(t, ProfileCsv::kChan0Offset + 14,
                                     std::numeric_limits<float>::quiet_NaN());
                },
                139, "138"},
        BadCase{"InfiniteSlopeRoll",
                [](const QByteArray &t) {
                    return withFloat(t, ProfileCsv::kChan1Offset + 26,
                                     std::numeric_limits<float>::infinity());
                },
                139, "138"},
        BadCase{"NegativeInfiniteDefaultSpeedRoll",
                [](const QByteArray &t) {
                    // The negative sign matters: a check against an upper bound alone would let
                    // this one through.
                    return withFloat(t, ProfileCsv::kChan1Offset + 50,
                                     -std::numeric_limits<float>::infinity());
                },
                139, "138"},
        BadCase{"NanVelocityLimitPitch",
                [](const QByteArray &t) {
                    return withFloat(t, ProfileCsv::kChan0Offset + 10,
                                     std::numeric_limits<float>::quiet_NaN());
                },
                139, "138"}),
    [](const ::testing::TestParamInfo<BadCase> &info) { return std::string(info.param.name); });

// A device that does not tell its size, like a pipe: it hands out its
// text once, in order, and counts what was taken.
class Pipe : public QIODevice {
public:
    explicit Pipe(const QByteArray &text) : text_(text) {}
    // For a sequential device QIODevice::size() gives only the bytes available at the moment, so
    // the reader cannot learn the full length beforehand.
    bool isSequential() const override { return true; }
    // QIODevice::pos() stays 0 on a sequential device, hence a count of its own. It includes what
    // QIODevice reads ahead into its buffer, not just what the caller received.
    qint64 taken() const { return at_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        // at_ never passes the end of the text, so n falls to 0 there and the reader gets 0 bytes,
        // not an error.
        const qint64 n = std::min(maxSize, qint64(text_.size()) - at_);
        std::memcpy(data, text_.constData() + at_, size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray text_;
    qint64 at_ = 0;
};

TEST(ProfileCsv, AFileOver64KiBIsBadAndNotRead) {
    // A good profile padded to the size wanted: empty parts are dropped.
    const auto padded = [](int size) {
        // The commas go at the end of the first line, which becomes "0,174,,,", and the profile
        // stays the same. The size must not be below that of the plain text.
        QByteArray text = ProfileCsv::toText(sampleBytes());
        return text.insert(text.indexOf('\n'), QByteArray(size - text.size(), ','));
    };
    const struct {
        const char *name;
        int size;
        bool sequential;
        bool good;
    } cases[] = {
        {"at the limit", int(ProfileCsv::kMaxFileSize), false, true},
        {"one byte over", int(ProfileCsv::kMaxFileSize) + 1, false, false},
        {"far over", 8 * int(ProfileCsv::kMaxFileSize), false, false},
        {"at the limit, size unknown", int(ProfileCsv::kMaxFileSize), true, true},
        {"one byte over, size unknown", int(ProfileCsv::kMaxFileSize) + 1, true, false},
        {"far over, size unknown", 8 * int(ProfileCsv::kMaxFileSize), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray text = padded(c.size);
        ASSERT_EQ(text.size(), c.size);
        // fromText takes the text at every size, so a refusal further down can only come from the
        // size check in fromFile.
        ASSERT_TRUE(ProfileCsv::fromText(text).good);
        Pipe pipe(text);
        QBuffer buffer(&text);
        // The cast gives both branches one type; Pipe and QBuffer have no common one by
        // themselves.
        QIODevice &file = c.sequential ? static_cast<QIODevice &>(pipe) : buffer;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const ProfileCsv::Result result = ProfileCsv::fromFile(file);
        EXPECT_EQ(result.good, c.good);
        EXPECT_EQ(result.tooLarge, !c.good);
        if (c.good) {
            EXPECT_EQ(result.bytes, sampleBytes());
        } else {
            EXPECT_EQ(result.bytes, ProfileCsv::Bytes{});
            // Unlike a text refused for its content, one refused for its size reports no lines.
            EXPECT_EQ(result.lineCount, 0);
            // Not read: a file of known size not at all, another not to its
            // end.
            if (c.sequential) {
                // The bound leaves room for buffered read-ahead. The far over case is the one that
                // tests it, with eight times the limit on offer.
                EXPECT_LT(pipe.taken(), 2 * ProfileCsv::kMaxFileSize);
            } else {
                EXPECT_EQ(buffer.pos(), 0);
            }
        }
    }
}

}  // namespace
