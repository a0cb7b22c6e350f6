// Delays of the GUI thread's stamped events over one measuring window.
#pragma once

#include <cstdint>
#include <vector>

namespace probe {

class StallStats {
public:
    void add(std::int64_t delayUs) { delays.push_back(delayUs); }
    std::size_t count() const { return delays.size(); }
    // 0 when nothing was recorded.
    double maxMs() const;
    // Nearest-rank percentile (0 < p <= 100) in ms; 0 when nothing was recorded.
    double percentileMs(double p) const;

private:
    std::vector<std::int64_t> delays;
};

}  // namespace probe
