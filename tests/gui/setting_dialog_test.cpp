// The factory settings dialog against the emulated controller: its own tree
// of the system and factory records, the edit of one field, the poll
// switches, the hand-typed test records, the factory reset and its profile
// files. Frame checks leave out the feedback and status polls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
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

// The polls run on timers, so how many fall between two points of a test depends on timing.
// Leaving them out is what lets the tests compare the sent frames as an exact list.
bool isPoll(const yoke::LogEntry &e) {
    return e.command == CMD_GET_FEEDBACK || e.command == CMD_GET_STATUS;
}

// Column 1 of a child of a top-level row of a tree model.
QString treeValue(const QAbstractItemModel *model, int topRow, int row) {
    // Children hang under column 0 of their parent, hence the 0 in the inner index. An invalid
    // index yields an empty string, so a missing row shows up as a failed comparison.
    return model->index(row, 1, model->index(topRow, 0)).data().toString();
}

// Copies the half-open range from..to, so 5, 25 gives 20 bytes. Nothing checks the range, and the
// caller must keep `to` within the object.
std::vector<uint8_t> bytesOf(const void *data, std::size_t from, std::size_t to) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    return std::vector<uint8_t>(bytes + from, bytes + to);
}

// Drives the dialog through its widgets and judges it by the emulator's frame log and the boxes
// shown. A test starts with ready() or filled(), presses buttons, calls settle() so that the
// replies are taken in, then reads sentNames(), sent() and shown(). To look at a later step alone
// it clears the boxes and calls mark() first.
class FactoryDialog : public WindowTest {
protected:
    // Connected, polls stopped, nothing queued, no boxes.
    karvcurve &ready() {
        karvcurve &w = connected();
        // The trim tick's frames would mix with the ones under test.
        w.stopTxTrimTimerIfActive();
        // Settling comes before the clear and the mark. The other way round, late frames and boxes
        // from connecting would count as the test's own.
        settle();
        boxes.clear();
        mark();
        return w;
    }

    // Ready, with the factory records read through "Update Configure".
    karvcurve &filled() {
        karvcurve &w = ready();
        // The press itself sends three read requests, and the records are filled only once
        // settle() has taken the replies. The second mark() then keeps those requests out of
        // sent().
        press("pushButton_loadConfigure");
        settle();
        boxes.clear();
        mark();
        return w;
    }

    // Stops the polls the operations start again and lets the parser take
    // every reply the controller queued.
    void settle() { WindowTest::settle(window()); }

    // The emulator's log is not cleared, only the position in it is remembered, so each call to
    // mark() hides whatever came before it.
    void mark() { from = emu().framesOut().size(); }

    // The frames the controller took since mark(), polls left out.
    std::vector<yoke::LogEntry> sent() const {
        const std::vector<yoke::LogEntry> all = emu().framesOut();
        std::vector<yoke::LogEntry> out;
        for (std::size_t i = from; i < all.size(); ++i) {
            if (!isPoll(all[i])) {
                out.push_back(all[i]);
            }
        }
        return out;
    }
    // "0x11", "0x13/1": command and, for channel commands, the channel.
    std::vector<std::string> sentNames() const {
        std::vector<std::string> names;
        for (const yoke::LogEntry &e : sent()) {
            std::string name = QString::asprintf("0x%02X", e.command).toStdString();
            // The system commands and the reset carry no channel number, so their first payload
            // byte must not be shown as one. A 0x11 frame for version 1.2.3 starts with byte 1 but
            // is named "0x11", while a 0x13 frame starting with 1 is named "0x13/1".
            if (e.command != CMD_GET_SYS_CONFIG && e.command != CMD_SET_SYS_CONFIG &&
                e.command != CMD_FACTORY_RESET && !e.payload.empty()) {
                name += "/" + std::to_string(e.payload[0]);
            }
            names.push_back(name);
        }
        return names;
    }

    // "title|text" of every box shown.
    QStringList shown() const { return boxes.titledTexts(); }

    setting &dialog() { return *window().settingDialog; }
    template <class T>
    T *field(const char *name) {
        // The search starts at the dialog because the main window has widgets of the same name,
        // pushButton_loadConfigure for one.
        return findOne<T>(&dialog(), QLatin1String(name));
    }
    // click() does nothing on a disabled button. The controller's replies are not in yet when it
    // returns, so a test that depends on them calls settle() next.
    void press(const char *button) { field<QPushButton>(button)->click(); }
    void type(const char *edit, const QString &text) { field<QLineEdit>(edit)->setText(text); }
    // Sets the stored selection directly, without the tree view. Parent row 0 is the system
    // record, 1 and 2 are channels 0 and 1, and -1 means no record.
    void select(int parentRow, int row) {
        dialog().treeParentRow = parentRow;
        dialog().treeRow = row;
    }

    std::size_t from = 0;
};

}  // namespace

TEST_F(FactoryDialog, UpdateConfigureReadsTheFactoryRecordsIntoItsOwnTree) {
    karvcurve &w = ready();
    const TreeModel *model = dialog().treeModel();
    press("pushButton_loadConfigure");
    settle();
    // The list is compared in order: the system record first, then the factory records of channels
    // 0 and 1.
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"0x10", "0x12/0", "0x12/1"}));
    EXPECT_EQ(treeValue(model, 0, 0), QStringLiteral("V 1.2.0"));
    EXPECT_EQ(treeValue(model, 0, 1), QStringLiteral("V 2.2.8"));
    EXPECT_EQ(treeValue(model, 0, 2), QStringLiteral("01.240315.07"));
    EXPECT_EQ(treeValue(model, 0, 3), QStringLiteral("2"));
    EXPECT_EQ(treeValue(model, 1, 1), QStringLiteral("3"));
    EXPECT_EQ(treeValue(model, 1, 4), QStringLiteral("400.00"));
    EXPECT_EQ(treeValue(model, 2, 5), QStringLiteral("80.00"));
    EXPECT_EQ(treeValue(model, 2, 14), QStringLiteral("2.00"));
    EXPECT_EQ(boxes.count(), 0);

    // A factory reply leaves the window's tree alone...
    const QAbstractItemModel *windowModel = w.ui->view->model();
    // The factory record has 400.00 in this row and the user record 300.00, so a reply put into
    // the wrong tree cannot go unnoticed.
    EXPECT_EQ(treeValue(windowModel, 1, 4), QStringLiteral("300.00"));
    // ...and a user reply the dialog's.
    emu().setUserChannel(0, [] {
        // The lambda is called on the spot, so the emulator holds the new record before the window
        // asks for it. 222 differs from both earlier values: seeing it proves that a fresh user
        // reply arrived, while the dialog still has to show 400.00.
        yoke::ChannelConfig c = Emulator::defaultUserChannel(0);
        c.velocityLimit = 222.0f;
        return c;
    }());
    w.ui->pushButton_loadConfigure->click();
    settle();
    EXPECT_EQ(treeValue(windowModel, 1, 4), QStringLiteral("222.00"));
    EXPECT_EQ(treeValue(model, 1, 4), QStringLiteral("400.00"));
}

TEST_F(FactoryDialog, SelectingACellKeepsItsPlaceAndShowsIt) {
    // A row of a third level, under the roll channel's last row.
    QFile tree(WorkFolder::treeProfilePath());
    ASSERT_TRUE(tree.open(QIODevice::ReadOnly));
    // The row has to be in the file before makeWindow(), so that the tree built from it has a
    // third level.
    folder.writeTreeProfile(tree.readAll() + "        detail\t1\n");
    makeWindow();
    QTreeView *view = field<QTreeView>("view");
    const struct {
        int topRow;
        int row;  // -1: the top-level row itself
        int parentRow;
        const char *position;
        // A third-level row must give parent row -1, not 14, because the parent row is used to
        // pick a record and only 0, 1 and 2 name one.
        bool deeper = false;  // row 0 under the top-level row's child 14
    } cases[] = {
        {1, -1, -1, "Position: (1,0) in top level"},
        {1, 3, 1, "Position: (3,0)"},
        {0, 2, 0, "Position: (2,0)"},
        {2, 0, -1, "Position: (0,0)", true},
    };
    for (const auto &c : cases) {
        const QModelIndex top = view->model()->index(c.topRow, 0);
        QModelIndex index = c.row < 0 ? top : view->model()->index(c.row, 0, top);
        if (c.deeper) {
            index = view->model()->index(0, 0, view->model()->index(14, 0, top));
            ASSERT_TRUE(index.isValid());
        }
        // Changing the current index does not emit clicked(), so the signal is emitted by hand on
        // the next line. A real click would do both.
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        emit view->clicked(index);
        EXPECT_EQ(dialog().treeParentRow, c.parentRow) << c.position;
        // For a top-level row the row stored is its own number: the case {1, -1, -1} expects
        // parent -1 and row 1.
        EXPECT_EQ(dialog().treeRow, c.row < 0 ? c.topRow : c.row) << c.position;
        EXPECT_EQ(field<QStatusBar>("statusbar")->currentMessage(), QLatin1String(c.position));
    }
}

TEST_F(FactoryDialog, SendChangesOneCheckedFieldOfTheSelectedRecord) {
    // Packs the serial number from the low bits up: 1 in bits 0-7, 23 from bit 8, 5 from bit 15,
    // 12 from bit 19 and 200 from bit 24. That makes 0xC8629701, shown as "01.230512.200". The
    // unsigned literals keep the shift of 200 by 24 from overflowing a signed int.
    const u32 serial = 1u | 23u << 8 | 5u << 15 | 12u << 19 | 200u << 24;
    const float rollSpeed = 12.5f;
    const struct {
        int parentRow;
        int row;
        const char *text;
        std::vector<std::string> frames;
        // The system record's rows 0 to 3 lie four bytes apart, at 0, 4, 8 and 12. A channel
        // payload starts with the channel number, so row 1, a single byte, is at 2, and the first
        // float, row 4, is at 5.
        std::size_t at;  // payload offset of the change
        std::vector<uint8_t> change;
    } cases[] = {
        {0, 0, "1.2.3", {"0x11"}, 0, {1, 2, 3, 0}},
        {0, 0, "V 1.2.3", {"0x11"}, 0, {1, 2, 3, 0}},
        {0, 1, "4.5.6", {"0x11"}, 4, {4, 5, 6, 0}},
        {0, 2, "01.230512.200", {"0x11"}, 8, bytesOf(&serial, 0, 4)},
        {0, 3, "3", {"0x11"}, 12, {3, 0, 0, 0}},
        {2, 4, "12.5", {"0x13/1"}, 5, bytesOf(&rollSpeed, 0, 4)},
        {1, 1, "200", {"0x13/0"}, 2, {200}},
        // Rows past the fields send the record unchanged.
        {0, 4, "anything", {"0x11"}, 0, {}},
        {1, 15, "anything", {"0x13/0"}, 0, {}},
        // Refused, or nothing to send.
        {0, 0, "300.0.0", {}, 0, {}},
        {0, 0, "V 300.0.0", {}, 0, {}},
        {0, 2, "01.2305120.200", {}, 0, {}},
        {1, 1, "300", {}, 0, {}},
        {2, 4, "abc", {}, 0, {}},
        {-1, 1, "1", {}, 0, {}},
    };
    filled();
    // The cases share one dialog, and an edit may still be in its records when the next case runs.
    // That is why the expected payload is built anew from the dialog each time.
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.parentRow << "/" << c.row << " '" << c.text << "'");
        // What the dialog holds before: the frame must carry it, changed.
        std::vector<uint8_t> expected =
            c.parentRow == 0  ? bytesOf(&dialog().sysConfig, 5, 25)
            : c.parentRow > 0 ? bytesOf(&dialog().factoryChanConfig[c.parentRow - 1], 5, 57)
                              : std::vector<uint8_t>();
        // Cases without a change have an empty list and offset 0, so nothing is copied. This also
        // holds for parent row -1, where `expected` itself is empty.
        std::copy(c.change.begin(), c.change.end(), expected.begin() + long(c.at));
        boxes.clear();
        mark();
        select(c.parentRow, c.row);
        type("lineEdit_send_value", QString::fromLatin1(c.text));
        press("pushButton_send_value");
        settle();
        EXPECT_EQ(sentNames(), c.frames);
        if (!c.frames.empty()) {
            // A failed EXPECT_EQ on the names does not end the test, so at() is used here: with no
            // frame it throws, where [0] would be undefined behaviour.
            EXPECT_EQ(sent().at(0).payload, expected);
            EXPECT_EQ(shown(), QStringList{"Success|Profile Saved"});
        } else if (c.parentRow >= 0) {
            EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Invalid value: ") +
                                           QLatin1String(c.text)});
        } else {
            // With no record selected the press is silently ignored, unlike a bad value, which
            // brings up a warning.
            EXPECT_EQ(boxes.count(), 0);
        }
    }
    EXPECT_EQ(setting::formatSerialNumber(serial), QStringLiteral("01.230512.200"));
}

TEST_F(FactoryDialog, RecordsNotYetFilledAreNeitherSentNorSaved) {
    ready();  // the handshake filled the system record, no factory record yet
    // The chooser is in place although no file dialog is expected. Its empty request list shows
    // that saving was refused before a file name was asked for.
    ScopedFileChooser chooser(folder.filePath(QStringLiteral("early.csv")));
    // The row and the value are both valid, so the missing factory record is the only ground for
    // refusal.
    select(1, 4);
    type("lineEdit_send_value", QStringLiteral("1.0"));
    press("pushButton_send_value");
    press("pushButton_saveProfile");
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(shown(), QStringList({"WARNING|Press Update Configure first",
                                    "WARNING|Press Update Configure first"}));
    EXPECT_TRUE(chooser.requests().isEmpty());
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("early.csv"))));
}

TEST_F(FactoryDialog, FrequencyAndStopSendSteerThePolls) {
    karvcurve &w = ready();
    type("lineEdit_SendFre", QStringLiteral("50"));
    press("pushButton_SendFre");
    // 50 sends a second make a period of 1000 / 50 = 20 ms. Empty text falls back to a frequency
    // of 1, and so to 1000 ms.
    EXPECT_EQ(w.txPeriodMs(), 20);
    type("lineEdit_SendFre", QString());
    press("pushButton_SendFre");
    EXPECT_EQ(w.txFrequency, 1);
    EXPECT_EQ(w.txPeriodMs(), 1000);

    QMetaObject::invokeMethod(&w, "onChannel_num_send", Q_ARG(int, 1));
    // The first press must stop the polls, the second start them and the third stop them again.
    // Both timers have to agree with the button's checked state each time.
    for (const bool running : {false, true, false}) {
        press("pushButton_channel_num");
        EXPECT_EQ(field<QPushButton>("pushButton_channel_num")->isChecked(), running);
        EXPECT_EQ(w.timerNamed("txTimer")->isActive(), running);
        EXPECT_EQ(w.timerNamed("txInforTimer")->isActive(), running);
    }
}

TEST_F(FactoryDialog, HandTypedTestRecordsGoToTheCurrentChannel) {
    karvcurve &w = ready();
    w.currentChannel = 1;
    MessageLog log;
    // The form's own texts first.
    press("pushButton_force_input");
    press("pushButton_Trim_Control_0");
    settle();
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"0x32/1", "0x31/1"}));
    std::vector<yoke::LogEntry> frames = sent();
    // An assert, because the lines below index into the list.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].length, 13);
    EXPECT_EQ(frames[1].length, 20);
    std::optional<yoke::TrimSwitch> trim = emu().lastTrim(1);
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->mode, 2);
    EXPECT_EQ(trim->hardwareTrim, 1);
    EXPECT_EQ(trim->yokeCoupled, 0);
    EXPECT_FLOAT_EQ(trim->value4, 4.0f);
    EXPECT_EQ(log.matching(QStringLiteral("feile")).size(), 1);

    // Each field lands in its own place.
    type("lineEdit_force_input", QStringLiteral("1.5"));
    // Every number typed here is different, so two swapped fields fail the checks below. All of
    // them are exact in a float.
    type("lineEdit_aero_offset", QStringLiteral("-2.5"));
    type("lineEdit_aero_gradient", QStringLiteral("0.25"));
    type("lineEdit_Trim_2", QStringLiteral("11.5"));
    type("lineEdit_ap_vel_0", QStringLiteral("12.5"));
    type("lineEdit_Trim_init", QStringLiteral("13.5"));
    type("lineEdit_switch_0", QStringLiteral("3"));
    type("lineEdit_switch_coupled", QStringLiteral("1"));
    press("pushButton_force_input");
    press("pushButton_Trim_Control_0");
    settle();
    const std::optional<yoke::ForceInput> force = emu().lastForce(1);
    ASSERT_TRUE(force);
    EXPECT_EQ(force->count, 3);
    EXPECT_FLOAT_EQ(force->force[0], 1.5f);
    EXPECT_FLOAT_EQ(force->force[1], -2.5f);
    EXPECT_FLOAT_EQ(force->force[2], 0.25f);
    // Mode was 2 and coupling 0 in the first record, so 3 and 1 also prove that this is the new
    // one.
    trim = emu().lastTrim(1);
    ASSERT_TRUE(trim);
    EXPECT_EQ(trim->mode, 3);
    EXPECT_EQ(trim->yokeCoupled, 1);
    EXPECT_FLOAT_EQ(trim->speed, 11.5f);
    EXPECT_FLOAT_EQ(trim->position, 12.5f);
    EXPECT_FLOAT_EQ(trim->value3, 13.5f);

    // A refused field sends neither record.
    boxes.clear();
    mark();
    type("lineEdit_aero_offset", QStringLiteral("abc"));
    // 300 does not fit in a byte. The other fields still hold valid values, so the whole record
    // has to be held back, not just the bad field.
    type("lineEdit_switch_hw_trim", QStringLiteral("300"));
    press("pushButton_force_input");
    press("pushButton_Trim_Control_0");
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(shown(), QStringList({"WARNING|Invalid value: abc", "WARNING|Invalid value: 300"}));
}

TEST_F(FactoryDialog, FactoryResetSendsOneResetWithoutAQuestion) {
    ready();
    press("pushButton_eraseConfigure");
    settle();
    // The reset reply closes the link; what closing sends is not counted.
    const std::vector<std::string> names = sentNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "0x17"), 1);
    // front() on an empty vector is undefined, so the test must stop here if nothing was sent.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "0x17");
    EXPECT_EQ(shown(), QStringList{"Success|Factory Reset Successful"});
    EXPECT_EQ(emu().factoryResetCount(), 1);
}

namespace {

// Runs an action from inside the Show event of the first message box with
// that text, before anything can answer the box.
class WhileBoxIsOpen : public QObject {
public:
    WhileBoxIsOpen(const QString &text, std::function<void()> action)
        : text(text), action(std::move(action)) {
        // A filter on the application object sees the events of every object in its thread before
        // they are delivered, so the box need not be known beforehand.
        qApp->installEventFilter(this);
    }
    // The filter is taken out here, while `text` and `action` still exist. They are gone by the
    // time the base class destructor runs.
    ~WhileBoxIsOpen() override { qApp->removeEventFilter(this); }
    int runs = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (event->type() == QEvent::Show && box != nullptr && box->text() == text && runs == 0) {
            // Counted before the action runs: the action may handle events itself, and a Show
            // arriving during it must not start it again.
            ++runs;
            action();
        }
        // The base class lets the event through, so the box still opens and can be answered.
        return QObject::eventFilter(watched, event);
    }

private:
    QString text;
    std::function<void()> action;
};

}  // namespace

// The main window's own "Factory Reset" asks first; a link that went while
// the question was open gets no reset, and nothing refuses it a second time.
TEST_F(FactoryDialog, MainWindowFactoryResetSendsNothingWhenTheLinkWentDuringTheQuestion) {
    karvcurve &w = ready();
    MessageLog messages;
    WhileBoxIsOpen closing(QStringLiteral("Confirm Factory Restore?"),
                           [&] { w.ui->pushButton_closePort->click(); });
    // The answer has to be queued before the click, which returns only after the question is
    // answered. The link is closed during the Show event, so Yes arrives when the port is already
    // shut.
    boxes.answerNext(QMessageBox::Yes);
    w.ui->pushButton_FactoryReset->click();
    EXPECT_EQ(closing.runs, 1);
    EXPECT_EQ(w.portOpen, 0);
    const std::vector<std::string> names = sentNames();
    // Closing the port may send frames of its own, so only the reset command is counted here.
    EXPECT_EQ(std::count(names.begin(), names.end(), "0x17"), 0);
    EXPECT_EQ(emu().factoryResetCount(), 0);
    EXPECT_EQ(shown(), QStringList{"Please Confirm|Confirm Factory Restore?"});
    EXPECT_EQ(messages.matching("FactoryReset").size(), 1);
}

// --- profile files ---

TEST_F(FactoryDialog, ASavedProfileHoldsTheRecordsAndALoadedOneIsShownAndSent) {
    filled();
    const QString saved = folder.filePath(QStringLiteral("factory.csv"));
    {
        ScopedFileChooser chooser(saved);
        press("pushButton_saveProfile");
        ASSERT_EQ(chooser.requests().size(), 1);
        EXPECT_TRUE(chooser.requests()[0].save);
        EXPECT_EQ(chooser.requests()[0].caption, QStringLiteral("Save File"));
        EXPECT_EQ(chooser.requests()[0].filter, QStringLiteral("Files (*.csv);;All (*.*)"));
    }
    // The profile is 139 bytes: the system record at 0 (25 bytes), then the two channel records at
    // 25 and 82 (57 bytes each). The first five bytes of a record are not part of its payload, so
    // the payloads lie at 5-25, 30-82 and 87-139.
    ProfileCsv::Bytes held{};
    std::memcpy(held.data(), &dialog().sysConfig, 25);
    std::memcpy(held.data() + 25, &dialog().factoryChanConfig[0], 57);
    std::memcpy(held.data() + 82, &dialog().factoryChanConfig[1], 57);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), ProfileCsv::toText(held));
    // Each of the 139 lines adds four entries: index, comma, value and newline. Entries 4 to 7 are
    // therefore the line for byte 1.
    EXPECT_EQ(dialog().profileLines.size(), 4 * 139);
    EXPECT_EQ(dialog().profileLines.mid(4, 4),
              QStringList({"1", ",", QString::number(held[1]), "\n"}));
    EXPECT_EQ(field<QStatusBar>("statusbar")->currentMessage(),
              QStringLiteral("creat profile success:") + saved);

    // A profile of other values: shown in the tree, then sent as they are.
    ProfileCsv::Bytes bytes = held;
    // Five leading bytes plus payload offset 12 give byte 17. In the same way 25 + 5 + 2 is row 1
    // of the pitch record, and 82 + 5 + 4 is row 3 of the roll record.
    bytes[17] = 7;       // channel count
    bytes[25 + 7] = 9;   // pitch motor model
    bytes[82 + 9] = 44;  // roll row 3
    const float rollVelocity = 321.5f;
    // Row 4 is at payload offset 5, so at byte 10 of the roll record. memcpy puts the float there
    // without a cast that would break the aliasing rules.
    std::memcpy(bytes.data() + 82 + 10, &rollVelocity, 4);
    folder.writeFile(QStringLiteral("other.csv"), ProfileCsv::toText(bytes));
    boxes.clear();
    mark();
    {
        ScopedFileChooser chooser(folder.filePath(QStringLiteral("other.csv")));
        press("pushButton_loadProfile");
        ASSERT_EQ(chooser.requests().size(), 1);
        EXPECT_FALSE(chooser.requests()[0].save);
        EXPECT_EQ(chooser.requests()[0].caption, QStringLiteral("Excel file"));
        EXPECT_EQ(chooser.requests()[0].filter, QStringLiteral("Files (*.csv)"));
    }
    settle();
    const TreeModel *model = dialog().treeModel();
    EXPECT_EQ(treeValue(model, 0, 3), QStringLiteral("7"));
    EXPECT_EQ(treeValue(model, 1, 1), QStringLiteral("9"));
    EXPECT_EQ(treeValue(model, 2, 3), QStringLiteral("44"));
    EXPECT_EQ(treeValue(model, 2, 4), QStringLiteral("321.50"));
    EXPECT_EQ(sentNames(), (std::vector<std::string>{"0x11", "0x13/0", "0x13/1"}));
    const std::vector<yoke::LogEntry> frames = sent();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].payload, bytesOf(bytes.data(), 5, 25));
    EXPECT_EQ(frames[1].payload, bytesOf(bytes.data(), 30, 82));
    EXPECT_EQ(frames[2].payload, bytesOf(bytes.data(), 87, 139));
    // Read back from the emulator, so the value has gone all the way from the file to the
    // controller's record.
    EXPECT_FLOAT_EQ(emu().factoryChannel(1).velocityLimit, rollVelocity);
}

TEST_F(FactoryDialog, ABadOrUnreadableProfileChangesAndSendsNothing) {
    filled();
    // A zeroed profile gives lines of the form "5,0", which the replacements below look for. Taken
    // whole it would be a valid file, so each case differs from a good one by a single fault.
    const QByteArray good = ProfileCsv::toText(ProfileCsv::Bytes{});
    QByteArray blankLine = good;
    // The leading newline keeps lines such as "15,0" from matching. The blank line stays in place,
    // so there are still 139 lines and the count alone cannot give the file away.
    blankLine.replace("\n5,0\n", "\n\n");
    QByteArray noComma = good;
    noComma.replace("\n5,0\n", "\n5 0\n");
    QByteArray wide = good;
    wide.replace("\n7,0\n", "\n7,300\n");
    QByteArray word = good;
    word.replace("\n7,0\n", "\n7,abc\n");
    const struct {
        const char *name;
        QByteArray text;
        // Indexes run from 0 to 138. Cutting the last line off leaves 137 as the last index, and
        // adding one makes it 139. nullptr means that the count is right and nothing may be logged
        // about it.
        const char *lastIndex;  // logged when the count is not 139
    } cases[] = {
        {"138 lines", good.left(good.lastIndexOf("138,")), "137"},
        {"140 lines", good + "139,0\n", "139"},
        {"a blank line", blankLine, nullptr},
        {"a line without a comma", noComma, nullptr},
        {"a value above 255", wide, nullptr},
        {"a value that is no number", word, nullptr},
    };
    // The files hold almost only zeros, so accepting one, even in part, could be seen as a changed
    // velocity limit.
    const QString before = treeValue(dialog().treeModel(), 1, 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("bad.csv"));
        folder.writeFile(QStringLiteral("bad.csv"), c.text);
        boxes.clear();
        mark();
        // A new log for every case, so that the count of matching messages below starts from
        // nothing.
        MessageLog log;
        ScopedFileChooser chooser(path);
        press("pushButton_loadProfile");
        settle();
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Invalid profile: ") + path});
        EXPECT_EQ(treeValue(dialog().treeModel(), 1, 4), before);
        const QStringList counted = log.matching(QStringLiteral("字节数"));
        if (c.lastIndex != nullptr) {
            ASSERT_EQ(counted.size(), 1);
            EXPECT_TRUE(counted[0].contains(QLatin1String(c.lastIndex)))
                << counted[0].toStdString();
        } else {
            EXPECT_TRUE(counted.isEmpty());
        }
    }

    // Cancelled: only the log says so.
    boxes.clear();
    mark();
    MessageLog log;
    // With no path given, the chooser answers as if the user had cancelled.
    ScopedFileChooser cancelled;
    press("pushButton_loadProfile");
    settle();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(log.matching(QStringLiteral("Open Excel file failed!")).size(), 1);
}

TEST_F(FactoryDialog, AProfileThatCannotBeWrittenIsReported) {
    filled();
    // Opening a QFile for writing does not create missing folders, so the write must fail.
    const QString path = folder.filePath(QStringLiteral("missing/folder/factory.csv"));
    {
        ScopedFileChooser chooser(path);
        press("pushButton_saveProfile");
    }
    EXPECT_EQ(shown(), QStringList{QStringLiteral("WARNING|Profile file not written: ") + path});
    EXPECT_FALSE(QFile::exists(path));
    // Only the success text is ruled out. What else the status bar shows after a failure is left
    // open.
    EXPECT_NE(field<QStatusBar>("statusbar")->currentMessage(),
              QStringLiteral("creat profile success:") + path);

    // Cancelled: nothing written, nothing shown.
    boxes.clear();
    ScopedFileChooser cancelled;
    press("pushButton_saveProfile");
    EXPECT_EQ(boxes.count(), 0);
}
