/*
 * Runs the parsed steps one after another in the GUI thread, without blocking it. A step ends in
 * stepDone, which queues the next through a zero timer, or in fail, which ends the program with
 * code 3; quit ends the chain as well. Waiting steps return to the event loop and go on from a
 * timer, so the program under test keeps working meanwhile. The position in the script and the one
 * poll timer are shared by the steps, which works because just one step is active at a time.
 */
#include "script_runner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <memory>

#include "stall_monitor.h"

namespace probe {

namespace {

constexpr int kTextPollMs = 10;

double seconds(const timeval &t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

std::string utf8(const QString &text) {
    return text.toUtf8().toStdString();
}

}  // namespace

// Searches visible windows before hidden ones, so a hidden dialog that uses the same object name
// does not win over the one on screen. Only the window's visibility counts: a hidden child of a
// visible window is still found. Null when nothing has that name.
QWidget *findWidget(const QString &name) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const bool visible : {true, false}) {
        for (QWidget *window : windows) {
            if (window->isVisible() != visible) {
                continue;
            }
            if (window->objectName() == name) {
                return window;
            }
            if (auto *child = window->findChild<QWidget *>(name)) {
                return child;
            }
        }
    }
    return nullptr;
}

// Gives the text as the widget stores it, so a button's text keeps its '&' shortcut mark. Widgets
// of other types give an empty string.
QString shownText(const QWidget *widget) {
    if (auto *label = qobject_cast<const QLabel *>(widget)) {
        return label->text();
    }
    if (auto *button = qobject_cast<const QAbstractButton *>(widget)) {
        return button->text();
    }
    if (auto *line = qobject_cast<const QLineEdit *>(widget)) {
        return line->text();
    }
    if (auto *combo = qobject_cast<const QComboBox *>(widget)) {
        return combo->currentText();
    }
    if (auto *edit = qobject_cast<const QTextEdit *>(widget)) {
        return edit->toPlainText();
    }
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget)) {
        return plain->toPlainText();
    }
    return QString();
}

ScriptRunner::ScriptRunner(std::vector<Step> steps, Results &results, StallMonitor &stalls,
                           Flush flush, QObject *parent)
    : QObject(parent),
      steps(std::move(steps)),
      results(results),
      stalls(stalls),
      flush(std::move(flush)) {
    poll.setInterval(kTextPollMs);
}

void ScriptRunner::start() {
    // Deferred, so that a caller inside a Show event can finish showing the window before the
    // first step acts on it.
    QTimer::singleShot(0, this, &ScriptRunner::runNext);
}

void ScriptRunner::stepDone() {
    // Moves on only when a step has succeeded: if the third step fails, steps_done stays 2. The
    // new count reaches the output with the next flush.
    ++current;
    results.set("steps_done", std::to_string(current));
    // Going through the event loop lets the program handle events between steps and keeps long
    // scripts from nesting calls.
    QTimer::singleShot(0, this, &ScriptRunner::runNext);
}

void ScriptRunner::fail(const std::string &message) {
    results.set("error", message);
    flush();
    QCoreApplication::exit(3);
}

void ScriptRunner::runNext() {
    // Also the path of an empty script. The program is left running; only a quit step or a failure
    // ends it from here.
    if (current >= steps.size()) {
        flush();
        return;
    }
    const Step &step = steps[current];
    switch (step.kind) {
        case StepKind::Click:
            click(step);
            break;
        case StepKind::Select:
            select(step);
            break;
        case StepKind::Wait:
            // The cast drops fractions: 1.5 waits 1 ms.
            QTimer::singleShot(static_cast<int>(step.number), this, &ScriptRunner::stepDone);
            break;
        case StepKind::WaitText:
            waitText(step);
            break;
        case StepKind::Measure:
            measure(step);
            break;
        case StepKind::Quit:
            quit();
            break;
    }
}

void ScriptRunner::click(const Step &step) {
    QWidget *widget = findWidget(QString::fromStdString(step.object));
    auto *button = qobject_cast<QAbstractButton *>(widget);
    if (!button) {
        fail("click: no button named \"" + step.object + "\"");
        return;
    }
    // Qt ignores click() on a disabled button, so without this check the step would count as done
    // though nothing happened.
    if (!button->isEnabled()) {
        fail("click: button \"" + step.object + "\" is disabled");
        return;
    }
    // Slots connected directly run inside this call. If one opens a modal box with exec(), the
    // step is done only after that box has closed.
    button->click();
    stepDone();
}

void ScriptRunner::select(const Step &step) {
    QWidget *widget = findWidget(QString::fromStdString(step.object));
    const QString text = QString::fromStdString(step.text);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The default match is exact and case sensitive; of equal items the first is taken.
        const int index = combo->findText(text);
        if (index < 0) {
            fail("select: \"" + step.object + "\" has no item \"" + step.text + "\"");
            return;
        }
        combo->setCurrentIndex(index);
        stepDone();
        return;
    }
    if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (tabs->tabText(i) == text) {
                tabs->setCurrentIndex(i);
                stepDone();
                return;
            }
        }
        fail("select: \"" + step.object + "\" has no page \"" + step.text + "\"");
        return;
    }
    fail("select: no combo box or tab widget named \"" + step.object + "\"");
}

void ScriptRunner::waitText(const Step &step) {
    const QString name = QString::fromStdString(step.object);
    // The widget must exist when the step starts; later it is looked up again at each poll, as the
    // program may replace it.
    if (!findWidget(name)) {
        fail("waittext: no widget named \"" + step.object + "\"");
        return;
    }
    const QString wanted = QString::fromStdString(step.text);
    // Shared, because connect stores a copy of the lambda and the copies must read the same clock.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    auto check = [this, name, wanted, clock, step] {
        QWidget *widget = findWidget(name);
        const QString text = widget ? shownText(widget) : QString();
        // Tested before the limit, so a match found on a late poll still passes. The first look
        // comes one interval after the start, which makes about 10 ms the smallest result.
        if (text == wanted) {
            poll.stop();
            // The timer is reused: with the old connection left in place, the next waittext would
            // run this check too.
            poll.disconnect(this);
            results.set("waittext." + step.object + ".ms", static_cast<double>(clock->elapsed()),
                        0);
            stepDone();
        } else if (clock->elapsed() > static_cast<qint64>(step.number)) {
            poll.stop();
            poll.disconnect(this);
            fail("waittext: \"" + step.object + "\" did not show \"" + step.text + "\" within " +
                 std::to_string(static_cast<long>(step.number)) + " ms (it shows \"" + utf8(text) +
                 "\")");
        }
    };
    connect(&poll, &QTimer::timeout, this, check);
    poll.start();
}

void ScriptRunner::measure(const Step &step) {
    MeasureStart start;
    start.label = step.text;
    getrusage(RUSAGE_SELF, &start.usage);
    start.wallNs = monotonicNs();
    start.helperNs = stalls.helperCpuNs();
    // The window opens after the start readings are taken, so their cost stays out of the stall
    // figures.
    stalls.beginWindow();
    // A coarse timer may be off by 5 percent, which is 250 ms in a 5 s measurement.
    QTimer::singleShot(static_cast<int>(step.number * 1000), Qt::PreciseTimer, this,
                       [this, start] { finishMeasure(start); });
}

// The process's CPU over the window, less the stall watch's own thread.
void ScriptRunner::finishMeasure(const MeasureStart &start) {
    // Closed first, so the work below is not counted as a stall.
    const StallStats stallStats = stalls.endWindow();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Taken from the clock, not from the step, since a busy GUI thread makes the timer fire late.
    const double wall = static_cast<double>(monotonicNs() - start.wallNs) / 1e9;
    const double user = seconds(usage.ru_utime) - seconds(start.usage.ru_utime);
    const double system = seconds(usage.ru_stime) - seconds(start.usage.ru_stime);
    const double helper = static_cast<double>(stalls.helperCpuNs() - start.helperNs) / 1e9;
    // The process totals include the helper thread. With user 0.30, system 0.10 and helper 0.05
    // this gives 0.35 s, or 7 percent over 5 s. Several busy threads can exceed 100 percent.
    // user_s and system_s below still contain the helper.
    const double cpu = user + system - helper;
    const std::string &label = start.label;
    results.set(label + ".wall_s", wall, 3);
    results.set(label + ".cpu_s", cpu, 4);
    results.set(label + ".cpu_percent", 100.0 * cpu / wall, 3);
    results.set(label + ".user_s", user, 4);
    results.set(label + ".system_s", system, 4);
    results.set(label + ".probe_thread_s", helper, 4);
    // Without the watch the stall keys are left out, so that a missing figure is not read as zero.
    if (stalls.isRunning()) {
        results.set(label + ".stall_max_ms", stallStats.maxMs(), 3);
        results.set(label + ".stall_p999_ms", stallStats.percentileMs(99.9), 3);
        results.set(label + ".stall_samples", std::to_string(stallStats.count()));
    }
    flush();
    stepDone();
}

void ScriptRunner::quit() {
    // quit does not pass through stepDone, so "wait 5; quit" ends with steps_done 1 and this key
    // as the sign that the end was reached.
    results.set("quit", "1");
    flush();
    QCoreApplication::quit();
}

}  // namespace probe
