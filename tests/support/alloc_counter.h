// Counts the allocations one thread makes. A test executable that uses it
// compiles alloc_counter.cpp among its sources: it replaces the global
// operator new and delete for the whole program.
#pragma once

#include <atomic>
#include <thread>

namespace alloccount {

// The thread whose allocations are counted (none by default).
extern std::atomic<std::thread::id> watchedThread;
// Allocations made by watchedThread so far.
extern std::atomic<long> watchedAllocations;

}  // namespace alloccount
