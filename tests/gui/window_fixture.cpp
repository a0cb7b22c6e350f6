/*
 * Puts the program-wide state back to its starting values, builds the main window on demand and
 * turns what Qt and the window hold into plain lists and bytes that tests can compare. SetUp comes
 * before makeWindow, which connected builds on; quiet and settle then drain the emulated
 * controller's replies. MessageLog and outgoingConnections both swap Qt's single message handler,
 * so each puts back the one it found.
 */
#include "window_fixture.h"

#include <QDoubleSpinBox>
#include <QRegularExpression>
#include <QTest>
#include <mutex>
#include <stdexcept>

#include "file_dialogs.h"
#include "fixed_ports.h"
#include "flight_data.h"
#include "qcustomplot.h"
#include "usbget.h"
#include "yoke_emulator.h"

namespace {

// A std::mutex, not a QMutex: the reader thread logs too, and Qt's own
// mutex (not built for ThreadSanitizer) hides the ordering from it.
std::mutex logMutex;
// Null while no MessageLog lives. Guarded by logMutex, as is previousHandler.
QStringList *collected = nullptr;
QtMessageHandler previousHandler = nullptr;

void collect(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (collected != nullptr) {
            collected->append(message);
        }
        // Copied under the lock but called after it is released: a handler that logs again would
        // re-enter collect, and locking a std::mutex twice on one thread deadlocks.
        previous = previousHandler;
    }
    if (previous != nullptr) {
        previous(type, context, message);
    }
}

}  // namespace

MessageLog::MessageLog() {
    std::lock_guard<std::mutex> lock(logMutex);
    collected = new QStringList;
    // Installed with the lock held, so a message from another thread waits in collect until
    // previousHandler is set and is still passed on.
    previousHandler = qInstallMessageHandler(collect);
}

MessageLog::~MessageLog() {
    QtMessageHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> lock(logMutex);
        previous = previousHandler;
    }
    // The handler goes back before the list is deleted. A thread already inside collect then finds
    // either the live list or null, and previousHandler stays set so its message still gets
    // through.
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(logMutex);
    delete collected;
    collected = nullptr;
}

QStringList MessageLog::lines() const {
    std::lock_guard<std::mutex> lock(logMutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    return collected != nullptr ? *collected : QStringList();
}

QStringList MessageLog::matching(const QString &text) const {
    return lines().filter(text);
}

QStringList outgoingConnections(const QObject *sender) {
    // Qt prints the dump through the message handler; take it aside.
    static QStringList *dump = nullptr;
    QStringList lines;
    dump = &lines;
    // A handler is a plain function pointer, so the lambda cannot capture; it reaches the list
    // through the static pointer instead.
    QtMessageHandler outer =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
            dump->append(message);
        });
    const_cast<QObject *>(sender)->dumpObjectInfo();
    qInstallMessageHandler(outer);
    dump = nullptr;
    QStringList out;
    for (const QString &line : lines) {
        // Drops the object header, the signal names and the incoming "<--" lines of the dump.
        if (line.contains(QLatin1String("-->")) ||
            line.contains(QLatin1String("<functor or function pointer>"))) {
            out << line.trimmed();
        }
    }
    return out;
}

int connectionCount(const QObject *sender, const QString &methodName) {
    // The leading space and the opening bracket pin both ends of the name: "timeOutTx" does not
    // match " slots_timeOutTx()", nor does "slots_timeOut".
    const QRegularExpression call(QStringLiteral(" ") + QRegularExpression::escape(methodName) +
                                  QStringLiteral("\\("));
    int count = 0;
    for (const QString &line : outgoingConnections(sender)) {
        if (call.match(line).hasMatch()) {
            ++count;
        }
    }
    return count;
}

void WindowTest::SetUp() {
    // Every window starts on a controller in its first state and on the
    // program-wide values as at program start, whatever the test before
    // left.
    yoke::Emulator::instance().reset();
    {
        std::lock_guard<std::mutex> lock(receiveBufferMutex);
        receiveBuffer.clear();
    }
    resetFaultLatches();
    currentChannelMirror = 0;
    firmwarePacketNumber = 0;
    ackReceived = 0;
    frameSequence = 0;
    historyKeys = QVector<double>(1000, 0.0);
    historyValues = QVector<double>(1000, 0.0);
    XPlaneFlightData = FlightDataBlock();
    BridgeFlightData = FlightDataBlock();
    usbGetRunning = 1;
    usbGetLastSequence = 0;
    FileDialogs::setOpenChooser(nullptr);
    FileDialogs::setSaveChooser(nullptr);
    // Set before the assertion, which returns from SetUp on failure; makeWindow then does not
    // repeat the check.
    portsChecked_ = true;
    ASSERT_TRUE(fixedports::portsFree(fixedports::kWindowPorts));
}

void WindowTest::useProcessTable(ProcessTable &table) {
    // Ends the old override before the new one begins, so the two never overlap.
    processOverride_.reset();
    processOverride_.emplace(table);
}

karvcurve &WindowTest::makeWindow() {
    // A fixture whose SetUp skipped ours: check now, and stop the test
    // before the window binds anything.
    if (!portsChecked_) {
        // Marked first, so a second call does not probe ports that the test's own window may hold
        // by then.
        portsChecked_ = true;
        const ::testing::AssertionResult free = fixedports::portsFree(fixedports::kWindowPorts);
        if (!free) {
            ADD_FAILURE() << free.message();
            // ADD_FAILURE only records, and a fatal assertion cannot return from a function that
            // yields a reference, so an exception ends the test.
            throw std::runtime_error("the main window's ports are held");
        }
    }
    EXPECT_TRUE(folder.isValid());
    EXPECT_EQ(dynamic_cast<SystemProcessTable *>(&systemProcessTable()), nullptr)
        << "the window would list and end the machine's processes";
    win = std::make_unique<karvcurve>();
    return *win;
}

karvcurve &WindowTest::connected() {
    karvcurve &w = makeWindow();
    w.ui->pushButton_openPort->click();
    // Runs the event loop for up to five seconds. A timeout records a failure but still returns
    // the window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.deviceConnected == 1; }, 5000));
    return w;
}

void WindowTest::quiet(karvcurve &w) {
    QMetaObject::invokeMethod(&w, "onChannel_num_send", Q_ARG(int, 0));
    // At most 50 reads, so a controller that keeps queueing replies cannot hang the test.
    for (int i = 0; i < 50 && yoke::Emulator::instance().pendingReplies() > 0; ++i) {
        w.ReciveData(0);
    }
}

void WindowTest::settle(karvcurve &w) {
    quiet(w);
    // Waiting runs the event loop, which the window's parse timer needs in order to tick and empty
    // the buffer.
    EXPECT_TRUE(QTest::qWaitFor([] { return receiveBuffer.isEmpty(); }, 5000));
}

int WindowTest::framesWithChannel(uint8_t command, uint8_t channel) {
    int count = 0;
    for (const yoke::LogEntry &e : yoke::Emulator::instance().framesOut(command)) {
        // Adds 1 or 0; the empty check comes first because a frame without payload has no byte 0.
        count += !e.payload.empty() && e.payload[0] == channel;
    }
    return count;
}

QStringList treeValues(const QAbstractItemModel *model) {
    QStringList out;
    for (int top = 0; top < model->rowCount(); ++top) {
        const QModelIndex parent = model->index(top, 0);
        // Goes one level down only: values of the top-level rows themselves and of deeper rows are
        // left out.
        for (int row = 0; row < model->rowCount(parent); ++row) {
            out << model->index(row, 1, parent).data().toString();
        }
    }
    return out;
}

// Copies raw memory, any padding included, so compare results taken from the same window before
// and after a step.
QByteArray windowRecordBytes(const karvcurve &w) {
    QByteArray out;
    out.append(reinterpret_cast<const char *>(&w.sysConfig), sizeof w.sysConfig);
    out.append(reinterpret_cast<const char *>(&w.workSysConfig), sizeof w.workSysConfig);
    out.append(reinterpret_cast<const char *>(w.workChanConfig), sizeof w.workChanConfig);
    out.append(reinterpret_cast<const char *>(w.profileChanConfig), sizeof w.profileChanConfig);
    return out;
}

QVector<double> curveBoxValues(const karvcurve &w) {
    QVector<double> out;
    for (const QDoubleSpinBox *box : {w.ui->pos2, w.ui->pos3, w.ui->pos4, w.ui->pos5, w.ui->foc2,
                                      w.ui->foc3, w.ui->foc4, w.ui->foc5}) {
        out << box->value();
    }
    return out;
}

QVector<double> curveGraphValues(const karvcurve &w) {
    QVector<double> out;
    // The container keeps its points sorted by key, so the forces come out in key order, not in
    // the order they were added.
    for (const QCPGraphData &d : *w.ui->customplot1->graph(0)->data()) {
        out << d.value;
    }
    return out;
}
