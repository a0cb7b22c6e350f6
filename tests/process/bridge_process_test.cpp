// The process functions of the simulator selection, on fake process tables:
// ending the first bridge of a name, the running check and the wait for an
// ended bridge to leave the list.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <vector>

#include "bridge_process.h"
#include "process_tables.h"

namespace {

using namespace std::chrono_literals;

constexpr uid_t kOwnUid = FakeProcessTable::kOwnUid;
constexpr uid_t kOtherUid = FakeProcessTable::kOtherUid;

TEST(KillProcessByName, EndsOnlyTheFirstMatchOfOurOwnUser) {
    struct Case {
        const char *what;
        std::vector<ProcessEntry> entries;
        // Process ids whose termination the fake table turns down.
        std::vector<pid_t> refused;
        bool result;
        // Holds one id at most, since a single call stops after the first match of our user,
        // whether or not that one could be ended.
        std::vector<pid_t> ended;
    };
    const Case cases[] = {
        {"first of ours, any case",
         {{40, kOwnUid, "bash"},
          {41, kOwnUid, "quenrowprepar3dsim.exe"},
          {42, kOwnUid, "QuenrowPrepar3dSim.exe"}},
         {},
         true,
         {41}},
        {"another user's comes first",
         {{43, kOtherUid, "QuenrowPrepar3dSim.exe"}, {44, kOwnUid, "QuenrowPrepar3dSim.exe"}},
         {},
         true,
         {44}},
        {"only another user's",
         {{45, kOtherUid, "QuenrowPrepar3dSim.exe"}, {46, kOtherUid, "QUENROWPREPAR3DSIM.EXE"}},
         {},
         false,
         {}},
        {"names that only contain it",
         {{47, kOwnUid, "xQuenrowPrepar3dSim.exe"},
          {48, kOwnUid, "QuenrowPrepar3dSim.exe.bak"},
          {49, kOwnUid, "QuenrowPrepar3dSim"}},
         {},
         false,
         {}},
        {"the first cannot be ended: left running, the next is not tried",
         {{50, kOwnUid, "QuenrowPrepar3dSim.exe"}, {51, kOwnUid, "QuenrowPrepar3dSim.exe"}},
         {50},
         false,
         {}},
        {"nothing running", {}, {}, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new table for each case, so its list of ended processes starts empty.
        FakeProcessTable table(c.entries);
        for (pid_t pid : c.refused) {
            table.refuse(pid);
        }
        // No process has this id, so -1 after the call means that nothing was ended; on success it
        // must be the id the table recorded.
        pid_t ended = -1;
        EXPECT_EQ(killProcessByName(QStringLiteral("QuenrowPrepar3dSim.exe"), table, &ended),
                  c.result);
        EXPECT_EQ(table.ended(), c.ended);
        EXPECT_EQ(ended, c.ended.empty() ? -1 : c.ended.front());
    }
}

// The calls name no table, so they must find the override. The first ends 61 and passes over 60,
// which another user owns. The second then has nothing of ours left and returns false, so 61 is
// recorded once.
TEST(KillProcessByName, WithoutATableEndsThroughTheOneInPlace) {
    FakeProcessTable table(
        {{60, kOtherUid, "QuenrowMSFS2020Sim.exe"}, {61, kOwnUid, "QuenrowMSFS2020Sim.exe"}});
    ProcessTableOverride inPlace(table);
    EXPECT_TRUE(killProcessByName(QString::fromLatin1(kMsfsBridgeExecutable)));
    EXPECT_FALSE(killProcessByName(QString::fromLatin1(kMsfsBridgeExecutable)));
    EXPECT_EQ(table.ended(), std::vector<pid_t>{61});
}

// Unlike the ending functions, this check minds case and ignores the owner: 70 counts although
// another user owns it, while 71 does not count because its name is in capitals. A null name
// matches nothing.
TEST(IsProcessRunning, ExactNameOfAnyUser) {
    const FakeProcessTable table(
        {{70, kOtherUid, "QuenrowPrepar3dSim.exe"}, {71, kOwnUid, "QUENROWMSFS2020SIM.EXE"}});
    EXPECT_TRUE(isProcessRunning(kPrepar3dBridgeExecutable, table));
    EXPECT_FALSE(isProcessRunning(kMsfsBridgeExecutable, table));
    EXPECT_FALSE(isProcessRunning(nullptr, table));
}

TEST(WaitForProcessesGone, ReturnsOnceTheEndedProcessLeavesTheList) {
    FakeProcessTable table({{80, kOwnUid, "QuenrowPrepar3dSim.exe"}, {81, kOwnUid, "bash"}});
    // Keeps an ended process listed for a while, as a real one may be before it disappears.
    table.lingerFor(300ms);
    ASSERT_TRUE(table.terminate({80, kOwnUid, "QuenrowPrepar3dSim.exe"}));
    // The clock starts after terminate, when part of the 300 ms may already be gone, so the lower
    // bound below is 250 ms. The 10 s limit is only a ceiling. Process 81 stays listed throughout
    // and must not hold up the wait, which concerns the given ids alone.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitForProcessesGone(table, {80}, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);  // it did wait
    EXPECT_TRUE(waitForProcessesGone(table, {82}, 0ms));         // never listed
}

TEST(WaitForProcessesGone, GivesUpAtTheLimitWhileStillListed) {
    FakeProcessTable table({{90, kOwnUid, "QuenrowPrepar3dSim.exe"}});
    // The process never leaves the list, so only the time limit can end the wait, and the result
    // must be false no earlier than 100 ms.
    table.lingerForever();
    ASSERT_TRUE(table.terminate({90, kOwnUid, "QuenrowPrepar3dSim.exe"}));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(waitForProcessesGone(table, {90}, 100ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
}

}  // namespace
