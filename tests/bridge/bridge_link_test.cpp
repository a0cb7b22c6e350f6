/*
 * Runs the bridge link, and in one test the whole bridge program, against a scripted SimConnect
 * that logs the calls made to it and hands over queued messages. A test chooses the simulator's
 * behaviour through simscript, builds the link, and then polls with waitUntil, because the link
 * works in the background. Results are read in two ways: the call log shows how sessions are
 * opened, used and closed, and packetOf shows what a datagram would carry at that moment. The
 * script's state is shared by the whole process, so it is set up before the link starts and reset
 * around each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge_link.h"
#include "bridge_test_support.h"
#include "simconnect_script.h"
#include "udp_socket.h"

using bridgetest::waitUntil;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

namespace {

// Short periods so a reopen takes a fraction of a second, yet long enough for
// an answer to be dispatched in time on a loaded machine.
BridgeTiming fastTiming() {
    BridgeTiming timing;
    // A retry cycle is four watchdog passes, so at 100 ms a pass a reopen comes after about 0.4 s.
    timing.watchdogPeriod = 100ms;
    timing.dispatchPeriod = 1ms;
    timing.sendPeriod = 2ms;
    return timing;
}

SimVarBlock filled(double value) {
    SimVarBlock block;
    for (double &v : block.values) {
        v = value;
    }
    return block;
}

// Takes the packet through its wire form, so the tests see what a receiver would. The checks do
// not stop the test: if decoding failed, the caller would get a default packet along with the
// recorded failure.
SimBridgePacket packetOf(const BridgeLink &link) {
    std::uint8_t wire[kSimBridgePacketSize];
    link.fillPacket(wire);
    SimBridgePacket packet;
    EXPECT_TRUE(SimBridgePacket::decode(wire, sizeof wire, packet));
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(wire[i], 0);
    }
    return packet;
}

bool sameValues(const SimVarBlock &a, const SimVarBlock &b) {
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        // Compares by value, so -0.0 equals 0.0 and a NaN would differ from itself. The frames
        // used in these tests hold finite numbers.
        if (a.values[k] != b.values[k]) {
            return false;
        }
    }
    return true;
}

// The calls other than the dispatch polls, in order.
std::vector<simscript::Call> sessionCalls() {
    std::vector<simscript::Call> out;
    for (auto &call : simscript::calls()) {
        if (call.name != "SimConnect_CallDispatch") {
            out.push_back(std::move(call));
        }
    }
    return out;
}

// Waits until every queued message has been handed over and the dispatch
// that handed it over has finished.
bool dispatchSettled() {
    if (!waitUntil([] { return simscript::pendingMessages() == 0; })) {
        return false;
    }
    // Counted after the queue is empty. The next poll logged may belong to a call that was already
    // under way, but a second one can start only after the call before it has returned, so the
    // last message has been dealt with.
    const size_t seen = simscript::callsNamed("SimConnect_CallDispatch").size();
    return waitUntil(
        [&] { return simscript::callsNamed("SimConnect_CallDispatch").size() >= seen + 2; });
}

class BridgeLinkTest : public testing::Test {
protected:
    // The link is a local of the test body and is gone before TearDown, so no link is running
    // while the script is reset.
    void SetUp() override { simscript::reset(); }
    void TearDown() override { simscript::reset(); }
};

TEST_F(BridgeLinkTest, WithoutSimulatorRetriesEveryFourthPassAndSendsZeros) {
    BridgeLink link(fastTiming());
    // Three opens mean that two full cycles lie behind, more than the six calls compared below.
    ASSERT_TRUE(waitUntil([] { return simscript::callsNamed("SimConnect_Open").size() >= 3; }));
    EXPECT_FALSE(link.connected());
    const SimBridgePacket packet = packetOf(link);
    EXPECT_EQ(packet.connected, 0);
    EXPECT_TRUE(sameValues(packet.values, SimVarBlock()));

    // Close, open, one quiet pass, two requests, then again; all on no session.
    const auto calls = sessionCalls();
    ASSERT_GE(calls.size(), 6u);
    const std::vector<std::pair<std::string, Args>> cycle = {
        {"SimConnect_Close", {"null"}},
        {"SimConnect_Open", {"out", "Ostrel", "null", "0", "null", "0"}},
        {"SimConnect_RequestSystemState", {"null", "1", "Sim"}},
        {"SimConnect_RequestSystemState", {"null", "1", "Sim"}},
    };
    for (size_t i = 0; i < 6; ++i) {
        // Calls 4 and 5 wrap round to the close and open of the next cycle, so the six calls cover
        // one and a half cycles.
        EXPECT_EQ(calls[i].name, cycle[i % 4].first) << i;
        EXPECT_EQ(calls[i].args, cycle[i % 4].second) << i;
        EXPECT_FALSE(calls[i].ok) << i;
    }
    // Without a session there is nothing to dispatch, so the dispatch poll must not run at all.
    EXPECT_TRUE(simscript::callsNamed("SimConnect_CallDispatch").empty());
}

TEST_F(BridgeLinkTest, OpenDefinesThe52VariablesThenRequestsThem) {
    simscript::setSimulatorRunning(true);
    BridgeLink link(fastTiming());
    ASSERT_TRUE(waitUntil(
        [] { return !simscript::callsNamed("SimConnect_RequestDataOnSimObject").empty(); }));
    EXPECT_TRUE(link.connected());
    EXPECT_EQ(packetOf(link).connected, 1);

    auto calls = sessionCalls();
    size_t i = 0;
    // Skips whatever was logged before the first successful open, such as closing a session that
    // does not exist.
    while (i < calls.size() && !(calls[i].name == "SimConnect_Open" && calls[i].ok)) {
        ++i;
    }
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].args, (Args{"out", "Ostrel", "null", "0", "null", "0"}));
    ++i;
    // Requests of the watchdog may interleave; the definition calls keep order.
    std::vector<simscript::Call> defined;
    // Stops at the data request, so the variables have to be defined before the data is asked for.
    for (; i < calls.size() && calls[i].name != "SimConnect_RequestDataOnSimObject"; ++i) {
        if (calls[i].name != "SimConnect_RequestSystemState") {
            defined.push_back(calls[i]);
        }
    }
    ASSERT_EQ(defined.size(), kSimVarCount);
    for (size_t k = 0; k < kSimVarCount; ++k) {
        EXPECT_EQ(defined[k].name, "SimConnect_AddToDataDefinition");
        EXPECT_EQ(defined[k].args, (Args{"s1", "0", kSimVarDefinitions[k].name,
                                         kSimVarDefinitions[k].unit, "FLOAT64", "0", "UNUSED"}))
            << k;
        EXPECT_TRUE(defined[k].ok);
    }
    // Guards the index: the loop above also ends when the log runs out without a data request.
    ASSERT_LT(i, calls.size());
    EXPECT_EQ(calls[i].args, (Args{"s1", "0", "0", "USER", "VISUAL_FRAME", "0", "0", "0", "0"}));
    EXPECT_TRUE(calls[i].ok);
}

TEST_F(BridgeLinkTest, OnlyFullDataOfRequestZeroReplacesTheValues) {
    simscript::setSimulatorRunning(true);
    BridgeLink link(fastTiming());
    ASSERT_TRUE(waitUntil([&] { return link.connected(); }));

    SimVarBlock frame;
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        // Gives each slot its own value, from -10 in slot 0 to 66.5 in slot 51, so a shifted or
        // swapped slot shows.
        frame.values[k] = 1.5 * k - 10.0;
    }
    ASSERT_TRUE(simscript::pushFrame(frame));
    ASSERT_TRUE(waitUntil([&] { return sameValues(packetOf(link).values, frame); }));

    const SimVarBlock other = filled(99.0);
    // Two rows have the full size but another request number, and three have request 0 but too few
    // bytes: one short, a single value, and none.
    const struct {
        DWORD request;
        std::size_t bytes;
    } ignored[] = {
        {1, kSimVarBlockSize}, {7, kSimVarBlockSize}, {0, kSimVarBlockSize - 1}, {0, 8}, {0, 0}};
    for (const auto &c : ignored) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << ", " << c.bytes << " bytes");
        ASSERT_TRUE(simscript::pushData(c.request, other.values, c.bytes));
        // The values must stay as they are, which proves nothing until the message has been
        // handled. Without this wait the check could pass before the link had seen it.
        ASSERT_TRUE(dispatchSettled());
        EXPECT_TRUE(sameValues(packetOf(link).values, frame));
    }
}

TEST_F(BridgeLinkTest, AnsweredSessionStaysOpen) {
    simscript::setSimulatorRunning(true);
    BridgeLink link(fastTiming());
    // Six requests take at least twelve watchdog passes.
    ASSERT_TRUE(waitUntil(
        [] { return simscript::callsNamed("SimConnect_RequestSystemState").size() >= 6; }));
    EXPECT_EQ(simscript::sessionsOpened(), 1);
    EXPECT_TRUE(link.connected());
    // Four passes without an answer lead to a reopen, so a counter below 4 shows that the answers
    // keep setting it back.
    EXPECT_LT(link.watchdogCounter(), 4);
}

TEST_F(BridgeLinkTest, TwoUnansweredRequestsCloseAndReopenOutsideDispatch) {
    simscript::setSimulatorRunning(true);
    simscript::setAnswersSystemState(false);
    // Each dispatch lingers, so a close that ignored it would overlap it.
    simscript::setDispatchDelay(3ms);
    BridgeLink link(fastTiming());
    // The third open means that two sessions have been closed while dispatches were running, which
    // gives an overlap two chances to show.
    ASSERT_TRUE(waitUntil([] { return simscript::sessionsOpened() >= 3; }));
    EXPECT_FALSE(simscript::closeOverlappedDispatch());

    // Between the first two opens: two requests on s1, then its close.
    std::vector<simscript::Call> between;
    int opens = 0;
    for (const auto &call : sessionCalls()) {
        // The count rises only for opens that succeeded, and the loop leaves at the second, so
        // what is collected belongs to the first session.
        if (call.name == "SimConnect_Open" && call.ok && ++opens == 2) {
            break;
        }
        if (opens == 1 &&
            (call.name == "SimConnect_RequestSystemState" || call.name == "SimConnect_Close")) {
            between.push_back(call);
        }
    }
    ASSERT_EQ(between.size(), 3u);
    EXPECT_EQ(between[0].args, (Args{"s1", "1", "Sim"}));
    EXPECT_EQ(between[1].args, (Args{"s1", "1", "Sim"}));
    EXPECT_EQ(between[2].name, "SimConnect_Close");
    EXPECT_EQ(between[2].args, Args{"s1"});
    EXPECT_TRUE(between[2].ok);
}

TEST_F(BridgeLinkTest, QuitClearsTheDefinitionAndStopsClaimingAConnection) {
    simscript::setSimulatorRunning(true);
    BridgeLink link(fastTiming());
    ASSERT_TRUE(waitUntil([&] { return link.connected(); }));
    const SimVarBlock frame = filled(3.25);
    // Queued ahead of the quit, so the values are in place when the connection ends and can be
    // checked afterwards.
    ASSERT_TRUE(simscript::pushFrame(frame));
    ASSERT_TRUE(simscript::pushQuit());

    ASSERT_TRUE(
        waitUntil([] { return !simscript::callsNamed("SimConnect_ClearDataDefinition").empty(); }));
    const auto cleared = simscript::callsNamed("SimConnect_ClearDataDefinition");
    EXPECT_EQ(cleared[0].args, (Args{"s1", "0"}));
    // Polled rather than checked at once, because the clear call can be logged before the flag
    // drops.
    EXPECT_TRUE(waitUntil([&] { return !link.connected(); }));
    const SimBridgePacket packet = packetOf(link);
    EXPECT_EQ(packet.connected, 0);
    EXPECT_TRUE(sameValues(packet.values, frame));  // the last values stay

    // The watchdog still reopens once its requests go unanswered.
    EXPECT_TRUE(waitUntil([] { return simscript::sessionsOpened() >= 2; }));
    EXPECT_TRUE(waitUntil([&] { return link.connected(); }));
}

// Frames of all 1.0 and all 2.0 pushed as fast as they drain: every packet
// carries the values of one frame.
TEST_F(BridgeLinkTest, PacketsNeverMixTwoFrames) {
    simscript::setSimulatorRunning(true);
    BridgeLink link(fastTiming());
    ASSERT_TRUE(waitUntil([&] { return link.connected(); }));

    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        const SimVarBlock frames[2] = {filled(1.0), filled(2.0)};
        for (int i = 0; !stop.load(); ++i) {
            // Keeps the queue below about eight frames, so new ones keep arriving without piling
            // up. The stop flag is part of the condition so that the join below does not have to
            // wait for the queue to drain.
            waitUntil([&] { return stop.load() || simscript::pendingMessages() < 8; });
            simscript::pushFrame(frames[i % 2]);
        }
    });

    int ones = 0, twos = 0, mixed = 0;
    const auto end = std::chrono::steady_clock::now() + 10s;
    // Aims for 200 packets of each kind but gives up after 10 s. The checks below ask for just one
    // of each, so a slow machine does not fail the test.
    while ((ones < 200 || twos < 200) && std::chrono::steady_clock::now() < end) {
        const SimBridgePacket packet = packetOf(link);
        const double first = packet.values.values[0];
        // Slot 0 says which frame the packet should be. If any other slot differs from it, the
        // packet holds parts of two frames.
        if (!sameValues(packet.values, filled(first))) {
            ++mixed;
        } else if (first == 1.0) {
            ++ones;
        } else if (first == 2.0) {
            // Packets of zeros, taken before the first frame arrived, are neither mixed nor
            // counted.
            ++twos;
        }
    }
    stop = true;
    pusher.join();
    EXPECT_EQ(mixed, 0);
    EXPECT_GT(ones, 0);
    EXPECT_GT(twos, 0);
}

// The whole program on free ports: a receiver standing in for the Vornix
// reader gets 424-byte datagrams that carry the pushed values.
TEST_F(BridgeLinkTest, ProgramForwardsPushedValuesToTheReader) {
    CUdpSocket reader;
    reader.openAt("127.0.0.1", 0);
    ASSERT_TRUE(reader.opened());
    simscript::setSimulatorRunning(true);

    BridgeOptions options;
    options.timing = fastTiming();
    // Port 0 lets the system pick a free port, so the test does not clash with a running bridge.
    options.localPort = 0;
    options.destinationPort = reader.localPort();
    std::atomic<bool> stop{false};
    std::thread program([&] { runBridgeProgram(options, stop); });

    SimVarBlock frame;
    for (std::size_t k = 0; k < kSimVarCount; ++k) {
        frame.values[k] = 100.0 + k;
    }
    bool pushed = false;
    bool seen = false;
    int wrongSize = 0;
    char buffer[1024];
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (!seen && std::chrono::steady_clock::now() < end) {
        const int got = reader.receive(buffer, sizeof buffer, nullptr, 100);
        // Nothing arrived within the 100 ms, so the loop goes round to look at the time limit
        // again.
        if (got < 0) {
            continue;
        }
        SimBridgePacket packet;
        if (!SimBridgePacket::decode(buffer, got, packet)) {
            ++wrongSize;
            continue;
        }
        seen = packet.connected == 1 && sameValues(packet.values, frame);
        // Pushes again only when the program reports a connection and the queue is empty, so a
        // slow start does not pile up copies of the frame.
        if (packet.connected == 1 && !seen && simscript::pendingMessages() == 0) {
            // The push stands first in the expression, so it runs even when an earlier one has
            // already succeeded.
            pushed = simscript::pushFrame(frame) || pushed;
        }
    }
    stop = true;
    program.join();
    EXPECT_TRUE(pushed);
    EXPECT_TRUE(seen);
    EXPECT_EQ(wrongSize, 0);
}

}  // namespace
