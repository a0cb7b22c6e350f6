// The forms of the four dialogs: object names, classes, texts and initial
// states, where each widget sits in its grid or column, and that each button
// reaches its slot exactly once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTreeView>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lockscreenw.h"
#include "remap.h"
#include "setconf.h"
#include "setting.h"
#include "tree_model.h"
#include "window_fixture.h"
#include "work_folder.h"

namespace {

// The text a widget shows: a button's or label's text, a line edit's
// contents, a group box's title.
QString textOf(const QObject *object) {
    if (auto *button = qobject_cast<const QAbstractButton *>(object)) {
        return button->text();
    }
    if (auto *label = qobject_cast<const QLabel *>(object)) {
        return label->text();
    }
    if (auto *edit = qobject_cast<const QLineEdit *>(object)) {
        return edit->text();
    }
    if (auto *box = qobject_cast<const QGroupBox *>(object)) {
        return box->title();
    }
    // A null string equals an empty one in a QString comparison, so rows for other classes, such
    // as a tree or a progress bar, carry nullptr instead of a text.
    return QString();
}

// One expected widget of a form. An empty text is a real check, that the widget shows nothing,
// while nullptr skips the comparison.
struct FormRow {
    const char *name;
    const char *className;
    const char *text;  // nullptr: no text to check
};

// Looks up each row's object by name and compares its class and text. The checks are EXPECTs, so
// one wrong widget does not hide the others in the same table.
void expectForm(const QWidget *dialog, std::initializer_list<FormRow> rows) {
    for (const FormRow &row : rows) {
        const QObject *object = findOne<QObject>(dialog, QLatin1String(row.name));
        if (object == nullptr) {
            // The checks below would dereference the missing object, so the loop goes on with the
            // next row.
            continue;
        }
        // The meta-object names the object's own class, so a subclass of the expected class fails
        // here although a cast would accept it.
        EXPECT_STREQ(object->metaObject()->className(), row.className) << row.name;
        if (row.text != nullptr) {
            EXPECT_EQ(textOf(object), QString::fromUtf8(row.text)) << row.name;
        }
    }
}

// Tab captions in index order, so that one list comparison checks their number, order and
// spelling.
QStringList tabTexts(const QTabWidget *tabs) {
    QStringList texts;
    for (int i = 0; i < tabs->count(); ++i) {
        texts << tabs->tabText(i);
    }
    return texts;
}

template <class T>
T *child(const QWidget *dialog, const char *name) {
    return findOne<T>(dialog, QLatin1String(name));
}

// Gives a layout item the name used in the tables below. An item holds a widget, a nested layout
// or a spacer. Spacers have no object name, so they get a fixed one that makes an unlisted spacer
// show up as a difference.
QString nameOf(QLayoutItem *item) {
    if (item->widget() != nullptr) {
        return item->widget()->objectName();
    }
    if (item->layout() != nullptr) {
        return item->layout()->objectName();
    }
    return QStringLiteral("<spacer>");
}

// The cells of a form's grids: every item of each grid named, at its row and
// column with its spans, and nothing else in that grid.
struct Cell {
    const char *item;  // a widget or a layout
    // Most cells leave the spans out and get 1 by 1. For example, {"view", 0, 1, 4, 1} starts at
    // row 0, column 1 and covers rows 0 to 3 of that one column.
    int row, column, rowSpan = 1, columnSpan = 1;
};

struct Grid {
    const char *name;
    const char *holder;  // the widget the grid lays out
    // The order of the cells does not matter, because they are compared by name.
    std::vector<Cell> cells;
};

// Builds one map from the live grid and one from the table, both from item name to {row, column,
// rowSpan, columnSpan}, and compares them whole. A moved, missing or additional item therefore
// fails, and the trace tells which grid it was in.
void expectGrids(const QWidget *form, std::initializer_list<Grid> grids) {
    for (const Grid &g : grids) {
        SCOPED_TRACE(g.name);
        auto *grid = findOne<QGridLayout>(form, QLatin1String(g.name));
        // A failed ASSERT returns from this helper only: the remaining grids are skipped, but the
        // calling test goes on.
        ASSERT_NE(grid, nullptr);
        ASSERT_NE(grid->parentWidget(), nullptr);
        // For a layout nested in another layout, parentWidget() gives the widget that the
        // outermost layout belongs to, so the holder can be further up than the enclosing layout.
        EXPECT_EQ(grid->parentWidget()->objectName().toStdString(), g.holder);
        std::map<std::string, std::vector<int>> actual;
        for (int i = 0; i < grid->count(); ++i) {
            int row, column, rowSpan, columnSpan;
            // Positions are asked for by item index; the grid fills in all four numbers.
            grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
            actual[nameOf(grid->itemAt(i)).toStdString()] = {row, column, rowSpan, columnSpan};
        }
        std::map<std::string, std::vector<int>> expected;
        for (const Cell &c : g.cells) {
            expected[c.item] = {c.row, c.column, c.rowSpan, c.columnSpan};
        }
        EXPECT_EQ(actual, expected);
    }
}

// The items of box layouts in order, and the widget each lays out.
struct Box {
    const char *name;
    const char *holder;
    // Unlike the cells of a grid, the order counts here: left to right or top to bottom in the
    // form.
    std::vector<std::string> items;
};

// Works like expectGrids for rows and columns of items, but compares vectors, so two swapped items
// fail even though the set of names is the same.
void expectBoxes(const QWidget *form, std::initializer_list<Box> boxes) {
    for (const Box &b : boxes) {
        SCOPED_TRACE(b.name);
        // QBoxLayout is the base of both QHBoxLayout and QVBoxLayout, so one lookup serves
        // horizontal and vertical layouts.
        auto *box = findOne<QBoxLayout>(form, QLatin1String(b.name));
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->parentWidget(), nullptr);
        EXPECT_EQ(box->parentWidget()->objectName().toStdString(), b.holder);
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) {
            items.push_back(nameOf(box->itemAt(i)).toStdString());
        }
        EXPECT_EQ(items, b.items);
    }
}

// The widget that holds each named widget: a tab page, a layout's widget.
void expectParents(const QWidget *form,
                   std::initializer_list<std::pair<const char *, const char *>> parents) {
    // Only the direct parent is compared. A field inside a column has the column's widget as
    // parent, not the tab page, so its tab follows from two steps: the box layout's holder, then
    // that holder's parent.
    for (const auto &p : parents) {
        auto *widget = child<QWidget>(form, p.first);
        ASSERT_NE(widget, nullptr) << p.first;
        ASSERT_NE(widget->parentWidget(), nullptr) << p.first;
        EXPECT_EQ(widget->parentWidget()->objectName().toStdString(), p.second) << p.first;
    }
}

}  // namespace

// GoogleTest makes a new fixture object for each test, so the folder is set up before the test
// body creates its dialog and outlives that dialog, which is a local of the body.
class DialogForms : public ::testing::Test {
protected:
    // The factory dialog reads the tree file of the working folder.
    WorkFolder folder;
};

// Checks the state right after construction, before anything is clicked or shown. Positions inside
// the grids are left to FactorySettingsDialogCells.
TEST_F(DialogForms, FactorySettingsDialog) {
    setting dialog;
    EXPECT_EQ(dialog.objectName(), QStringLiteral("setting"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Form"));
    EXPECT_EQ(dialog.size(), QSize(874, 715));
    // Texts are compared letter by letter, with the spelling the form has now. A caption changed
    // in the form has to be changed here as well.
    expectForm(&dialog, {
                            {"deviceGroupBox_5", "QGroupBox", "Modify"},
                            {"deviceGroupBox_6", "QGroupBox", "Profile"},
                            {"deviceGroupBox_2", "QGroupBox", "Semd Peridic Pre"},
                            {"deviceGroupBox_3", "QGroupBox", "other"},
                            {"deviceGroupBox_4", "QGroupBox", "other"},
                            {"view", "QTreeView", nullptr},
                            {"statusbar", "QStatusBar", nullptr},
                            {"pushButton_loadConfigure", "QPushButton", "Update Configure"},
                            {"label_45", "QLabel", "Modify data"},
                            {"lineEdit_send_value", "QLineEdit", "0.0"},
                            {"pushButton_send_value", "QPushButton", "send"},
                            {"pushButton_loadProfile", "QPushButton", "Load profile"},
                            {"pushButton_saveProfile", "QPushButton", "Save profile"},
                            {"pushButton_eraseConfigure", "QPushButton", "Factory Reset"},
                            {"lineEdit_SendFre", "QLineEdit", "20"},
                            {"pushButton_SendFre", "QPushButton", "Fre/Hz"},
                            {"pushButton_channel_num", "QPushButton", "STOP Send"},
                            {"label_4", "QLabel", "TRIM/AP"},
                            {"lineEdit_switch_0", "QLineEdit", "2"},
                            {"lineEdit_Trim_init", "QLineEdit", "0.0"},
                            {"lineEdit_Trim_2", "QLineEdit", "0.0"},
                            {"lineEdit_ap_vel_0", "QLineEdit", "0.0"},
                            {"label_30", "QLabel", "switchs"},
                            {"label_48", "QLabel", "tri_init"},
                            {"label_31", "QLabel", "tri_vel"},
                            {"label_32", "QLabel", "AP_vel"},
                            {"lineEdit_switch_hw_trim", "QLineEdit", "1"},
                            {"lineEdit_switch_hw_trim_vel", "QLineEdit", "4.0"},
                            {"lineEdit_switch_coupled", "QLineEdit", "0"},
                            {"label_38", "QLabel", "HW_trim"},
                            {"label_44", "QLabel", "vel"},
                            {"label_40", "QLabel", "coupled"},
                            {"pushButton_Trim_Control_0", "QPushButton", "send"},
                            {"label_13", "QLabel", "input force"},
                            {"label_39", "QLabel", "aero force"},
                            {"lineEdit_force_input", "QLineEdit", "0.0"},
                            {"lineEdit_aero_offset", "QLineEdit", "0.0"},
                            {"lineEdit_aero_gradient", "QLineEdit", "0.0"},
                            {"pushButton_force_input", "QPushButton", "send"},
                            {"label_41", "QLabel", "off"},
                            {"label_42", "QLabel", "gra"},
                        });
    // The button starts pressed in, which decides what its first click means: it unchecks the
    // button. The slot test below relies on this when it expects the argument 0.
    auto *stop = child<QPushButton>(&dialog, "pushButton_channel_num");
    EXPECT_TRUE(stop->isCheckable());
    EXPECT_TRUE(stop->isChecked());
    // In a QDialog the Enter key can press an auto-default button. These three must not react to
    // an Enter meant for a line edit, least of all the factory reset.
    for (const char *name :
         {"pushButton_loadConfigure", "pushButton_send_value", "pushButton_eraseConfigure"}) {
        EXPECT_FALSE(child<QPushButton>(&dialog, name)->autoDefault()) << name;
    }
    // The style sheet is compared as plain text, so even a changed space in it fails.
    EXPECT_EQ(child<QPushButton>(&dialog, "pushButton_eraseConfigure")->styleSheet(),
              QStringLiteral("background-color: rgb(255, 0, 0);"));
    // Only the width is limited for this box; the cells test checks the full maximum sizes of all
    // five group boxes.
    EXPECT_EQ(child<QGroupBox>(&dialog, "deviceGroupBox_4")->maximumWidth(), 250);

    // Its own tree: every row expanded, not editable, the position text
    // waiting for a click.
    auto *view = child<QTreeView>(&dialog, "view");
    EXPECT_EQ(view->minimumSize(), QSize(600, 600));
    // An ASSERT, because the lines below dereference the view's model. The view has to show the
    // very model object the dialog hands out, not an equal one.
    ASSERT_EQ(view->model(), dialog.treeModel());
    // The three top-level rows are also the bound of the loop below; both numbers change together
    // when the tree gains a top-level row.
    ASSERT_EQ(view->model()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(view->isExpanded(view->model()->index(row, 0))) << row;
    }
    EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
    // Column widths are set by the dialog; only the first and the fifth column are checked.
    EXPECT_EQ(view->columnWidth(0), 200);
    EXPECT_EQ(view->columnWidth(4), 60);
    EXPECT_EQ(child<QStatusBar>(&dialog, "statusbar")->currentMessage(),
              QStringLiteral("Position: "));
    // Rows in a Qt model count from 0, so -1 cannot name a row: nothing is picked in the tree yet.
    EXPECT_EQ(dialog.treeParentRow, -1);
    EXPECT_EQ(dialog.treeRow, -1);
}

// Clicks each button once and counts the emissions of its signal. A slot connected twice, for
// instance by an explicit connect() next to Qt's automatic on_<name>_clicked connection, would
// give a count of 2. All cases share one dialog, so the order of the table is also the order of
// the clicks.
TEST_F(DialogForms, FactorySettingsButtonsEachReachTheirSlotOnce) {
    setting dialog;
    const struct {
        const char *button;
        const char *signal;
        QVariant argument;  // of the one emission, when valid
    } cases[] = {
        {"pushButton_loadConfigure", SIGNAL(send_Configure_COM(int)), 1},
        {"pushButton_eraseConfigure", SIGNAL(send_Configure_COM(int)), 3},
        {"pushButton_SendFre", SIGNAL(send_Fre_Peridic(int)), 20},
        // Checked at start: the first click stops the polls.
        {"pushButton_channel_num", SIGNAL(send_Peridic_switch(int)), 0},
        {"pushButton_force_input", SIGNAL(send_uart_force_input(UART_set_channel_intForce_t *)),
         QVariant()},
        {"pushButton_Trim_Control_0", SIGNAL(send_uart_trimAP_switch(UART_set_channel_switch_t *)),
         QVariant()},
    };
    // Two buttons share send_Configure_COM and are told apart only by the argument: 1 for the
    // update, 3 for the erase. The expected 20 is the text lineEdit_SendFre starts with.
    for (const auto &c : cases) {
        // Made anew for each case just before the click, so emissions caused by earlier buttons
        // are not counted.
        QSignalSpy spy(&dialog, c.signal);
        // click() does nothing on a disabled button, so a count of 1 also shows that the button is
        // enabled from the start.
        child<QPushButton>(&dialog, c.button)->click();
        // An ASSERT, since reading the first emission below needs one to exist. A failure ends the
        // test, and the buttons after it are not clicked.
        ASSERT_EQ(spy.count(), 1) << c.button;
        // The signals that carry a structure pointer have an invalid QVariant in the table: for
        // them only the number of emissions is checked, not the contents of the structure.
        if (c.argument.isValid()) {
            EXPECT_EQ(spy.at(0).at(0), c.argument) << c.button;
        }
    }
}

// Unlike the factory dialog, this form has no layouts to check, so its widgets are compared by
// fixed pixel geometry, together with font and focus policy.
TEST_F(DialogForms, AccessCodeScreen) {
    lockScreenW screen;
    EXPECT_EQ(screen.objectName(), QStringLiteral("lockScreenW"));
    EXPECT_EQ(screen.windowTitle(), QStringLiteral("Dialog"));
    EXPECT_EQ(screen.size(), QSize(283, 222));
    // Being modal, this screen would be taken for a box by BoxCatcher, which exempts it by the
    // class name "lockScreenW". Renaming the class means changing the name there too.
    EXPECT_EQ(screen.windowModality(), Qt::WindowModal);
    EXPECT_TRUE(screen.windowFlags().testFlag(Qt::FramelessWindowHint));
    // Window types share bits: the value of Qt::Tool contains those of Qt::Dialog and Qt::Popup.
    // The type is therefore masked out and compared whole, while the frameless hint above is a
    // single flag that testFlag() can check.
    EXPECT_EQ(screen.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    expectForm(&screen, {
                            {"infoLabel", "QLabel", "Please enter the password"},
                            {"loginButton", "QPushButton", "Login"},
                            {"lineEdit", "QLineEdit", "Limit input to 6 digits"},
                            {"cancelButton", "QPushButton", "Cancel"},
                        });
    // Rectangles are x, y, width, height inside the screen. Cancel covers x 30 to 120 and Login x
    // 150 to 240, both at y 160, so the buttons stand side by side within the width of 283.
    const struct {
        const char *name;
        QRect geometry;
        Qt::FocusPolicy focus;
    } places[] = {
        {"infoLabel", {20, 20, 241, 31}, Qt::ClickFocus},
        {"loginButton", {150, 160, 91, 31}, Qt::StrongFocus},
        {"lineEdit", {40, 80, 191, 41}, Qt::ClickFocus},
        {"cancelButton", {30, 160, 91, 31}, Qt::StrongFocus},
    };
    for (const auto &p : places) {
        auto *widget = child<QWidget>(&screen, p.name);
        EXPECT_EQ(widget->geometry(), p.geometry) << p.name;
        EXPECT_EQ(widget->focusPolicy(), p.focus) << p.name;
        // QFont::family() returns the family that was asked for, not the one the system picked, so
        // this passes on a machine without that font.
        EXPECT_EQ(widget->font().family(), QStringLiteral("宋体")) << p.name;
        EXPECT_EQ(widget->font().pointSize(), 10) << p.name;
    }
    auto *edit = child<QLineEdit>(&screen, "lineEdit");
    // The digits stay readable while they are typed; they are not masked as in a password field.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    auto *validator = qobject_cast<const QRegExpValidator *>(edit->validator());
    ASSERT_NE(validator, nullptr);
    // A QRegExpValidator matches the whole text: "12345" may be typed as an unfinished input,
    // "123456" is acceptable and a seventh digit is refused. It does not apply to text set by
    // code, which is why the hint checked above can stand in the edit.
    EXPECT_EQ(validator->regExp().pattern(), QStringLiteral("[0-9]{6}"));
    EXPECT_EQ(child<QLabel>(&screen, "infoLabel")->styleSheet(),
              QStringLiteral("color: rgb(76, 76, 76);"));
    // Only the start of the style sheet is compared. The two adjacent literals join into one image
    // path, and whatever follows the first line break is left open.
    EXPECT_TRUE(child<QPushButton>(&screen, "cancelButton")
                    ->styleSheet()
                    .startsWith(QLatin1String("QPushButton{border-image: url(:/new/prefix1/image/"
                                              "widget_lockimag/cancel.png)}\n")));
}

// Checks the initial state first, then fills in three keys and checks the numbers the two send
// buttons emit. The initial checks have to come first, because the second part changes the dialog.
TEST_F(DialogForms, ButtonRemapDialog) {
    Remap remap;
    EXPECT_EQ(remap.objectName(), QStringLiteral("Remap"));
    EXPECT_EQ(remap.windowTitle(), QStringLiteral("Key Remap"));
    EXPECT_EQ(remap.size(), QSize(341, 300));
    EXPECT_EQ(remap.deviceTypeFlag, 0);
    expectForm(&remap, {
                           {"tabWidget", "QTabWidget", nullptr},
                           {"label_3", "QLabel", "Default"},
                           {"label_4", "QLabel", "New Conf"},
                           {"label", "QLabel", "Trim UP"},
                           {"sys_up", "QLineEdit", ""},
                           {"user_up", "QLineEdit", ""},
                           {"label_2", "QLabel", "Trim Down"},
                           {"sys_down", "QLineEdit", ""},
                           {"user_down", "QLineEdit", ""},
                           {"save", "QPushButton", "Send"},
                           {"read", "QPushButton", "Read"},
                           {"label_5", "QLabel", "Key Set"},
                           {"label_7", "QLabel", "Default"},
                           {"sys_oh", "QLineEdit", ""},
                           {"label_8", "QLabel", "New Conf"},
                           {"user_oh", "QLineEdit", ""},
                           {"send", "QPushButton", "Send"},
                           {"flash", "QPushButton", "Read"},
                       });
    auto *tabs = child<QTabWidget>(&remap, "tabWidget");
    EXPECT_EQ(tabTexts(tabs), QStringList({"Trim", "Synchronization"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    // The second page has the same object name as its caption. The columns test uses this name as
    // the parent of the widgets on that tab.
    EXPECT_EQ(tabs->widget(1)->objectName(), QStringLiteral("Synchronization"));
    // isHidden() tells whether the widget itself was hidden. isVisible() would prove nothing here:
    // the dialog is not shown, so it is false for every child.
    EXPECT_TRUE(child<QWidget>(&remap, "read")->isHidden());
    EXPECT_TRUE(child<QWidget>(&remap, "flash")->isHidden());
    // The sys_ fields only display a value, while the user_ fields below take the input.
    for (const char *name : {"sys_up", "sys_down", "sys_oh"}) {
        EXPECT_TRUE(child<QLineEdit>(&remap, name)->isReadOnly()) << name;
    }
    for (const char *name : {"user_up", "user_down", "user_oh"}) {
        EXPECT_FALSE(child<QLineEdit>(&remap, name)->isReadOnly()) << name;
    }
    EXPECT_EQ(Remap::validButtons.size(), 14u);

    remap.deviceTypeFlag = 1;
    child<QLineEdit>(&remap, "user_up")->setText(QStringLiteral("3"));
    child<QLineEdit>(&remap, "user_down")->setText(QStringLiteral("4"));
    child<QLineEdit>(&remap, "user_oh")->setText(QStringLiteral("9"));
    // Both lists hold int although the signals carry uint16_t and uint8_t: a failed comparison
    // then prints the keys as numbers, where a uint8_t would be printed as a character.
    QVector<int> trim;
    QVector<int> master;
    QObject::connect(&remap, &Remap::saveKeySet, [&](uint16_t keys) { trim << keys; });
    QObject::connect(&remap, &Remap::masterkey, [&](uint8_t key) { master << key; });
    child<QPushButton>(&remap, "save")->click();
    child<QPushButton>(&remap, "send")->click();
    // The two trim keys travel in one 16-bit number, the up key in the high byte and the down key
    // in the low byte: 3 * 256 + 4 = 772. One entry in each list also shows that neither button
    // sends the other one's signal or sends its own twice.
    EXPECT_EQ(trim, QVector<int>{772});
    EXPECT_EQ(master, QVector<int>{9});
}

// Checks texts and initial state across all three tabs. The lookup goes by object name, so widgets
// on tabs that are not current are found as well.
TEST_F(DialogForms, ProfileAndFirmwareDialog) {
    SetConf conf;
    EXPECT_EQ(conf.objectName(), QStringLiteral("SetConf"));
    EXPECT_EQ(conf.windowTitle(), QStringLiteral("Profile Settings"));
    EXPECT_EQ(conf.size(), QSize(307, 216));
    expectForm(&conf, {
                          {"tabWidget", "QTabWidget", nullptr},
                          {"flash", "QPushButton", "Read Configure"},
                          {"change", "QPushButton", "Change"},
                          {"label_51", "QLabel", "pitch"},
                          {"label_49", "QLabel", "damping_variable"},
                          {"label_48", "QLabel", "inertia_variable"},
                          {"label_50", "QLabel", "HW_default_speed"},
                          {"label_52", "QLabel", "roll"},
                          {"pitch_dam", "QLineEdit", "0.0"},
                          {"pitch_ine", "QLineEdit", "0.0"},
                          {"pitch_spd", "QLineEdit", "0.0"},
                          {"roll_dam", "QLineEdit", "0.0"},
                          {"roll_ine", "QLineEdit", "0.0"},
                          {"roll_spd", "QLineEdit", "0.0"},
                          {"load", "QPushButton", "Load Profile"},
                          {"save", "QPushButton", "Save Profile"},
                          {"reset", "QPushButton", "Factory Reset"},
                          {"ready", "QPushButton", "Enter Boot Mode"},
                          {"exit", "QPushButton", "Exit Boot Mode"},
                          {"loadfirm", "QPushButton", "Load Firmware"},
                          {"start", "QPushButton", "Start Update"},
                          {"bar", "QProgressBar", nullptr},
                      });
    auto *tabs = child<QTabWidget>(&conf, "tabWidget");
    EXPECT_EQ(tabTexts(tabs), QStringList({"Modify", "profile", "Fireware Update"}));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(child<QPushButton>(&conf, "reset")->styleSheet(),
              QStringLiteral("background-color: rgb(255, 0, 0);"));
    EXPECT_EQ(child<QPushButton>(&conf, "ready")->styleSheet(),
              QStringLiteral("background-color: rgb(0, 255, 255);"));
    auto *bar = child<QProgressBar>(&conf, "bar");
    // The progress bar is hidden on its own account, not merely because its tab is not the current
    // one. It starts at 0 and will show its percentage text once it appears.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(bar->isTextVisible());
}

// The same scheme as for the factory dialog, without arguments: confSend carries an int, but only
// the number of its emissions is checked.
TEST_F(DialogForms, ProfileAndFirmwareButtonsEachEmitTheirRequestOnce) {
    SetConf conf;
    const struct {
        const char *button;
        const char *signal;
    } cases[] = {
        {"flash", SIGNAL(confGet())},         {"change", SIGNAL(confSend(int))},
        {"load", SIGNAL(loadProfile())},      {"save", SIGNAL(saveProfile())},
        {"reset", SIGNAL(factoryreset())},    {"ready", SIGNAL(readyupdate())},
        {"loadfirm", SIGNAL(loadFirmware())}, {"start", SIGNAL(startUpdate())},
        {"exit", SIGNAL(exitbootmode())},
    };
    for (const auto &c : cases) {
        QSignalSpy spy(&conf, c.signal);
        // The click works although the dialog is not shown and some buttons are on tabs that are
        // not current.
        child<QPushButton>(&conf, c.button)->click();
        // An EXPECT is enough, as nothing is read from the spy afterwards, and the remaining
        // buttons are still tried after a failure.
        EXPECT_EQ(spy.count(), 1) << c.button;
    }
}

// Where each widget of the factory dialog sits: the cells and spans of its
// grids and the maximum sizes of its group boxes.
TEST_F(DialogForms, FactorySettingsDialogCells) {
    setting dialog;
    // The outer grid has two columns: the five group boxes in rows 0 to 4 on the left, and on the
    // right the tree over rows 0 to 3 with the status bar in row 4, next to deviceGroupBox_4. The
    // grids after it are the insides of those boxes. In gridLayout_3 four of the items are layouts
    // themselves; they appear here by their layout names and are opened up in the expectBoxes call
    // below.
    expectGrids(&dialog, {
                             {"gridLayout_5",
                              "setting",
                              {{"deviceGroupBox_5", 0, 0},
                               {"deviceGroupBox_6", 1, 0},
                               {"deviceGroupBox_2", 2, 0},
                               {"deviceGroupBox_3", 3, 0},
                               {"deviceGroupBox_4", 4, 0},
                               {"view", 0, 1, 4, 1},
                               {"statusbar", 4, 1}}},
                             {"gridLayout",
                              "deviceGroupBox_5",
                              {{"pushButton_loadConfigure", 0, 0, 1, 3},
                               {"label_45", 1, 0},
                               {"lineEdit_send_value", 1, 1},
                               {"pushButton_send_value", 1, 2}}},
                             {"gridLayout_2",
                              "deviceGroupBox_6",
                              {{"pushButton_loadProfile", 0, 0},
                               {"pushButton_saveProfile", 0, 1},
                               {"pushButton_eraseConfigure", 1, 0, 1, 2}}},
                             {"gridLayout_24",
                              "deviceGroupBox_2",
                              {{"lineEdit_SendFre", 0, 0},
                               {"pushButton_SendFre", 0, 1, 1, 2},
                               {"pushButton_channel_num", 1, 0, 1, 3}}},
                             {"gridLayout_3",
                              "deviceGroupBox_3",
                              {{"label_4", 0, 0},
                               {"horizontalLayout", 1, 0},
                               {"horizontalLayout_2", 2, 0},
                               {"horizontalLayout_3", 3, 0},
                               {"horizontalLayout_4", 4, 0},
                               {"pushButton_Trim_Control_0", 5, 0}}},
                             {"gridLayout_4",
                              "deviceGroupBox_4",
                              {{"label_13", 0, 0},
                               {"label_39", 0, 1},
                               {"lineEdit_force_input", 1, 0},
                               {"lineEdit_aero_offset", 1, 1},
                               {"lineEdit_aero_gradient", 1, 2},
                               {"pushButton_force_input", 1, 3},
                               {"label_41", 2, 1},
                               {"label_42", 2, 2}}},
                         });
    // Each caption under the line edit above it.
    expectBoxes(
        &dialog,
        {
            {"horizontalLayout",
             "deviceGroupBox_3",
             {"lineEdit_switch_0", "lineEdit_Trim_init", "lineEdit_Trim_2", "lineEdit_ap_vel_0"}},
            {"horizontalLayout_2",
             "deviceGroupBox_3",
             {"label_30", "label_48", "label_31", "label_32"}},
            {"horizontalLayout_3",
             "deviceGroupBox_3",
             {"lineEdit_switch_hw_trim", "lineEdit_switch_hw_trim_vel", "lineEdit_switch_coupled"}},
            {"horizontalLayout_4", "deviceGroupBox_3", {"label_38", "label_44", "label_40"}},
        });
    // QWIDGETSIZE_MAX is Qt's value for no limit, so deviceGroupBox_4 may grow in height but stays
    // at most 250 wide like the others.
    const struct {
        const char *box;
        QSize maximum;
    } maxima[] = {
        {"deviceGroupBox_5", {250, 120}},
        {"deviceGroupBox_6", {250, 120}},
        {"deviceGroupBox_2", {250, 100}},
        {"deviceGroupBox_3", {250, 180}},
        {"deviceGroupBox_4", {250, QWIDGETSIZE_MAX}},
    };
    for (const auto &m : maxima) {
        const QSize size = child<QGroupBox>(&dialog, m.box)->maximumSize();
        // Compared as a pair of ints, which GoogleTest prints as two readable numbers when the
        // sizes differ.
        EXPECT_EQ(std::make_pair(size.width(), size.height()),
                  std::make_pair(m.maximum.width(), m.maximum.height()))
            << m.box;
    }
}

// The remap dialog's columns: which column holds each caption and field, in
// order from the top, and the tab each column and button is on.
TEST_F(DialogForms, ButtonRemapDialogColumns) {
    Remap remap;
    // On the first tab the columns read across as a table: "Default" stands for the sys_ fields
    // and "New Conf" for the user_ fields of the columns beside it. On the second tab each caption
    // is in the same column as its field, above it.
    expectBoxes(
        &remap,
        {
            {"verticalLayout_3", "verticalLayoutWidget_3", {"label_3", "label_4"}},
            {"verticalLayout_2", "verticalLayoutWidget_2", {"label", "sys_up", "user_up"}},
            {"verticalLayout", "verticalLayoutWidget", {"label_2", "sys_down", "user_down"}},
            {"verticalLayout_4", "verticalLayoutWidget_4", {"label_5"}},
            {"verticalLayout_5", "verticalLayoutWidget_5", {"label_7", "sys_oh"}},
            {"verticalLayout_6", "verticalLayoutWidget_6", {"label_8", "user_oh"}},
        });
    // Completes the check above: it ties each column's widget to a tab page. The four buttons are
    // in no column and are direct children of their page.
    expectParents(&remap, {
                              {"verticalLayoutWidget_3", "tab"},
                              {"verticalLayoutWidget_2", "tab"},
                              {"verticalLayoutWidget", "tab"},
                              {"save", "tab"},
                              {"read", "tab"},
                              {"verticalLayoutWidget_4", "Synchronization"},
                              {"verticalLayoutWidget_5", "Synchronization"},
                              {"verticalLayoutWidget_6", "Synchronization"},
                              {"send", "Synchronization"},
                              {"flash", "Synchronization"},
                          });
    // Together with the check of the second page in ButtonRemapDialog, this ties the parent names
    // above to the tab order: "tab" is "Trim", index 0.
    auto *tabs = child<QTabWidget>(&remap, "tabWidget");
    EXPECT_EQ(tabs->widget(0)->objectName(), QStringLiteral("tab"));
}

// The profile and firmware dialog's cells: the pitch and roll grids side by
// side on "Modify", and the grids of the other two tabs.
TEST_F(DialogForms, ProfileAndFirmwareDialogCells) {
    SetConf conf;
    // The row captions exist only in the pitch grid, so the two grids have to agree row by row:
    // row 1 is damping, row 2 inertia and row 3 speed, for pitch_dam and roll_dam, pitch_ine and
    // roll_ine, pitch_spd and roll_spd. Moving a row in one grid alone would put a roll field next
    // to the wrong caption. On the other tabs, reset and bar span both columns.
    expectGrids(
        &conf,
        {
            {"gridLayout_4",
             "horizontalLayoutWidget_2",
             {{"label_51", 0, 1},
              {"label_49", 1, 0},
              {"pitch_dam", 1, 1},
              {"label_48", 2, 0},
              {"pitch_ine", 2, 1},
              {"label_50", 3, 0},
              {"pitch_spd", 3, 1}}},
            {"gridLayout_5",
             "horizontalLayoutWidget_2",
             {{"label_52", 0, 0}, {"roll_dam", 1, 0}, {"roll_ine", 2, 0}, {"roll_spd", 3, 0}}},
            {"gridLayout_2",
             "gridLayoutWidget",
             {{"load", 0, 0}, {"save", 0, 1}, {"reset", 1, 0, 1, 2}}},
            {"gridLayout_3",
             "gridLayoutWidget_2",
             {{"ready", 0, 0},
              {"exit", 0, 1},
              {"loadfirm", 1, 0},
              {"start", 1, 1},
              {"bar", 2, 0, 1, 2}}},
        });
    // The pitch and roll grids are items of horizontalLayout_2, with pitch on the left. That is
    // why both name horizontalLayoutWidget_2 as their holder above.
    expectBoxes(
        &conf,
        {
            {"horizontalLayout", "horizontalLayoutWidget", {"flash", "change"}},
            {"horizontalLayout_2", "horizontalLayoutWidget_2", {"gridLayout_4", "gridLayout_5"}},
        });
    // The holders of the layouts sit directly on the pages, which places every button and field of
    // the grids on its tab.
    expectParents(&conf, {
                             {"horizontalLayoutWidget", "tab"},
                             {"horizontalLayoutWidget_2", "tab"},
                             {"gridLayoutWidget", "tab_2"},
                             {"gridLayoutWidget_2", "tab_3"},
                         });
    auto *tabs = child<QTabWidget>(&conf, "tabWidget");
    // The page names in index order connect the parents above with the captions checked in
    // ProfileAndFirmwareDialog: "tab" is "Modify", "tab_2" is "profile" and "tab_3" is "Fireware
    // Update".
    const QStringList pages{tabs->widget(0)->objectName(), tabs->widget(1)->objectName(),
                            tabs->widget(2)->objectName()};
    EXPECT_EQ(pages, QStringList({"tab", "tab_2", "tab_3"}));
}
