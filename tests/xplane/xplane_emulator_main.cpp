// xplane-emulator: stands in for X-Plane and its plugin on this machine so
// that Vornix can be watched following a scripted flight.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "scripted_flight.h"
#include "xplane_peer.h"

namespace {

// Runs an XPlanePeer as a program of its own and feeds it from a ScriptedFlight. main() checks the
// options, fills the peer before starting it, then about every 20 ms advances the script by the
// time really passed and applies it to the peer, whose own thread answers requests meanwhile. The
// loop ends when a signal sets g_stop or the time limit is reached, and the peer is then stopped.
// Exit status 2 means a bad option, 1 a peer that could not start.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, since little else is allowed in a signal handler; the main loop tests it
// after each sleep.
void onSignal(int) {
    g_stop = 1;
}

void usage(std::FILE *to) {
    std::fprintf(to,
                 "Usage: xplane-emulator [options]\n"
                 "\n"
                 "Answers the X-Plane plugin requests (GETP, GETT, GETC, GETD) on\n"
                 "127.0.0.1 with a scripted circuit that loops every %.0f s: parked,\n"
                 "take-off roll, climb, banked turn, descent, flare with a short stall\n"
                 "warning, touch-down and roll-out. Start it, then connect Vornix to\n"
                 "X-Plane. Ctrl+C ends it.\n"
                 "\n"
                 "Options:\n"
                 "  --port N      UDP port to listen on (default 49009, 0: any free port)\n"
                 "  --speed F     run the script F times faster (default 1)\n"
                 "  --seconds S   end after S seconds (default: run until stopped)\n"
                 "  --quiet       print no status lines\n"
                 "  --help        show this text\n",
                 ScriptedFlight::kLoopSeconds);
}

// The whole text must be a number: "12x" leaves end at the x and fails, and an empty text leaves
// end at its start.
bool parseNumber(const char *text, double &out) {
    char *end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
    double port = 49009, speed = 1, seconds = 0;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Guards every argv[++i] below; a value option that comes last falls through to the error
        // branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--port" && hasValue && parseNumber(argv[++i], port) && port >= 0 &&
                   port <= 65535 && port == static_cast<int>(port)) {
        } else if (arg == "--speed" && hasValue && parseNumber(argv[++i], speed) && speed > 0 &&
                   speed <= 100) {
        } else if (arg == "--seconds" && hasValue && parseNumber(argv[++i], seconds) &&
                   seconds >= 0) {
        } else {
            std::fprintf(stderr, "xplane-emulator: bad option or value: %s\n\n", arg.c_str());
            usage(stderr);
            return 2;
        }
    }

    XPlanePeer peer(static_cast<std::uint16_t>(port));
    peer.setDefaultDatarefs();
    ScriptedFlight flight;
    flight.apply(peer);
    if (!peer.start()) {
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    if (!quiet) {
        // Read after start(), so with --port 0 this is the port the system chose.
        std::printf("xplane-emulator: listening on 127.0.0.1:%u\n", peer.port());
        std::fflush(stdout);
    }

    // The script follows the wall clock (times the speed factor), stepped at
    // about 50 Hz.
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    auto last = begin, lastStatus = begin;
    std::size_t lastArrivals = 0;
    while (g_stop == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = Clock::now();
        if (seconds > 0 && std::chrono::duration<double>(now - begin).count() >= seconds) {
            break;
        }
        // Steps by measured time, not a fixed 20 ms, so late wake-ups do not slow the script: 25
        // ms at speed 2 advances it by 0.05 s.
        flight.step(std::chrono::duration<double>(now - last).count() * speed);
        last = now;
        flight.apply(peer);
        if (!quiet && now - lastStatus >= std::chrono::seconds(1)) {
            lastStatus = now;
            const auto &s = flight.state();
            const std::size_t arrivals = peer.arrivalCount();
            std::printf(
                "t=%6.1fs %-13s agl %5.0f ft  ias %3.0f kt  hdg %3.0f  roll %5.1f  "
                "pitch %4.1f  %s  requests/s %zu\n",
                flight.time(), s.phase, s.aglFt, s.iasKts, s.heading, s.roll, s.pitch,
                s.onGround ? "ground" : "air   ", arrivals - lastArrivals);
            std::fflush(stdout);
            lastArrivals = arrivals;
        }
    }
    peer.stop();
    return 0;
}
