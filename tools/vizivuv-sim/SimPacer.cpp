#include "SimPacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvel::sim {

namespace {
constexpr double kMicrosecondsPerSecond = 1e6;
constexpr double kBitsPerByte = 10; // start bit, 8 data bits, stop bit
// Bytes go out in small batches so that the loop does not wake for every byte at high speeds.
constexpr double kBatchUs = 10000;
} // namespace

SimPacer::SimPacer(unsigned baud) {
    if (baud != 0) {
        byteUs_ = kMicrosecondsPerSecond * kBitsPerByte / baud;
        burst_ = std::max<std::size_t>(1, static_cast<std::size_t>(kBatchUs / byteUs_));
    }
}

std::size_t SimPacer::allowance(std::int64_t nowUs) const {
    if (byteUs_ == 0) {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<double>(nowUs) >= nextFreeUs_ ? burst_ : 0;
}

std::int64_t SimPacer::nextUs() const {
    // Rounded up, so that waiting until then always finds the byte allowed.
    return static_cast<std::int64_t>(std::ceil(nextFreeUs_));
}

void SimPacer::sent(std::size_t count, std::int64_t nowUs) {
    if (byteUs_ == 0) {
        return;
    }
    nextFreeUs_ =
        std::max(nextFreeUs_, static_cast<double>(nowUs)) + static_cast<double>(count) * byteUs_;
}

} // namespace orvel::sim
