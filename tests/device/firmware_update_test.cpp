// The firmware update's decisions without a window: ticks and budgets of the
// waiting states, the sending pass's checks, verdicts and packets.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>

#include "firmware_update.h"

namespace {

using State = FirmwareUpdate::State;

// The object under test is bound to the two ints, not to copies of them, so a test can set `state`
// from outside and see what the update writes. The ints are declared first because members are
// constructed in declaration order, and `update` takes them in its initializer.
class FirmwareUpdateTest : public ::testing::Test {
protected:
    int state = 0;
    int ticks = 0;
    FirmwareUpdate update{state, ticks};
    // Sequence number of this update's "ready?".
    static constexpr uint8_t kAsked = 42;

    // Waiting for the result, as after a whole sending pass.
    void toWaitingForResult() {
        // Goes through the real calls, start, an accepting tick and the end of the pass, so the
        // count and state are those a real update would have. A failed ASSERT here leaves just
        // this helper, and the calling test runs on.
        update.start(kAsked);
        ASSERT_EQ(update.acceptanceTick(FirmwareUpdate::kStatusReady, kAsked),
                  FirmwareUpdate::Acceptance::Accepted);
        update.passDone();
    }
};

TEST_F(FirmwareUpdateTest, WorksOnTheWindowsFields) {
    update.start(kAsked);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(ticks, 0);
    // The reply parser ends an update by writing the fields directly.
    state = 0;
    // The state is read back from the shared int on this call. A copy kept inside the object would
    // still say it is waiting for acceptance.
    EXPECT_EQ(update.state(), State::Idle);
}

TEST_F(FirmwareUpdateTest, AcceptanceTimesOutOnThe301stTick) {
    // The count may reach 300 while the answer is still Waiting; the tick after that ends the
    // update.
    update.start(kAsked);
    for (int tick = 1; tick <= 300; ++tick) {
        ASSERT_EQ(update.acceptanceTick(0, kAsked), FirmwareUpdate::Acceptance::Waiting) << tick;
        ASSERT_EQ(ticks, tick);
    }
    EXPECT_EQ(update.state(), State::WaitingForAcceptance);
    // The reply passed here would be accepted on an earlier tick. Getting TimedOut shows that the
    // time limit is looked at before the reply.
    EXPECT_EQ(update.acceptanceTick(FirmwareUpdate::kStatusReady, kAsked),
              FirmwareUpdate::Acceptance::TimedOut);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(FirmwareUpdateTest, ReadyMovesOnToSendingWithAFreshCount) {
    update.start(kAsked);
    // The 299 ticks bring the count to 299, so the reply below arrives on the 300th tick, the last
    // one that can still accept. Status 3 carries the right sequence number and still does not
    // count as ready.
    for (int tick = 0; tick < 299; ++tick) {
        update.acceptanceTick(3, kAsked);  // not ready
    }
    EXPECT_EQ(update.acceptanceTick(FirmwareUpdate::kStatusReady, kAsked),
              FirmwareUpdate::Acceptance::Accepted);
    EXPECT_EQ(state, 2);
    // The count must go back to 0 on acceptance, or the later wait for the result would begin with
    // its budget nearly spent.
    EXPECT_EQ(ticks, 0);
}

TEST_F(FirmwareUpdateTest, OnlyTheReplyToThisUpdatesReadyRequestAccepts) {
    // Status and sequence number have to match together. The second row has the ready status but
    // sequence 41 instead of 42, as if left over from an earlier update, and must not start the
    // sending.
    const struct {
        const char *what;
        uint8_t status;
        uint8_t sequence;
        FirmwareUpdate::Acceptance acceptance;
    } rows[] = {
        {"ready to this request", FirmwareUpdate::kStatusReady, kAsked,
         FirmwareUpdate::Acceptance::Accepted},
        {"ready kept from an earlier request", FirmwareUpdate::kStatusReady, kAsked - 1,
         FirmwareUpdate::Acceptance::Waiting},
        {"no reply since the request", 0, 0, FirmwareUpdate::Acceptance::Waiting},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        // Starting again also resets what the previous row left behind. The second row ends with a
        // count of 1, so without the reset the third would end with 2 instead of 1.
        update.start(kAsked);
        EXPECT_EQ(update.acceptanceTick(row.status, row.sequence), row.acceptance);
        EXPECT_EQ(ticks, row.acceptance == FirmwareUpdate::Acceptance::Accepted ? 0 : 1);
    }
}

TEST_F(FirmwareUpdateTest, TicksOfALeftStateChangeNothing) {
    update.start(kAsked);
    update.stop();  // as the parser does on status 0
    // A reply that would otherwise accept is ignored once the state is Idle, and the tick is not
    // counted. A late timer tick therefore cannot bring a stopped update back to life.
    EXPECT_EQ(update.acceptanceTick(FirmwareUpdate::kStatusReady, kAsked),
              FirmwareUpdate::Acceptance::Waiting);
    EXPECT_FALSE(update.resultTickTimedOut());
    EXPECT_EQ(state, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(FirmwareUpdateTest, ResultWaitEndsOnThe300thTick) {
    toWaitingForResult();
    EXPECT_EQ(state, 4);
    EXPECT_EQ(ticks, 0);
    // This budget is one tick shorter than the one for acceptance: 299 ticks return false, and the
    // 300th itself times out instead of the 301st.
    for (int tick = 1; tick < 300; ++tick) {
        ASSERT_FALSE(update.resultTickTimedOut()) << tick;
        ASSERT_EQ(ticks, tick);
    }
    EXPECT_TRUE(update.resultTickTimedOut());
    EXPECT_EQ(state, 0);
    EXPECT_EQ(ticks, 0);
}

TEST_F(FirmwareUpdateTest, VerdictsByReplyStatus) {
    // Statuses 2 and 3 end the update and bring the state to 0. The others give no verdict and
    // leave it waiting in state 4.
    const struct {
        uint8_t status;
        FirmwareUpdate::Verdict verdict;
        int stateAfter;
    } cases[] = {
        {0, FirmwareUpdate::Verdict::None, 4},
        {1, FirmwareUpdate::Verdict::None, 4},  // a late "ready" changes nothing
        {2, FirmwareUpdate::Verdict::Invalid, 0},
        {3, FirmwareUpdate::Verdict::Success, 0},
        {4, FirmwareUpdate::Verdict::None, 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.status));
        toWaitingForResult();
        // One tick makes the count 1 beforehand. The last check can then tell a verdict that ended
        // the update, count 0, from one that left the wait alone, count still 1.
        update.resultTickTimedOut();
        EXPECT_EQ(update.verdict(c.status), c.verdict);
        EXPECT_EQ(state, c.stateAfter);
        EXPECT_EQ(ticks, c.stateAfter == 0 ? 0 : 1);
    }
}

TEST_F(FirmwareUpdateTest, PassGoesOnOnlyWhileSendingAndAPacketCanGoOut) {
    update.start(kAsked);
    update.acceptanceTick(FirmwareUpdate::kStatusReady, kAsked);
    EXPECT_EQ(update.passCheck(true), FirmwareUpdate::PassCheck::Go);
    EXPECT_EQ(state, 2);
    // Failed comes back just once per update, because the same call sets the state to 0. Later
    // calls find the sending already left, so a caller that reports on Failed reports a single
    // time.
    EXPECT_EQ(update.passCheck(false), FirmwareUpdate::PassCheck::Failed);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(ticks, 0);

    // Something else ended the update: the pass stops without a word, also
    // when no packet can go out by now.
    EXPECT_EQ(update.passCheck(true), FirmwareUpdate::PassCheck::LeftSending);
    EXPECT_EQ(update.passCheck(false), FirmwareUpdate::PassCheck::LeftSending);
    EXPECT_EQ(state, 0);
}

TEST_F(FirmwareUpdateTest, LoadsAreCounted) {
    EXPECT_EQ(update.loads(), 0);
    update.imageLoaded();
    update.imageLoaded();
    EXPECT_EQ(update.loads(), 2);
}

TEST(FirmwarePackets, CountAndSizeText) {
    // The packet count is the size divided by 55, rounded up: 55 bytes fit in one packet, 56 need
    // two, an empty file needs none. The text divides by 1024 and rounds to two decimals, so 100
    // bytes give 0.0977 and show as 0.10. The last row needs 65536 packets, as many as a two-byte
    // number has values.
    const struct {
        qint64 size;
        int packets;
        const char *text;
    } cases[] = {
        {0, 0, "File Name: fw.bin   File Size: 0.00KB"},
        {1, 1, "File Name: fw.bin   File Size: 0.00KB"},
        {55, 1, "File Name: fw.bin   File Size: 0.05KB"},
        {56, 2, "File Name: fw.bin   File Size: 0.05KB"},
        {100, 2, "File Name: fw.bin   File Size: 0.10KB"},
        {56320, 1024, "File Name: fw.bin   File Size: 55.00KB"},
        {3604480, 65536, "File Name: fw.bin   File Size: 3520.00KB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(FirmwareUpdate::packetCount(c.size), c.packets);
        EXPECT_EQ(FirmwareUpdate::loadedText(QStringLiteral("fw.bin"), c.size),
                  QString::fromLatin1(c.text));
    }
}

TEST(FirmwarePackets, NumberLittleEndianThenPieceZeroFilled) {
    QByteArray image(100, '\0');
    for (int i = 0; i < image.size(); ++i) {
        // The bytes run from 1 to 100, so none is zero and filler cannot be mistaken for image
        // data.
        image[i] = static_cast<char>(i + 1);
    }
    // Two bytes of number plus 55 of image make 57. Padding in the struct would shift the offsets
    // used below.
    static_assert(sizeof(UART_firmware_packet_t) == 57, "");
    unsigned char bytes[57];

    // The second argument chooses the 55-byte piece, while the third is just written into the
    // packet. They are independent: piece 0 travels here under number 0x0102, low byte first.
    UART_firmware_packet_t first = FirmwareUpdate::packet(image, 0, 0x0102);
    std::memcpy(bytes, &first, sizeof bytes);
    EXPECT_EQ(bytes[0], 0x02);
    EXPECT_EQ(bytes[1], 0x01);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(bytes) + 2, 55), image.left(55));

    // Piece 1 starts at byte 55 and has 45 bytes left. They fill offsets 2 to 46, and the ten
    // bytes from 47 on must be zero.
    UART_firmware_packet_t last = FirmwareUpdate::packet(image, 1, 0xFFFF);
    std::memcpy(bytes, &last, sizeof bytes);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(bytes) + 2, 45), image.mid(55));
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(bytes) + 47, 10), QByteArray(10, '\0'));

    // Past the image: only the number.
    UART_firmware_packet_t beyond = FirmwareUpdate::packet(image, 2, 7);
    std::memcpy(bytes, &beyond, sizeof bytes);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(bytes) + 2, 55), QByteArray(55, '\0'));
}

}  // namespace
