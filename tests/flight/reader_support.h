// Shared pieces of the reader tests: polling with a generous limit, and a
// process table with no processes, so that a reader built in a test never
// ends or finds a real program.
#pragma once

#include <chrono>
#include <thread>

#include <vector>
#include "wait_until.h"

#include "process_control.h"

namespace readertest {

using testwait::waitUntil;

class EmptyProcessTable : public ProcessTable {
public:
    std::vector<ProcessEntry> list() const override { return {}; }
    bool terminate(const ProcessEntry &) override { return false; }
    uid_t ownUid() const override { return 0; }
};

}  // namespace readertest
