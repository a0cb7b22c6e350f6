#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <filesystem>

#include "process_control.h"
#include "process_tables.h"

namespace {

constexpr uid_t kOwnUid = FakeProcessTable::kOwnUid;
constexpr uid_t kOtherUid = FakeProcessTable::kOtherUid;

TEST(ProcessNames, WholeNameWithoutRegardToCase) {
    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"QuenrowPrepar3dSim.exe", "QuenrowPrepar3dSim.exe", true},
        {"QUENROWPREPAR3DSIM.EXE", "QuenrowPrepar3dSim.exe", true},
        {"quenrowmsfs2020sim.exe", "QuenrowMSFS2020Sim.exe", true},
        {"xQuenrowPrepar3dSim.exe", "QuenrowPrepar3dSim.exe", false},
        {"QuenrowPrepar3dSim.exe.bak", "QuenrowPrepar3dSim.exe", false},
        {"QuenrowPrepar3dSim", "QuenrowPrepar3dSim.exe", false},
        {"", "QuenrowPrepar3dSim.exe", false},
        {"\xc3\xa9.exe", "\xc3\x89.exe", false},  // only ASCII letters fold
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sameExecutableName(c.a, c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST(ShutdownWalk, EndsEveryBridgeOfOurUserMsfsFirst) {
    FakeProcessTable table({
        {10, kOwnUid, "QuenrowPrepar3dSim.exe"},
        {11, kOwnUid, "quenrowmsfs2020sim.exe"},
        {12, kOwnUid, "QUENROWPREPAR3DSIM.EXE"},
        {13, kOwnUid, "QuenrowMSFS2020Sim.exe"},
        {14, kOwnUid, "xQuenrowPrepar3dSim.exe"},
        {15, kOwnUid, "QuenrowPrepar3dSim.exe.bak"},
        {16, kOwnUid, "QuenrowMSFS2020Sim"},
        {17, kOtherUid, "QuenrowPrepar3dSim.exe"},
        {18, kOtherUid, "QuenrowMSFS2020Sim.exe"},
        {19, kOwnUid, "bash"},
    });
    endBridgeProcesses(table);
    EXPECT_EQ(table.ended(), (std::vector<pid_t>{11, 13, 10, 12}));
}

TEST(ShutdownWalk, NothingRunningEndsNothing) {
    FakeProcessTable empty;
    endBridgeProcesses(empty);
    EXPECT_TRUE(empty.ended().empty());

    FakeProcessTable others({{20, kOwnUid, "bash"}, {21, kOwnUid, "Vornix"}});
    endBridgeProcesses(others);
    EXPECT_TRUE(others.ended().empty());
}

TEST(ShutdownWalk, SkipsWhatCannotBeEndedAndGoesOn) {
    FakeProcessTable table({
        {30, kOwnUid, "QuenrowPrepar3dSim.exe"},
        {31, kOwnUid, "QuenrowPrepar3dSim.exe"},
    });
    table.refuse(30);
    EXPECT_EQ(endProcessesNamed(table, kPrepar3dBridgeExecutable), 1);
    EXPECT_EQ(table.ended(), (std::vector<pid_t>{31}));
}

// The shut-down walk reaches the machine through systemProcessTable(); a
// test puts its own table there, and nested overrides give back in turn.
TEST(ProcessTableOverride, ShutdownWalkUsesTheTableInPlaceUntilItGoes) {
    ProcessTable &machine = systemProcessTable();
    FakeProcessTable outer({{60, kOwnUid, "QuenrowMSFS2020Sim.exe"}});
    FakeProcessTable inner({{61, kOwnUid, "QuenrowPrepar3dSim.exe"}});
    {
        ProcessTableOverride outerInPlace(outer);
        {
            ProcessTableOverride innerInPlace(inner);
            EXPECT_EQ(&systemProcessTable(), &inner);
            endBridgeProcesses(systemProcessTable());
        }
        EXPECT_EQ(&systemProcessTable(), &outer);
        endBridgeProcesses(systemProcessTable());
    }
    EXPECT_EQ(&systemProcessTable(), &machine);
    EXPECT_NE(dynamic_cast<SystemProcessTable *>(&machine), nullptr);
    EXPECT_EQ(inner.ended(), std::vector<pid_t>{61});
    EXPECT_EQ(outer.ended(), std::vector<pid_t>{60});
}

TEST(RunningCheck, ExactNameOfAnyUser) {
    const FakeProcessTable table({
        {50, kOwnUid, "QUENROWPREPAR3DSIM.EXE"},
        {51, kOtherUid, "QuenrowMSFS2020Sim.exe"},
        {0, kOwnUid, "Idle.exe"},
    });
    struct Case {
        const char *name;
        bool running;
    };
    const Case cases[] = {
        {"QuenrowPrepar3dSim.exe", false},  // differs in case only
        {"QUENROWPREPAR3DSIM.EXE", true},
        {"QuenrowMSFS2020Sim.exe", true},
        {"Idle.exe", false},  // process id 0 never counts
        {"QuenrowMSFS2020Sim", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isProcessNamed(table, c.name), c.running) << c.name;
    }
}

// ---------------------------------------------------------------- real processes
//
// Every Vornix of our user, wherever it runs on the machine, ends every
// process of a bridge's name (without regard to case) when it starts and
// when it ends, and nothing lets a test hide or shield a process of its own
// user from it. So these programs never carry a bridge's name: each is a copy
// under a name of its own ("stand-in-for-" and the name it stands for), and
// the test sees it under the name it stands for through a RenamingProcessTable,
// which lists only the processes the test started. Listing, user ids and
// ending (SIGKILL) are the system's.

// Copies a program that sleeps under the given name; returns its path.
std::string sleeperNamed(const QTemporaryDir &dir, const std::string &name) {
    const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
    std::filesystem::copy_file("/bin/sleep", path);
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string standInFor(const std::string &name) {
    return "stand-in-for-" + name;
}

bool waitForName(pid_t pid, const std::string &name) {
    return QTest::qWaitFor([&] { return executableNameOf(pid) == name; }, 10000);
}

// Reaps our adopted child; true when it was ended by SIGKILL.
bool reapedByKill(pid_t pid) {
    int status = 0;
    pid_t done = 0;
    const bool reaped = QTest::qWaitFor(
        [&] {
            done = ::waitpid(pid, &status, WNOHANG);
            return done != 0;
        },
        10000);
    return reaped && done == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool stillRunning(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

class RealProcesses : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Started programs are adopted by this test process, so it can reap
        // them and see how they ended.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override {
        for (pid_t pid : table.pids()) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    // Starts a sleeper that stands in for a program of that name: the table
    // lists it under the name once it runs.
    pid_t startStandIn(const std::string &name) {
        const std::string real = standInFor(name);
        std::string error;
        const pid_t pid =
            startDetached(sleeperNamed(dir, real), {"300"}, dir.path().toStdString(), &error);
        EXPECT_GT(pid, 0) << error;
        if (pid > 0) {
            table.add(pid, real, name);
            EXPECT_TRUE(waitForName(pid, real)) << real;
        }
        return pid;
    }
    QTemporaryDir dir;
    RenamingProcessTable table;
};

TEST_F(RealProcesses, ShutdownWalkEndsExactlyTheBridges) {
    struct Started {
        std::string name;
        bool bridge;
        pid_t pid;
    };
    std::vector<Started> started = {
        {"QuenrowPrepar3dSim.exe", true, 0},
        {"QUENROWMSFS2020SIM.EXE", true, 0},
        {"QuenrowPrepar3dSim.exe.bak", false, 0},
        {"xQuenrowPrepar3dSim.exe", false, 0},
    };
    for (Started &s : started) {
        s.pid = startStandIn(s.name);
        ASSERT_GT(s.pid, 0);
    }
    EXPECT_TRUE(isProcessNamed(table, "QuenrowPrepar3dSim.exe"));
    EXPECT_FALSE(isProcessNamed(table, "QuenrowMSFS2020Sim.exe"));  // case differs

    endBridgeProcesses(table);

    for (const Started &s : started) {
        if (s.bridge) {
            EXPECT_TRUE(reapedByKill(s.pid)) << s.name;
            table.remove(s.pid);
        } else {
            EXPECT_TRUE(stillRunning(s.pid)) << s.name;
        }
    }
}

TEST_F(RealProcesses, DetachedStartRunsInItsOwnSessionAndFolder) {
    const pid_t pid = startStandIn("QuenrowPrepar3dSim.exe");
    ASSERT_GT(pid, 0);

    EXPECT_EQ(::getsid(pid), pid);
    const auto proc = std::filesystem::path("/proc") / std::to_string(pid);
    EXPECT_EQ(std::filesystem::read_symlink(proc / "cwd"),
              std::filesystem::canonical(dir.path().toStdString()));
    for (const char *fd : {"0", "1", "2"}) {
        EXPECT_EQ(std::filesystem::read_symlink(proc / "fd" / fd), "/dev/null") << fd;
    }
    // Own user, so ending it through the layer works on the real system table.
    EXPECT_EQ(endProcessesNamed(table, "quenrowprepar3dsim.exe"), 1);
    EXPECT_TRUE(reapedByKill(pid));
    table.remove(pid);
}

TEST(DetachedStart, LeavesNoChildToReap) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string program = sleeperNamed(dir, standInFor("QuenrowMSFS2020Sim.exe"));
    std::string error;
    const pid_t pid = startDetached(program, {"300"}, "", &error);
    ASSERT_GT(pid, 0) << error;
    // Not our child: nothing for us to wait for, so no zombie of ours.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    ::kill(pid, SIGKILL);
}

TEST(DetachedStart, RefusesWhatCannotRun) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string notExecutable = dir.filePath("plain.exe").toStdString();
    std::filesystem::copy_file("/bin/sleep", notExecutable);
    ::chmod(notExecutable.c_str(), 0644);
    const std::string folder = dir.filePath("folder.exe").toStdString();
    std::filesystem::create_directory(folder);

    struct Case {
        std::string program;
        std::string workingFolder;
    };
    const Case cases[] = {
        {dir.filePath("missing.exe").toStdString(), ""},
        {folder, ""},
        {"", ""},
        {notExecutable, ""},
        {"/bin/sleep", dir.filePath("no-such-folder").toStdString()},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_EQ(startDetached(c.program, {"300"}, c.workingFolder, &error), -1) << c.program;
        EXPECT_FALSE(error.empty()) << c.program;
    }
}

}  // namespace
