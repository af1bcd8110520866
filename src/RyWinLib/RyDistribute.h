#pragma once
// Sharing a length among the columns or rows of a grid: some entries take a fixed number of
// pixels, some a share in proportion to a weight, the rest an equal part of what is left.

#include <cstdint>
#include <span>

namespace orvel {

/// How an entry takes its part of the length.
enum RySizeMode : std::uint8_t {
    RYSIZE_EQUAL = 0,  ///< an equal part of what the others leave
    RYSIZE_FIXED = 1,  ///< value is the size in pixels
    RYSIZE_WEIGHT = 2, ///< value is a weight for a share of what the fixed entries leave
    RYSIZE_EQUAL3 = 3, ///< as RYSIZE_EQUAL (the mode field has two bits)
};

struct RySizeEntry {
    std::uint8_t mode = RYSIZE_EQUAL; ///< only bits 0-1 count
    std::uint16_t value = 0;
    int size = 0; ///< the computed size
};

/// Sets the size of every entry so that together they fill total where the fixed sizes allow.
/// A fixed entry always gets its value; when the fixed entries ask for more than total, the
/// others get 0 and the sum exceeds total. Sizes are never negative.
void RyDistributeSizes(std::span<RySizeEntry> entries, int total);

} // namespace orvel
