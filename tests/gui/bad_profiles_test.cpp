// Profiles that must not reach the controller, loaded in the main window and
// in the factory settings dialog: a non-finite float in a channel record's
// float field (each byte in range) and a file far larger than a profile.
// Both are refused with "Invalid profile: <absolute path>", nothing shown,
// kept or sent. Also the numbers the dialog logs while it reads a profile.
// Frame checks leave out the feedback and status polls.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <cstring>
#include <limits>
#include <vector>

#include "file_chooser.h"
#include "profile_csv.h"
#include "setting.h"
#include "tree_model.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

Emulator &emu() {
    return Emulator::instance();
}

// A good profile: the emulated controller's system record and its user
// records of both channels, as the window would save them after a read.
ProfileCsv::Bytes goodBytes() {
    ProfileCsv::Bytes bytes{};
    const uint8_t header[] = {0xAE, 0, 1, CMD_GET_SYS_CONFIG, 20};
    std::memcpy(bytes.data(), header, sizeof header);
    const std::vector<uint8_t> sys = Emulator::defaultSystemConfig().toPayload();
    std::memcpy(bytes.data() + 5, sys.data(), sys.size());
    for (const int channel : {0, 1}) {
        const int at = channel == 0 ? ProfileCsv::kChan0Offset : ProfileCsv::kChan1Offset;
        const uint8_t chanHeader[] = {0xAE, 0, 1, CMD_GET_USER_CHAN_CONFIG, 52};
        std::memcpy(bytes.data() + at, chanHeader, sizeof chanHeader);
        const std::vector<uint8_t> record = Emulator::defaultUserChannel(channel).toPayload();
        std::memcpy(bytes.data() + at + 5, record.data(), record.size());
    }
    return bytes;
}

QByteArray withFloat(int at, float value) {
    ProfileCsv::Bytes bytes = goodBytes();
    std::memcpy(bytes.data() + at, &value, sizeof value);
    return ProfileCsv::toText(bytes);
}

// The good profile, one byte over the size limit: the padding is empty
// parts of the first line, which the reader drops, so only the size is wrong.
QByteArray oversized() {
    QByteArray text = ProfileCsv::toText(goodBytes());
    const int padding = int(ProfileCsv::kMaxFileSize) + 1 - text.size();
    return text.insert(text.indexOf('\n'), QByteArray(padding, ','));
}

struct BadCase {
    const char *name;
    QByteArray (*text)();
};

const BadCase kBadCases[] = {
    {"NaN force limit, pitch",
     [] {
         return withFloat(ProfileCsv::kChan0Offset + 14, std::numeric_limits<float>::quiet_NaN());
     }},
    {"infinite HW_default_speed, roll",
     [] {
         return withFloat(ProfileCsv::kChan1Offset + 50, std::numeric_limits<float>::infinity());
     }},
    {"over 64 KiB", oversized},
};

class BadProfiles : public WindowTest {
protected:
    // Connected, both channels and the factory records read, polls
    // stopped, no boxes.
    karvcurve &ready() {
        karvcurve &w = connected();
        w.stopTxTrimTimerIfActive();
        settle(w);
        w.ui->pushButton_loadConfigure->click();
        settle(w);
        findOne<QPushButton>(w.settingDialog, QStringLiteral("pushButton_loadConfigure"))->click();
        settle(w);
        boxes.clear();
        return w;
    }

    // Writes the file under a name relative to the working folder, which is
    // also what the chooser answers; returns the absolute path.
    QString write(const QByteArray &text) {
        folder.writeFile(QStringLiteral("bad.csv"), text);
        return QDir(QDir(folder.path()).canonicalPath()).filePath(QStringLiteral("bad.csv"));
    }

    // Loads through a button, lets the parser take every reply; returns the
    // frames the controller took, polls left out.
    std::vector<yoke::LogEntry> load(QPushButton *button) {
        const std::size_t from = emu().framesOut().size();
        {
            ScopedFileChooser chooser(QStringLiteral("bad.csv"));
            button->click();
        }
        settle(window());
        std::vector<yoke::LogEntry> out;
        const std::vector<yoke::LogEntry> all = emu().framesOut();
        for (std::size_t i = from; i < all.size(); ++i) {
            if (all[i].command != CMD_GET_FEEDBACK && all[i].command != CMD_GET_STATUS) {
                out.push_back(all[i]);
            }
        }
        return out;
    }

    QStringList shown() const { return boxes.titledTexts(); }

    static QByteArray dialogRecords(const setting &d) {
        QByteArray out;
        out.append(reinterpret_cast<const char *>(&d.sysConfig), sizeof d.sysConfig);
        out.append(reinterpret_cast<const char *>(d.factoryChanConfig), sizeof d.factoryChanConfig);
        return out;
    }
};

TEST_F(BadProfiles, TheMainWindowRefusesThemAndSendsNothing) {
    karvcurve &w = ready();
    const QStringList treeBefore = treeValues(w.ui->view->model());
    const QByteArray recordsBefore = windowRecordBytes(w);
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.text());
        boxes.clear();
        const std::vector<yoke::LogEntry> frames = load(w.ui->pushButton_loadProfile);
        EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Invalid profile: ") + path});
        EXPECT_TRUE(frames.empty()) << frames.size() << " frames, first 0x" << std::hex
                                    << (frames.empty() ? 0 : int(frames[0].command));
        EXPECT_EQ(treeValues(w.ui->view->model()), treeBefore);
        EXPECT_EQ(windowRecordBytes(w), recordsBefore);
    }
}

TEST_F(BadProfiles, TheFactoryDialogRefusesThemAndSendsNothing) {
    karvcurve &w = ready();
    setting &d = *w.settingDialog;
    const QStringList treeBefore = treeValues(d.treeModel());
    const QByteArray recordsBefore = dialogRecords(d);
    QPushButton *loadButton = findOne<QPushButton>(&d, QStringLiteral("pushButton_loadProfile"));
    for (const BadCase &c : kBadCases) {
        SCOPED_TRACE(c.name);
        const QString path = write(c.text());
        boxes.clear();
        MessageLog log;
        const std::vector<yoke::LogEntry> frames = load(loadButton);
        EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Invalid profile: ") + path});
        EXPECT_TRUE(frames.empty()) << frames.size() << " frames, first 0x" << std::hex
                                    << (frames.empty() ? 0 : int(frames[0].command));
        EXPECT_EQ(treeValues(d.treeModel()), treeBefore);
        EXPECT_EQ(dialogRecords(d), recordsBefore);
        // A file too large is not read, so not one of its lines is logged.
        const QStringList numbers =
            log.lines().filter(QRegularExpression(QStringLiteral("^\\d+$")));
        EXPECT_EQ(numbers.size(), c.text == oversized ? 0 : ProfileCsv::kBytes);
        EXPECT_TRUE(log.matching(QStringLiteral("字节数")).isEmpty());
    }
}

// While reading, the dialog logs each line's number (counted from 0, not
// the text of the index column), and for a file of another length than 139
// lines "字节数" with the number of the last line read.
TEST_F(BadProfiles, TheFactoryDialogLogsLineNumbers) {
    // Every index column reads "x"; the values are good.
    QByteArray good;
    for (const uint8_t value : goodBytes()) {
        good += "x," + QByteArray::number(value) + '\n';
    }
    const QByteArray shorter = good.left(good.lastIndexOf("x,"));
    const QByteArray longer = good + "x,0\nx,0\n";
    const struct {
        const char *name;
        QByteArray text;
        int lines;
        const char *counted;  // the "字节数" line, or nullptr for none
    } cases[] = {
        {"139 lines", good, 139, nullptr},
        {"138 lines", shorter, 138, "字节数 137"},
        {"141 lines", longer, 141, "字节数 140"},
    };
    karvcurve &w = ready();
    QPushButton *loadButton =
        findOne<QPushButton>(w.settingDialog, QStringLiteral("pushButton_loadProfile"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        boxes.clear();
        MessageLog log;
        const std::vector<yoke::LogEntry> frames = load(loadButton);
        QStringList expected;
        for (int line = 0; line < c.lines; ++line) {
            expected << QString::number(line);
        }
        const QStringList lines = log.lines();
        const int first = lines.indexOf(QStringLiteral("0"));
        ASSERT_GE(first, 0) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.mid(first, c.lines), expected);
        const QStringList counted = log.matching(QStringLiteral("字节数"));
        EXPECT_EQ(counted,
                  c.counted == nullptr ? QStringList() : QStringList{QString::fromUtf8(c.counted)});
        // Loaded by line position: only the good one is sent.
        EXPECT_EQ(frames.size(), c.counted == nullptr ? 3u : 0u);
    }
}

}  // namespace
