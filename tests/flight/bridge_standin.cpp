// A stand-in for the bridge programs and a sender of bridge datagrams.
//
// Copied into a "SimConnect/" folder under a bridge's name, it is what Vornix
// starts when that simulator is chosen: it sends a 424-byte datagram every
// 15 ms to the port of the bridge it is named after (8998 when its name
// contains "MSFS", 9998 otherwise), from a port the system picks, and ends by
// itself after its lifetime so a test that dies cannot leave it behind.
//
// Run by hand it sends what it is told:
//   vornix-bridge-standin [--port P] [--connected 0|1] [--set K=VALUE]...
//                         [--length N] [--count N] [--period-ms N]
//                         [--lifetime SECONDS]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sim_bridge_packet.h"
#include "udp_socket.h"

namespace {

void usage() {
    std::printf(
        "Usage: vornix-bridge-standin [--port P] [--connected 0|1] [--set K=VALUE]...\n"
        "                             [--length N] [--count N] [--period-ms N]\n"
        "                             [--lifetime SECONDS]\n"
        "Sends bridge datagrams (424 bytes unless --length) to 127.0.0.1:P.\n"
        "Default port: 8998 when the program's name contains MSFS, else 9998.\n"
        "--count 0 sends until the lifetime ends (default 120 s, 0: forever).\n"
        "Without --set the values follow a slow scripted climb and turn.\n");
}

bool number(const char *text, double min, double max, double *out) {
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value >= min && value <= max)) {
        return false;
    }
    *out = value;
    return true;
}

std::string ownName(const char *argv0) {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    std::string name = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string(argv0);
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Values that change a little with time, for a person watching Vornix.
void script(double t, SimVarBlock &block) {
    double *k = block.values;
    k[kSimVarAirspeedIndicated] = 110.0 + 10.0 * std::sin(t / 7.0);
    k[kSimVarGroundVelocity] = 105.0 + 10.0 * std::sin(t / 7.0);
    k[kSimVarIncidenceAlpha] = 0.05 + 0.02 * std::sin(t / 3.0);
    k[kSimVarEngineRpm] = 2300.0 + 50.0 * std::sin(t);
    k[kSimVarHeadingMagnetic] = std::fmod(t / 20.0, 6.283);
    k[kSimVarAltAboveGround] = 1500.0 + 100.0 * std::sin(t / 11.0);
    k[kSimVarVerticalSpeed] = 5.0 * std::cos(t / 11.0);
    k[kSimVarWindVelocity] = 12.0;
    k[kSimVarWindDirection] = 270.0;
    for (int e = 0; e < 4; ++e) {
        k[kSimVarEngine1Rpm + e] = k[kSimVarEngineRpm];
    }
}

}  // namespace

int main(int argc, char **argv) {
    const std::string name = ownName(argv[0]);
    double port = name.find("MSFS") != std::string::npos ? 8998 : 9998;
    double connected = 1;
    double length = static_cast<double>(kSimBridgePacketSize);
    double count = 0;
    double periodMs = 15;
    double lifetime = 120;
    bool scripted = true;
    SimVarBlock block;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "missing value after %s\n", arg.c_str());
            return 2;
        }
        const char *value = argv[++i];
        bool ok = true;
        if (arg == "--port") {
            ok = number(value, 1, 65535, &port);
        } else if (arg == "--connected") {
            ok = number(value, 0, 255, &connected);
        } else if (arg == "--length") {
            ok = number(value, 1, 1024, &length);
        } else if (arg == "--count") {
            ok = number(value, 0, 1e9, &count);
        } else if (arg == "--period-ms") {
            ok = number(value, 1, 60000, &periodMs);
        } else if (arg == "--lifetime") {
            ok = number(value, 0, 1e6, &lifetime);
        } else if (arg == "--set") {
            const char *eq = std::strchr(value, '=');
            double k = -1;
            double v = 0;
            ok = eq != nullptr && number(std::string(value, eq).c_str(), 0, kSimVarCount - 1, &k) &&
                 number(eq + 1, -1e300, 1e300, &v);
            if (ok) {
                block.values[static_cast<int>(k)] = v;
                scripted = false;
            }
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "bad option %s %s\n", arg.c_str(), value);
            usage();
            return 2;
        }
    }

    CUdpSocket socket;
    socket.openAt("127.0.0.1", 0);
    if (!socket.opened()) {
        return 1;
    }
    const sockaddr_in to = CUdpSocket::makeAddress("127.0.0.1", static_cast<std::uint16_t>(port));
    std::vector<std::uint8_t> wire(static_cast<size_t>(length), 0);
    std::uint8_t packet[kSimBridgePacketSize];

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto period = std::chrono::microseconds(static_cast<long>(periodMs * 1000));
    auto next = start;
    for (double sent = 0; count == 0 || sent < count; ++sent) {
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        if (lifetime > 0 && t > lifetime) {
            break;
        }
        if (scripted) {
            script(t, block);
        }
        SimBridgePacket::encode(connected != 0, block, packet);
        packet[0] = static_cast<std::uint8_t>(connected);
        std::memcpy(wire.data(), packet, std::min(wire.size(), sizeof packet));
        socket.sendTo(wire.data(), static_cast<int>(wire.size()), to);
        next += period;
        std::this_thread::sleep_until(next);
    }
    return 0;
}
