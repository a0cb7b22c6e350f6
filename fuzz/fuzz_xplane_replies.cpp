// The X-Plane plugin's replies as the client checks and decodes them. The
// first byte chooses the kind (POSI, TERR, CTRL, RESP) and the aircraft;
// for RESP the next byte is the number of datarefs asked for and the one
// after it the number of values each is asked for.
#include <algorithm>
#include <iterator>
#include <vector>

#include "fuzz_support.h"
#include "xplane_replies.h"

namespace {

constexpr float kUntouched = 12345.0f;

template <typename T, int N>
bool untouched(const T (&values)[N]) {
    for (const T &v : values) {
        if (!(v == static_cast<T>(kUntouched))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t kind = data[0] & 3;
    const uint8_t aircraft = static_cast<uint8_t>(data[0] >> 2);
    // The datagram in a buffer of its own size, so any read past it shows.
    std::vector<uint8_t> reply;
    switch (kind) {
        case 0: {
            reply.assign(data + 1, data + size);
            double values[XPlaneReplies::kPositionValues];
            std::fill(std::begin(values), std::end(values), kUntouched);
            if (!XPlaneReplies::takePosi(reply.data(), reply.size(), aircraft, values)) {
                FUZZ_CHECK(untouched(values));
            }
            break;
        }
        case 1: {
            reply.assign(data + 1, data + size);
            double values[XPlaneReplies::kTerrainValues];
            std::fill(std::begin(values), std::end(values), kUntouched);
            if (!XPlaneReplies::takeTerr(reply.data(), reply.size(), aircraft, values)) {
                FUZZ_CHECK(untouched(values));
            }
            break;
        }
        case 2: {
            reply.assign(data + 1, data + size);
            float values[XPlaneReplies::kControlValues];
            std::fill(std::begin(values), std::end(values), kUntouched);
            if (!XPlaneReplies::takeCtrl(reply.data(), reply.size(), aircraft, values)) {
                FUZZ_CHECK(untouched(values));
            }
            break;
        }
        default: {
            if (size < 3) {
                return 0;
            }
            const int count = data[1] == 0 ? 1 : data[1];
            const int asked = data[2] % 8;
            reply.assign(data + 3, data + size);
            // Each dataref's values in a buffer of exactly the size asked for.
            std::vector<std::vector<float>> buffers(static_cast<size_t>(count),
                                                    std::vector<float>(static_cast<size_t>(asked)));
            std::vector<float *> values(static_cast<size_t>(count));
            std::vector<int> sizes(static_cast<size_t>(count), asked);
            for (int i = 0; i < count; ++i) {
                values[static_cast<size_t>(i)] = buffers[static_cast<size_t>(i)].data();
            }
            const bool taken = XPlaneReplies::takeResp(reply.data(), reply.size(), count,
                                                       values.data(), sizes.data());
            for (int i = 0; i < count; ++i) {
                const int got = sizes[static_cast<size_t>(i)];
                FUZZ_CHECK(got >= 0 && got <= asked);
                FUZZ_CHECK(taken || got == asked);
            }
            break;
        }
    }
    return 0;
}
