// Shared pieces of the reader tests: polling with a generous limit, and a
// process table with no processes, so that a reader built in a test never
// ends or finds a real program.
#pragma once

#include <chrono>
#include <thread>
#include <vector>

#include "process_control.h"

namespace readertest {

template <typename Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > end) {
            return predicate();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class EmptyProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> list() const override { return {}; }
    bool terminate(const ProcessEntry &) override { return false; }
    uid_t ownUid() const override { return 0; }
};

}  // namespace readertest
