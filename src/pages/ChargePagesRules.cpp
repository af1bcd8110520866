/*
 * Works on the charge settings block of exchange A: gathers the bytes the page shows and
 * translates between the port bits of the charge flags and a button index.
 */
#include "pages/ChargePagesRules.h"

namespace orvel {

std::vector<std::uint8_t> GlobalChargeShownBytes(const ConstCfgImage& cfg) {
    const auto block = cfg.chargeSettings(Exchange::A).bytes();
    constexpr std::size_t kFlagsAndBehind = 5;
    std::vector<std::uint8_t> shown(block.begin() + ConstChargeSettingsBlock::kChargeFlags,
                                    block.begin() + ConstChargeSettingsBlock::kChargeFlags +
                                        kFlagsAndBehind);
    shown.push_back(block[ConstChargeSettingsBlock::kBaseFactor]);
    return shown;
}

int ChargePortButton(std::uint8_t chargeFlags) {
    switch (
        static_cast<ChargeOutputPort>(chargeFlags & ConstChargeSettingsBlock::kOutputPortMask)) {
    case ChargeOutputPort::V24Port2:
        return 0;
    case ChargeOutputPort::V24Port1:
        return 1;
    case ChargeOutputPort::None:
        break;
    }
    return -1;
}

// Button 1 on flags 0x05 gives 0x04 | 2 = 0x06. An index of -1 stores 0 in the port bits, which
// ChargePortButton reads back as no button.
std::uint8_t StoreChargePortButton(std::uint8_t chargeFlags, int button) {
    constexpr std::uint8_t kMask = ConstChargeSettingsBlock::kOutputPortMask;
    return static_cast<std::uint8_t>((chargeFlags & ~kMask) | ((button + 1) & kMask));
}

} // namespace orvel
