// The main window's form built on a plain QMainWindow: every object by name and
// class, ranges and initial values, enabled and checked states, texts, items,
// menus, tab order, placement, and what setupUi and retranslateUi do.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLCDNumber>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>
#include <QTreeView>
#include <ostream>
#include <type_traits>
#include <vector>

#include "ui_karvcurve.h"

// Readable failure messages for texts and text lists.
void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Each test builds a form of its own, so changes made in one test never reach another. The window
// owns the widgets and ui merely points at them, so both must live equally long.
struct Form {
    QMainWindow window;
    Ui::karvcurve ui;
    Form() { ui.setupUi(&window); }

    template <class T = QObject>
    T *get(const char *name) const {
        // The search goes through the whole tree below the window, and the window itself is not
        // part of it. With the default T it also finds actions and layouts, which are not widgets.
        const auto found = window.findChildren<T *>(QString::fromLatin1(name));
        // None and more than one both give nullptr, so a single null check in a test covers a
        // missing name as well as a duplicate one.
        return found.size() == 1 ? found.first() : nullptr;
    }
};

// Named widgets of the form, without the ones Qt makes inside its own widgets.
QList<QWidget *> namedWidgets(const QMainWindow &window) {
    QList<QWidget *> out;
    for (QWidget *w : window.findChildren<QWidget *>()) {
        // findChildren also returns the parts Qt builds into compound widgets, such as the line
        // edit inside a spin box, whose names start with qt_. The scroll buttons of a tab bar are
        // recognised by their parent instead.
        const bool internal = w->objectName().startsWith(QLatin1String("qt_")) ||
                              qobject_cast<QTabBar *>(w->parentWidget());
        // A widget without a name cannot be looked up in the tables, so it is left out rather than
        // reported.
        if (!w->objectName().isEmpty() && !internal) {
            out << w;
        }
    }
    return out;
}

// The names are sorted, so comparing two sets does not depend on the order in which the widgets
// were created. Duplicates are kept and would make a comparison fail.
QStringList names(const QList<QWidget *> &widgets) {
    QStringList out;
    for (QWidget *w : widgets)
        out << w->objectName();
    out.sort();
    return out;
}

// Works on its own copy and is the counterpart of names(): expected lists can be written in any
// order, as both sides are sorted before they meet.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// ---------------------------------------------------------------------------
// Every object of the form: the Ui member has the class, and a search of the
// window finds exactly one object of that name, the same one.
struct Member {
    // One row of the object table. The pointer comes from the Ui struct, the two strings from the
    // same macro arguments, so a row cannot name one object and point to another.
    QObject *object;
    const char *name;
    const char *className;
};

// The lambda is called on the spot, because a static_assert cannot stand inside an initialiser by
// itself. decltype(ui.n) gives the declared pointer type, so a member of another class stops the
// build. M(QMenu, menuMore) yields the pointer ui.menuMore with the strings "menuMore" and
// "QMenu". The macro needs a variable called ui in scope.
#define M(cls, n)                                                                          \
    Member {                                                                               \
        [&] {                                                                              \
            static_assert(std::is_same<decltype(ui.n), cls *>::value, #n " is not " #cls); \
            return static_cast<QObject *>(ui.n);                                           \
        }(),                                                                               \
            #n, #cls                                                                       \
    }

// The rows hold plain pointers into the form, so the result must not outlive the form it was made
// from. A new named widget needs a row here, or the last loop of the next test fails.
std::vector<Member> members(const Ui::karvcurve &ui) {
    return {
        // Actions, menus, bars.
        M(QAction, action1111),
        M(QAction, action_1),
        M(QAction, action_2),
        M(QAction, action_3),
        M(QAction, actionAbout_Application),
        M(QAction, actionHardware),
        M(QAction, actionAbout_Hardware),
        M(QAction, actionKey_Remap),
        M(QAction, actionConf_Setting),
        M(QMenuBar, menubar),
        M(QMenu, menu_settings),
        M(QMenu, menuMore),
        M(QStatusBar, statusbar),
        // Containers and pages.
        M(QWidget, centralwidget),
        M(QTabWidget, tabWidget),
        M(QWidget, tab_2),
        M(QWidget, tab_6),
        M(QWidget, tab_4),
        M(QTabWidget, tabWidget_2),
        M(QWidget, tab_3),
        M(QTabWidget, tabWidget_3),
        M(QWidget, tab_5),
        M(QWidget, tab_7),
        M(QWidget, tab_8),
        M(QWidget, tab_9),
        M(QWidget, tab_10),
        M(QWidget, tab),
        M(QWidget, horizontalLayoutWidget),
        M(QWidget, horizontalLayoutWidget_2),
        M(QWidget, formLayoutWidget),
        M(QWidget, formLayoutWidget_2),
        M(QWidget, formLayoutWidget_3),
        M(QWidget, formLayoutWidget_4),
        M(QWidget, formLayoutWidget_5),
        M(QWidget, formLayoutWidget_6),
        // Layouts.
        M(QGridLayout, gridLayout),
        M(QGridLayout, gridLayout_2),
        M(QGridLayout, gridLayout_3),
        M(QGridLayout, gridLayout_4),
        M(QGridLayout, gridLayout_5),
        M(QGridLayout, gridLayout_6),
        M(QGridLayout, gridLayout_7),
        M(QGridLayout, gridLayout_8),
        M(QGridLayout, gridLayout_9),
        M(QGridLayout, gridLayout_10),
        M(QGridLayout, gridLayout_11),
        M(QGridLayout, gridLayout_12),
        M(QGridLayout, gridLayout_13),
        M(QGridLayout, gridLayout_14),
        M(QGridLayout, gridLayout_15),
        M(QGridLayout, gridLayout_16),
        M(QGridLayout, gridLayout_17),
        M(QGridLayout, gridLayout_18),
        M(QGridLayout, gridLayout_19),
        M(QGridLayout, gridLayout_20),
        M(QGridLayout, gridLayout_21),
        M(QGridLayout, gridLayout_22),
        M(QGridLayout, gridLayout_23),
        M(QGridLayout, gridLayout_24),
        M(QGridLayout, gridLayout_25),
        M(QGridLayout, gridLayout_26),
        M(QGridLayout, gridLayout_27),
        M(QGridLayout, gridLayout_28),
        M(QGridLayout, gridLayout_29),
        M(QGridLayout, gridLayout_30),
        M(QGridLayout, gridLayout_31),
        M(QGridLayout, gridLayout_32),
        M(QGridLayout, gridLayout_33),
        M(QGridLayout, _2),
        M(QVBoxLayout, verticalLayout),
        M(QVBoxLayout, verticalLayout_2),
        M(QVBoxLayout, verticalLayout_3),
        M(QHBoxLayout, horizontalLayout),
        M(QHBoxLayout, horizontalLayout_2),
        M(QHBoxLayout, horizontalLayout_3),
        M(QHBoxLayout, horizontalLayout_4),
        M(QHBoxLayout, horizontalLayout_5),
        M(QHBoxLayout, horizontalLayout_6),
        // Group boxes.
        M(QGroupBox, deviceGroupBox_2),
        M(QGroupBox, deviceGroupBox),
        M(QGroupBox, deviceGroupBox_3),
        M(QGroupBox, groupBox_6),
        M(QGroupBox, serialPortGroupBox_12),
        M(QGroupBox, serialPortGroupBox_7),
        M(QGroupBox, serialPortGroupBox_8),
        M(QGroupBox, deviceGroupBox_5),
        M(QGroupBox, deviceGroupBox_6),
        M(QGroupBox, deviceGroupBox_7),
        M(QGroupBox, Sys),
        M(QGroupBox, Configure),
        M(QGroupBox, setting),
        M(QGroupBox, TrimSet),
        M(QGroupBox, yoke),
        M(QGroupBox, Turbulences),
        M(QGroupBox, motor),
        M(QGroupBox, Stick),
        M(QGroupBox, Ground),
        M(QGroupBox, groupBox),
        M(QGroupBox, AP),
        M(QGroupBox, serialPortGroupBox_11),
        M(QGroupBox, groupBox_5),
        M(QGroupBox, serialPortGroupBox_13),
        M(QGroupBox, Test),
        M(QGroupBox, serialPortGroupBox_9),
        M(QGroupBox, serialPortGroupBox_10),
        // Single widgets.
        M(QTextEdit, textEdit_Debug),
        M(QCustomPlot, customplot1),
        M(QTreeView, view),
        M(QProgressBar, updatabar),
        M(QComboBox, comboBox_port),
        M(QComboBox, devicesComboBox_FSimSW),
        M(QComboBox, serial),
        M(QSlider, Ground_type),
        M(QLCDNumber, LCD_AoA),
        M(QLCDNumber, LCD_airspeed),
        M(QLCDNumber, LCD_gs),
        M(QLCDNumber, LCD_rpm),
        M(QLCDNumber, LCD),
        // Push buttons.
        M(QPushButton, pushButton_searchPort),
        M(QPushButton, pushButton_closePort),
        M(QPushButton, pushButton_openPort),
        M(QPushButton, pushButton_Disconnect_Fsim),
        M(QPushButton, pushButton_connect_Fsim),
        M(QPushButton, pushButton_channel_0),
        M(QPushButton, pushButton_channel_1),
        M(QPushButton, pushButtonFocPos),
        M(QPushButton, pushButton_loadConfigure),
        M(QPushButton, pushButton_saveConfigure),
        M(QPushButton, pushButton_send_value),
        M(QPushButton, pushButton_loadProfile),
        M(QPushButton, pushButton_saveProfile),
        M(QPushButton, pushButton_FactoryReset),
        M(QPushButton, ReadyUpdata),
        M(QPushButton, ExitBoot),
        M(QPushButton, pushButton_loadFireware),
        M(QPushButton, pushButton_startUpdate),
        M(QPushButton, conf_save),
        M(QPushButton, conf_apply),
        M(QPushButton, btn_test),
        M(QPushButton, btn_disable),
        M(QPushButton, btn_apply),
        M(QPushButton, pushButton_yoke_coupled_enable),
        M(QPushButton, pushButton_yoke_coupled_disable),
        M(QPushButton, softTrim_enable_2),
        M(QPushButton, softTrim_disable_2),
        M(QPushButton, pushButton),
        M(QPushButton, pushButton_yoke_phy_enable),
        M(QPushButton, pushButton_yoke_phy_disable),
        M(QPushButton, pushButton_yoke_phy_change),
        M(QPushButton, pushButton_yoke_HWtrim_enable),
        M(QPushButton, pushButton_yoke_HWtrim_disable),
        M(QPushButton, pushButton_yoke_HWTrim_change),
        // Check boxes.
        M(QCheckBox, defult_conf),
        M(QCheckBox, user_conf),
        M(QCheckBox, Trimstate),
        M(QCheckBox, yoke_checkBox),
        M(QCheckBox, wash_checkBox),
        M(QCheckBox, Turbulences_enable_state),
        M(QCheckBox, Motor_checkBox),
        M(QCheckBox, yoke_enginetype),
        M(QCheckBox, Stick_enable_state),
        M(QCheckBox, Stick_user_state),
        M(QCheckBox, Stick_overspeed_state),
        M(QCheckBox, Ground_enable_state),
        M(QCheckBox, Ground_landing),
        M(QCheckBox, AP_enable),
        M(QCheckBox, dynamic_state),
        M(QCheckBox, AP_enable_2),
        // Line edits.
        M(QLineEdit, lineEdit_airplane_speed),
        M(QLineEdit, lineEdit_pos_0),
        M(QLineEdit, lineEdit_com_force_0),
        M(QLineEdit, lineEdit_trim_pos_0),
        M(QLineEdit, lineEdit_Temperature),
        M(QLineEdit, lineEdit_send_value),
        M(QLineEdit, SoftHeight),
        M(QLineEdit, lineEdit_speed_aeroforce_start),
        M(QLineEdit, lineEdit_speed_at_middle),
        M(QLineEdit, lineEdit_speed_HW_trim),
        M(QLineEdit, l1),
        M(QLineEdit, l2),
        M(QLineEdit, l3),
        M(QLineEdit, l4),
        M(QLineEdit, l5),
        M(QLineEdit, l6),
        M(QLineEdit, l7),
        M(QLineEdit, l8),
        M(QLineEdit, l9),
        M(QLineEdit, l10),
        M(QLineEdit, l11),
        M(QLineEdit, l12),
        M(QLineEdit, l13),
        M(QLineEdit, l14),
        M(QLineEdit, l15),
        M(QLineEdit, l16),
        M(QLineEdit, l17),
        M(QLineEdit, lineEdit_18),
        M(QLineEdit, lineEdit_19),
        M(QLineEdit, lineEdit_20),
        M(QLineEdit, l21),
        M(QLineEdit, l22),
        M(QLineEdit, l23),
        M(QLineEdit, l24),
        M(QLineEdit, l25),
        M(QLineEdit, l26),
        // Spin boxes.
        M(QSpinBox, yoke_spinBox_force),
        M(QSpinBox, yoke_spinBox_min),
        M(QSpinBox, yoke_spinBox_max),
        M(QSpinBox, yoke_Affect_min),
        M(QSpinBox, yoke_Affect_max),
        M(QSpinBox, Turbulences_precent_min),
        M(QSpinBox, Turbulences_precent_max),
        M(QSpinBox, Turbulences_precent_Sensitivity),
        M(QSpinBox, Turbulences_precent_ramp),
        M(QSpinBox, Motor_spinBox_force),
        M(QSpinBox, Stick_precent_force),
        M(QSpinBox, Stick_speed_min),
        M(QSpinBox, Stick_speed_max),
        M(QSpinBox, Stick_overspeed),
        M(QSpinBox, Ground_precent_min),
        M(QSpinBox, Ground_precent_max),
        M(QSpinBox, Ground_take_speed),
        M(QSpinBox, Ground_Landing_present),
        M(QSpinBox, ias),
        M(QSpinBox, RPM),
        M(QSpinBox, AoA),
        M(QSpinBox, spinBox_4),
        M(QSpinBox, spinBox_5),
        M(QSpinBox, spinBox_6),
        M(QSpinBox, spinBox_7),
        M(QSpinBox, spinBox_8),
        M(QDoubleSpinBox, pos2),
        M(QDoubleSpinBox, pos3),
        M(QDoubleSpinBox, pos4),
        M(QDoubleSpinBox, pos5),
        M(QDoubleSpinBox, foc2),
        M(QDoubleSpinBox, foc3),
        M(QDoubleSpinBox, foc4),
        M(QDoubleSpinBox, foc5),
        M(QDoubleSpinBox, Ground_height),
        M(QDoubleSpinBox, Stick_AoA_min),
        M(QDoubleSpinBox, Stick_AoA_max),
        M(QDoubleSpinBox, dynamic_spd),
        M(QDoubleSpinBox, dynamic_spd_2),
        M(QDoubleSpinBox, dynamic_spd_3),
        M(QDoubleSpinBox, dynamic_spd_4),
        M(QDoubleSpinBox, dynamic_ratio),
        M(QDoubleSpinBox, dynamic_ratio_2),
        M(QDoubleSpinBox, dynamic_zone),
        M(QDoubleSpinBox, dynamic_zone_2),
        M(QDoubleSpinBox, softTrim),
        // Labels.
        M(QLabel, label_69),
        M(QLabel, label_49),
        M(QLabel, label),
        M(QLabel, label_2),
        M(QLabel, label_deviceLed),
        M(QLabel, label_deviceConState),
        M(QLabel, label_flightSimLed),
        M(QLabel, label_flightSimConState),
        M(QLabel, label_faultLed),
        M(QLabel, label_faultState),
        M(QLabel, label_faultLed_2),
        M(QLabel, label_faultState_2),
        M(QLabel, label_faultLed_3),
        M(QLabel, label_faultState_3),
        M(QLabel, label_50),
        M(QLabel, label_51),
        M(QLabel, label_52),
        M(QLabel, label_56),
        M(QLabel, label_53),
        M(QLabel, label_54),
        M(QLabel, label_55),
        M(QLabel, label_59),
        M(QLabel, label_60),
        M(QLabel, label_61),
        M(QLabel, label_45),
        M(QLabel, yoke_lable_ldle_9),
        M(QLabel, yoke_lable_ldle_7),
        M(QLabel, yoke_lable_ldle_8),
        M(QLabel, yoke_lable_ldle_4),
        M(QLabel, label_11),
        M(QLabel, Ground_Height_2),
        M(QLabel, Ground_Height),
        M(QLabel, label_12),
        M(QLabel, yoke_lable_enable),
        M(QLabel, yoke_lable_force),
        M(QLabel, yoke_lable_min),
        M(QLabel, yoke_lable_max),
        M(QLabel, yoke_lable_ldle),
        M(QLabel, yoke_lable_mami),
        M(QLabel, Turbulences_enable),
        M(QLabel, Turbulences_Forec_min),
        M(QLabel, Turbulences_Force_max),
        M(QLabel, Turbulences_Sensitivity),
        M(QLabel, Turbulences_enable_5),
        M(QLabel, Motor_lable_state),
        M(QLabel, label_13),
        M(QLabel, Motor_lable_force),
        M(QLabel, Stick_enable_lable),
        M(QLabel, Stick_force),
        M(QLabel, Stick_user_set),
        M(QLabel, Stick_Speed_min),
        M(QLabel, Stick_Speed_max),
        M(QLabel, Stick_AoA_min_deg),
        M(QLabel, Stick_AoA_max_deg),
        M(QLabel, Stick_enable_overspeed),
        M(QLabel, Ground_enable_lable),
        M(QLabel, Ground_force_min),
        M(QLabel, Ground_force_max),
        M(QLabel, Ground_Speed),
        M(QLabel, Ground_bumpy),
        M(QLabel, Ground_even),
        M(QLabel, Ground_enable_lable_2),
        M(QLabel, Ground_force_max_2),
        M(QLabel, Motor_lable_state_2),
        M(QLabel, lableAP),
        M(QLabel, AP_state),
        M(QLabel, Turbulences_enable_2),
        M(QLabel, label_14),
        M(QLabel, label_15),
        M(QLabel, yoke_lable_max_3),
        M(QLabel, yoke_lable_max_5),
        M(QLabel, yoke_lable_max_2),
        M(QLabel, yoke_lable_max_4),
        M(QLabel, yoke_lable_max_6),
        M(QLabel, yoke_lable_max_7),
        M(QLabel, yoke_lable_ldle_3),
        M(QLabel, label_3),
        M(QLabel, label_4),
        M(QLabel, label_5),
        M(QLabel, label_6),
        M(QLabel, label_7),
        M(QLabel, label_8),
        M(QLabel, label_9),
        M(QLabel, label_10),
        M(QLabel, label_63),
        M(QLabel, label_70),
        M(QLabel, label_62),
        M(QLabel, label_71),
        M(QLabel, label_66),
        M(QLabel, label_72),
        M(QLabel, label_16),
        M(QLabel, label_17),
        M(QLabel, label_18),
        M(QLabel, label_19),
        M(QLabel, label_20),
        M(QLabel, label_21),
        M(QLabel, label_22),
        M(QLabel, label_23),
        M(QLabel, label_24),
        M(QLabel, label_25),
        M(QLabel, label_26),
        M(QLabel, label_27),
        M(QLabel, label_28),
        M(QLabel, label_29),
        M(QLabel, label_30),
        M(QLabel, label_31),
        M(QLabel, label_32),
        M(QLabel, label_33),
        M(QLabel, label_34),
        M(QLabel, label_35),
        M(QLabel, label_36),
        M(QLabel, label_37),
        M(QLabel, label_38),
        M(QLabel, label_41),
        M(QLabel, label_42),
        M(QLabel, label_43),
    };
}
#undef M

// Compares table and form in both directions: each row must be found in the window, and each named
// widget of the window must have a row.
TEST(Form, EveryObjectExistsOnceWithItsClass) {
    Form f;
    const auto table = members(f.ui);
    QSet<QString> seen;
    for (const Member &m : table) {
        SCOPED_TRACE(m.name);
        const QString name = QString::fromLatin1(m.name);
        // The set remembers the names already met. A name listed twice would otherwise pass all
        // the checks below twice and go unnoticed.
        EXPECT_FALSE(seen.contains(name)) << "listed twice";
        seen.insert(name);
        // Fatal, because the lines below dereference the pointer. It also catches a Ui member that
        // setupUi left null.
        ASSERT_NE(m.object, nullptr);
        EXPECT_EQ(m.object->objectName(), name);
        // The macro checked the declared pointer type at build time; this checks the class of the
        // object itself. An instance of a subclass with its own meta-object would fit the pointer
        // but fail here.
        EXPECT_STREQ(m.object->metaObject()->className(), m.className);
        const auto found = f.window.findChildren<QObject *>(name);
        // Exactly one hit is required before first() is used, which rules out a second object
        // under the same name anywhere in the window.
        ASSERT_EQ(found.size(), 1);
        EXPECT_EQ(found.first(), m.object);
    }
    // Nothing named in the form is missing from the table.
    for (QWidget *w : namedWidgets(f.window)) {
        EXPECT_TRUE(seen.contains(w->objectName())) << qPrintable(w->objectName());
    }
}

// The search is for QObject, so an action, a layout or a widget under one of these names would
// fail alike. Connection by name depends on object names, so a name that appears here could start
// to match a slot.
TEST(Form, NamesWithoutObjectAreAbsent) {
    Form f;
    for (const char *name : {"yoke_Rudder", "yoke_Elevator", "yoke_Aileron",
                             "Ground_Elevator_state", "Ground_Aileron_state", "Ground_Rudder_state",
                             "Stick_Elevator", "Stick_Rudder", "pushButton_2", "Ini_rename"}) {
        EXPECT_TRUE(f.window.findChildren<QObject *>(QString::fromLatin1(name)).isEmpty()) << name;
    }
}

// ---------------------------------------------------------------------------
TEST(Form, WindowFrame) {
    Form f;
    // The window had no name before setupUi, so it takes the name of the form. The next test
    // covers a window that was named beforehand.
    EXPECT_EQ(f.window.objectName(), QStringLiteral("karvcurve"));
    EXPECT_EQ(f.window.size(), QSize(1026, 741));
    EXPECT_EQ(f.window.windowTitle(), QStringLiteral("MainWindow"));
    EXPECT_EQ(f.window.centralWidget(), f.ui.centralwidget);
    EXPECT_EQ(f.window.menuBar(), f.ui.menubar);
    EXPECT_EQ(f.window.statusBar(), f.ui.statusbar);
    // Without a layout on the central widget the tab widget keeps the geometry it was given and
    // does not follow the size of the window.
    EXPECT_EQ(f.ui.centralwidget->layout(), nullptr);
    EXPECT_EQ(f.ui.tabWidget->parentWidget(), f.ui.centralwidget);
}

TEST(Form, SetupKeepsAnExistingObjectName) {
    // The window is built by hand here, because Form runs setupUi in its constructor and leaves no
    // moment to set a name first.
    QMainWindow window;
    window.setObjectName(QStringLiteral("mine"));
    Ui::karvcurve ui;
    ui.setupUi(&window);
    EXPECT_EQ(window.objectName(), QStringLiteral("mine"));
}

TEST(Form, ActionsMenusAndTabsInOrder) {
    Form f;
    QStringList actions;
    // Each menu owns an action of its own that stands for it in the menu bar. Asking for direct
    // children only leaves those out, and the list comes back in the order of creation.
    for (QAction *a : f.window.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly)) {
        actions << a->objectName();
        EXPECT_TRUE(a->isEnabled()) << qPrintable(a->objectName());
    }
    EXPECT_EQ(actions,
              (QStringList{"action1111", "action_1", "action_2", "action_3",
                           "actionAbout_Application", "actionHardware", "actionAbout_Hardware",
                           "actionKey_Remap", "actionConf_Setting"}));

    // Keeps the order of the list it is given, since the order of menu entries is part of what is
    // tested.
    auto texts = [](const QList<QAction *> &list) {
        QStringList out;
        for (QAction *a : list)
            out << a->text();
        return out;
    };
    // The bar holds one action per menu, and the text of that action is the title of the menu.
    // This is why menu titles can be read as action texts.
    EXPECT_EQ(texts(f.ui.menubar->actions()), (QStringList{"Tools", "Help"}));
    // Equal texts could still belong to another menu, so the identity of the two actions is
    // compared as well.
    EXPECT_EQ(f.ui.menubar->actions().value(0), f.ui.menu_settings->menuAction());
    EXPECT_EQ(f.ui.menubar->actions().value(1), f.ui.menuMore->menuAction());
    // Pointers are compared, so order and identity are both fixed. action1111, action_2, action_3
    // and actionHardware exist on the window but belong to neither menu.
    EXPECT_EQ(f.ui.menu_settings->actions(),
              (QList<QAction *>{f.ui.action_1, f.ui.actionKey_Remap, f.ui.actionConf_Setting}));
    EXPECT_EQ(f.ui.menuMore->actions(),
              (QList<QAction *>{f.ui.actionAbout_Application, f.ui.actionAbout_Hardware}));
    EXPECT_EQ(f.ui.menubar->geometry(), QRect(0, 0, 1026, 20));

    // pages holds object names and titles the visible texts. They are kept apart because code
    // refers to a page by its name while the user sees the title.
    struct Tabs {
        QTabWidget *widget;
        QStringList pages;
        QStringList titles;
    };
    // The position in each list is the tab index. In tabWidget_3 the page "test" has index 4 and
    // "tab" has index 5, and later tests use these numbers, so moving a page means changing them
    // too.
    const Tabs tabs[] = {
        {f.ui.tabWidget, {"tab_2", "tab_6", "tab_4"}, {"General", "Effects", "Configure"}},
        {f.ui.tabWidget_2, {"tab_3"}, {"General"}},
        {f.ui.tabWidget_3,
         {"tab_5", "tab_7", "tab_8", "tab_9", "tab_10", "tab"},
         {"Physics", "Stall Warning", "Ground", "Effect", "test", QString::fromUtf8("参数表")}},
    };
    for (const Tabs &t : tabs) {
        SCOPED_TRACE(qPrintable(t.widget->objectName()));
        QStringList pages, titles;
        for (int i = 0; i < t.widget->count(); ++i) {
            pages << t.widget->widget(i)->objectName();
            titles << t.widget->tabText(i);
        }
        EXPECT_EQ(pages, t.pages);
        EXPECT_EQ(titles, t.titles);
        // Each tab widget opens on its first page, whichever page was in view when the form was
        // last edited.
        EXPECT_EQ(t.widget->currentIndex(), 0);
    }
}

TEST(Form, TabWidgetSettings) {
    Form f;
    QTabWidget *main = f.ui.tabWidget;
    // With ElideNone titles are not shortened. When the tabs do not fit, the scroll buttons
    // checked below are the way to reach the rest.
    EXPECT_EQ(main->elideMode(), Qt::ElideNone);
    EXPECT_TRUE(main->usesScrollButtons());
    EXPECT_FALSE(main->documentMode());
    EXPECT_EQ(main->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(main->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    // The stretch factor belongs to the size policy and has an effect only where a layout shares
    // out space among several widgets.
    EXPECT_EQ(main->sizePolicy().verticalStretch(), 50);
    EXPECT_TRUE(main->toolTip().isEmpty());
    EXPECT_TRUE(main->whatsThis().isEmpty());

    QTabWidget *effects = f.ui.tabWidget_3;
    EXPECT_EQ(effects->tabPosition(), QTabWidget::North);
    EXPECT_EQ(effects->tabShape(), QTabWidget::Triangular);
    EXPECT_EQ(effects->elideMode(), Qt::ElideNone);
    EXPECT_TRUE(effects->usesScrollButtons());
    // Differs from the outer tab widget, which has document mode off; the two must not be given a
    // common setting.
    EXPECT_TRUE(effects->documentMode());
    EXPECT_FALSE(effects->tabBarAutoHide());
}

TEST(Form, ComboItemsInOrder) {
    Form f;
    // Reads by index instead of comparing only the current text, so the order and the number of
    // entries are both checked.
    auto items = [](QComboBox *c) {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    };
    // The order is part of the contract: code that selects by index depends on it, as the
    // connection test does when it sets index 2 and expects "Prepar3D".
    EXPECT_EQ(items(f.ui.devicesComboBox_FSimSW), (QStringList{"X-Plane", "MSFS", "Prepar3D"}));
    EXPECT_EQ(f.ui.devicesComboBox_FSimSW->currentText(), QStringLiteral("X-Plane"));
    EXPECT_EQ(items(f.ui.serial), (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(f.ui.serial->currentIndex(), 0);
    EXPECT_FALSE(f.ui.serial->isEditable());
    // The form puts no entries in the port list, so until code fills it the current index is -1
    // and the current text is empty.
    EXPECT_EQ(f.ui.comboBox_port->count(), 0);
}

// ---------------------------------------------------------------------------
// Ranges and initial values: decimals -1 marks a QSpinBox.
struct Range {
    // Limits and value are stored as double for both kinds of spin box. The integers used here are
    // exact in a double, so converting them back to int loses nothing.
    const char *name;
    double min, max, value;
    int decimals;
};

// Two rows start away from 0: Turbulences_precent_Sensitivity at 3 and softTrim at 4. softTrim is
// also a QDoubleSpinBox with 0 decimals, so it holds whole numbers only. An upper limit of 99 or
// 99.99 is what Qt gives a spin box whose maximum is not set. Each name may stand here once,
// because the test compares the number of rows with the number of spin boxes.
const Range kRanges[] = {
    {"yoke_spinBox_force", -100, 100, 0, -1},
    {"yoke_spinBox_min", 0, 500, 0, -1},
    {"yoke_spinBox_max", 0, 500, 0, -1},
    {"yoke_Affect_min", 0, 50000, 0, -1},
    {"yoke_Affect_max", 0, 50000, 0, -1},
    {"Turbulences_precent_min", 0, 100, 0, -1},
    {"Turbulences_precent_max", 0, 100, 0, -1},
    {"Turbulences_precent_Sensitivity", 0, 100, 3, -1},
    {"Turbulences_precent_ramp", 0, 10, 0, -1},
    {"Motor_spinBox_force", 0, 100, 0, -1},
    {"Stick_precent_force", 0, 100, 0, -1},
    {"Stick_speed_min", 0, 500, 0, -1},
    {"Stick_speed_max", 0, 500, 0, -1},
    {"Stick_overspeed", 0, 500, 0, -1},
    {"Ground_precent_min", 0, 100, 0, -1},
    {"Ground_precent_max", 0, 100, 0, -1},
    {"Ground_take_speed", 0, 150, 0, -1},
    {"Ground_Landing_present", 0, 100, 0, -1},
    {"ias", 0, 1000, 0, -1},
    {"RPM", 0, 10000, 0, -1},
    {"AoA", 0, 100, 0, -1},
    {"spinBox_4", 0, 99, 0, -1},
    {"spinBox_5", 0, 10000, 0, -1},
    {"spinBox_6", 0, 1000, 0, -1},
    {"spinBox_7", 0, 99, 0, -1},
    {"spinBox_8", 0, 99, 0, -1},
    {"pos2", -100, 100, 0, 2},
    {"pos3", -100, 100, 0, 2},
    {"pos4", -100, 100, 0, 2},
    {"pos5", -100, 100, 0, 2},
    {"foc2", -200, 200, 0, 2},
    {"foc3", -200, 200, 0, 2},
    {"foc4", -200, 200, 0, 2},
    {"foc5", -200, 200, 0, 2},
    {"Ground_height", 0, 99.99, 0, 2},
    {"Stick_AoA_min", 0, 99.99, 0, 2},
    {"Stick_AoA_max", 0, 99.99, 0, 2},
    {"dynamic_spd", 0, 200, 0, 2},
    {"dynamic_spd_2", 0, 200, 0, 2},
    {"dynamic_spd_3", 0, 400, 0, 2},
    {"dynamic_spd_4", 0, 400, 0, 2},
    {"dynamic_ratio", 0, 100, 0, 2},
    {"dynamic_ratio_2", 0, 100, 0, 2},
    {"dynamic_zone", 0, 100, 0, 2},
    {"dynamic_zone_2", 0, 100, 0, 2},
    {"softTrim", 0, 200, 4, 0},
};

TEST(Form, SpinBoxRangesAndInitialValues) {
    Form f;
    int spinBoxes = 0;
    for (const Range &r : kRanges) {
        SCOPED_TRACE(r.name);
        // Only a negative value marks the integer kind. softTrim has 0 decimals and therefore goes
        // to the other branch, as it must, being a QDoubleSpinBox.
        if (r.decimals < 0) {
            auto *s = f.get<QSpinBox>(r.name);
            // get returns nullptr when the name belongs to another class as well, so a spin box
            // changed from one kind to the other fails here instead of being read wrongly.
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->minimum(), int(r.min));
            EXPECT_EQ(s->maximum(), int(r.max));
            EXPECT_EQ(s->value(), int(r.value));
            EXPECT_EQ(s->singleStep(), 1);
        } else {
            auto *d = f.get<QDoubleSpinBox>(r.name);
            ASSERT_NE(d, nullptr);
            // Decimals are checked first because a QDoubleSpinBox rounds its limits and its value
            // to them; with a wrong setting the comparisons below could fail merely as a result.
            EXPECT_EQ(d->decimals(), r.decimals);
            EXPECT_DOUBLE_EQ(d->minimum(), r.min);
            EXPECT_DOUBLE_EQ(d->maximum(), r.max);
            EXPECT_DOUBLE_EQ(d->value(), r.value);
            EXPECT_DOUBLE_EQ(d->singleStep(), 1.0);
        }
        ++spinBoxes;
    }
    // The table covers every spin box of the form.
    int inForm = 0;
    for (QWidget *w : namedWidgets(f.window)) {
        // The two casts joined by || give true or false, which adds 1 or 0. A widget is at most
        // one of the two kinds, so none counts twice.
        inForm += qobject_cast<QSpinBox *>(w) || qobject_cast<QDoubleSpinBox *>(w);
    }
    // Each row above found its own widget, so equal counts mean that no spin box of the form is
    // missing from the table, as long as no name stands there twice.
    EXPECT_EQ(inForm, spinBoxes);
}

TEST(Form, ValuesBeyondTheRangeAreClampedAndSoftTrimRounds) {
    Form f;
    // A value outside the range is not refused but moved to the nearest limit: 11 becomes 10, and
    // further down -150 becomes -100 and -5 becomes 0. Code that writes such a value must read it
    // back to learn what was kept.
    f.ui.Turbulences_precent_ramp->setValue(11);
    EXPECT_EQ(f.ui.Turbulences_precent_ramp->value(), 10);
    f.ui.yoke_spinBox_force->setValue(-150);
    EXPECT_EQ(f.ui.yoke_spinBox_force->value(), -100);
    f.ui.Ground_precent_min->setValue(-5);
    EXPECT_EQ(f.ui.Ground_precent_min->value(), 0);
    f.ui.dynamic_spd_3->setValue(1000.0);
    EXPECT_DOUBLE_EQ(f.ui.dynamic_spd_3->value(), 400.0);
    // The limit has two decimals, so 120 ends at 99.99 and not at 100.
    f.ui.Stick_AoA_max->setValue(120.0);
    EXPECT_DOUBLE_EQ(f.ui.Stick_AoA_max->value(), 99.99);
    // Rounding follows the number of decimals: with none, 4.6 is stored as 5. The stored value
    // changes and not just the display, so the text is "5" without a decimal point.
    f.ui.softTrim->setValue(4.6);
    EXPECT_DOUBLE_EQ(f.ui.softTrim->value(), 5.0);
    EXPECT_EQ(f.ui.softTrim->text(), QStringLiteral("5"));
}

TEST(Form, SliderProgressBarAndDisplays) {
    Form f;
    QSlider *s = f.ui.Ground_type;
    EXPECT_EQ(s->orientation(), Qt::Horizontal);
    EXPECT_EQ(s->minimum(), 0);
    // The top is 101 and not 100, so code that treats the position as a percentage has to expect
    // one step more. Setting it to 101 below shows that the last step can be reached.
    EXPECT_EQ(s->maximum(), 101);
    EXPECT_EQ(s->pageStep(), 10);
    EXPECT_EQ(s->value(), 50);
    EXPECT_EQ(s->tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(s->tickInterval(), 10);
    // StrongFocus lets the slider take the focus by the Tab key as well as by a click, so it can
    // be moved from the keyboard.
    EXPECT_EQ(s->focusPolicy(), Qt::StrongFocus);
    s->setValue(101);
    EXPECT_EQ(s->value(), 101);

    QProgressBar *bar = f.ui.updatabar;
    EXPECT_EQ(bar->value(), 0);
    // Orientation, text and alignment are checked next to the value because they decide how
    // progress is shown; the bar starts at 0 with its text centred.
    EXPECT_EQ(bar->orientation(), Qt::Horizontal);
    EXPECT_TRUE(bar->isTextVisible());
    EXPECT_EQ(bar->alignment(), Qt::AlignCenter);

    // The displays do not start at zero: 88888 fills all five digits and stays in view until code
    // sets a value. Both intValue and value are read, since the display keeps a double and rounds
    // it for the integer form.
    for (QLCDNumber *lcd : {f.ui.LCD_AoA, f.ui.LCD_airspeed, f.ui.LCD_gs, f.ui.LCD_rpm, f.ui.LCD}) {
        SCOPED_TRACE(qPrintable(lcd->objectName()));
        EXPECT_EQ(lcd->digitCount(), 5);
        EXPECT_EQ(lcd->mode(), QLCDNumber::Dec);
        EXPECT_EQ(lcd->segmentStyle(), QLCDNumber::Flat);
        EXPECT_EQ(lcd->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(lcd->intValue(), 88888);
        EXPECT_DOUBLE_EQ(lcd->value(), 88888.0);
    }
}

// ---------------------------------------------------------------------------
// Enabled, checkable, checked, read-only: the exact sets over the whole form.
TEST(Form, InitialStates) {
    Form f;
    // Each list collects every widget in one state, and the whole list is compared afterwards. A
    // widget that gains or loses a state therefore fails the test even when nobody thought of
    // checking it.
    QList<QWidget *> disabled, checkable, checked, readOnly, tristate;
    for (QWidget *w : namedWidgets(f.window)) {
        // isEnabled also reports false for a widget inside a disabled parent. If a group box were
        // disabled, all its named children would join this list and not the box alone.
        if (!w->isEnabled())
            disabled << w;
        // Limited to push buttons, because a check box is always checkable and would only fill the
        // list.
        if (auto *b = qobject_cast<QPushButton *>(w); b && b->isCheckable())
            checkable << w;
        // Asks for the common base class, so that check boxes are covered too. The expected result
        // holds a single push button, which means that all check boxes start unchecked.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isChecked())
            checked << w;
        if (auto *c = qobject_cast<QCheckBox *>(w); c && c->isTristate())
            tristate << w;
        // Spin boxes do not appear here: their inner line edits carry names starting with qt_ and
        // were already dropped by namedWidgets.
        if (auto *e = qobject_cast<QLineEdit *>(w); e && e->isReadOnly())
            readOnly << w;
    }
    // Where buttons form a pair, the one that ends a state starts disabled, while its partner,
    // such as Connect or Enable, is ready for use. pos4 and foc4 are the only spin boxes that
    // start disabled.
    EXPECT_EQ(names(disabled),
              sorted({"pushButton_closePort", "pushButton_Disconnect_Fsim", "pos4", "foc4",
                      "pushButton_startUpdate", "btn_disable", "btn_apply",
                      "pushButton_yoke_coupled_disable", "softTrim_disable_2",
                      "pushButton_yoke_phy_disable", "pushButton_yoke_HWtrim_disable"}));
    EXPECT_EQ(names(checkable), sorted({"pushButton_channel_0", "pushButton_channel_1",
                                        "pushButton_yoke_phy_change"}));
    // Of the two channel buttons only the one labelled "Pitch" is pressed at start, so the form
    // itself already shows a selected channel.
    EXPECT_EQ(names(checked), QStringList{"pushButton_channel_0"});
    EXPECT_TRUE(tristate.isEmpty());
    EXPECT_EQ(names(readOnly),
              sorted({"lineEdit_airplane_speed", "lineEdit_pos_0", "lineEdit_com_force_0",
                      "lineEdit_trim_pos_0", "lineEdit_Temperature", "SoftHeight"}));

    for (QPushButton *b :
         {f.ui.pushButton_loadConfigure, f.ui.pushButton_saveConfigure, f.ui.pushButton_send_value,
          f.ui.pushButton_FactoryReset, f.ui.pushButton_startUpdate, f.ui.btn_disable}) {
        // An auto-default button can be pressed by the Return key, but only inside a QDialog. The
        // setting is checked so that it stays off if the form is ever placed in one.
        EXPECT_FALSE(b->autoDefault()) << qPrintable(b->objectName());
    }
    EXPECT_FALSE(f.ui.btn_disable->isDefault());
    EXPECT_FALSE(f.ui.btn_disable->isFlat());
    EXPECT_FALSE(f.ui.deviceGroupBox_7->isCheckable());
}

// ---------------------------------------------------------------------------
// Texts: button, label and line-edit texts, group titles. An empty text marks a
// widget that has none.
struct Text {
    // The name is looked up in the window at run time, so a renamed widget shows up as a failed
    // lookup and not as a build error.
    const char *name;
    const char *text;  // UTF-8
};

// The texts must match to the last character: the leading blank in " Hardware Trim" and the tags
// in the rich-text labels belong to them. Two tests read this table. One compares the texts shown;
// the other requires that each non-empty text was requested from the translator. A changed caption
// is therefore changed here once for both.
const Text kTexts[] = {
    // "General" tab.
    {"deviceGroupBox_2", "Hardware Device"},
    {"deviceGroupBox", "Flight Simulator"},
    {"deviceGroupBox_3", "State"},
    {"pushButton_searchPort", "search serial ports"},
    {"label_69", "device"},
    {"pushButton_closePort", "Disconnect"},
    {"pushButton_openPort", "Connect"},
    {"label_49", "Software list"},
    {"pushButton_Disconnect_Fsim", "Disconnect"},
    {"pushButton_connect_Fsim", "Connect"},
    {"label", "Aircraft Speed"},
    {"lineEdit_airplane_speed", ""},
    {"label_2", "kts"},
    {"label_deviceLed", ""},
    {"label_flightSimLed", ""},
    {"label_faultLed", ""},
    {"label_faultLed_2", ""},
    {"label_faultLed_3", ""},
    {"groupBox_6", "Console"},
    {"serialPortGroupBox_12", "Channel Select"},
    {"serialPortGroupBox_7", "Display"},
    {"serialPortGroupBox_8", "Control"},
    {"pushButton_channel_0", "Pitch"},
    {"pushButton_channel_1", "Roll"},
    {"label_50", "Position"},
    {"label_51", "CaclForce"},
    {"label_52", "TrimPos"},
    {"label_56", "Temperature"},
    {"lineEdit_pos_0", ""},
    {"lineEdit_com_force_0", ""},
    {"lineEdit_trim_pos_0", ""},
    {"lineEdit_Temperature", ""},
    {"label_53", "Position"},
    {"label_54", "Force"},
    {"label_55", "point 0"},
    {"label_59", "point 1"},
    {"label_60", "point 2"},
    {"label_61", "point 3"},
    {"pushButtonFocPos", "Send"},
    // "Configure" tab.
    {"deviceGroupBox_5", "Modify"},
    {"deviceGroupBox_6", "Profile"},
    {"deviceGroupBox_7", "Firmware Update"},
    {"pushButton_loadConfigure", "Read Configure"},
    {"pushButton_saveConfigure", "Save Configure"},
    {"label_45", "Modify data"},
    {"lineEdit_send_value", "0.0"},
    {"pushButton_send_value", "Change"},
    {"pushButton_loadProfile", "Load Profile"},
    {"pushButton_saveProfile", "Save Profile"},
    {"pushButton_FactoryReset", "Factory Reset"},
    {"ReadyUpdata", "Enter Boot Mode"},
    {"ExitBoot", "Exit Boot Mode"},
    {"pushButton_loadFireware", "Load Firmware"},
    {"pushButton_startUpdate", "Start Update"},
    // "Effects" tab.
    {"Sys", "Flight Parameters"},
    {"Configure", "Effects Profile"},
    {"setting", "AGL"},
    {"TrimSet", " Hardware Trim"},
    {"yoke_lable_ldle_9", "AoA"},
    {"yoke_lable_ldle_7", "Air Speed"},
    {"yoke_lable_ldle_8", "Ground Speed"},
    {"yoke_lable_ldle_4", "Engine RPM"},
    {"defult_conf", "Default"},
    {"user_conf", "Custom"},
    {"label_11", "Profile"},
    {"conf_save", "Save"},
    {"conf_apply", "Apply"},
    {"Ground_Height_2", "Soft AGL"},
    {"Ground_Height", "User AGL"},
    {"SoftHeight", ""},
    {"label_12", "Disable hardware trim on ground"},
    {"Trimstate", ""},
    {"btn_test", "Enable"},
    {"btn_disable", "Disable"},
    {"btn_apply", "Apply"},
    {"yoke", "Yoke Physics"},
    {"Turbulences", "Turbulence"},
    {"motor", "Engine Vibration"},
    {"yoke_lable_enable", "<html><head/><body><p>Enable</p></body></html>"},
    {"yoke_checkBox", ""},
    {"yoke_lable_force", "Yoke full forward force %"},
    {"yoke_lable_min", "Min yoke aerodynamic force impact speed"},
    {"yoke_lable_max", "<html><head/><body><p>Yoke neutral position speed<br/></p></body></html>"},
    {"wash_checkBox", "Flight controls affected by prop wash"},
    {"yoke_lable_ldle", "Idle engine RPM"},
    {"yoke_lable_mami", "Maximum engine RPM"},
    {"Turbulences_enable", "Enable"},
    {"Turbulences_enable_state", ""},
    {"Turbulences_Forec_min", "Min force %"},
    {"Turbulences_Force_max", "Max force %"},
    {"Turbulences_Sensitivity", "Impact %"},
    {"Turbulences_enable_5", "Velocity"},
    {"Motor_lable_state", "Enable"},
    {"Motor_checkBox", ""},
    {"label_13", "Jet Engine"},
    {"yoke_enginetype", ""},
    {"Motor_lable_force", "Force %"},
    {"Stick", "Stall Warning"},
    {"Stick_enable_lable", "Enable"},
    {"Stick_enable_state", ""},
    {"Stick_force", "Force %"},
    {"Stick_user_set", "Use custom settings"},
    {"Stick_user_state", ""},
    {"Stick_Speed_min", "Onset stall warning speed"},
    {"Stick_Speed_max", "Max stall warning speed"},
    {"Stick_AoA_min_deg", "Onset stall warning at AOA (deg)"},
    {"Stick_AoA_max_deg", "Max stall warning at AOA (deg)"},
    {"Stick_enable_overspeed", "Enable overspeed"},
    {"Stick_overspeed_state", ""},
    {"Ground", "Ground Vibration"},
    {"groupBox", "Landing Effect"},
    {"Ground_enable_lable", "Enable"},
    {"Ground_enable_state", ""},
    {"Ground_force_min", "Min force %"},
    {"Ground_force_max", "Max force %"},
    {"Ground_Speed", "Take-off speed"},
    {"Ground_bumpy", "Uneven"},
    {"Ground_even", "Even"},
    {"Ground_enable_lable_2", "Enable"},
    {"Ground_landing", ""},
    {"Ground_force_max_2", "Max force %"},
    {"AP", "Autopilot"},
    {"serialPortGroupBox_11", "Yoke Synchronization"},
    {"groupBox_5", "Dynamic Force"},
    {"serialPortGroupBox_13", "Software Trim"},
    {"Motor_lable_state_2", "Enable"},
    {"AP_enable", ""},
    {"AP_state", ""},
    {"pushButton_yoke_coupled_enable", "Enable"},
    {"pushButton_yoke_coupled_disable", "Disable"},
    {"Turbulences_enable_2", "Enable"},
    {"dynamic_state", ""},
    {"label_14", "Pitch"},
    {"label_15", "Roll"},
    {"yoke_lable_max_3", "<html><head/><body><p>Min speed</p></body></html>"},
    {"yoke_lable_max_5", "<html><head/><body><p>Max speed</p></body></html>"},
    {"yoke_lable_max_2", "<html><head/><body><p>Feedback ratio</p></body></html>"},
    {"yoke_lable_max_4", "<html><head/><body><p>Dead zone</p></body></html>"},
    {"yoke_lable_max_6", "<html><head/><body><p>Range ratio</p></body></html>"},
    {"softTrim_enable_2", "Enable"},
    {"softTrim_disable_2", "Disable"},
    // Page "test".
    {"Test", "Test"},
    {"serialPortGroupBox_9", "Physics"},
    {"serialPortGroupBox_10", "Hardware Trim"},
    {"AP_enable_2", ""},
    {"yoke_lable_max_7", "<html><head/><body><p>Enable</p></body></html>"},
    {"yoke_lable_ldle_3", "Current engine RPM"},
    {"label_3", "IAS"},
    {"label_4", "RPM"},
    {"label_5", "AoA"},
    {"label_6", "channel"},
    {"label_7", "space_num"},
    {"label_8", "shake_num"},
    {"label_9", "frequency"},
    {"label_10", "force"},
    {"pushButton", "输入"},
    {"pushButton_yoke_phy_enable", "Enable"},
    {"pushButton_yoke_phy_disable", "Disable"},
    {"label_63", "Speed at start"},
    {"lineEdit_speed_aeroforce_start", "0"},
    {"label_70", "kts"},
    {"label_62", "Speed at middle"},
    {"lineEdit_speed_at_middle", "30"},
    {"label_71", "kts"},
    {"pushButton_yoke_phy_change", "Change"},
    {"pushButton_yoke_HWtrim_enable", "Enable"},
    {"pushButton_yoke_HWtrim_disable", "Disable"},
    {"label_66", "Speed"},
    {"lineEdit_speed_HW_trim", "40"},
    {"label_72", "kts"},
    {"pushButton_yoke_HWTrim_change", "Change"},
    // Page "参数表".
    {"label_16", "空速"},
    {"label_17", "AoA"},
    {"label_18", "转速"},
    {"label_19", "高度"},
    {"label_20", "告警"},
    {"label_21", "材质"},
    {"label_22", "航向"},
    {"label_23", "风速"},
    {"label_24", "风向"},
    {"label_25", "地速"},
    {"label_26", "AP"},
    {"label_27", "Pitch"},
    {"label_28", "Roll"},
    {"label_29", "下降率"},
    {"label_30", ""},
    {"label_31", "Pitch配平"},
    {"label_32", "Roll配平"},
    {"label_33", ""},
    {"label_34", ""},
    {"label_35", ""},
    {"label_36", "Pitch_POS"},
    {"label_37", "Pitch_FOC"},
    {"label_38", "Pitch_Trim"},
    {"label_41", "Roll_POS"},
    {"label_42", "Roll_FOC"},
    {"label_43", "Roll_Trim"},
    // Actions.
    {"action1111", "1111"},
    {"action_1", "Factory Settings"},
    {"action_2", "More"},
    {"action_3", "Configer Settings"},
    {"actionAbout_Application", "About Application"},
    {"actionHardware", "Hardware"},
    {"actionAbout_Hardware", "About Hardware"},
    {"actionKey_Remap", "Key Remap"},
    {"actionConf_Setting", "Conf Setting"},
};

// Group boxes and menus keep their caption in the title property, while labels, buttons, line
// edits and actions keep it in text. Reading through the property system lets one function serve
// them all. An object without a text property gives an empty string.
QString shownText(QObject *o) {
    if (qobject_cast<QGroupBox *>(o) || qobject_cast<QMenu *>(o)) {
        return o->property("title").toString();
    }
    return o->property("text").toString();
}

TEST(Form, Texts) {
    Form f;
    for (const Text &t : kTexts) {
        SCOPED_TRACE(t.name);
        // Looks for a QObject and not a QWidget, because the rows at the end of the table are
        // actions.
        QObject *o = f.get(t.name);
        ASSERT_NE(o, nullptr);
        // The literals are UTF-8 bytes and some hold Chinese characters, so they are decoded
        // explicitly instead of relying on an implicit conversion.
        EXPECT_EQ(shownText(o), QString::fromUtf8(t.text));
    }
    // The twenty-six table fields start empty.
    for (QLineEdit *e : f.ui.tab->findChildren<QLineEdit *>()) {
        EXPECT_TRUE(e->text().isEmpty()) << qPrintable(e->objectName());
    }
    // The fields l1 to l17 make 17, lineEdit_18 to lineEdit_20 make 3 and l21 to l26 make 6,
    // together 26. A spin box placed on this page would raise the number, as it contains a line
    // edit of its own.
    EXPECT_EQ(f.ui.tab->findChildren<QLineEdit *>().size(), 26);
}

TEST(Form, FontsAlignmentsWrapsAndStyles) {
    Form f;
    for (QLabel *l : {f.ui.yoke_lable_ldle_9, f.ui.yoke_lable_ldle_7, f.ui.yoke_lable_ldle_8,
                      f.ui.yoke_lable_ldle_4}) {
        // The size is set in points, so pointSize is valid; for a font set in pixels it would
        // return -1.
        EXPECT_EQ(l->font().pointSize(), 18) << qPrintable(l->objectName());
        EXPECT_EQ(l->alignment(), Qt::AlignCenter) << qPrintable(l->objectName());
    }
    // family() returns the family that was asked for and not the one the system picked in its
    // place, so the check passes on a machine without this font.
    EXPECT_EQ(f.ui.yoke_lable_ldle_9->font().family(), QString::fromUtf8("仿宋"));

    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    struct Aligned {
        // Labels and spin boxes both have an alignment, but QWidget, the base they share, does
        // not. The table stores the base class and the loop finds the right kind again.
        QWidget *widget;
        Qt::Alignment alignment;
    };
    // Ground_even is the one right-aligned row: it stands in the second column just above the
    // slider that spans both columns, so its text ends over the slider's right end.
    const Aligned aligned[] = {
        {f.ui.label_14, Qt::AlignCenter},
        {f.ui.label_15, Qt::AlignCenter},
        {f.ui.label_3, Qt::AlignCenter},
        {f.ui.label_4, Qt::AlignCenter},
        {f.ui.label_5, Qt::AlignCenter},
        {f.ui.label_6, Qt::AlignCenter},
        {f.ui.label_7, Qt::AlignCenter},
        {f.ui.label_8, Qt::AlignCenter},
        {f.ui.label_9, Qt::AlignCenter},
        {f.ui.label_10, Qt::AlignCenter},
        {f.ui.yoke_lable_min, left},
        {f.ui.Stick_enable_overspeed, left},
        {f.ui.yoke_lable_max_6, left},
        {f.ui.yoke_lable_max_7, left},
        {f.ui.softTrim, left},
        {f.ui.Ground_even, Qt::AlignRight | Qt::AlignVCenter},
    };
    for (const Aligned &a : aligned) {
        const auto *label = qobject_cast<QLabel *>(a.widget);
        const auto *spin = qobject_cast<QAbstractSpinBox *>(a.widget);
        // Exactly one of the two casts can succeed. If neither did, the line below would call
        // alignment() through a null pointer, so the test ends here instead.
        ASSERT_TRUE(label || spin);
        // Both sides are turned into int, so that a mismatch prints two plain numbers.
        EXPECT_EQ(int(label ? label->alignment() : spin->alignment()), int(a.alignment))
            << qPrintable(a.widget->objectName());
    }
    // The mask keeps only the horizontal part, so a vertical flag set along with it does not
    // affect the comparison.
    EXPECT_EQ(int(f.ui.deviceGroupBox_7->alignment() & Qt::AlignHorizontal_Mask),
              int(Qt::AlignLeft));

    for (QLabel *l :
         {f.ui.label_12, f.ui.yoke_lable_enable, f.ui.yoke_lable_min, f.ui.yoke_lable_max,
          f.ui.yoke_lable_max_2, f.ui.yoke_lable_max_3, f.ui.yoke_lable_max_4,
          f.ui.yoke_lable_max_5, f.ui.yoke_lable_max_6, f.ui.yoke_lable_max_7}) {
        // These texts are longer than their column or given as rich text. Without wrapping, a long
        // label would ask for its full width and push the neighbouring column aside.
        EXPECT_TRUE(l->wordWrap()) << qPrintable(l->objectName());
    }
    // The colours are compared as the exact style text, so a different spelling of the same colour
    // counts as a change too.
    EXPECT_EQ(f.ui.pushButton_FactoryReset->styleSheet(),
              QStringLiteral("background-color: rgb(255, 0, 0);"));
    EXPECT_EQ(f.ui.ReadyUpdata->styleSheet(),
              QStringLiteral("background-color: rgb(0, 255, 255);"));
    EXPECT_TRUE(f.ui.view->styleSheet().isEmpty());
}

// ---------------------------------------------------------------------------
// Placement: geometries of the widgets placed without layout, size limits and
// policies, grid cells and box-layout contents.
TEST(Form, Geometries) {
    Form f;
    // The four numbers are x, y, width and height, measured from the parent widget and not from
    // the window. Two rows with similar values may therefore lie on different pages.
    struct Geo {
        const char *name;
        QRect rect;
    };
    // tabWidget_3 starts at x 13 and is 971 wide, so it ends at 984 within its page. The form is
    // not shown during the test, so these are the values given by setupUi, before any layout has
    // had a reason to move things.
    const Geo geos[] = {
        {"tabWidget", {0, 0, 1030, 865}},
        {"Sys", {20, 80, 981, 71}},
        {"Configure", {20, 10, 611, 57}},
        {"setting", {800, 10, 131, 71}},
        {"TrimSet", {650, 10, 135, 71}},
        {"horizontalLayoutWidget", {560, 570, 431, 121}},
        {"tabWidget_3", {13, 150, 971, 431}},
        {"yoke", {0, 10, 321, 301}},
        {"Turbulences", {340, 10, 161, 231}},
        {"motor", {520, 10, 161, 121}},
        {"Stick", {0, 10, 301, 391}},
        {"Ground", {0, 10, 211, 221}},
        {"groupBox", {230, 10, 181, 81}},
        {"AP", {520, 10, 191, 121}},
        {"serialPortGroupBox_11", {320, 10, 181, 71}},
        {"groupBox_5", {0, 10, 301, 171}},
        {"serialPortGroupBox_13", {320, 100, 181, 81}},
        {"horizontalLayoutWidget_2", {30, 40, 180, 31}},
        {"Test", {30, 170, 471, 141}},
        {"serialPortGroupBox_9", {240, 40, 191, 111}},
        {"serialPortGroupBox_10", {460, 40, 200, 111}},
        {"AP_enable_2", {120, 330, 77, 13}},
        {"yoke_lable_max_7", {40, 330, 78, 13}},
        {"formLayoutWidget", {10, 20, 111, 171}},
        {"formLayoutWidget_2", {170, 20, 111, 171}},
        {"formLayoutWidget_3", {330, 20, 121, 171}},
        {"formLayoutWidget_4", {490, 20, 141, 171}},
        {"formLayoutWidget_5", {10, 230, 141, 171}},
        {"formLayoutWidget_6", {180, 230, 141, 171}},
    };
    for (const Geo &g : geos) {
        auto *w = f.get<QWidget>(g.name);
        ASSERT_NE(w, nullptr) << g.name;
        EXPECT_EQ(w->geometry(), g.rect) << g.name;
    }
    // The pages placed by geometry have no layout; their children come in order.
    for (QWidget *page :
         {f.ui.tab_6, f.ui.tab_5, f.ui.tab_7, f.ui.tab_8, f.ui.tab_9, f.ui.tab_10, f.ui.tab}) {
        // On a page without a layout nothing moves or resizes the children. A widget added there
        // needs a geometry of its own, or it stays at the page's top left corner.
        EXPECT_EQ(page->layout(), nullptr) << qPrintable(page->objectName());
    }
    QStringList tab6;
    // The order of creation is also the stacking order. horizontalLayoutWidget begins at y 570
    // while tabWidget_3, starting at 150 with a height of 431, reaches down to 581. They share
    // that strip, and tabWidget_3 lies on top because it comes later.
    for (QWidget *w : f.ui.tab_6->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        tab6 << w->objectName();
    }
    EXPECT_EQ(tab6, (QStringList{"Sys", "Configure", "setting", "TrimSet", "horizontalLayoutWidget",
                                 "tabWidget_3"}));
}

TEST(Form, SizeLimitsAndPolicies) {
    Form f;
    // This is Qt's own default for a maximum size, so a row with big in it states that no limit
    // was set in that direction.
    const int big = QWIDGETSIZE_MAX;
    // A minimum of 0 means that none was set. Qt may still keep the widget larger through its size
    // hint, which is not what is compared here.
    struct Limits {
        const char *name;
        QSize min, max;
    };
    // The minimum of tabWidget equals the size in its geometry, so it cannot be made smaller than
    // it starts. customplot1 can only vary between 520 and 600 in both directions, which bounds
    // the column it stands in.
    const Limits limits[] = {
        {"tabWidget", {1030, 865}, {big, big}},
        {"deviceGroupBox_2", {0, 120}, {194, big}},
        {"deviceGroupBox", {0, 120}, {194, big}},
        {"deviceGroupBox_3", {0, 120}, {194, big}},
        {"textEdit_Debug", {0, 0}, {194, big}},
        {"serialPortGroupBox_12", {0, 0}, {200, big}},
        {"serialPortGroupBox_7", {100, 0}, {200, big}},
        {"serialPortGroupBox_8", {100, 200}, {200, big}},
        {"customplot1", {520, 520}, {600, 600}},
        {"deviceGroupBox_5", {0, 0}, {250, 120}},
        {"deviceGroupBox_6", {0, 0}, {250, 120}},
        {"deviceGroupBox_7", {0, 0}, {250, 150}},
        {"LCD_AoA", {94, 0}, {big, big}},
        {"LCD_rpm", {93, 0}, {big, big}},
        {"serial", {40, 0}, {big, big}},
        {"yoke_lable_enable", {220, 43}, {big, big}},
        {"AP_state", {20, 20}, {big, big}},
        {"serialPortGroupBox_11", {0, 0}, {500, 200}},
        {"serialPortGroupBox_13", {0, 0}, {500, 200}},
        {"serialPortGroupBox_9", {0, 0}, {200, 150}},
        {"serialPortGroupBox_10", {0, 0}, {200, 150}},
        {"label_63", {0, 0}, {100, big}},
        {"label_62", {0, 0}, {100, big}},
        {"lineEdit_speed_aeroforce_start", {0, 0}, {30, big}},
        {"lineEdit_speed_at_middle", {0, 0}, {30, big}},
        {"lineEdit_speed_HW_trim", {0, 0}, {30, big}},
        {"pushButton_yoke_phy_change", {0, 0}, {60, big}},
        {"pushButton_yoke_HWTrim_change", {0, 0}, {60, big}},
    };
    for (const Limits &l : limits) {
        auto *w = f.get<QWidget>(l.name);
        ASSERT_NE(w, nullptr) << l.name;
        EXPECT_EQ(w->minimumSize(), l.min) << l.name;
        EXPECT_EQ(w->maximumSize(), l.max) << l.name;
    }
    // The horizontal and vertical policies are set apart, as they may differ:
    // serialPortGroupBox_12 has a fixed width but grows in height.
    struct Policy {
        QWidget *widget;
        QSizePolicy::Policy h, v;
    };
    // With Maximum the size hint is the upper bound and the widget may shrink; with Fixed the hint
    // is the only size. The three boxes above textEdit_Debug can therefore give way when space is
    // short, and the text field cannot.
    const Policy policies[] = {
        {f.ui.deviceGroupBox_2, QSizePolicy::Maximum, QSizePolicy::Maximum},
        {f.ui.deviceGroupBox, QSizePolicy::Maximum, QSizePolicy::Maximum},
        {f.ui.deviceGroupBox_3, QSizePolicy::Maximum, QSizePolicy::Maximum},
        {f.ui.textEdit_Debug, QSizePolicy::Fixed, QSizePolicy::Fixed},
        {f.ui.serialPortGroupBox_12, QSizePolicy::Fixed, QSizePolicy::Expanding},
    };
    for (const Policy &p : policies) {
        EXPECT_EQ(p.widget->sizePolicy().horizontalPolicy(), p.h)
            << qPrintable(p.widget->objectName());
        EXPECT_EQ(p.widget->sizePolicy().verticalPolicy(), p.v)
            << qPrintable(p.widget->objectName());
    }
}

// One item in one grid. Rows and columns count from 0, and a span of 1 means that the item stays
// in its own cell.
struct Cell {
    const char *item;  // a widget or a layout
    const char *grid;
    int row, column, rowSpan, columnSpan;
};

// Names here are case-sensitive, and some differ in case alone: Stick_Speed_min is the label and
// Stick_speed_min its spin box, Ground_Height the label and Ground_height the field. Spans show
// how parts line up: customplot1 covers rows 0 to 2 of gridLayout_25, next to three group boxes
// stacked in column 0. Row numbers may have gaps, as in gridLayout_7, which goes from row 0 to row
// 5. "_2" is the real name of a grid.
const Cell kCells[] = {
    // "General" tab.
    {"deviceGroupBox_2", "gridLayout_13", 0, 0, 1, 1},
    {"deviceGroupBox", "gridLayout_13", 1, 0, 1, 1},
    {"deviceGroupBox_3", "gridLayout_13", 2, 0, 1, 1},
    {"textEdit_Debug", "gridLayout_13", 3, 0, 1, 1},
    {"tabWidget_2", "gridLayout_13", 0, 1, 4, 1},
    {"pushButton_searchPort", "gridLayout_14", 0, 0, 1, 2},
    {"label_69", "gridLayout_14", 1, 0, 1, 1},
    {"comboBox_port", "gridLayout_14", 1, 1, 1, 1},
    {"pushButton_closePort", "gridLayout_14", 3, 0, 1, 1},
    {"pushButton_openPort", "gridLayout_14", 3, 1, 1, 1},
    {"label_49", "gridLayout_8", 0, 0, 1, 1},
    {"devicesComboBox_FSimSW", "gridLayout_8", 0, 1, 1, 2},
    {"pushButton_Disconnect_Fsim", "gridLayout_8", 1, 0, 1, 1},
    {"pushButton_connect_Fsim", "gridLayout_8", 1, 1, 1, 2},
    {"label", "gridLayout_8", 2, 0, 1, 1},
    {"lineEdit_airplane_speed", "gridLayout_8", 2, 1, 1, 1},
    {"label_2", "gridLayout_8", 2, 2, 1, 1},
    {"label_deviceLed", "gridLayout_12", 0, 0, 1, 1},
    {"label_deviceConState", "gridLayout_12", 0, 1, 1, 1},
    {"label_flightSimLed", "gridLayout_12", 1, 0, 1, 1},
    {"label_flightSimConState", "gridLayout_12", 1, 1, 1, 1},
    {"label_faultLed", "gridLayout_12", 2, 0, 1, 1},
    {"label_faultState", "gridLayout_12", 2, 1, 1, 1},
    {"label_faultLed_2", "gridLayout_12", 3, 0, 1, 1},
    {"label_faultState_2", "gridLayout_12", 3, 1, 1, 1},
    {"label_faultLed_3", "gridLayout_12", 4, 0, 1, 1},
    {"label_faultState_3", "gridLayout_12", 4, 1, 1, 1},
    {"serialPortGroupBox_12", "gridLayout_25", 0, 0, 1, 1},
    {"serialPortGroupBox_7", "gridLayout_25", 1, 0, 1, 1},
    {"serialPortGroupBox_8", "gridLayout_25", 2, 0, 1, 1},
    {"customplot1", "gridLayout_25", 0, 1, 3, 1},
    {"pushButton_channel_0", "gridLayout_16", 0, 0, 1, 1},
    {"pushButton_channel_1", "gridLayout_16", 0, 1, 1, 1},
    {"label_50", "gridLayout_4", 0, 0, 1, 1},
    {"lineEdit_pos_0", "gridLayout_4", 0, 1, 1, 1},
    {"label_51", "gridLayout_4", 1, 0, 1, 1},
    {"lineEdit_com_force_0", "gridLayout_4", 1, 1, 1, 1},
    {"label_52", "gridLayout_4", 2, 0, 1, 1},
    {"lineEdit_trim_pos_0", "gridLayout_4", 2, 1, 1, 1},
    {"label_56", "gridLayout_4", 3, 0, 1, 1},
    {"lineEdit_Temperature", "gridLayout_4", 3, 1, 1, 1},
    {"label_53", "gridLayout_7", 0, 1, 1, 1},
    {"label_54", "gridLayout_7", 0, 2, 1, 1},
    {"label_55", "gridLayout_7", 5, 0, 1, 1},
    {"pos2", "gridLayout_7", 5, 1, 1, 1},
    {"foc2", "gridLayout_7", 5, 2, 1, 1},
    {"label_59", "gridLayout_7", 6, 0, 1, 1},
    {"pos3", "gridLayout_7", 6, 1, 1, 1},
    {"foc3", "gridLayout_7", 6, 2, 1, 1},
    {"label_60", "gridLayout_7", 7, 0, 1, 1},
    {"pos4", "gridLayout_7", 7, 1, 1, 1},
    {"foc4", "gridLayout_7", 7, 2, 1, 1},
    {"label_61", "gridLayout_7", 8, 0, 1, 1},
    {"pos5", "gridLayout_7", 8, 1, 1, 1},
    {"foc5", "gridLayout_7", 8, 2, 1, 1},
    {"pushButtonFocPos", "gridLayout_7", 9, 1, 1, 2},
    // "Configure" tab.
    {"deviceGroupBox_5", "gridLayout_3", 0, 0, 1, 1},
    {"deviceGroupBox_6", "gridLayout_3", 1, 0, 1, 1},
    {"deviceGroupBox_7", "gridLayout_3", 2, 0, 1, 1},
    {"view", "gridLayout_3", 0, 1, 4, 1},
    {"pushButton_loadConfigure", "gridLayout", 0, 0, 1, 2},
    {"pushButton_saveConfigure", "gridLayout", 0, 2, 1, 2},
    {"label_45", "gridLayout", 1, 0, 1, 1},
    {"lineEdit_send_value", "gridLayout", 1, 1, 1, 2},
    {"pushButton_send_value", "gridLayout", 1, 3, 1, 1},
    {"pushButton_loadProfile", "gridLayout_2", 0, 0, 1, 1},
    {"pushButton_saveProfile", "gridLayout_2", 0, 1, 1, 1},
    {"pushButton_FactoryReset", "gridLayout_2", 1, 0, 1, 2},
    {"ReadyUpdata", "gridLayout_15", 0, 0, 1, 1},
    {"ExitBoot", "gridLayout_15", 0, 1, 1, 1},
    {"pushButton_loadFireware", "gridLayout_15", 1, 0, 1, 1},
    {"pushButton_startUpdate", "gridLayout_15", 1, 1, 1, 1},
    {"updatabar", "gridLayout_15", 3, 0, 1, 2},
    // "Effects" tab.
    {"yoke_lable_ldle_9", "gridLayout_22", 0, 0, 1, 1},
    {"LCD_AoA", "gridLayout_22", 0, 1, 1, 1},
    {"yoke_lable_ldle_7", "gridLayout_22", 0, 2, 1, 1},
    {"LCD_airspeed", "gridLayout_22", 0, 3, 1, 1},
    {"yoke_lable_ldle_8", "gridLayout_22", 0, 4, 1, 1},
    {"LCD_gs", "gridLayout_22", 0, 5, 1, 1},
    {"yoke_lable_ldle_4", "gridLayout_22", 0, 6, 1, 1},
    {"LCD_rpm", "gridLayout_22", 0, 7, 1, 1},
    {"Ground_Height_2", "gridLayout_21", 0, 0, 1, 1},
    {"SoftHeight", "gridLayout_21", 0, 1, 1, 1},
    {"Ground_Height", "gridLayout_21", 1, 0, 1, 1},
    {"Ground_height", "gridLayout_21", 1, 1, 1, 1},
    {"label_12", "gridLayout_23", 0, 0, 1, 1},
    {"Trimstate", "gridLayout_23", 0, 1, 1, 1},
    {"yoke_lable_enable", "gridLayout_18", 0, 0, 1, 4},
    {"yoke_checkBox", "gridLayout_18", 0, 4, 1, 1},
    {"yoke_lable_force", "gridLayout_18", 2, 0, 1, 4},
    {"verticalLayout", "gridLayout_18", 2, 4, 3, 1},
    {"yoke_lable_min", "gridLayout_18", 3, 0, 1, 4},
    {"yoke_lable_max", "gridLayout_18", 4, 0, 1, 4},
    {"wash_checkBox", "gridLayout_18", 5, 0, 1, 5},
    {"yoke_lable_ldle", "gridLayout_18", 6, 0, 1, 2},
    {"yoke_Affect_min", "gridLayout_18", 6, 3, 1, 1},
    {"yoke_lable_mami", "gridLayout_18", 7, 0, 1, 3},
    {"yoke_Affect_max", "gridLayout_18", 7, 3, 1, 1},
    {"Turbulences_enable", "gridLayout_20", 0, 0, 1, 1},
    {"Turbulences_enable_state", "gridLayout_20", 0, 1, 1, 1},
    {"Turbulences_Forec_min", "gridLayout_20", 1, 0, 1, 1},
    {"Turbulences_precent_min", "gridLayout_20", 1, 1, 1, 1},
    {"Turbulences_Force_max", "gridLayout_20", 2, 0, 1, 1},
    {"Turbulences_precent_max", "gridLayout_20", 2, 1, 1, 1},
    {"Turbulences_Sensitivity", "gridLayout_20", 3, 0, 1, 1},
    {"Turbulences_precent_Sensitivity", "gridLayout_20", 3, 1, 1, 1},
    {"Turbulences_enable_5", "gridLayout_20", 4, 0, 1, 1},
    {"Turbulences_precent_ramp", "gridLayout_20", 4, 1, 1, 1},
    {"Motor_lable_state", "gridLayout_5", 0, 0, 1, 1},
    {"Motor_checkBox", "gridLayout_5", 0, 1, 1, 1},
    {"label_13", "gridLayout_5", 1, 0, 1, 1},
    {"yoke_enginetype", "gridLayout_5", 1, 1, 1, 1},
    {"Motor_lable_force", "gridLayout_5", 2, 0, 1, 1},
    {"Motor_spinBox_force", "gridLayout_5", 2, 1, 1, 1},
    {"Stick_enable_lable", "gridLayout_17", 0, 0, 1, 1},
    {"Stick_enable_state", "gridLayout_17", 0, 2, 1, 1},
    {"Stick_force", "gridLayout_17", 1, 0, 1, 1},
    {"Stick_precent_force", "gridLayout_17", 1, 2, 1, 1},
    {"Stick_user_set", "gridLayout_17", 2, 0, 1, 1},
    {"Stick_user_state", "gridLayout_17", 2, 2, 1, 1},
    {"Stick_Speed_min", "gridLayout_17", 3, 0, 1, 2},
    {"Stick_speed_min", "gridLayout_17", 3, 2, 1, 1},
    {"Stick_Speed_max", "gridLayout_17", 4, 0, 1, 2},
    {"Stick_speed_max", "gridLayout_17", 4, 2, 1, 1},
    {"Stick_AoA_min_deg", "gridLayout_17", 5, 0, 1, 2},
    {"Stick_AoA_min", "gridLayout_17", 5, 2, 1, 1},
    {"Stick_AoA_max_deg", "gridLayout_17", 6, 0, 1, 2},
    {"Stick_AoA_max", "gridLayout_17", 6, 2, 1, 1},
    {"Stick_enable_overspeed", "gridLayout_17", 7, 0, 1, 1},
    {"Stick_overspeed_state", "gridLayout_17", 7, 1, 1, 1},
    {"Stick_overspeed", "gridLayout_17", 7, 2, 1, 1},
    {"verticalLayout_3", "gridLayout_19", 0, 0, 4, 1},
    {"Ground_enable_state", "gridLayout_19", 0, 1, 1, 1},
    {"Ground_precent_min", "gridLayout_19", 1, 1, 1, 1},
    {"Ground_precent_max", "gridLayout_19", 2, 1, 1, 1},
    {"Ground_take_speed", "gridLayout_19", 3, 1, 1, 1},
    {"Ground_bumpy", "gridLayout_19", 4, 0, 1, 1},
    {"Ground_even", "gridLayout_19", 4, 1, 1, 1},
    {"Ground_type", "gridLayout_19", 5, 0, 1, 2},
    {"Ground_enable_lable_2", "gridLayout_24", 0, 0, 1, 1},
    {"Ground_landing", "gridLayout_24", 0, 1, 1, 1},
    {"Ground_force_max_2", "gridLayout_24", 1, 0, 1, 1},
    {"Ground_Landing_present", "gridLayout_24", 1, 1, 1, 1},
    {"Motor_lable_state_2", "gridLayout_6", 1, 0, 1, 1},
    {"AP_enable", "gridLayout_6", 1, 1, 1, 1},
    {"lableAP", "gridLayout_6", 2, 0, 1, 1},
    {"AP_state", "gridLayout_6", 2, 1, 1, 1},
    {"pushButton_yoke_coupled_enable", "gridLayout_9", 0, 0, 1, 1},
    {"pushButton_yoke_coupled_disable", "gridLayout_9", 0, 1, 1, 1},
    {"Turbulences_enable_2", "gridLayout_28", 0, 0, 1, 1},
    {"dynamic_state", "gridLayout_28", 0, 1, 1, 1},
    {"label_14", "gridLayout_28", 1, 1, 1, 1},
    {"label_15", "gridLayout_28", 1, 2, 1, 1},
    {"yoke_lable_max_3", "gridLayout_28", 2, 0, 1, 1},
    {"dynamic_spd", "gridLayout_28", 2, 1, 1, 1},
    {"dynamic_spd_2", "gridLayout_28", 2, 2, 1, 1},
    {"yoke_lable_max_5", "gridLayout_28", 3, 0, 1, 1},
    {"dynamic_spd_3", "gridLayout_28", 3, 1, 1, 1},
    {"dynamic_spd_4", "gridLayout_28", 3, 2, 1, 1},
    {"yoke_lable_max_2", "gridLayout_28", 4, 0, 1, 1},
    {"dynamic_ratio", "gridLayout_28", 4, 1, 1, 1},
    {"dynamic_ratio_2", "gridLayout_28", 4, 2, 1, 1},
    {"yoke_lable_max_4", "gridLayout_28", 5, 0, 1, 1},
    {"dynamic_zone", "gridLayout_28", 5, 1, 1, 1},
    {"dynamic_zone_2", "gridLayout_28", 5, 2, 1, 1},
    {"yoke_lable_max_6", "gridLayout_27", 0, 0, 1, 1},
    {"softTrim", "gridLayout_27", 0, 1, 1, 1},
    {"softTrim_enable_2", "gridLayout_27", 1, 0, 1, 1},
    {"softTrim_disable_2", "gridLayout_27", 1, 1, 1, 1},
    // Page "test".
    {"label_3", "_2", 1, 0, 1, 1},
    {"ias", "_2", 1, 1, 1, 1},
    {"label_4", "_2", 1, 2, 1, 1},
    {"RPM", "_2", 1, 3, 1, 1},
    {"label_5", "_2", 2, 0, 1, 1},
    {"AoA", "_2", 2, 1, 1, 1},
    {"label_6", "_2", 2, 2, 1, 1},
    {"spinBox_4", "_2", 2, 3, 1, 1},
    {"label_7", "_2", 3, 0, 1, 1},
    {"spinBox_5", "_2", 3, 1, 1, 1},
    {"label_8", "_2", 3, 2, 1, 1},
    {"spinBox_6", "_2", 3, 3, 1, 1},
    {"label_9", "_2", 4, 0, 1, 1},
    {"spinBox_7", "_2", 4, 1, 1, 1},
    {"label_10", "_2", 4, 2, 1, 1},
    {"spinBox_8", "_2", 4, 3, 1, 1},
    {"pushButton", "_2", 5, 1, 1, 1},
    {"pushButton_yoke_phy_enable", "gridLayout_11", 0, 0, 1, 1},
    {"pushButton_yoke_phy_disable", "gridLayout_11", 0, 1, 1, 2},
    {"label_63", "gridLayout_11", 1, 0, 1, 1},
    {"lineEdit_speed_aeroforce_start", "gridLayout_11", 1, 1, 1, 1},
    {"label_70", "gridLayout_11", 1, 2, 1, 1},
    {"label_62", "gridLayout_11", 2, 0, 1, 1},
    {"lineEdit_speed_at_middle", "gridLayout_11", 2, 1, 1, 1},
    {"label_71", "gridLayout_11", 2, 2, 1, 1},
    {"pushButton_yoke_phy_change", "gridLayout_11", 3, 1, 1, 2},
    {"pushButton_yoke_HWtrim_enable", "gridLayout_10", 0, 0, 1, 1},
    {"pushButton_yoke_HWtrim_disable", "gridLayout_10", 0, 2, 1, 1},
    {"label_66", "gridLayout_10", 1, 0, 1, 1},
    {"lineEdit_speed_HW_trim", "gridLayout_10", 1, 1, 1, 1},
    {"label_72", "gridLayout_10", 1, 2, 1, 1},
    {"pushButton_yoke_HWTrim_change", "gridLayout_10", 2, 1, 1, 2},
};

// The parameter table: container, grid and its rows of caption and field.
struct TableBlock {
    // The container is the plain widget that carries the grid. It gives the block its place on a
    // page that has no layout itself.
    const char *container;
    const char *grid;
    // The position in the vector is the grid row. The first name of a pair stands in column 0, the
    // second in column 1, so reordering the pairs means reordering the form.
    std::vector<std::pair<const char *, const char *>> rows;
};

// Four blocks of five rows and two of three make 26 rows, the same 26 fields that the text test
// counts on this page.
const TableBlock kTable[] = {
    {"formLayoutWidget",
     "gridLayout_26",
     {{"label_16", "l1"},
      {"label_17", "l2"},
      {"label_18", "l3"},
      {"label_19", "l4"},
      {"label_20", "l5"}}},
    {"formLayoutWidget_2",
     "gridLayout_29",
     {{"label_21", "l6"},
      {"label_22", "l7"},
      {"label_23", "l8"},
      {"label_24", "l9"},
      {"label_25", "l10"}}},
    {"formLayoutWidget_3",
     "gridLayout_30",
     {{"label_26", "l11"},
      {"label_27", "l12"},
      {"label_28", "l13"},
      {"label_29", "l14"},
      {"label_30", "l15"}}},
    {"formLayoutWidget_4",
     "gridLayout_31",
     {{"label_31", "l16"},
      {"label_32", "l17"},
      {"label_33", "lineEdit_18"},
      {"label_34", "lineEdit_19"},
      {"label_35", "lineEdit_20"}}},
    {"formLayoutWidget_5",
     "gridLayout_32",
     {{"label_36", "l21"}, {"label_37", "l22"}, {"label_38", "l23"}}},
    {"formLayoutWidget_6",
     "gridLayout_33",
     {{"label_41", "l24"}, {"label_42", "l25"}, {"label_43", "l26"}}},
};

// Finds the item inside the named grid and compares the four numbers Qt stores for it. An
// assertion that fails leaves this function only, so the caller goes on to the next cell and one
// run reports all the wrong cells.
void expectCell(const Form &f, const char *item, const char *grid, int row, int column, int rowSpan,
                int columnSpan) {
    // Many rows share the lines below, so each failure message has to carry the item and the grid
    // it belongs to.
    SCOPED_TRACE(std::string(item) + " in " + grid);
    auto *layout = f.get<QGridLayout>(grid);
    ASSERT_NE(layout, nullptr);
    int index = -1;
    // Widgets are tried first and layouts second, because a cell can hold either: verticalLayout
    // and verticalLayout_3 are nested layouts placed like widgets.
    if (auto *w = f.get<QWidget>(item)) {
        index = layout->indexOf(w);
    } else if (auto *l = f.get<QLayout>(item)) {
        // A QLayout is a QObject and a QLayoutItem at once. The cast picks the overload of indexOf
        // that takes a layout item, as a nested layout is not a widget.
        index = layout->indexOf(static_cast<QLayoutItem *>(l));
    }
    // The index is still -1 when the name was found neither as a widget nor as a layout, and
    // indexOf returns -1 for an item that lies in another grid. Both must stop here, since r, c,
    // rs and cs are set only for a valid index.
    ASSERT_GE(index, 0);
    int r, c, rs, cs;
    layout->getItemPosition(index, &r, &c, &rs, &cs);
    EXPECT_EQ(r, row);
    EXPECT_EQ(c, column);
    EXPECT_EQ(rs, rowSpan);
    EXPECT_EQ(cs, columnSpan);
}

TEST(Form, GridCells) {
    Form f;
    for (const Cell &c : kCells) {
        expectCell(f, c.item, c.grid, c.row, c.column, c.rowSpan, c.columnSpan);
    }
    for (const TableBlock &b : kTable) {
        auto *grid = f.get<QGridLayout>(b.grid);
        ASSERT_NE(grid, nullptr) << b.grid;
        // Compares the widget that holds the grid with the one named in the table, so a grid
        // attached to the wrong container fails even if its cells are right.
        EXPECT_EQ(grid->parentWidget(), f.get<QWidget>(b.container)) << b.grid;
        EXPECT_EQ(grid->contentsMargins(), QMargins(0, 0, 0, 0)) << b.grid;
        // Each row has a caption and a field, so five rows make 10 items and three make 6. The
        // exact count shows that nothing else was put in the grid.
        EXPECT_EQ(grid->count(), int(b.rows.size()) * 2) << b.grid;
        for (int r = 0; r < int(b.rows.size()); ++r) {
            expectCell(f, b.rows[r].first, b.grid, r, 0, 1, 1);
            expectCell(f, b.rows[r].second, b.grid, r, 1, 1, 1);
        }
    }
    // A margin that is not set comes from the widget style and differs between platforms;
    // comparing it with a fixed 9 works because the form sets this one.
    EXPECT_EQ(f.ui.gridLayout_15->contentsMargins().top(), 9);
}

TEST(Form, BoxLayoutsHoldTheirItemsInOrder) {
    Form f;
    // "" stands for a spacer item.
    struct Box {
        // The common base class lets horizontal and vertical boxes, as well as boxes nested in
        // other boxes, share one table.
        QLayout *layout;
        QStringList items;
    };
    // In the two columns that stand beside grid rows the order has a meaning. verticalLayout
    // covers rows 2 to 4 of gridLayout_18, next to the labels for force, minimum and maximum, so
    // its three spin boxes must come in that order. verticalLayout_3 holds captions in the same
    // way, for the fields in rows 0 to 3 of gridLayout_19.
    const Box boxes[] = {
        {f.ui.horizontalLayout, {"btn_test", "btn_disable", "btn_apply"}},
        {f.ui.horizontalLayout_5,
         {"horizontalLayout_4", "", "horizontalLayout_3", "horizontalLayout_2"}},
        {f.ui.horizontalLayout_4, {"defult_conf", "user_conf"}},
        {f.ui.horizontalLayout_3, {"label_11", "serial"}},
        {f.ui.horizontalLayout_2, {"conf_save", "conf_apply"}},
        {f.ui.horizontalLayout_6, {"yoke_lable_ldle_3", "LCD"}},
        {f.ui.verticalLayout, {"yoke_spinBox_force", "yoke_spinBox_min", "yoke_spinBox_max"}},
        {f.ui.verticalLayout_2, {"", "groupBox_6"}},
        {f.ui.verticalLayout_3,
         {"Ground_enable_lable", "Ground_force_min", "Ground_force_max", "Ground_Speed"}},
    };
    for (const Box &b : boxes) {
        QStringList items;
        for (int i = 0; i < b.layout->count(); ++i) {
            QLayoutItem *it = b.layout->itemAt(i);
            // An item is a widget, a nested layout or a spacer, and widget() and layout() return
            // null for the other kinds. A spacer fails both questions and ends as an empty string,
            // which matches the "" in the table.
            items << (it->widget()   ? it->widget()->objectName()
                      : it->layout() ? it->layout()->objectName()
                                     : QString());
        }
        EXPECT_EQ(items, b.items) << qPrintable(b.layout->objectName());
    }
    EXPECT_EQ(f.ui.horizontalLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(f.ui.horizontalLayout_6->contentsMargins(), QMargins(0, 0, 0, 0));
    // A nested layout has no widget of its own, but these two sit directly on a container, and
    // that container is what places them on the page.
    EXPECT_EQ(f.ui.horizontalLayout->parentWidget(), f.ui.horizontalLayoutWidget);
    EXPECT_EQ(f.ui.horizontalLayout_6->parentWidget(), f.ui.horizontalLayoutWidget_2);
}

// ---------------------------------------------------------------------------
// Connect-by-name: a window with a few of the by-name slots.
class ByNameWindow : public QMainWindow {
    Q_OBJECT
public:
    // The slots only record their calls, so a test can tell a slot that never ran from one that
    // ran too often or with the wrong argument.
    QStringList simulatorChoices;
    QList<int> softTrimStates;
    int inputClicks = 0;
    int enableClicks = 0;

public slots:
    // The slot name is built as on_, object name, _ and signal name, and the lookup compares the
    // parameter types too. With a QString parameter it is joined to the signal that carries the
    // text and not to one that carries the index.
    void on_devicesComboBox_FSimSW_currentIndexChanged(QString text) { simulatorChoices << text; }
    // The argument is the check state as an int, where Qt::Checked is 2 and not 1.
    void on_AP_enable_2_stateChanged(int state) { softTrimStates << state; }
    void on_pushButton_clicked() { ++inputClicks; }
    void on_btn_test_clicked() { ++enableClicks; }
};

TEST(Form, SlotsAreConnectedByNameAfterTheFirstComboItem) {
    ByNameWindow window;
    Ui::karvcurve ui;
    // setupUi is called with a window that already has its slots, because connection by name
    // searches the slots of the object it is given.
    ui.setupUi(&window);
    // Adding the first entry to an empty combo box moves its current index from -1 to 0 and emits
    // the signal. An empty list therefore shows that the entries were added before the slots were
    // connected; the other order would have recorded "X-Plane".
    EXPECT_TRUE(window.simulatorChoices.isEmpty()) << "the first item reached the slot";

    // One change of index must give exactly one entry. A second connection to the same slot would
    // record the text twice and fail the comparison.
    ui.devicesComboBox_FSimSW->setCurrentIndex(2);
    EXPECT_EQ(window.simulatorChoices, QStringList{"Prepar3D"});
    ui.btn_test->click();
    EXPECT_EQ(window.enableClicks, 1);

    // The window removes the pages "test" and "参数表" at start; their widgets
    // stay alive and connected.
    ui.tabWidget_3->removeTab(4);
    // The first call moved the page at index 5 down to 4, so the same index is used again. Six
    // pages less two leaves the four expected below.
    ui.tabWidget_3->removeTab(4);
    ASSERT_EQ(ui.tabWidget_3->count(), 4);
    // removeTab takes the page out of the tab widget without deleting it, and the page stays in
    // the window's object tree. That is why a search from the window still finds widgets on it.
    auto *softTrim = window.findChild<QCheckBox *>(QStringLiteral("AP_enable_2"));
    ASSERT_NE(softTrim, nullptr);
    softTrim->setChecked(true);
    EXPECT_EQ(window.softTrimStates, QList<int>{Qt::Checked});
    // click() works on a button that is not visible; a disabled one would ignore it.
    ui.pushButton->click();
    EXPECT_EQ(window.inputClicks, 1);
    // l26 lies on the second of the two removed pages, so this shows that the other page is still
    // there as well.
    EXPECT_NE(window.findChild<QLineEdit *>(QStringLiteral("l26")), nullptr);
}

TEST(Form, ByNameSignalsExistOnTheirObjects) {
    Form f;
    struct Signals {
        // Must be written in Qt's normalised form, without spaces or argument names, because
        // indexOfSignal compares the text.
        const char *signature;
        std::vector<const char *> objects;
    };
    // Connection by name reports a mismatch with no more than a warning at run time, and the slot
    // then just stays silent. This table ties each name to the signal it must offer, so a widget
    // renamed or replaced by another class fails a test instead.
    const Signals table[] = {
        {"clicked()",
         {"pushButton_openPort",
          "pushButton_closePort",
          "pushButton_channel_0",
          "pushButton_channel_1",
          "pushButton_searchPort",
          "pushButton_loadConfigure",
          "pushButton_saveConfigure",
          "pushButton_send_value",
          "pushButton_FactoryReset",
          "pushButton_loadFireware",
          "pushButton_startUpdate",
          "ReadyUpdata",
          "ExitBoot",
          "pushButton_connect_Fsim",
          "pushButton_Disconnect_Fsim",
          "pushButton_yoke_coupled_enable",
          "pushButton_yoke_coupled_disable",
          "softTrim_enable_2",
          "softTrim_disable_2",
          "pushButton_yoke_phy_enable",
          "pushButton_yoke_phy_disable",
          "pushButton_yoke_phy_change",
          "pushButton_yoke_HWtrim_enable",
          "pushButton_yoke_HWtrim_disable",
          "pushButton_yoke_HWTrim_change",
          "btn_test",
          "btn_disable",
          "btn_apply",
          "pushButton_loadProfile",
          "pushButton_saveProfile",
          "conf_save",
          "conf_apply",
          "pushButton",
          "pushButtonFocPos"}},
        {"stateChanged(int)",
         {"Motor_checkBox", "yoke_checkBox", "wash_checkBox", "Turbulences_enable_state",
          "Ground_enable_state", "Ground_landing", "Stick_enable_state", "Stick_user_state",
          "Stick_overspeed_state", "AP_enable", "dynamic_state", "Trimstate", "yoke_enginetype",
          "AP_enable_2", "user_conf", "defult_conf"}},
        {"currentIndexChanged(QString)", {"devicesComboBox_FSimSW"}},
        {"triggered()",
         {"action_1", "actionKey_Remap", "actionConf_Setting", "actionAbout_Application",
          "actionAbout_Hardware"}},
    };
    for (const Signals &s : table) {
        for (const char *name : s.objects) {
            QObject *o = f.get(name);
            ASSERT_NE(o, nullptr) << name;
            // The search includes inherited signals, so clicked() is found on a QPushButton
            // although a base class declares it. A result of -1 means that there is no such
            // signal.
            EXPECT_GE(o->metaObject()->indexOfSignal(s.signature), 0) << name << " " << s.signature;
        }
    }
}

// ---------------------------------------------------------------------------
// retranslateUi: every text goes through QCoreApplication::translate with the
// context "karvcurve", no disambiguation and no count. The translator marks the
// texts of that context and leaves Qt's own contexts alone.
class MarkingTranslator : public QTranslator {
public:
    // Collects each source text requested in the right context. Being a set, it holds a text such
    // as "Enable" once, however many widgets use it.
    QSet<QString> sources;
    // A translator without loaded data counts as empty, and installTranslator then returns false.
    // The override is needed because this one makes its answers up and loads nothing.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *disambiguation,
                      int n) const override {
        // qstrcmp accepts a null context. A null disambiguation and an n of -1 are what translate
        // passes when neither is given, so a request that sets one of them is left unmarked and
        // shows up as a failed comparison.
        if (qstrcmp(context, "karvcurve") != 0 || disambiguation || n != -1) {
            // A null string means that there is no translation here. Qt then asks the next
            // translator and finally falls back to the source text, which keeps its own texts as
            // they are.
            return QString();
        }
        const QString text = QString::fromUtf8(source);
        // The base class declares translate as const, yet the call has to be recorded. The cast is
        // legal because the test creates the translator as a non-const object.
        const_cast<MarkingTranslator *>(this)->sources.insert(text);
        // The mark lets a test tell a text that went through the translator from one set directly,
        // which would appear without "T:".
        return QStringLiteral("T:") + text;
    }
};

TEST(Form, TextsAreTranslatableInContextKarvcurve) {
    MarkingTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    {
        // Built after the translator is installed, since the texts are requested while setupUi
        // runs. The enclosing block destroys the form before the translator is removed.
        Form f;
        EXPECT_EQ(f.window.windowTitle(), QStringLiteral("T:MainWindow"));
        EXPECT_EQ(f.ui.action_1->text(), QStringLiteral("T:Factory Settings"));
        EXPECT_EQ(f.ui.menu_settings->title(), QStringLiteral("T:Tools"));
        // The source holds characters outside ASCII. It matches only if the translator reads the
        // bytes as UTF-8, just as the table of texts does.
        EXPECT_EQ(f.ui.tabWidget_3->tabText(5), QStringLiteral("T:") + QString::fromUtf8("参数表"));
        EXPECT_EQ(f.ui.devicesComboBox_FSimSW->itemText(1), QStringLiteral("T:MSFS"));
        EXPECT_EQ(f.ui.label_29->text(), QStringLiteral("T:") + QString::fromUtf8("下降率"));
        // A line edit's starting number is translated like any caption, so a translation could
        // change the value that code later reads from the field.
        EXPECT_EQ(f.ui.lineEdit_speed_at_middle->text(), QStringLiteral("T:30"));
        EXPECT_EQ(f.ui.TrimSet->title(), QStringLiteral("T: Hardware Trim"));
        // Every stated text was asked for.
        for (const Text &t : kTexts) {
            // An empty row marks a widget without text, for which no request is expected.
            if (*t.text) {
                // Shows that the text was requested at least once, not once per widget; the
                // comparisons above cover single widgets.
                EXPECT_TRUE(translator.sources.contains(QString::fromUtf8(t.text))) << t.name;
            }
        }
    }
    // Translators apply to the whole application, so without this step the tests that run later in
    // the process would see marked texts.
    QCoreApplication::removeTranslator(&translator);
}

}  // namespace

#include "form_test.moc"
