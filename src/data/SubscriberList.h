#pragma once
// The subscribers of an exchange as lists show them, the snapshot that tells a list page when it
// must be rebuilt, and the charge list that is printed or saved.

#include "data/CfgImage.h"
#include "data/TlnImage.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

/// What a subscriber list depends on: the internal numbers of both exchanges, the operating
/// mode, both exchange types and the use and configured bits of the six ports.
struct SubscriberListKey {
    static constexpr std::size_t kSize = 189;
    static constexpr std::size_t kNumbersA = 0;
    static constexpr std::size_t kNumbersB = 90;
    static constexpr std::size_t kOperatingMode = 180;
    static constexpr std::size_t kExchangeTypeA = 181;
    static constexpr std::size_t kExchangeTypeB = 182;
    static constexpr std::size_t kPortFlags = 183;
    /// Bits 7..6 (use) and 3..1 (configured) of each port's flags; the others do not count.
    static constexpr std::uint8_t kComparedPortBits = 0xCE;

    std::array<std::uint8_t, kSize> bytes{};

    friend bool operator==(const SubscriberListKey&, const SubscriberListKey&) = default;
};

void TakeSubscriberListKey(const ConstCfgImage& cfg, SubscriberListKey& key);
/// 1 when the key differs from the current configuration, else 0.
int SubscriberListKeyDiffers(const ConstCfgImage& cfg, const SubscriberListKey& key);

/// One list item: a 13-character text ("A AB-Tln 11  ") and the subscriber it stands for.
struct SubscriberItem {
    std::string text;
    SubscriberIndex index = 0;
};

struct SubscriberItems {
    static constexpr std::uint32_t kDoorIntercom1 = 0x01;
    static constexpr std::uint32_t kDoorIntercom2 = 0x02;

    std::vector<SubscriberItem> items;
    /// Which door intercoms have a number (only counted when they were asked for).
    std::uint32_t doorIntercoms = 0;
};

/// The items of every subscriber of one exchange that has a number, in slot order: the analog
/// subscribers, the door intercoms when withDoorIntercoms is set, and the group call and ISDN
/// subscribers of port 2 and 3 where that port exists, is configured and is used internally.
SubscriberItems AddSubscriberItems(const ConstCfgImage& cfg, Exchange exchange,
                                   bool withDoorIntercoms);

/// The charge list for printing and saving: a date line from the clock, then one line per
/// subscriber of exchange A (and of B in the networked mode) with the stored charge sum, and a
/// total line after each exchange.
std::string ChargeListText(const ConstCfgImage& cfg, const ConstTlnImage& tln);

} // namespace orvel
