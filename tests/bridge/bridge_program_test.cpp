// The shipped QuenrowPrepar3dSim, started with no simulator, on its own ports,
// from a copy under a name of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "fixed_ports.h"
#include "sim_bridge_packet.h"
#include "udp_socket.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A folder of this run's own (two checkouts may run this test at once) that
// holds the program's output and a copy of the program under another name.
// Every Vornix of our user ends every process of the bridge's name with
// SIGKILL when it starts and when it ends, wherever it runs on the machine:
// ctest's lock keeps only this suite's own Vornix runs apart from this test,
// not another checkout's benchmark or soak.
class RunFolder {
public:
    RunFolder() {
        std::string path = testing::TempDir() + "bridge_program_XXXXXX";
        if (mkdtemp(path.data()) == nullptr) {
            return;
        }
        path_ = path;
        std::error_code error;
        ready_ = std::filesystem::copy_file(BRIDGE_PROGRAM_PATH, program(), error);
    }
    ~RunFolder() {
        if (!path_.empty()) {
            std::error_code error;
            std::filesystem::remove_all(path_, error);
        }
    }
    RunFolder(const RunFolder &) = delete;
    RunFolder &operator=(const RunFolder &) = delete;

    bool ready() const { return ready_; }
    std::string program() const { return path_ + "/prepar3d_bridge_under_test"; }
    std::string output() const { return path_ + "/output.txt"; }

private:
    std::string path_;
    bool ready_ = false;
};

// The program, started with its standard output in a file; killed at the end
// unless it has already ended. Only ever waits for and signals its own child.
class BridgeProcess {
public:
    BridgeProcess(const std::string &program, const std::string &outputPath)
        : outputPath_(outputPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
        started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BridgeProcess() {
        if (started_ && !ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return started_; }
    std::string output() const {
        std::ifstream in(outputPath_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // True once the program has ended; reaps it at the first look that finds
    // it ended, so its id is never signalled after that.
    bool ended() {
        if (!ended_ && waitpid(pid_, &status_, WNOHANG) == pid_) {
            ended_ = true;
        }
        return ended_;
    }
    // "running", or how the program ended.
    std::string state() {
        if (!ended()) {
            return "running";
        }
        if (WIFSIGNALED(status_)) {
            const int signal = WTERMSIG(status_);
            return "ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
        }
        return "exited with status " + std::to_string(WEXITSTATUS(status_));
    }

private:
    std::string outputPath_;
    pid_t pid_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int status_ = 0;
};

// Milliseconds from `from` to `to`, or "never" when `to` was not reached.
std::string msAfter(Clock::time_point from, Clock::time_point to) {
    if (to == Clock::time_point()) {
        return "never";
    }
    return std::to_string(
               std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count()) +
           " ms";
}

// The byte count and the end of a program's output, line ends shown as \n.
std::string describeOutput(const std::string &text) {
    constexpr std::size_t kTail = 200;
    const std::string tail = text.size() > kTail ? text.substr(text.size() - kTail) : text;
    std::string shown;
    for (const char c : tail) {
        shown += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return std::to_string(text.size()) + " bytes, " + (text.size() > kTail ? "ending " : "") +
           "\"" + shown + "\"";
}

int countLines(const std::string &text, const std::string &line) {
    int n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++n;
    }
    return n;
}

TEST(BridgeProgram, WithoutSimulatorSendsZeroPacketsAndRetriesEveryFourSeconds) {
    // Vornix's end and the program's own sending port.
    ASSERT_TRUE(fixedports::portsFree({kPrepar3dBridgePort, kPrepar3dBridgeSourcePort}));
    CUdpSocket vornix;
    vornix.openAt("127.0.0.1", kPrepar3dBridgePort);
    ASSERT_TRUE(vornix.opened());

    const RunFolder folder;
    ASSERT_TRUE(folder.ready()) << "no copy of " << BRIDGE_PROGRAM_PATH << " in "
                                << testing::TempDir();

    const std::string reopen = "simconnect close and reopen\n";
    const auto launched = Clock::now();
    BridgeProcess bridge(folder.program(), folder.output());
    ASSERT_TRUE(bridge.started());

    int datagrams = 0;
    std::vector<std::string> problems;
    Clock::time_point firstDatagram, lastDatagram, firstLine, secondLine, endSeen;
    char buffer[1024];
    const std::uint8_t zeros[kSimBridgePacketSize] = {};
    while (Clock::now() - launched < 20s) {
        sockaddr_in from{};
        const int got = vornix.receive(buffer, sizeof buffer, &from, 50);
        const auto now = Clock::now();
        if (got >= 0) {
            if (datagrams++ == 0) {
                firstDatagram = now;
            }
            lastDatagram = now;
            if (got != static_cast<int>(kSimBridgePacketSize)) {
                problems.push_back("size " + std::to_string(got));
            } else if (std::memcmp(buffer, zeros, sizeof zeros) != 0) {
                problems.push_back("non-zero packet");
            }
            if (CUdpSocket::addressToString(from) != "127.0.0.1:9999") {
                problems.push_back("from " + CUdpSocket::addressToString(from));
            }
        }
        const int lines = countLines(bridge.output(), reopen);
        if (lines >= 1 && firstLine == Clock::time_point()) {
            firstLine = now;
        }
        if (lines >= 2) {
            secondLine = now;
            break;
        }
        if (bridge.ended()) {  // it runs until killed: nothing more will come
            endSeen = now;
            break;
        }
    }
    // What happened, for any failure below: times are from the launch.
    const auto happened = [&] {
        std::ostringstream text;
        text << datagrams << " datagrams, the first at " << msAfter(launched, firstDatagram)
             << ", the last at " << msAfter(launched, lastDatagram) << "; reopen lines seen at "
             << msAfter(launched, firstLine) << " and " << msAfter(launched, secondLine)
             << "; the program " << bridge.state();
        if (endSeen != Clock::time_point()) {
            text << ", seen ended at " << msAfter(launched, endSeen);
        }
        text << "; its output " << describeOutput(bridge.output());
        return text.str();
    };

    EXPECT_TRUE(problems.empty()) << problems.size() << " bad datagrams, first: "
                                  << (problems.empty() ? "" : problems.front());
    ASSERT_GT(datagrams, 10) << happened();
    EXPECT_LT(firstDatagram - launched, 3s) << happened();  // the first packet leaves at once
    // About one every 15 ms, judged loosely.
    const double spacingMs =
        std::chrono::duration<double, std::milli>(lastDatagram - firstDatagram).count() /
        (datagrams - 1);
    EXPECT_GT(spacingMs, 8.0) << happened();
    EXPECT_LT(spacingMs, 60.0) << happened();

    ASSERT_TRUE(firstLine != Clock::time_point()) << "no reopen line: " << happened();
    EXPECT_LT(firstLine - launched, 3s) << happened();
    ASSERT_TRUE(secondLine != Clock::time_point()) << "no second reopen line: " << happened();
    EXPECT_GT(secondLine - firstLine, 2500ms) << happened();
    EXPECT_LT(secondLine - firstLine, 8s) << happened();
    EXPECT_EQ(bridge.output(), reopen + reopen) << happened();
    EXPECT_EQ(bridge.state(), "running");
}

}  // namespace
