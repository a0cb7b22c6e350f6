#include "stall_stats.h"

#include <algorithm>
#include <cmath>

namespace probe {

double StallStats::maxMs() const {
    if (delays.empty()) {
        return 0;
    }
    return static_cast<double>(*std::max_element(delays.begin(), delays.end())) / 1000.0;
}

double StallStats::percentileMs(double p) const {
    if (delays.empty()) {
        return 0;
    }
    const auto n = delays.size();
    // The smallest rank that covers p % of the delays; the small allowance
    // keeps 99.9 % of 2000 at rank 1998 despite rounding in the product.
    auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(n) / 100.0 - 1e-9));
    rank = std::min(std::max<std::size_t>(rank, 1), n);
    std::vector<std::int64_t> sorted = delays;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(rank - 1),
                     sorted.end());
    return static_cast<double>(sorted[rank - 1]) / 1000.0;
}

}  // namespace probe
