// QuenrowPrepar3dSim: forwards the user aircraft's variables from Prepar3D to
// Vornix. Runs until Vornix terminates it.
#include <atomic>

#include "bridge_link.h"

int main() {
    static const std::atomic<bool> never{false};
    runBridgeProgram(BridgeOptions(), never);
    return 0;
}
