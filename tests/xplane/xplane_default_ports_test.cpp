// The four clients on their real ports against a plugin on 49009.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "fixed_ports.h"
#include "xplane_client.h"
#include "xplane_peer.h"

namespace {

using namespace std::chrono_literals;

// Sends one request of each kind through four clients to an emulated peer on 49009, then reads the
// peer's log to see where the requests came from. The Ok results show that the round trip works.
// The log shows the fixed mapping from kind to source port, 49100 for GETP up to 49103 for GETD.
TEST(XPlaneDefaultPortsTest, EachKindTalksFromItsOwnPortTo49009) {
    ASSERT_TRUE(fixedports::portsFree({49009, 49100, 49101, 49102, 49103}));
    XPlanePeer peer;  // 49009
    ASSERT_TRUE(peer.start());
    ASSERT_EQ(peer.port(), 49009);
    peer.setDefaultDatarefs();

    XPlaneClient clients[4];
    const XPlaneEndpoint endpoint;
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(clients[k].openUDP(endpoint, static_cast<XPlaneRequestKind>(k)));
    }
    double posi[7], terr[11];
    const double at[3] = {0, 0, 0};
    float ctrl[7], rpm[8];
    const char *const names[] = {"sim/cockpit2/engine/indicators/engine_speed_rpm"};
    float *const bufs[] = {rpm};
    int sizes[] = {8};
    // A time-out on a loaded machine is tried again.
    const auto retry = [](const auto &call) {
        int r = XPlaneClient::NoReply;
        for (int i = 0; i < 5 && r == XPlaneClient::NoReply; ++i) {
            r = call();
        }
        return r;
    };
    EXPECT_EQ(retry([&] { return clients[0].getPOSI(posi, 0); }), XPlaneClient::Ok);
    EXPECT_EQ(retry([&] { return clients[1].getTERR(at, terr, 0); }), XPlaneClient::Ok);
    EXPECT_EQ(retry([&] { return clients[2].getCTRL(ctrl, 0); }), XPlaneClient::Ok);
    EXPECT_EQ(retry([&] { return clients[3].getDREFs(names, bufs, 1, sizes); }), XPlaneClient::Ok);
    EXPECT_EQ(sizes[0], 8);

    const auto log = peer.arrivals();
    // Tries repeated after NoReply are logged too, so more than four entries are fine.
    ASSERT_GE(log.size(), 4u);
    const std::string heads[] = {"GETP", "GETT", "GETC", "GETD"};
    for (const XPlanePeer::Arrival &a : log) {
        // For an unknown head find returns heads + 4, so k is 4 and the next check ends the test;
        // GETC gives k = 2 and so port 49102.
        const int k = static_cast<int>(std::find(heads, heads + 4, a.head) - heads);
        ASSERT_LT(k, 4) << a.head;
        EXPECT_EQ(a.sourcePort, 49100 + k) << a.head;
    }
}

}  // namespace
