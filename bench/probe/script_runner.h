// Runs the probe's script step by step on the GUI thread. Each step starts
// from a timer, so the program's own events go on between steps; a click
// returns only when the clicked slot has returned.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "probe_results.h"
#include "probe_script.h"

class QWidget;

namespace probe {

class StallMonitor;

class ScriptRunner : public QObject {
    Q_OBJECT

public:
    using Flush = std::function<void()>;

    // flush writes the results out; it runs after each step that added some.
    ScriptRunner(std::vector<Step> steps, Results &results, StallMonitor &stalls, Flush flush,
                 QObject *parent = nullptr);

    void start();

private:
    void runNext();
    void stepDone();
    void fail(const std::string &message);

    void click(const Step &step);
    void select(const Step &step);
    void waitText(const Step &step);
    struct MeasureStart {
        std::string label;
        rusage usage{};
        std::int64_t wallNs = 0;
        std::int64_t helperNs = 0;
    };
    void measure(const Step &step);
    void finishMeasure(const MeasureStart &start);
    void quit();

    std::vector<Step> steps;
    std::size_t current = 0;
    Results &results;
    StallMonitor &stalls;
    Flush flush;
    QTimer poll;
};

// The first widget of that object name among the application's windows:
// the visible windows are searched first.
QWidget *findWidget(const QString &name);

// What the widget shows as its text (label, button, line edit, combo box,
// text edit); empty for other widgets.
QString shownText(const QWidget *widget);

}  // namespace probe
