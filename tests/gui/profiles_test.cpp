// Configuration profile files from the main window against the emulated
// controller: "Save Profile" writes the window's records, "Load Profile"
// shows a good file, writes both channel records and reads the selected
// channel back; bad, cancelled and unopenable files change nothing. Frame
// checks leave out the feedback and status polls (0x30, 0x43).
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <cstring>
#include <string>
#include <vector>

#include "file_chooser.h"
#include "profile_csv.h"
#include "save_seam.h"
#include "setconf.h"
#include "window_fixture.h"
#include "yoke_emulator.h"

namespace {

using yoke::Emulator;

Emulator &emu() {
    return Emulator::instance();
}

// A file that can't be opened reads as "<missing>", so a comparison fails visibly instead of
// taking an absent file for an empty one.
QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Nothing is range-checked: from + count must stay within the 139 profile bytes. slice(bytes, 30,
// 52), for example, takes bytes 30 to 81.
std::vector<uint8_t> slice(const ProfileCsv::Bytes &bytes, int from, int count) {
    return std::vector<uint8_t>(bytes.begin() + from, bytes.begin() + from + count);
}

// Copies the float's raw bytes in host order. memcpy is used because the offset need not be
// aligned for a float; at + 4 must stay within the array.
void putFloat(ProfileCsv::Bytes &bytes, int at, float value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The number of 0x15 frames the controller had taken when each message box
// was shown.
class FramesAtBoxes : public QObject {
public:
    // Installed on the application, the filter sees the events of every widget, so it catches
    // boxes the window creates itself. It must exist before the click that is to be observed.
    FramesAtBoxes() { qApp->installEventFilter(this); }
    ~FramesAtBoxes() override { qApp->removeEventFilter(this); }
    std::vector<std::size_t> counts;

protected:
    // Runs before the box handles its Show event, so the count is the state at that moment. Each
    // entry is the total in the emulator's log, not the growth since the last box. Returning false
    // lets the event go on to the box.
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched) != nullptr) {
            counts.push_back(emu().framesOut(CMD_SET_USER_CHAN_CONFIG).size());
        }
        return false;
    }
};

class Profiles : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // Only names the file; it does not exist until a test saves or writes it.
        path = folder.filePath(QStringLiteral("pitch-roll.csv"));
    }

    // Connected, both channels read, polls stopped, no boxes.
    karvcurve &ready() {
        karvcurve &w = connected();
        settle(w);
        w.ui->pushButton_loadConfigure->click();
        settle(w);
        boxes.clear();
        // Taken last, so that the frames of connecting and of reading the configuration don't show
        // up in sent().
        from = emu().framesOut().size();
        return w;
    }

    // The chooser answers with `path` only until the function returns. Tests that check the
    // request itself keep their own chooser instead of calling this.
    void save(karvcurve &w) {
        ScopedFileChooser chooser(path);
        w.ui->pushButton_saveProfile->click();
    }
    // Unlike save(), this settles the window afterwards, because a load sends frames and waits for
    // the read-back that the tests then check.
    void load(karvcurve &w, const QString &file) {
        ScopedFileChooser chooser(file);
        w.ui->pushButton_loadProfile->click();
        settle(w);
    }

    // A good profile: the saved one with other curve values in both channels.
    ProfileCsv::Bytes edited(karvcurve &w) {
        // Leaves the unedited profile at `path`; the edited bytes are only returned, and the
        // caller writes them to a file of its own. Both new values are exact in binary, so the
        // tests can compare them with ==.
        save(w);
        ProfileCsv::Bytes bytes = ProfileCsv::fromText(readFile(path)).bytes;
        putFloat(bytes, ProfileCsv::kChan0Offset + 22, 7.5f);   // channel 0 slope_1
        putFloat(bytes, ProfileCsv::kChan1Offset + 38, 9.25f);  // channel 1 point_2
        return bytes;
    }

    // Frames since `from`, polls left out: "command/first byte".
    QStringList sent() const {
        // A user configuration write for channel 1 appears as "15/1", and a frame without payload
        // ends in "/-1".
        QStringList out;
        const std::vector<yoke::LogEntry> all = emu().framesOut();
        for (std::size_t i = from; i < all.size(); ++i) {
            const yoke::LogEntry &e = all[i];
            if (e.command != CMD_GET_FEEDBACK && e.command != CMD_GET_STATUS) {
                out << QString::asprintf("%02X/%d", e.command,
                                         e.payload.empty() ? -1 : e.payload[0]);
            }
        }
        // Keeps the first occurrence of each entry, so a frame sent several times is listed once.
        // The list shows which frames went out and in which order they first appeared, not how
        // often.
        out.removeDuplicates();
        return out;
    }
    QStringList shown() const { return boxes.titledTexts(); }
    QStringList tree() { return treeValues(window().ui->view->model()); }

    QString path;
    // An index into the whole frame log, polls included. At 0, for tests that don't call ready(),
    // sent() covers the log from its start.
    std::size_t from = 0;
};

// --- saving ---

TEST_F(Profiles, SaveWritesTheReceivedRecords) {
    karvcurve &w = ready();
    ScopedFileChooser chooser(path);
    w.ui->pushButton_saveProfile->click();

    ASSERT_EQ(chooser.requests().size(), 1);
    EXPECT_TRUE(chooser.requests()[0].save);
    EXPECT_EQ(chooser.requests()[0].caption, QStringLiteral("Save File"));
    EXPECT_EQ(chooser.requests()[0].dir, QString());
    EXPECT_EQ(chooser.requests()[0].filter, QStringLiteral("Files (*.csv);;All (*.*)"));

    const QByteArray text = readFile(path);
    EXPECT_FALSE(text.contains('\r'));
    ASSERT_TRUE(text.endsWith('\n'));
    // The final line end is cut off first; otherwise split would return an empty 140th element.
    const QList<QByteArray> lines = text.left(text.size() - 1).split('\n');
    // One line per byte: 25 for the system record and 57 for each of the two channel records.
    ASSERT_EQ(lines.size(), 139);
    EXPECT_EQ(lines[0], "0,174");
    // Each channel record has 5 bytes before its payload, so the channel number, the first payload
    // byte, is at 25 + 5 = 30 for channel 0 and at 82 + 5 = 87 for channel 1.
    EXPECT_EQ(lines[30], "30,0");
    EXPECT_EQ(lines[87], "87,1");
    EXPECT_TRUE(lines[138].startsWith("138,"));
    const ProfileCsv::Bytes bytes = ProfileCsv::fromText(text).bytes;
    EXPECT_EQ(std::memcmp(bytes.data(), &w.workSysConfig, 25), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 25, &w.workChanConfig[0], 57), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 82, &w.workChanConfig[1], 57), 0);
    EXPECT_EQ(slice(bytes, 30, 52), Emulator::defaultUserChannel(0).toPayload());

    EXPECT_EQ(w.ui->statusbar->currentMessage(), QStringLiteral("creat profile success:") + path);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // Saving works from the records the window already holds and asks the controller for nothing.
    EXPECT_TRUE(sent().isEmpty()) << sent().join(' ').toStdString();
}

TEST_F(Profiles, RecordsNeverReceivedSaveAsZeros) {
    karvcurve &w = makeWindow();
    save(w);
    EXPECT_EQ(readFile(path), ProfileCsv::toText(ProfileCsv::Bytes{}));
}

TEST_F(Profiles, FailedWriteLeavesTheEarlierFileAlone) {
    karvcurve &w = ready();
    folder.writeFile(QStringLiteral("pitch-roll.csv"), "earlier profile\n");
    // Listed before the save, so that a partly written file left in the folder would show up as an
    // extra entry.
    const QStringList entries = QDir(folder.path()).entryList(QDir::Files);
    // Half of the text goes out, then the write fails.
    SaveSeam::setFailure(
        [](SaveSeam::Step step, const QString &) { return step == SaveSeam::Step::Write; });
    save(w);
    // The failure hook is static and would otherwise act on later saves too.
    SaveSeam::setFailure(nullptr);

    EXPECT_EQ(readFile(path), QByteArray("earlier profile\n"));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), entries);
    EXPECT_FALSE(w.ui->statusbar->currentMessage().contains(QStringLiteral("success")));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Profile file not written: ") + path});
}

TEST_F(Profiles, CancelledSaveDoesNothing) {
    karvcurve &w = ready();
    // A chooser without a path stands for the user cancelling the dialog.
    ScopedFileChooser chooser;
    w.ui->pushButton_saveProfile->click();
    EXPECT_EQ(chooser.requests().size(), 1);
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_TRUE(w.ui->statusbar->currentMessage().isEmpty());
}

// --- loading ---

TEST_F(Profiles, LoadShowsWritesAndReadsBack) {
    karvcurve &w = ready();
    const ProfileCsv::Bytes bytes = edited(w);
    folder.writeFile(QStringLiteral("edited.csv"), ProfileCsv::toText(bytes));
    FramesAtBoxes framesAtBoxes;
    ScopedFileChooser chooser(folder.filePath(QStringLiteral("edited.csv")));
    w.ui->pushButton_loadProfile->click();
    settle(w);

    ASSERT_EQ(chooser.requests().size(), 1);
    EXPECT_FALSE(chooser.requests()[0].save);
    EXPECT_EQ(chooser.requests()[0].caption, QStringLiteral("Excel file"));
    EXPECT_EQ(chooser.requests()[0].dir, QCoreApplication::applicationDirPath());
    EXPECT_EQ(chooser.requests()[0].filter, QStringLiteral("Files (*.csv)"));

    EXPECT_EQ(shown(), QStringList{QStringLiteral("Success|Profile Loaded")});
    // A single entry of 0 proves two things: just one box was shown, and no 0x15 frame had gone
    // out by then, so the success message comes before the first write.
    EXPECT_EQ(framesAtBoxes.counts, std::vector<std::size_t>{0});
    EXPECT_EQ(sent(), (QStringList{"15/0", "15/1", "14/0"})) << sent().join(' ').toStdString();

    const std::vector<yoke::LogEntry> writes = emu().framesOut(CMD_SET_USER_CHAN_CONFIG);
    // At least two, since a write may be repeated. The first and the last frame then pin the
    // order: channel 0, then channel 1.
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.front().payload, slice(bytes, 30, 52));
    EXPECT_EQ(writes.back().payload, slice(bytes, 87, 52));
    EXPECT_EQ(emu().userChannel(0).toPayload(), slice(bytes, 30, 52));
    EXPECT_EQ(emu().userChannel(0).slope1, 7.5f);
    EXPECT_EQ(emu().userChannel(1).point2, 9.25f);
    // A load changes the controller's configuration but does not ask it to save.
    EXPECT_EQ(emu().saveCount(), 0);

    EXPECT_EQ(std::memcmp(&w.sysConfig, bytes.data(), 25), 0);
    EXPECT_EQ(std::memcmp(&w.workSysConfig, bytes.data(), 25), 0);
    // Channel 0 came back with the read-back: the same values in a new frame.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char *>(&w.workChanConfig[0]) + 5,
                          bytes.data() + 30, 52),
              0);
    // Only the selected channel 0 is read back, so channel 1 still holds all 57 bytes from the
    // file, its 5 leading bytes included.
    EXPECT_EQ(std::memcmp(&w.workChanConfig[1], bytes.data() + 82, 57), 0);
    // The flat list has 4 values first and then 15 per channel, so these are entries 11 and 30,
    // shown with two decimals.
    EXPECT_EQ(tree().at(4 + 7), QStringLiteral("7.50"));
    EXPECT_EQ(tree().at(4 + 15 + 11), QStringLiteral("9.25"));
}

TEST_F(Profiles, DialogSignalsReachTheSameSlots) {
    karvcurve &w = ready();
    {
        // The inner scope ends this chooser before the load below sets up its own; the load then
        // takes the file this save wrote.
        ScopedFileChooser chooser(path);
        QMetaObject::invokeMethod(w.confDialog, "saveProfile");
        EXPECT_EQ(chooser.requests().size(), 1);
    }
    EXPECT_EQ(readFile(path).count('\n'), 139);
    ScopedFileChooser chooser(path);
    QMetaObject::invokeMethod(w.confDialog, "loadProfile");
    settle(w);
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Success|Profile Loaded")});
}

TEST_F(Profiles, LoadWithoutLinkShowsAndKeepsTheRecords) {
    ProfileCsv::Bytes bytes{};
    putFloat(bytes, ProfileCsv::kChan0Offset + 22, 7.5f);
    folder.writeFile(QStringLiteral("edited.csv"), ProfileCsv::toText(bytes));
    karvcurve &w = makeWindow();
    load(w, folder.filePath(QStringLiteral("edited.csv")));

    // The three offline boxes match the three requests of a connected load: two channel writes and
    // one read-back.
    EXPECT_EQ(boxes.texts(), (QStringList{"Profile Loaded", "Device Offline", "Device Offline",
                                          "Device Offline"}));
    EXPECT_EQ(std::memcmp(&w.workChanConfig[0], bytes.data() + 25, 57), 0);
    EXPECT_EQ(tree().at(4 + 7), QStringLiteral("7.50"));
    // The curve waits for a reply: none came, so it is still the empty one
    // (drawn from the file it would start at -150 N).
    EXPECT_EQ(w.ui->pos2->value(), -82.5);
    EXPECT_EQ(w.ui->foc2->value(), 0.0);
    EXPECT_TRUE(emu().framesOut().empty());
}

// Loaded by line position: CR LF line ends and wrong indexes do not matter.
TEST_F(Profiles, LoadsByLinePosition) {
    const struct {
        const char *name;
        QByteArray (*change)(QByteArray text);
    } cases[] = {
        {"CrLf", [](QByteArray t) { return t.replace("\n", "\r\n"); }},
        {"WrongIndexes", [](QByteArray t) { return t.replace(0, 2, "5,"); }},
    };
    karvcurve &w = ready();
    const ProfileCsv::Bytes bytes = edited(w);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the controller back to its defaults, so that the 7.5 checked below must come from
        // this case's load and not from the one before.
        emu().setUserChannel(0, Emulator::defaultUserChannel(0));
        boxes.clear();
        folder.writeFile(QStringLiteral("changed.csv"), c.change(ProfileCsv::toText(bytes)));
        load(w, folder.filePath(QStringLiteral("changed.csv")));
        EXPECT_EQ(shown(), QStringList{QStringLiteral("Success|Profile Loaded")});
        EXPECT_EQ(std::memcmp(&w.sysConfig, bytes.data(), 25), 0);
        EXPECT_EQ(emu().userChannel(0).slope1, 7.5f);
    }
}

TEST_F(Profiles, BadFilesChangeNothing) {
    const struct {
        const char *name;
        QByteArray (*change)(QByteArray text);
    } cases[] = {
        {"138 lines", [](QByteArray t) { return t.left(t.lastIndexOf("138,")); }},
        {"140 lines", [](QByteArray t) { return t + "139,0\n"; }},
        {"trailing blank line", [](QByteArray t) { return t + "\n"; }},
        {"line without a comma", [](QByteArray t) { return t.replace("\n7,", "\n7;"); }},
        {"value out of range", [](QByteArray t) { return t.replace("\n47,0\n", "\n47,300\n"); }},
        {"value not a number", [](QByteArray t) { return t.replace("\n47,0\n", "\n47,abc\n"); }},
        {"negative value", [](QByteArray t) { return t.replace("\n47,0\n", "\n47,-1\n"); }},
    };
    karvcurve &w = ready();
    const QByteArray good = ProfileCsv::toText(edited(w));
    // Three of the changes replace exactly this text and would do nothing if byte 47 were not 0.
    // The ASSERT_NE in the loop catches any change that left the text as it was.
    ASSERT_TRUE(good.contains("\n47,0\n"));
    const QStringList treeBefore = tree();
    const QByteArray recordsBefore = windowRecordBytes(w);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // Moved forward for each case, so that sent() covers this load alone.
        from = emu().framesOut().size();
        const QByteArray text = c.change(good);
        ASSERT_NE(text, good);
        folder.writeFile(QStringLiteral("bad.csv"), text);
        const QString bad = folder.filePath(QStringLiteral("bad.csv"));
        load(w, bad);
        EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Invalid profile: ") + bad});
        EXPECT_TRUE(sent().isEmpty()) << sent().join(' ').toStdString();
        EXPECT_EQ(tree(), treeBefore);
        EXPECT_EQ(windowRecordBytes(w), recordsBefore);
    }
}

TEST_F(Profiles, CancelledOrUnopenableFileOnlyLogs) {
    karvcurve &w = ready();
    // The empty name is a cancelled dialog; the other lies in a folder that was not created. Both
    // must end in the same three log lines.
    for (const QString &file : {QString(), folder.filePath(QStringLiteral("none/there.csv"))}) {
        SCOPED_TRACE(file.toStdString());
        MessageLog log;
        load(w, file);
        const QStringList lines = log.lines();
        const QString all = lines.join('\n');
        const int feile = lines.indexOf(QStringLiteral("feile \"%1\"").arg(file));
        const int time = lines.indexOf(
            QRegularExpression(QStringLiteral("loadProfile \"\\d\\d:\\d\\d:\\d\\d\"")));
        const int failed = lines.indexOf(QStringLiteral("Open Excel file failed!"));
        EXPECT_GE(feile, 0) << all.toStdString();
        // indexOf returns -1 for a missing line, so with feile at 0 or more these two checks prove
        // both that the lines are there and that they come in this order.
        EXPECT_GT(time, feile) << all.toStdString();
        EXPECT_GT(failed, time) << all.toStdString();
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_TRUE(sent().isEmpty()) << sent().join(' ').toStdString();
    }
}

}  // namespace
