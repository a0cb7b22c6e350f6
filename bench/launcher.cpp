// vornix-launch PROGRAM [ARGUMENT...]: takes the clock and becomes PROGRAM.
// The probe preloaded into PROGRAM reads the launch time from
// VORNIX_PROBE_LAUNCH_NS (CLOCK_MONOTONIC in ns) and measures only the
// process named by VORNIX_PROBE_PID, which exec keeps.
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char *argv[]) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(argc < 2 ? stderr : stdout, "usage: vornix-launch PROGRAM [ARGUMENT...]\n");
        return argc < 2 ? 2 : 0;
    }
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    setenv("VORNIX_PROBE_LAUNCH_NS", std::to_string(ns).c_str(), 1);
    setenv("VORNIX_PROBE_PID", std::to_string(getpid()).c_str(), 1);
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "vornix-launch: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 127;
}
