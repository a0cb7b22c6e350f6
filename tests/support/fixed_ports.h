// The program's fixed UDP ports, and the check a test makes before it binds
// them. ctest keeps our own tests apart on these ports (one resource lock
// per port); the check catches another program holding one, and names it,
// instead of letting the test fail somewhere later or pass on a socket that
// never opened.
//
//     ASSERT_TRUE(fixedports::portsFree({8998, 9998}));
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace fixedports {

// The four X-Plane clients every main window binds on 127.0.0.1.
inline constexpr std::uint16_t kWindowPorts[] = {49100, 49101, 49102, 49103};

// Empty when the port can be bound now; otherwise why not. The probe binds
// the port on every interface without address reuse, so a socket holding it
// on 127.0.0.1 or on any interface both make it fail.
inline std::string whyHeld(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::string("no socket: ") + std::strerror(errno);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const bool bound =
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const int error = errno;
    ::close(fd);
    return bound ? std::string() : std::strerror(error);
}

// Success when every port can be bound; otherwise a failure naming each
// port that is held.
template <class Ports>
::testing::AssertionResult portsFree(const Ports &ports) {
    std::string held;
    for (const std::uint16_t port : ports) {
        const std::string why = whyHeld(port);
        if (!why.empty()) {
            held += "\n  UDP port " + std::to_string(port) + " is held (" + why + ")";
        }
    }
    if (held.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "this test binds fixed ports that another program holds:" << held
           << "\nend that program (ss -uapn shows it) and run the test again";
}

inline ::testing::AssertionResult portsFree(std::initializer_list<std::uint16_t> ports) {
    return portsFree<std::initializer_list<std::uint16_t>>(ports);
}

}  // namespace fixedports
