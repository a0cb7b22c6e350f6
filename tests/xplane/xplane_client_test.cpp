// XPlaneClient against the emulated plugin, on free ports.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "scripted_flight.h"
#include "xplane_client.h"
#include "xplane_peer.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Kind = XPlanePeer::Kind;
using Mode = XPlanePeer::Mode;

// Reads a little-endian double by putting its bytes together by value, whatever the byte order of
// the host. The checked at() throws on a datagram that is too short, which fails the test instead
// of reading past the end.
double f64At(const std::vector<std::uint8_t> &b, std::size_t at) {
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
        u |= static_cast<std::uint64_t>(b.at(at + i)) << (8 * i);
    }
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// The order is shared with bufs and sizes in the fixture: entry i of all three belongs together.
// SetUp gives values to the first three names and leaves the last one without any.
const char *const kNames[] = {"sim/a/single", "sim/cockpit2/engine/indicators/engine_speed_rpm",
                              "sim/flightmodel2/gear/on_ground", "sim/not/known"};

// One open client per request kind, aimed at a running peer.
class XPlaneClientTest : public ::testing::Test {
protected:
    // The peer must be started before its port is read, and the endpoint filled in before the
    // clients open. A local base of 0 keeps the clients off the fixed default ports, so that a
    // running program or another test does not get in the way.
    void SetUp() override {
        ASSERT_TRUE(peer.start());
        endpoint.xplanePort = peer.port();
        endpoint.localBasePort = 0;
        for (int k = 0; k < 4; ++k) {
            // The loop number serves both as the request kind and as the index that client() uses,
            // so XPlaneRequestKind and XPlanePeer::Kind must number the kinds alike.
            ASSERT_TRUE(clients[k].openUDP(endpoint, static_cast<XPlaneRequestKind>(k)));
        }
        peer.setDataref(kNames[0], {42.5f});
        peer.setDataref(kNames[1], {2400, 2410, 0, 0, 0, 0, 0, 0});
        peer.setDataref(kNames[2], {1, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    }

    XPlaneClient &client(Kind k) { return clients[static_cast<int>(k)]; }

    // A request expected to succeed. A loaded machine (sanitizers, parallel
    // tests) may miss the 50 ms reply window now and then, so a time-out is
    // tried again; a failed attempt changes nothing.
    int request(Kind k) {
        int r = XPlaneClient::NoReply;
        // Only a time-out is repeated; any other result, good or bad, ends the loop at once. One
        // call may therefore cause up to five arrivals at the peer, which tests that look at
        // arrivals have to allow for.
        for (int i = 0; i < 5 && r == XPlaneClient::NoReply; ++i) {
            r = attempt(k);
        }
        return r;
    }

    // One request of the given kind into the sentinel-filled outputs.
    int attempt(Kind k) {
        // The outputs are the fixture's own arrays, so a test reads the result there after the
        // call. For datarefs, sizes goes in as the capacities and comes back as the counts, and it
        // is not reset between calls.
        switch (k) {
            case Kind::Position:
                return client(k).getPOSI(posi, 0);
            case Kind::Terrain:
                return client(k).getTERR(probeAt, terr, 0);
            case Kind::Controls:
                return client(k).getCTRL(ctrl, 0);
            case Kind::Datarefs:
                return client(k).getDREFs(kNames, bufs, 4, sizes);
        }
        return -100;
    }

    // Declared before the clients, so it is destroyed after them: the clients are gone before the
    // peer they talk to.
    XPlanePeer peer{0};
    XPlaneEndpoint endpoint;
    XPlaneClient clients[4];

    // A whole number that float and double both hold exactly, so an untouched output can be
    // compared for equality in either type.
    static constexpr float kSentinel = -777.0f;
    double posi[7] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    // Fractions with an exact binary form, so they can be compared without a tolerance even after
    // passing through single precision.
    const double probeAt[3] = {47.25, 8.5, 1234.5};
    double terr[11] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel,
                       kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    float ctrl[7] = {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel};
    float single[1] = {kSentinel};
    float engines[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
    // Longer than the ten values SetUp gives this dataref, whereas engines above is shorter than
    // its eight; between them they cover both directions of a size mismatch.
    float onGround[12] = {};
    float unknown[1] = {kSentinel};
    float *const bufs[4] = {single, engines, onGround, unknown};
    int sizes[4] = {1, 4, 12, 1};
};

TEST(XPlaneEndpointTest, DefaultsAreTheRealPortsOnePerKind) {
    const XPlaneEndpoint e;
    EXPECT_EQ(e.xplaneHost, "127.0.0.1");
    EXPECT_EQ(e.xplanePort, 49009);
    // The local port is the base plus the number of the kind, here 49100 + 0 up to 49100 + 3. The
    // numbers are written out so that a changed default or a reordered kind fails here.
    EXPECT_EQ(e.localPort(XPlaneRequestKind::Position), 49100);
    EXPECT_EQ(e.localPort(XPlaneRequestKind::Terrain), 49101);
    EXPECT_EQ(e.localPort(XPlaneRequestKind::Controls), 49102);
    EXPECT_EQ(e.localPort(XPlaneRequestKind::Datarefs), 49103);
}

// Each request as the plugin receives it: head, length, fields at their
// offsets, and the client's local port (base + kind).
TEST_F(XPlaneClientTest, RequestsArriveInWireFormatFromTheirKindsPort) {
    // The four ports must be consecutive because each kind adds its number to the base. A result
    // of 0 means that no such range was found.
    const std::uint16_t base = findFreeUdpPortRange(4);
    ASSERT_NE(base, 0);
    endpoint.localBasePort = base;
    for (int k = 0; k < 4; ++k) {
        // These clients were already opened by SetUp, so this also moves an open client to a new
        // local port.
        ASSERT_TRUE(clients[k].openUDP(endpoint, static_cast<XPlaneRequestKind>(k)));
        EXPECT_EQ(clients[k].localPort(), base + k);
    }
    // The expected datagram is built by hand: the head, a zero byte, the number of names, then for
    // each name one length byte and its characters without a terminating zero. "sim/a/single"
    // takes 1 + 12 bytes, and the whole request 113.
    std::vector<std::uint8_t> getd = {'G', 'E', 'T', 'D', 0, 4};
    for (const char *name : kNames) {
        getd.push_back(static_cast<std::uint8_t>(std::strlen(name)));
        getd.insert(getd.end(), name, name + std::strlen(name));
    }
    struct Case {
        Kind kind;
        std::string head;
        std::size_t length;
        std::function<void(const std::vector<std::uint8_t> &)> check;
    };
    // A terrain request is 6 bytes of head, zero byte and aircraft number, then three doubles of 8
    // bytes each, 30 in all; hence the offsets 6, 14 and 22.
    const Case cases[] = {
        {Kind::Position, "GETP", 6, [](const auto &b) { EXPECT_EQ(b[5], 0); }},
        {Kind::Terrain, "GETT", 30,
         [&](const auto &b) {
             EXPECT_EQ(b[5], 0);
             EXPECT_EQ(f64At(b, 6), probeAt[0]);
             EXPECT_EQ(f64At(b, 14), probeAt[1]);
             EXPECT_EQ(f64At(b, 22), probeAt[2]);
         }},
        {Kind::Controls, "GETC", 6, [](const auto &b) { EXPECT_EQ(b[5], 0); }},
        {Kind::Datarefs, "GETD", getd.size(), [&](const auto &b) { EXPECT_EQ(b, getd); }},
    };
    for (const Case &c : cases) {
        // The requests go out one after the other and the peer's log is read once they are done,
        // so retries are in the log too.
        ASSERT_EQ(request(c.kind), XPlaneClient::Ok) << c.head;
    }
    // Every arrival (one per attempt) against the case of its head.
    const auto log = peer.arrivals();
    int seen[4] = {};
    for (const XPlanePeer::Arrival &a : log) {
        const auto c = std::find_if(std::begin(cases), std::end(cases),
                                    [&](const Case &k) { return k.head == a.head; });
        // Must stop the test on an unknown head, since c would then point past the end of cases
        // and is dereferenced below.
        ASSERT_NE(c, std::end(cases)) << a.head;
        SCOPED_TRACE(c->head);
        ++seen[static_cast<int>(c->kind)];
        EXPECT_EQ(a.length, c->length);
        // Stops the test before bytes 4 and 5 are read from a datagram that is too short.
        ASSERT_GE(a.bytes.size(), 6u);
        EXPECT_EQ(a.bytes[4], 0);
        EXPECT_EQ(a.sourcePort, base + static_cast<int>(c->kind));
        c->check(a.bytes);
    }
    // The exact numbers depend on how many attempts timed out, so each kind need only have arrived
    // at least once.
    EXPECT_THAT(seen, ::testing::Each(::testing::Gt(0)));
}

TEST_F(XPlaneClientTest, PositionReplyInBothForms) {
    XPlanePeer::Position p;
    p.latitude = 47.123456789012;
    p.longitude = -122.30987654321;
    p.elevation = 431.25;
    p.pitch = 3.5f;
    p.roll = -12.25f;
    p.heading = 271.5f;
    p.gear = 1.0f;
    peer.setPosition(p);
    // The two lengths follow from the fields: 6 bytes of head plus three doubles and four floats
    // make 46, while 6 bytes plus seven floats make 34.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "34-byte reply" : "46-byte reply");
        peer.setLegacyPosition(legacy);
        ASSERT_EQ(request(Kind::Position), XPlaneClient::Ok);
        // The older form carries single precision only.
        const double tol = legacy ? 1e-4 : 0.0;
        EXPECT_NEAR(posi[0], p.latitude, tol);
        EXPECT_NEAR(posi[1], p.longitude, tol);
        EXPECT_NEAR(posi[2], p.elevation, tol);
        // Attitude and gear travel as floats in both forms; these values have exact binary forms,
        // so no tolerance is needed.
        EXPECT_EQ(posi[3], 3.5);
        EXPECT_EQ(posi[4], -12.25);
        EXPECT_EQ(posi[5], 271.5);
        EXPECT_EQ(posi[6], 1.0);
    }
}

TEST_F(XPlaneClientTest, TerrainReplyFillsElevenValues) {
    XPlanePeer::Terrain t;
    t.elevation = 408.75;
    t.normal[0] = 0.25f;
    t.normal[1] = -0.5f;
    t.normal[2] = 0.75f;
    t.velocity[0] = 1.5f;
    t.velocity[1] = 2.5f;
    t.velocity[2] = -3.5f;
    t.wet = 1;
    t.status = 0;
    peer.setTerrain(t);
    ASSERT_EQ(request(Kind::Terrain), XPlaneClient::Ok);
    // The order is latitude, longitude, ground elevation, normal, velocity, wet, status. The first
    // two are those of the probe point, but the third is the terrain's 408.75 and not the probe's
    // own altitude of 1234.5.
    const double expected[11] = {probeAt[0], probeAt[1], 408.75, 0.25, -0.5, 0.75,
                                 1.5,        2.5,        -3.5,   1,    0};
    EXPECT_THAT(terr, ::testing::ElementsAreArray(expected));
}

TEST_F(XPlaneClientTest, ControlsReplyFillsSevenValues) {
    XPlanePeer::Controls c;
    c.pitch = -0.25f;
    c.roll = 0.5f;
    c.yaw = 0.125f;
    c.throttle = 0.875f;
    c.gear = 1;
    c.flaps = 0.5f;
    c.speedBrake = -0.5f;
    peer.setControls(c);
    ASSERT_EQ(request(Kind::Controls), XPlaneClient::Ok);
    // The order is pitch, roll, yaw, throttle, gear, flaps, speed brake. The gear, set as 1, comes
    // out as the float 1.0 like its neighbours.
    EXPECT_THAT(ctrl, ::testing::ElementsAre(-0.25f, 0.5f, 0.125f, 0.875f, 1.0f, 0.5f, -0.5f));
}

// Rows of 1, 8, 10 and 0 values into buffers of 1, 4, 12 and 1: the buffer
// bounds the copy, and a count is lowered to what X-Plane returned.
TEST_F(XPlaneClientTest, DatarefReplyFillsBuffersAndLowersCounts) {
    ASSERT_EQ(request(Kind::Datarefs), XPlaneClient::Ok);
    EXPECT_EQ(single[0], 42.5f);
    // The row has eight values but the buffer four, so the first four are kept and the count stays
    // 4.
    EXPECT_THAT(engines, ::testing::ElementsAre(2400, 2410, 0, 0));
    EXPECT_THAT(std::vector<float>(onGround, onGround + 10),
                ::testing::ElementsAre(1, 1, 0, 0, 0, 0, 0, 0, 0, 0));
    // A name without values is no error: the request succeeds, its buffer is left alone and its
    // count becomes 0.
    EXPECT_EQ(unknown[0], kSentinel);
    EXPECT_THAT(sizes, ::testing::ElementsAre(1, 4, 10, 0));

    // Rows that carry only their first value lower the counts further.
    peer.setMode(Kind::Datarefs, Mode::ShortRows);
    // Starts from the counts the first request left, 1, 4, 10 and 0, as sizes is not set back. A
    // capacity of 0 must therefore be accepted.
    ASSERT_EQ(request(Kind::Datarefs), XPlaneClient::Ok);
    EXPECT_THAT(sizes, ::testing::ElementsAre(1, 1, 1, 0));
}

// Every way a reply can be wrong fails the request after the reply time-out
// and leaves the caller's values and counts as they were.
struct FailureCase {
    Kind kind;
    Mode mode;
    bool reachesClient;  // the datagram reaches the client, which refuses it
};

std::string caseName(const FailureCase &c) {
    // Both tables are indexed by the number of the enumerator, so their order has to follow Kind
    // and Mode; a new mode needs its name at the same place. Position with WrongHead gives
    // "PositionWrongHead". GoogleTest accepts only letters, digits and underscores in such names,
    // and each must be unique in the suite.
    static const char *const kinds[] = {"Position", "Terrain", "Controls", "Datarefs"};
    static const char *const modes[] = {
        "Answer",        "Drop",          "Delay",     "WrongHead",   "WrongLength",
        "WrongAircraft", "CountMismatch", "ShortRows", "RowsPastEnd", "OtherPort"};
    return std::string(kinds[static_cast<int>(c.kind)]) + modes[static_cast<int>(c.mode)];
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. A failed test then shows the case's name instead of its raw bytes.
void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << caseName(c);
}

std::string failureName(const ::testing::TestParamInfo<FailureCase> &info) {
    return caseName(info.param);
}

// Takes the peer, clients and sentinel-filled outputs from the base fixture and adds the case as a
// parameter, so each case starts with fresh sentinels and a rejected count of its own.
class XPlaneClientFailureTest : public XPlaneClientTest,
                                public ::testing::WithParamInterface<FailureCase> {};

TEST_P(XPlaneClientFailureTest, FailsWithinTheReplyTimeOutAndChangesNothing) {
    const FailureCase &c = GetParam();
    peer.setMode(c.kind, c.mode);
    // A bad reply that reaches the client is seen and refused (on a loaded
    // machine it may come too late for one attempt, hence a few).
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        // A refused reply must not end the request early: the client goes on waiting for a good
        // one, so the result is the same time-out as with no reply.
        EXPECT_EQ(attempt(c.kind), XPlaneClient::NoReply);
        const auto took = Clock::now() - t0;
        // Slightly below the 50 ms window to allow for timer rounding; the upper bound is wide
        // because a loaded machine may wake the thread late.
        EXPECT_GE(took, 45ms);
        EXPECT_LT(took, 1000ms);
        // A case whose reply does not reach the client is settled by one attempt; the others are
        // repeated until a refusal has been counted.
        if (!c.reachesClient || client(c.kind).rejectedReplies() > 0) {
            break;
        }
    }
    // Checks both directions: a bad reply that arrives has to be counted, and a dropped, late or
    // foreign one must leave the count at 0.
    EXPECT_EQ(client(c.kind).rejectedReplies() > 0, c.reachesClient);
    EXPECT_THAT(posi, ::testing::Each(kSentinel));
    EXPECT_THAT(terr, ::testing::Each(kSentinel));
    EXPECT_THAT(ctrl, ::testing::Each(kSentinel));
    EXPECT_EQ(single[0], kSentinel);
    EXPECT_THAT(engines, ::testing::Each(kSentinel));
    // The counts still hold the capacities from the fixture, so the caller could repeat the
    // request without setting them again.
    EXPECT_THAT(sizes, ::testing::ElementsAre(1, 4, 12, 1));
}

// Gives 25 cases: five that apply to all four kinds, one more for each of position, terrain and
// controls, and two more for datarefs.
std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases;
    for (Kind k : {Kind::Position, Kind::Terrain, Kind::Controls, Kind::Datarefs}) {
        for (Mode m : {Mode::WrongHead, Mode::WrongLength}) {
            cases.push_back({k, m, true});
        }
        for (Mode m : {Mode::Drop, Mode::Delay, Mode::OtherPort}) {
            cases.push_back({k, m, false});
        }
        // A dataref request carries the number of names where the others carry the aircraft
        // number, so a wrong aircraft cannot occur there; wrong counts and overlong rows occur
        // only there.
        if (k == Kind::Datarefs) {
            cases.push_back({k, Mode::CountMismatch, true});
            cases.push_back({k, Mode::RowsPastEnd, true});
        } else {
            cases.push_back({k, Mode::WrongAircraft, true});
        }
    }
    return cases;
}

// The suite is built from the list when the tests are registered; the last argument turns each
// case into the final part of its test name.
INSTANTIATE_TEST_SUITE_P(Replies, XPlaneClientFailureTest, ::testing::ValuesIn(failureCases()),
                         failureName);

// A late answer to the previous request is queued when the next request
// goes out; it must not be taken for the new answer.
TEST_F(XPlaneClientTest, LateReplyToAnEarlierRequestIsNotTaken) {
    XPlanePeer::Position p;
    p.latitude = 1.0;
    peer.setPosition(p);
    // Three times the 50 ms window, so the answer leaves the peer after the request has given up.
    peer.setDelay(150ms);
    peer.setMode(Kind::Position, Mode::Delay);
    EXPECT_EQ(attempt(Kind::Position), XPlaneClient::NoReply);
    // Makes sure the late answer has been sent before the next request goes out; without this wait
    // the test could pass without a stale datagram in the queue.
    ASSERT_TRUE(peer.waitForReplies(Kind::Position, 1, 2s));

    // The two latitudes tell the answers apart: 1.0 in the result would mean that the stale reply
    // was taken.
    p.latitude = 2.0;
    peer.setPosition(p);
    peer.setMode(Kind::Position, Mode::Answer);
    ASSERT_EQ(request(Kind::Position), XPlaneClient::Ok);
    EXPECT_EQ(posi[0], 2.0);
}

TEST_F(XPlaneClientTest, NothingListeningFailsPromptly) {
    peer.stop();
    for (Kind k : {Kind::Position, Kind::Terrain, Kind::Controls, Kind::Datarefs}) {
        const auto t0 = Clock::now();
        // Which failure comes back is left open: the system may report the closed port, or the
        // request may simply time out. The test relies on failures being negative.
        EXPECT_LT(attempt(k), 0);
        EXPECT_LT(Clock::now() - t0, 1000ms);
    }
    EXPECT_THAT(posi, ::testing::Each(kSentinel));
}

// Bad arguments are refused before anything is sent.
TEST_F(XPlaneClientTest, BadArgumentsSendNothing) {
    // A name's length travels in a single byte, so 255 is the longest that fits and 256 is the
    // first that has to be refused. The number of names is one byte as well.
    const std::string tooLong(256, 'x');
    const char *const longName[] = {tooLong.c_str()};
    const char *const emptyName[] = {""};
    const char *const nullName[] = {nullptr};
    float v[1];
    float *const one[] = {v};
    float *const none[] = {nullptr};
    int size1[] = {1};
    int negative[] = {-1};
    struct Case {
        const char *what;
        std::function<int()> call;
    };
    XPlaneClient &d = client(Kind::Datarefs);
    // The row with 256 names passes arrays of four entries, so the count has to be refused before
    // any entry is read. Most rows spoil one argument and keep the rest valid, so that the refusal
    // can be put down to it.
    const Case cases[] = {
        {"no names", [&] { return d.getDREFs(kNames, bufs, 0, sizes); }},
        {"256 names", [&] { return d.getDREFs(kNames, bufs, 256, sizes); }},
        {"null list", [&] { return d.getDREFs(nullptr, bufs, 1, sizes); }},
        {"null name", [&] { return d.getDREFs(nullName, one, 1, size1); }},
        {"empty name", [&] { return d.getDREFs(emptyName, one, 1, size1); }},
        {"256-byte name", [&] { return d.getDREFs(longName, one, 1, size1); }},
        {"null buffer", [&] { return d.getDREFs(kNames, none, 1, size1); }},
        {"negative size", [&] { return d.getDREFs(kNames, one, 1, negative); }},
        {"null sizes", [&] { return d.getDREFs(kNames, one, 1, nullptr); }},
        {"null position", [&] { return client(Kind::Position).getPOSI(nullptr, 0); }},
        {"null probe", [&] { return client(Kind::Terrain).getTERR(nullptr, terr, 0); }},
        {"null terrain", [&] { return client(Kind::Terrain).getTERR(probeAt, nullptr, 0); }},
        {"null controls", [&] { return client(Kind::Controls).getCTRL(nullptr, 0); }},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.call(), XPlaneClient::BadArgument) << c.what;
    }
    // A good request afterwards is the only request the plugin has seen.
    ASSERT_EQ(request(Kind::Datarefs), XPlaneClient::Ok);
    // Heads other than GETD, or a count other than 4, would come from one of the refused calls.
    // The loop accepts several arrivals because the good request may have been retried.
    for (const XPlanePeer::Arrival &a : peer.arrivals()) {
        EXPECT_EQ(a.head, "GETD");
        EXPECT_EQ(a.bytes[5], 4);
    }
    // A refused call must not touch the counts either, not even the negative one it was refused
    // for.
    EXPECT_EQ(size1[0], 1);
    EXPECT_EQ(negative[0], -1);
}

// A second Vornix, or anything else on the client's port: the client says
// why on stderr, stays closed and fails its requests; the process goes on.
TEST_F(XPlaneClientTest, BindFailureLogsAndFailsRequests) {
    // The port the first client holds at this moment, so binding it a second time has to fail.
    const std::uint16_t taken = client(Kind::Position).localPort();
    XPlaneClient second;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(second.openUDP("127.0.0.1", peer.port(), taken));
    // Capturing ends here, before the checks, so that their own messages are not swallowed.
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Only the start of the line is compared, because what follows the port depends on the
    // system's reason for the failure.
    EXPECT_THAT(err, ::testing::StartsWith("XPlaneClient ERROR: cannot bind 127.0.0.1:" +
                                           std::to_string(taken) + ": "));
    // The same line is kept for the owner's log; a good open clears it.
    EXPECT_EQ(second.lastError() + "\n", err);
    EXPECT_FALSE(second.isOpen());
    // A closed client answers NotOpen, not NoReply, and leaves the output as it was.
    EXPECT_EQ(second.getPOSI(posi, 0), XPlaneClient::NotOpen);
    EXPECT_EQ(second.getDREFs(kNames, bufs, 4, sizes), XPlaneClient::NotOpen);
    EXPECT_THAT(posi, ::testing::Each(kSentinel));
    // The first client keeps its port and keeps working.
    EXPECT_EQ(request(Kind::Position), XPlaneClient::Ok);
    // The same object can be opened after a failure; local port 0 lets the system choose a free
    // one.
    EXPECT_TRUE(second.openUDP("127.0.0.1", peer.port(), 0));
    EXPECT_EQ(second.lastError(), "");
}

TEST(XPlaneClientOpenTest, BadAddressesAreRefusedWithAMessage) {
    struct Case {
        const char *host;
        std::uint16_t port;
    };
    // The host must be a dotted numeric address: "localhost" is refused rather than looked up, and
    // 300 is too large for one part of an address. A null host and a peer port of 0 are refused
    // with the same message.
    for (const Case &c : {Case{"localhost", 49009}, Case{"127.0.0.300", 49009},
                          Case{nullptr, 49009}, Case{"127.0.0.1", 0}}) {
        XPlaneClient client;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(client.openUDP(c.host, c.port, 0));
        EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                    ::testing::StartsWith("XPlaneClient ERROR: bad X-Plane address"));
        EXPECT_FALSE(client.isOpen());
    }
    XPlaneEndpoint e;
    // The Datarefs kind adds 3, and 65534 + 3 is 65537, beyond the highest port 65535. Cut to 16
    // bits it would become port 1, so the range has to be checked before the sum is narrowed.
    e.localBasePort = 65534;
    XPlaneClient client;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(client.openUDP(e, XPlaneRequestKind::Datarefs));
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("local port out of range"));
}

// Replies from any other sender never reach the client: a datagram shaped
// like a good POSI, sent from a foreign socket, is not taken.
TEST_F(XPlaneClientTest, OnlyThePluginsAddressIsHeard) {
    // This socket is not bound, so the system gives it a port of its own when it sends; the
    // datagram has the right host but not the peer's port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    // The remaining 40 bytes are zero, so a client that took this reply would put zeros where the
    // sentinels are.
    std::uint8_t posiReply[46] = {'P', 'O', 'S', 'I', 0, 0};
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(client(Kind::Position).localPort());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With the peer silent, the foreign datagram is the only one that could end the request.
    peer.setMode(Kind::Position, Mode::Drop);
    std::thread intruder([&] {
        // Waits for the request to arrive, so that the datagram is sent while the client is
        // waiting for its reply and not before.
        peer.waitForArrivals(1, 2s);
        ::sendto(fd, posiReply, sizeof posiReply, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
    });
    EXPECT_EQ(attempt(Kind::Position), XPlaneClient::NoReply);
    intruder.join();
    ::close(fd);
    // The count stays 0 because the datagram is not even seen as a bad reply, unlike the wrong
    // ones in the failure cases.
    EXPECT_EQ(client(Kind::Position).rejectedReplies(), 0u);
    EXPECT_THAT(posi, ::testing::Each(kSentinel));
}

// closeUDP from another thread while a request waits: the request ends at
// once with Closed and the socket is released after it.
TEST_F(XPlaneClientTest, CloseWakesAWaitingRequest) {
    peer.setMode(Kind::Position, Mode::Drop);
    // Starts with a positive number, so a result that was not stored cannot pass for one of the
    // negative failures below.
    std::atomic<int> result{1};
    Clock::time_point started;
    std::thread reader([&] {
        started = Clock::now();
        result = attempt(Kind::Position);
    });
    // The arrival proves that the request has been sent, so the close below meets a request under
    // way and not one yet to start.
    ASSERT_TRUE(peer.waitForArrivals(1, 2s));
    const auto closeAt = Clock::now();
    client(Kind::Position).closeUDP();
    // After the join the thread's writes are visible here, which is why the plain variable started
    // may be read below without a lock.
    reader.join();
    EXPECT_FALSE(client(Kind::Position).isOpen());
    // If this thread was held up, the 50 ms window may have run out before the close took effect.
    // The exact result is then uncertain, and just a failure is asked for.
    if (closeAt - started < 35ms) {  // closed well inside the wait
        EXPECT_EQ(result.load(), XPlaneClient::Closed);
    } else {
        EXPECT_LT(result.load(), 0);
    }
    // A request begun after the close gets NotOpen; Closed is for one that was interrupted.
    EXPECT_EQ(client(Kind::Position).getPOSI(posi, 0), XPlaneClient::NotOpen);
}

// The GUI thread reopening the clients while the reader keeps requesting:
// no crash, no race, and the clients work afterwards.
TEST_F(XPlaneClientTest, ReopenWhileTheReaderRequests) {
    std::atomic<bool> done{false};
    std::atomic<int> ok{0};
    // The reader uses buffers of its own, so the fixture's arrays are not shared between the
    // threads and the clients are what is put to the test.
    std::thread reader([&] {
        double p[7];
        float v[1];
        float *const b[] = {v};
        int s[] = {1};
        while (!done.load()) {
            // Adds 1 for a success and 0 otherwise. Failures are expected here, as a request may
            // meet a client that is just being closed or reopened.
            ok += client(Kind::Position).getPOSI(p, 0) == XPlaneClient::Ok;
            ok += client(Kind::Datarefs).getDREFs(kNames, b, 1, s) == XPlaneClient::Ok;
            // Restores the capacity, since a reply may have lowered it and the next request would
            // start from the lower count.
            s[0] = 1;
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Waiting for one arrival more than now ensures that the reader is sending in each of the
        // 20 rounds; otherwise the loop could finish before the reader had begun.
        const std::size_t seen = peer.arrivalCount();
        ASSERT_TRUE(peer.waitForArrivals(seen + 1, 2s));
        client(Kind::Position).closeUDP();
        ASSERT_TRUE(client(Kind::Position).openUDP(endpoint, XPlaneRequestKind::Position));
        // This client is reopened without being closed first, while the position client above is
        // closed and then opened, so both ways are covered.
        ASSERT_TRUE(client(Kind::Datarefs).openUDP(endpoint, XPlaneRequestKind::Datarefs));
    }
    done = true;
    reader.join();
    EXPECT_GT(ok.load(), 0);
    // The reader has ended by now, so these requests show the state the reopening left behind,
    // without other traffic.
    EXPECT_EQ(request(Kind::Position), XPlaneClient::Ok);
    EXPECT_EQ(request(Kind::Datarefs), XPlaneClient::Ok);
}

// The scripted circuit of xplane-emulator, read back through the clients.
TEST_F(XPlaneClientTest, ScriptedFlightClimbsBanksAndLands) {
    peer.setDefaultDatarefs();
    ScriptedFlight flight;
    const char *const names[] = {"sim/cockpit2/engine/indicators/engine_speed_rpm",
                                 "sim/flightmodel2/gear/on_ground",
                                 "sim/cockpit2/gauges/indicators/radio_altimeter_height_ft_pilot"};
    float rpm[8], gear[10], agl[1];
    float *const b[] = {rpm, gear, agl};
    bool sawAir = false, sawBank = false, landed = false;
    // Runs from 0 to 145 s in 30 rounds. The flight is stepped at the end of each, so t equals the
    // script's own clock; the last step wraps it back to 0, which is not applied any more.
    for (double t = 0; t < ScriptedFlight::kLoopSeconds - 1; t += 5) {
        flight.apply(peer);
        // Set anew in each round because the call overwrites the capacities with counts.
        int s[] = {8, 10, 1};
        int r = XPlaneClient::NoReply;
        for (int i = 0; i < 5 && r == XPlaneClient::NoReply; ++i) {
            r = client(Kind::Datarefs).getDREFs(names, b, 3, s);
        }
        ASSERT_EQ(r, XPlaneClient::Ok);
        // Both requests fall between the same apply and step, so position and datarefs describe
        // the same moment.
        ASSERT_EQ(request(Kind::Position), XPlaneClient::Ok);
        EXPECT_THAT(s, ::testing::ElementsAre(8, 10, 1));
        const bool air = gear[0] == 0.0f;
        // Gear contact and height are two separate datarefs; they have to agree at each sample,
        // also at 30 s, where the height is still 0.
        EXPECT_EQ(air, agl[0] > 0) << "t=" << t;
        EXPECT_EQ(rpm[0], rpm[1]);
        // 300 m above the field is about 984 ft of the 1200 ft climb, first passed by the sample
        // at 55 s with 1000 ft.
        sawAir |= air && posi[2] > ScriptedFlight::kFieldElevationM + 300;
        // The bank peaks at 25 degrees; the samples at 70, 75 and 80 s lie above 20, the outer two
        // at about 21.7.
        sawBank |= std::abs(posi[4]) > 20;
        // Ground contact counts as a landing only after the climb has been seen, so the parked
        // start does not satisfy it. The first such sample is at 135 s.
        landed |= sawAir && !air;
        flight.step(5);
    }
    EXPECT_TRUE(sawAir);
    EXPECT_TRUE(sawBank);
    EXPECT_TRUE(landed);
}

}  // namespace
