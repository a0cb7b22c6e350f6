// The simulator reader thread. While the simulator link is off it waits idle;
// the read cycles of X-Plane and of the bridges are added with the simulator
// code. The GUI thread sets the fields below while the thread runs.
#pragma once

#include <QThread>
#include <atomic>
#include <condition_variable>
#include <mutex>

class CXpData : public QThread {
    Q_OBJECT

public:
    CXpData();
    ~CXpData() override;

    // Selected simulator: 1 X-Plane, 2 MSFS bridge, 3 Prepar3D bridge.
    std::atomic<int> simType{1};
    // 1 while the user has the simulator link switched on.
    std::atomic<int> enabled{0};
    // Transport now open: 1 the X-Plane clients, 2 or 3 the bridge socket.
    std::atomic<int> openType{1};

    // Asks run() to return; also ends the idle wait.
    void stop();

protected:
    void run() override;

private:
    std::mutex stopMutex;
    std::condition_variable stopWake;
    bool stopRequested = false;
};
