#pragma once
// What the global charge page ("Gebühren") decides without windows. It edits exchange A's charge
// settings only: the port the charge records leave on, the base factor, whether incoming calls
// are recorded, and the lines per paper page.

#include "data/CfgImage.h"
#include "pages/ContactPagesRules.h"

#include <cstdint>
#include <vector>

namespace orvel {

// Controls of the global charge page.
inline constexpr int ID_CHARGE_PORT = 1101; ///< 1101 "V24 ~2", 1102 "V24 ~1"
inline constexpr int ID_RECORD_INCOMING = 1103;
inline constexpr int ID_RECORD_CALL = 1104;
inline constexpr int ID_BASE_FACTOR = 1105;
inline constexpr int ID_LINES_PER_PAGE = 1107;
inline constexpr int kChargePortButtons = 2;

inline constexpr SpinField kChargeSpins[] = {
    {ID_BASE_FACTOR, ConstChargeSettingsBlock::kBaseFactor, SpinStore::Byte, {0, 255}},
    {ID_LINES_PER_PAGE, ConstChargeSettingsBlock::kLinesPerPage, SpinStore::Byte, {0, 99}},
};

/// The bytes the page shows: the charge flags and the four bytes behind them, then the base
/// factor.
std::vector<std::uint8_t> GlobalChargeShownBytes(const ConstCfgImage& cfg);

/// The port button the charge flags check: 0 ("V24 ~2") for bits 1..0 of 1, 1 ("V24 ~1") for 2,
/// -1 (none) for any other value.
int ChargePortButton(std::uint8_t chargeFlags);
/// The charge flags with bits 1..0 set to the button's index + 1, the other bits kept.
std::uint8_t StoreChargePortButton(std::uint8_t chargeFlags, int button);

} // namespace orvel
