#pragma once
// Speed-dial numbers with their digits reversed, sorted, so that numbers ending alike are
// neighbours; each entry names the slot it belongs to.

#include <array>
#include <cstdint>

namespace orvel {

inline constexpr std::size_t kSpeedDialSlots = 200;
inline constexpr std::size_t kSpeedDialNumberSize = 25;

struct SpeedDialIndexEntry {
    std::array<char, kSpeedDialNumberSize> reversedNumber{};
    std::uint32_t slot = 0;
};

struct SpeedDialIndex {
    std::array<SpeedDialIndexEntry, kSpeedDialSlots> entries{};
    std::uint32_t count = 0;
};

} // namespace orvel
