// Test support for tests that build the main window: a fresh working folder,
// a box catcher for the whole test, the window built on demand (after the
// test has laid out its files) and destroyed before the folder goes. The
// form's widgets are reachable through window().ui (the generated form header
// of vornix_app is included here, so tests need no uic of their own).
//
// The window ends bridge programs by name when it is built and when a
// simulator is chosen; under test it sees a fake process table instead of
// the machine's, so a bridge the user runs is never touched. And it binds
// the X-Plane clients' fixed ports, which SetUp checks first.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>

#include "box_catcher.h"
#include "karvcurve.h"
#include "process_control.h"
#include "process_tables.h"
#include "ui_karvcurve.h"
#include "work_folder.h"

// The widget of that class and object name under root; fails the test
// unless there is exactly one.
template <class T>
T *findOne(const QObject *root, const QString &name) {
    const QList<T *> found = root->findChildren<T *>(name);
    EXPECT_EQ(found.size(), 1) << "object " << name.toStdString();
    return found.isEmpty() ? nullptr : found.first();
}

// The string-based connections leaving sender, in the order they were made,
// as Qt lists them: "--> Receiver::name method(args)". Connections made with
// pointers to members show only as "<functor or function pointer>".
QStringList outgoingConnections(const QObject *sender);

// Number of connections from sender's signals to a method of that name
// ("slots_timeOutTx"), read from Qt's own dump of the object's connections.
int connectionCount(const QObject *sender, const QString &methodName);

// Column 1 (the value) of every row under the tree's top-level rows, in order.
QStringList treeValues(const QAbstractItemModel *model);

// The window's configuration records that a profile load changes, as bytes.
QByteArray windowRecordBytes(const karvcurve &w);

// The force curve's eight spin boxes (positions 2-5, then forces 2-5), and the
// forces of the curve's graph, in order.
QVector<double> curveBoxValues(const karvcurve &w);
QVector<double> curveGraphValues(const karvcurve &w);

// Collects every Qt message while it lives (and still lets the messages
// through to the handler that was installed before). One at a time.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();
    MessageLog(const MessageLog &) = delete;
    MessageLog &operator=(const MessageLog &) = delete;

    QStringList lines() const;
    // Lines that contain text.
    QStringList matching(const QString &text) const;
};

class WindowTest : public ::testing::Test {
protected:
    // Resets the emulated controller and every program-wide value the
    // window uses (receive buffer, fault latches, channel mirror, packet
    // number, acknowledgement, frame sequence, plot history, flight-data
    // records, reader-thread flags, file choosers); fails
    // the test before its body runs when a port the window binds is held.
    // A fixture with a SetUp of its own calls this one first.
    void SetUp() override;
    // Builds the window on the process table the test chose (`processes`
    // unless useProcessTable named another). Checks the window's ports
    // first when SetUp has not; held ones fail the test and end it here.
    karvcurve &makeWindow();
    karvcurve &window() { return *win; }
    void TearDown() override { win.reset(); }

    // The table the window lists and ends processes through from now on;
    // it must outlive the window.
    void useProcessTable(ProcessTable &table);

    // Builds the window and connects; the emulated controller answers
    // unless told not to.
    karvcurve &connected();
    // Stops the polls and reads what is still queued, so a test can count reads.
    void quiet(karvcurve &w);
    // quiet, then lets the parser take every reply the controller queued.
    void settle(karvcurve &w);
    // Frames of that command the emulated controller took whose first
    // payload byte is the channel.
    static int framesWithChannel(uint8_t command, uint8_t channel);

    template <class T>
    T *widget(const QString &name) {
        return findOne<T>(win.get(), name);
    }

    WorkFolder folder;
    BoxCatcher boxes;
    // What the window sees of the machine's processes: nothing, unless the
    // test adds entries.
    FakeProcessTable processes;

private:
    std::optional<ProcessTableOverride> processOverride_{std::in_place, processes};
    bool portsChecked_ = false;

protected:
    // Declared last: goes first, before the table it was built on.
    std::unique_ptr<karvcurve> win;
};
