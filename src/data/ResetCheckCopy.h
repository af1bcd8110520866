#pragma once
// The parts of the configuration that need an exchange reset when they change, as last read from
// or written to the exchange. Until then its bytes are 0xFF, so the first write always asks.

#include "data/CfgImage.h"

#include <array>
#include <cstdint>

namespace orvel {

struct ResetCheckCopy {
    static constexpr std::size_t kConnectionRecordsSize = 6 * 195;
    static constexpr std::size_t kOtherBytesSize = 12;

    /// The six connection records (A ports 1..3, then B ports 1..3), MSN assignment included.
    std::array<std::uint8_t, kConnectionRecordsSize> connectionRecords{};
    /// Exchange A's main exchange number slot (9 bytes), the operating mode and both stored
    /// exchange types, in that order.
    std::array<std::uint8_t, kOtherBytesSize> otherBytes{};
    /// The low two bits of exchange A's charge flags (the charge output port).
    std::uint32_t chargeMode = 0;

    void clear() {
        connectionRecords.fill(0xFF);
        otherBytes.fill(0xFF);
        chargeMode = 0;
    }

    /// Remembers the fields of the image as the exchange now has them.
    void takeFrom(const ConstCfgImage& cfg);
    /// Whether any of the fields in the image differs from what the exchange has.
    bool differsFrom(const ConstCfgImage& cfg) const;

    friend bool operator==(const ResetCheckCopy&, const ResetCheckCopy&) = default;
};

} // namespace orvel
