// Test support for tests that build the main window: a fresh working folder,
// a box catcher for the whole test, the window built on demand (after the
// test has laid out its files) and destroyed before the folder goes. The
// form's widgets are reachable through window().ui (the generated form header
// of vornix_app is included here, so tests need no uic of their own).
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "box_catcher.h"
#include "karvcurve.h"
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
    karvcurve &makeWindow();
    karvcurve &window() { return *win; }
    void TearDown() override { win.reset(); }

    template <class T>
    T *widget(const QString &name) {
        return findOne<T>(win.get(), name);
    }

    WorkFolder folder;
    BoxCatcher boxes;
    std::unique_ptr<karvcurve> win;
};
