// The window's periodic timers: one connection per running timer, periods,
// timer types and the group stop.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "window_fixture.h"

namespace {

using Action = void (karvcurve::*)();

// One timer with the members that drive it, called as (w.*c.start)(). The slot is the bare method
// name that connectionCount looks for, without brackets or arguments.
struct TimerCase {
    const char *timer;
    Action start;
    Action stop;
    Action stopIfActive;
    const char *slot;
    int periodMs;
};

// The parseTimer row names stopParseTimer for both stops, so the loops below can treat every row
// alike. The 50 ms of txTimer goes with a txFrequency of 20 (1000 / 20), so these rows count on
// the frequency the window starts with.
const TimerCase kTimers[] = {
    {"txTimer", &karvcurve::startTxTimer, &karvcurve::stopTxTimer, &karvcurve::stopTxTimerIfActive,
     "slots_timeOutTx", 50},
    {"txInforTimer", &karvcurve::startTxInforTimer, &karvcurve::stopTxInforTimer,
     &karvcurve::stopTxInforTimerIfActive, "slots_timeOuttxInforTimer", 500},
    {"txTrimTimer", &karvcurve::startTxTrimTimer, &karvcurve::stopTxTrimTimer,
     &karvcurve::stopTxTrimTimerIfActive, "slots_timeOuttxTrimTimer", 16},
    {"xplaneTimer", &karvcurve::startXplaneTimer, &karvcurve::stopXplaneTimer,
     &karvcurve::stopXplaneTimerIfActive, "slots_timeOutxplane", 16},
    {"searchDvTimer", &karvcurve::startSearchDvTimer, &karvcurve::stopSearchDvTimer,
     &karvcurve::stopSearchDvTimerIfActive, "slots_timeOutSearchDvTimer", 100},
    {"updateFirewareTimer", &karvcurve::startUpdateFirewareTimer,
     &karvcurve::stopUpdateFirewareTimer, &karvcurve::stopUpdateFirewareTimerIfActive,
     "slots_timeOutUpdateFireware", 100},
    {"parseTimer", &karvcurve::startParseTimer, &karvcurve::stopParseTimer,
     &karvcurve::stopParseTimer, "dealWithSerialData", 1},
};

}  // namespace

class WindowTimers : public WindowTest {};

// Starts each timer twice in a row. If the second start connected again without dropping the first
// connection, the slot would run twice per tick and the count would be 2.
TEST_F(WindowTimers, StartingARunningTimerKeepsOneConnection) {
    karvcurve &w = makeWindow();
    for (const TimerCase &c : kTimers) {
        const QTimer *timer = w.timerNamed(c.timer);
        // Fatal, because the pointer is dereferenced right below.
        ASSERT_NE(timer, nullptr) << c.timer;
        (w.*c.start)();
        (w.*c.start)();
        EXPECT_TRUE(timer->isActive()) << c.timer;
        EXPECT_EQ(timer->interval(), c.periodMs) << c.timer;
        EXPECT_EQ(timer->timerType(), Qt::PreciseTimer) << c.timer;
        EXPECT_EQ(connectionCount(timer, c.slot), 1) << c.timer;

        // It ticks on and on (once per period: one connection).
        QSignalSpy ticks(timer, &QTimer::timeout);
        // Returns at the first timeout; the five seconds are only a ceiling for a slow machine, so
        // this proves that the timer fires, not how exactly it keeps its period.
        EXPECT_TRUE(ticks.wait(5000)) << c.timer;

        (w.*c.stop)();
        EXPECT_FALSE(timer->isActive()) << c.timer;
        // A stop must also disconnect, or the next start would add to a connection left behind.
        EXPECT_EQ(connectionCount(timer, c.slot), 0) << c.timer;
        // Stopping a stopped timer changes nothing.
        (w.*c.stop)();
        (w.*c.stopIfActive)();
        EXPECT_EQ(connectionCount(timer, c.slot), 0) << c.timer;
        EXPECT_FALSE(timer->isActive()) << c.timer;
    }
}

// Covers the running case of the conditional stop, which must disconnect as well as stop. The test
// above calls it on a timer that is already stopped.
TEST_F(WindowTimers, StopWhenRunningStopsOnlyARunningTimer) {
    karvcurve &w = makeWindow();
    for (const TimerCase &c : kTimers) {
        (w.*c.start)();
        (w.*c.stopIfActive)();
        EXPECT_FALSE(w.timerNamed(c.timer)->isActive()) << c.timer;
        EXPECT_EQ(connectionCount(w.timerNamed(c.timer), c.slot), 0) << c.timer;
    }
}

TEST_F(WindowTimers, FeedbackPollPeriodFollowsTheFrequency) {
    karvcurve &w = makeWindow();
    const QTimer *tx = w.timerNamed("txTimer");
    // The period is 1000 / hertz in whole milliseconds: 3 Hz gives 333, the fraction dropped. A
    // frequency of 0 must give 1000 ms, the same as 1 Hz, and not a division by zero.
    const struct {
        int hertz;
        int periodMs;
    } cases[] = {{20, 50}, {3, 333}, {1, 1000}, {1000, 1}, {0, 1000}};
    for (const auto &c : cases) {
        w.txFrequency = c.hertz;
        // Also while it runs: a start restarts it with the new period.
        w.startTxTimer();
        // From the second case on, the timer still runs with the period of the case before, so
        // this also shows that a restart takes the new period and keeps a single connection.
        EXPECT_EQ(tx->interval(), c.periodMs) << c.hertz;
        EXPECT_EQ(connectionCount(tx, "slots_timeOutTx"), 1) << c.hertz;
    }
}

TEST_F(WindowTimers, GroupStopEndsTheFourPeriodicTimersOnly) {
    karvcurve &w = makeWindow();
    w.startPeriodicTimers();
    // Started separately as a control: it must outlive the group stop.
    w.startSearchDvTimer();
    for (const char *name : {"txTimer", "txInforTimer", "txTrimTimer", "xplaneTimer"}) {
        EXPECT_TRUE(w.timerNamed(name)->isActive()) << name;
    }
    w.stopPeriodicTimers();
    for (const char *name : {"txTimer", "txInforTimer", "txTrimTimer", "xplaneTimer"}) {
        EXPECT_FALSE(w.timerNamed(name)->isActive()) << name;
    }
    EXPECT_TRUE(w.timerNamed("searchDvTimer")->isActive());
    // This test never starts it, so it has been running since the window was built.
    EXPECT_TRUE(w.timerNamed("rxDisplayTimer")->isActive());
    // A second group stop finds nothing running.
    w.stopPeriodicTimers();
    EXPECT_EQ(connectionCount(w.timerNamed("txTimer"), "slots_timeOutTx"), 0);
}

TEST_F(WindowTimers, DeviceSearchStopClearsItsTickCount) {
    karvcurve &w = makeWindow();
    w.startSearchDvTimer();
    // Any nonzero count would do. No event loop runs between here and the check, so no tick can
    // change it and the 0 must come from the stop.
    w.searchTicks = 37;
    w.stopSearchDvTimer();
    EXPECT_EQ(w.searchTicks, 0);
}

TEST_F(WindowTimers, DisplayAndEffectTimersKeepTheirConstructorConnections) {
    karvcurve &w = makeWindow();
    const QTimer *display = w.timerNamed("rxDisplayTimer");
    EXPECT_EQ(connectionCount(display, "slots_rxDisplayTxt"), 1);
    w.stopPeriodicTimers();
    // The group stop must leave this connection alone, since it is made once, at construction.
    EXPECT_EQ(connectionCount(display, "slots_rxDisplayTxt"), 1);
    const QTimer *effect = w.timerNamed("effectTimer");
    EXPECT_FALSE(effect->isActive());
    // Unlike the timers in kTimers, which must all be precise.
    EXPECT_EQ(effect->timerType(), Qt::CoarseTimer);
    // An unknown name gives null, which is what lets the null check in the first test catch a
    // mistyped row.
    EXPECT_EQ(w.timerNamed("noSuchTimer"), nullptr);
    // The seven rows of kTimers plus rxDisplayTimer and effectTimer. A timer added to the window's
    // list changes this number and probably needs a row above.
    EXPECT_EQ(w.timers().size(), 9);
}
