/*
 * Backs new with malloc and delete with free, counting the new calls that the watched thread
 * makes.
 */
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace alloccount {
std::atomic<std::thread::id> watchedThread{};
std::atomic<long> watchedAllocations{0};
}  // namespace alloccount

void *operator new(std::size_t size) {
    if (std::this_thread::get_id() == alloccount::watchedThread.load(std::memory_order_relaxed)) {
        alloccount::watchedAllocations.fetch_add(1);
    }
    // malloc(0) may return null, which would end in bad_alloc below, so size 0 asks for one byte.
    if (void *p = std::malloc(size != 0 ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept {
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept {
    std::free(p);
}
