// The shipped QuenrowPrepar3dSim, started with no simulator, on its own ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fixed_ports.h"
#include "sim_bridge_packet.h"
#include "udp_socket.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program, started with its standard output in a file; killed at the end
// unless it has already ended. Only ever waits for and signals its own child.
class BridgeProcess {
public:
    explicit BridgeProcess(const std::string &outputPath) : outputPath_(outputPath) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        char *argv[] = {const_cast<char *>(BRIDGE_PROGRAM_PATH), nullptr};
        started_ = posix_spawn(&pid_, BRIDGE_PROGRAM_PATH, &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BridgeProcess() {
        if (started_ && !ended()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        std::remove(outputPath_.c_str());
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

// A file of this run's own for the program's output: two runs of this test
// at the same time (two checkouts) never share one.
std::string uniqueOutputPath() {
    std::string path = testing::TempDir() + "bridge_program_output_XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        return std::string();
    }
    close(fd);
    return path;
}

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

    const std::string reopen = "simconnect close and reopen\n";
    const auto launched = Clock::now();
    const std::string outputPath = uniqueOutputPath();
    ASSERT_FALSE(outputPath.empty()) << "no output file in " << testing::TempDir();
    BridgeProcess bridge(outputPath);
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
