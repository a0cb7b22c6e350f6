#include "cxpdata.h"

CXpData::CXpData() : QThread(nullptr) {}

CXpData::~CXpData() {
    // The owner stops and waits for the thread first; make sure of it.
    stop();
    wait();
}

void CXpData::stop() {
    {
        std::lock_guard<std::mutex> lock(stopMutex);
        stopRequested = true;
    }
    stopWake.notify_all();
}

void CXpData::run() {
    // No read cycle yet: wait idle until asked to stop.
    std::unique_lock<std::mutex> lock(stopMutex);
    stopWake.wait(lock, [this] { return stopRequested; });
}
