/*
 * Reads and writes multi-bit start-flag fields, and gives the context its initial names and
 * family-dependent header texts.
 */
#include "context/AppContext.h"

#include <bit>

namespace orvel {

std::uint8_t StartFlags::field(StartFlag flag) const {
    // Mask 0x38 has three trailing zeros, so byte 0x2A gives 0x28 >> 3 = 5.
    return static_cast<std::uint8_t>((bytes_[flag.byte].load() & flag.mask) >>
                                     std::countr_zero(flag.mask));
}

void StartFlags::setField(StartFlag flag, std::uint8_t value) {
    // Excess bits are cut off: 9 in a 3-bit field becomes 1.
    const auto shifted =
        static_cast<std::uint8_t>((value << std::countr_zero(flag.mask)) & flag.mask);
    auto& byte = bytes_[flag.byte];
    std::uint8_t old = byte.load();
    // A failed exchange reloads old, so another thread's change to neighbouring bits survives.
    while (
        !byte.compare_exchange_weak(old, static_cast<std::uint8_t>((old & ~flag.mask) | shifted))) {
    }
}

AppContext::AppContext() {
    frame.applicationName = "OrvelPM";
    frame.windowName = "Main";
    frame.helpFile = "Orvel.HLP";
    resetCheck.clear();
    setFamily(ExchangeFamily::Unknown);
}

void AppContext::setFamily(ExchangeFamily family) {
    startFlags.setField(SF_FAMILY, static_cast<std::uint8_t>(family));
    configuration.headerText = configurationHeaderText(family);
    speedDial.headerText = speedDialHeaderText(family);
    subscribers.headerText.clear();
}

} // namespace orvel
