// ref-timers [--state linked|sim|effects]: the floor for the main window's
// CPU use. A shown, empty main window and the timers the window runs in that
// state, at the same periods and timer types, each calling an empty slot:
//
//   linked   parser 1 ms precise, serial display 10 ms coarse,
//            feedback poll 50 ms precise, status poll 500 ms precise
//   sim      linked, and flight-data display and trim, 16 ms precise each
//   effects  sim, and the effect tick, 100 ms coarse
#include <QApplication>
#include <QMainWindow>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct TimerSpec {
    const char *name;
    int periodMs;
    Qt::TimerType type;
};

constexpr TimerSpec kLinked[] = {
    {"parseTimer", 1, Qt::PreciseTimer},
    {"rxDisplayTimer", 10, Qt::CoarseTimer},
    {"txTimer", 50, Qt::PreciseTimer},
    {"txInforTimer", 500, Qt::PreciseTimer},
};
constexpr TimerSpec kSimulator[] = {
    {"xplaneTimer", 16, Qt::PreciseTimer},
    {"txTrimTimer", 16, Qt::PreciseTimer},
};
constexpr TimerSpec kEffects[] = {
    {"effectTimer", 100, Qt::CoarseTimer},
};

// The timers of a state; false for an unknown state.
bool timersOf(const char *state, std::vector<TimerSpec> &timers) {
    const int level = std::strcmp(state, "linked") == 0    ? 1
                      : std::strcmp(state, "sim") == 0     ? 2
                      : std::strcmp(state, "effects") == 0 ? 3
                                                           : 0;
    if (level == 0) {
        return false;
    }
    timers.assign(std::begin(kLinked), std::end(kLinked));
    if (level >= 2) {
        timers.insert(timers.end(), std::begin(kSimulator), std::end(kSimulator));
    }
    if (level >= 3) {
        timers.insert(timers.end(), std::begin(kEffects), std::end(kEffects));
    }
    return true;
}

}  // namespace

// The slots do nothing: what is left is the cost of the timers themselves.
class EmptySlots : public QObject {
    Q_OBJECT

public slots:
    void tick() {}
};

int main(int argc, char *argv[]) {
    // Qt takes its own options (-platform ...) out of the arguments.
    QApplication app(argc, argv);
    const char *state = "linked";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: ref-timers [--state linked|sim|effects]\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--state") != 0) {
            std::fprintf(stderr, "ref-timers: unexpected argument \"%s\"\n", argv[i]);
            return 2;
        }
        if (i + 1 == argc) {
            std::fprintf(stderr, "ref-timers: --state needs a value (linked, sim or effects)\n");
            return 2;
        }
        state = argv[++i];
    }
    std::vector<TimerSpec> specs;
    if (!timersOf(state, specs)) {
        std::fprintf(stderr, "ref-timers: unknown state \"%s\" (linked, sim or effects)\n", state);
        return 2;
    }

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("ref-timers"));
    window.show();

    EmptySlots sink;
    std::vector<std::unique_ptr<QTimer>> timers;
    for (const TimerSpec &spec : specs) {
        auto timer = std::make_unique<QTimer>();
        timer->setObjectName(QLatin1String(spec.name));
        timer->setTimerType(spec.type);
        // String-based, as the window connects its timers.
        QObject::connect(timer.get(), SIGNAL(timeout()), &sink, SLOT(tick()));
        timer->start(spec.periodMs);
        timers.push_back(std::move(timer));
    }
    return app.exec();
}

#include "ref_timers.moc"
