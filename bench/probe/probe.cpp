// libvornix_probe.so: preloaded into a Qt widget program, it measures the
// program from inside without the program's help. It starts when the
// QApplication is constructed and is configured by environment variables:
//
//   VORNIX_PROBE_OUT=FILE        results as "key=value" lines, the whole file
//                                replaced at each milestone (default: standard
//                                error, at the end)
//   VORNIX_PROBE_SCRIPT=STEPS    what to do once the main window is shown (see
//                                probe_script.h), e.g.
//                                "click pushButton_openPort; wait 1000; measure 5; quit"
//   VORNIX_PROBE_LAUNCH_NS=NS    CLOCK_MONOTONIC at launch (set by vornix-launch)
//   VORNIX_PROBE_PID=PID         set by vornix-launch: only that process is
//                                measured, not programs it starts
//   VORNIX_PROBE_SHOW_LIMIT_MS=T a main window not shown T ms after the event
//                                loop started is an error (default 60000)
//   VORNIX_PROBE_STALLS=0        no stall watch (and no stall figures): shows
//                                what the watch itself costs the GUI thread
//
// The probe is idle unless VORNIX_PROBE_OUT or VORNIX_PROBE_SCRIPT is set.
//
// Results: pid, show_ms (launch to the first show of a main window; only with
// VORNIX_PROBE_LAUNCH_NS), show_rss_kb and show_rss_2s_kb (resident memory
// then and 2 s later), per measure step LABEL.cpu_s, LABEL.cpu_percent,
// LABEL.wall_s, LABEL.stall_max_ms, LABEL.stall_p999_ms and more, the boxes
// answered (boxes, box.N.title, box.N.text, box.N.answer), steps_done, quit
// and error.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "box_answerer.h"
#include "probe_results.h"
#include "probe_script.h"
#include "script_runner.h"
#include "stall_monitor.h"

namespace probe {

namespace {

constexpr long long kDefaultShowLimitMs = 60000;
constexpr long long kMaxLimitMs = 24LL * 3600 * 1000;
constexpr int kRssLaterMs = 2000;

std::string environment(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// Resident memory in kB, 0 when it cannot be read.
long residentKb() {
    long pages = 0;
    long resident = 0;
    FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file) {
        return 0;
    }
    const bool read = std::fscanf(file, "%ld %ld", &pages, &resident) == 2;
    std::fclose(file);
    return read ? resident * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

bool toLong(const std::string &text, long long &value) {
    if (text.empty()) {
        return false;
    }
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

class Probe : public QObject {
public:
    explicit Probe(QObject *parent) : QObject(parent), outPath(environment("VORNIX_PROBE_OUT")) {
        results.set("pid", std::to_string(getpid()));
        const ParsedScript script = parseScript(environment("VORNIX_PROBE_SCRIPT"));
        if (!script.error.empty()) {
            startError = script.error;
        }
        readSettings();
        stalls = new StallMonitor(this);
        runner = new ScriptRunner(
            script.steps, results, *stalls, [this] { flush(); }, this);
        new BoxAnswerer([this](int number, const BoxAnswerer::Box &box) { recordBox(number, box); },
                        this);
        qApp->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
            stalls->stop();
            flush();
        });
        // Runs once the event loop runs; the window is usually shown by then.
        QTimer::singleShot(0, this, [this] { watchForShow(); });
    }

    ~Probe() override {
        stalls->stop();
        if (outPath.empty()) {
            std::fputs(results.text().c_str(), stderr);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show && !shown && watched->isWidgetType() &&
            qobject_cast<QMainWindow *>(watched) && static_cast<QWidget *>(watched)->isWindow()) {
            firstShow();
        }
        return false;
    }

private:
    void readSettings() {
        const std::string limitText = environment("VORNIX_PROBE_SHOW_LIMIT_MS");
        if (!limitText.empty() &&
            (!toLong(limitText, showLimitMs) || showLimitMs <= 0 || showLimitMs > kMaxLimitMs)) {
            startError = "VORNIX_PROBE_SHOW_LIMIT_MS is not a number of ms from 1 to " +
                         std::to_string(kMaxLimitMs) + ": \"" + limitText + "\"";
        }
        const std::string launch = environment("VORNIX_PROBE_LAUNCH_NS");
        if (!launch.empty() && !toLong(launch, launchNs)) {
            startError = "VORNIX_PROBE_LAUNCH_NS is not a number: \"" + launch + "\"";
        }
    }

    void watchForShow() {
        if (!startError.empty()) {
            fail(startError);
            return;
        }
        QTimer::singleShot(static_cast<int>(showLimitMs), this, [this] {
            if (!shown) {
                fail("no main window was shown within " + std::to_string(showLimitMs) + " ms");
            }
        });
    }

    void recordBox(int number, const BoxAnswerer::Box &box) {
        const std::string key = "box." + std::to_string(number);
        results.set("boxes", std::to_string(number));
        results.set(key + ".title", box.title.toUtf8().toStdString());
        results.set(key + ".text", box.text.toUtf8().toStdString());
        results.set(key + ".answer", box.answer.toUtf8().toStdString());
        std::fprintf(stderr, "probe: answered box \"%s\": %s\n", qPrintable(box.title),
                     qPrintable(box.text));
        flush();
    }

    void firstShow() {
        shown = true;
        if (launchNs > 0) {
            results.set("show_ms", static_cast<double>(monotonicNs() - launchNs) / 1e6, 3);
        }
        results.set("show_rss_kb", std::to_string(residentKb()));
        flush();
        QTimer::singleShot(kRssLaterMs, this, [this] {
            results.set("show_rss_2s_kb", std::to_string(residentKb()));
            flush();
        });
        if (environment("VORNIX_PROBE_STALLS") != "0") {
            stalls->start();
        }
        if (startError.empty()) {
            runner->start();
        }
    }

    void fail(const std::string &message) {
        results.set("error", message);
        flush();
        std::fprintf(stderr, "probe: %s\n", message.c_str());
        QCoreApplication::exit(3);
    }

    void flush() {
        if (outPath.empty()) {
            return;
        }
        std::string error;
        if (!results.writeTo(outPath, &error)) {
            std::fprintf(stderr, "probe: %s\n", error.c_str());
        }
    }

    const std::string outPath;
    Results results;
    StallMonitor *stalls = nullptr;
    ScriptRunner *runner = nullptr;
    std::string startError;
    long long showLimitMs = kDefaultShowLimitMs;
    long long launchNs = 0;
    bool shown = false;
};

void startProbe() {
    if (environment("VORNIX_PROBE_OUT").empty() && environment("VORNIX_PROBE_SCRIPT").empty()) {
        return;
    }
    long long pid = 0;
    const std::string pidText = environment("VORNIX_PROBE_PID");
    if (!pidText.empty() && (!toLong(pidText, pid) || pid != getpid())) {
        return;  // a program started by the measured one
    }
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        return;  // only widget programs have a main window to watch
    }
    new Probe(QCoreApplication::instance());
}

}  // namespace

}  // namespace probe

// Runs inside the QApplication constructor of the program it is preloaded into.
static void vornixProbeStart() {
    probe::startProbe();
}
Q_COREAPP_STARTUP_FUNCTION(vornixProbeStart)
