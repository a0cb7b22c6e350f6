// The nine periodic timers: start, stop and stop-when-running functions.
#include <QtGlobal>

#include "karvcurve.h"

namespace {

constexpr int kParsePeriodMs = 1;
constexpr int kStatusPeriodMs = 500;
// At 16 ms a timer fires about 62 times a second (1000 / 16 = 62.5).
constexpr int kTrimPeriodMs = 16;
constexpr int kFlightDataPeriodMs = 16;
constexpr int kSearchPeriodMs = 100;
constexpr int kFirmwarePeriodMs = 100;

}  // namespace

// A timer that already runs restarts with the period; the connection is made
// unique, so repeated starts never add a second one.
void karvcurve::startTimerWith(QTimer &timer, int periodMs, const char *slot) {
    // Qt's default coarse timers may drift by about 5%; the short periods used here ask for
    // millisecond accuracy.
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(periodMs);
    // The slot is matched by its text at run time, so a misspelt name still compiles: Qt logs a
    // warning and the timer ticks without effect.
    connect(&timer, SIGNAL(timeout()), this, slot, Qt::UniqueConnection);
}

// The slot text must name the same slot as at the start, or the connection stays in place.
void karvcurve::stopTimerWith(QTimer &timer, const char *slot) {
    timer.stop();
    disconnect(&timer, SIGNAL(timeout()), this, slot);
}

// Whole-number division: 60 Hz gives 1000 / 60 = 16 ms, 0 or a negative frequency counts as 1 Hz
// and gives 1000 ms, and 2000 Hz gives 0, raised to 1 ms.
int karvcurve::txPeriodMs() const {
    // The frequency is kept at 1 Hz or more; above 1000 Hz the period would
    // round down to 0 ms and poll on every pass of the event loop.
    return qMax(1, 1000 / qMax(1, txFrequency));
}

// The period is worked out at this call; a later change of txFrequency reaches a running timer
// only when it is started again.
void karvcurve::startTxTimer() {
    startTimerWith(txTimer, txPeriodMs(), SLOT(slots_timeOutTx()));
}

void karvcurve::startTxInforTimer() {
    startTimerWith(txInforTimer, kStatusPeriodMs, SLOT(slots_timeOuttxInforTimer()));
}

void karvcurve::startTxTrimTimer() {
    startTimerWith(txTrimTimer, kTrimPeriodMs, SLOT(slots_timeOuttxTrimTimer()));
}

void karvcurve::startXplaneTimer() {
    startTimerWith(xplaneTimer, kFlightDataPeriodMs, SLOT(slots_timeOutxplane()));
}

void karvcurve::startSearchDvTimer() {
    startTimerWith(searchDvTimer, kSearchPeriodMs, SLOT(slots_timeOutSearchDvTimer()));
}

void karvcurve::startUpdateFirewareTimer() {
    startTimerWith(updateFirewareTimer, kFirmwarePeriodMs, SLOT(slots_timeOutUpdateFireware()));
}

void karvcurve::startParseTimer() {
    startTimerWith(parseTimer, kParsePeriodMs, SLOT(dealWithSerialData()));
}

void karvcurve::stopTxTimer() {
    stopTimerWith(txTimer, SLOT(slots_timeOutTx()));
}

void karvcurve::stopTxInforTimer() {
    stopTimerWith(txInforTimer, SLOT(slots_timeOuttxInforTimer()));
}

void karvcurve::stopTxTrimTimer() {
    stopTimerWith(txTrimTimer, SLOT(slots_timeOuttxTrimTimer()));
}

void karvcurve::stopXplaneTimer() {
    stopTimerWith(xplaneTimer, SLOT(slots_timeOutxplane()));
}

void karvcurve::stopSearchDvTimer() {
    stopTimerWith(searchDvTimer, SLOT(slots_timeOutSearchDvTimer()));
    // The next search counts from zero.
    searchTicks = 0;
}

void karvcurve::stopUpdateFirewareTimer() {
    stopTimerWith(updateFirewareTimer, SLOT(slots_timeOutUpdateFireware()));
}

void karvcurve::stopParseTimer() {
    stopTimerWith(parseTimer, SLOT(dealWithSerialData()));
}

void karvcurve::stopTxTimerIfActive() {
    if (txTimer.isActive()) {
        stopTxTimer();
    }
}

void karvcurve::stopTxInforTimerIfActive() {
    if (txInforTimer.isActive()) {
        stopTxInforTimer();
    }
}

void karvcurve::stopTxTrimTimerIfActive() {
    if (txTrimTimer.isActive()) {
        stopTxTrimTimer();
    }
}

void karvcurve::stopXplaneTimerIfActive() {
    if (xplaneTimer.isActive()) {
        stopXplaneTimer();
    }
}

// With the timer idle nothing runs, so searchTicks keeps its value.
void karvcurve::stopSearchDvTimerIfActive() {
    if (searchDvTimer.isActive()) {
        stopSearchDvTimer();
    }
}

void karvcurve::stopUpdateFirewareTimerIfActive() {
    if (updateFirewareTimer.isActive()) {
        stopUpdateFirewareTimer();
    }
}

// The parse, search, firmware, display and effect timers are left as they are.
void karvcurve::stopPeriodicTimers() {
    stopTxTimerIfActive();
    stopTxInforTimerIfActive();
    stopTxTrimTimerIfActive();
    stopXplaneTimerIfActive();
}

// Those already running begin a new period. The trim timer starts whatever yokeCoupled holds.
void karvcurve::startPeriodicTimers() {
    startTxTimer();
    startTxInforTimer();
    startTxTrimTimer();
    startXplaneTimer();
}

// Compares object names exactly, case included, and gives null when none matches.
const QTimer *karvcurve::timerNamed(const QString &name) const {
    for (const QTimer *timer : timers()) {
        if (timer->objectName() == name) {
            return timer;
        }
    }
    return nullptr;
}

// The pointers refer to members of the window and must not outlive it. A new timer has to be
// listed here for timerNamed to find it.
QVector<const QTimer *> karvcurve::timers() const {
    return {&rxDisplayTimer, &txTimer,       &parseTimer,          &xplaneTimer, &txInforTimer,
            &txTrimTimer,    &searchDvTimer, &updateFirewareTimer, &effectTimer};
}
