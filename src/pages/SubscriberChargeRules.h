#pragma once
// The rules of the per-subscriber charge page without windows: the flag characters behind each
// list item, the two masks its check boxes edit and the destination-number style of its radio
// group. A subscriber's settings are kept in the charge block of its own exchange.

#include "data/CfgImage.h"
#include "pages/SubscriberPages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

/// The masks the page's check boxes edit.
enum class ChargeMask : std::uint8_t {
    Print,      ///< "Ausdruck zum ~Drucker"
    ChargeInfo, ///< "~Gebühreninfo zum Teilnehmer"
};

bool ChargeMaskBit(const ConstCfgImage& cfg, SubscriberHandle handle, ChargeMask mask);
void SetChargeMaskBit(const CfgImage& cfg, SubscriberHandle handle, ChargeMask mask, bool on);

/// The style group's button: 0 "~Aus", 1 "~Ein", 2 "Ge~kürzt". A subscriber in both masks
/// counts as printed in full.
int NumberStyleIndex(const ConstCfgImage& cfg, SubscriberHandle handle);
/// Button 0 clears the subscriber's bit in both masks, 1 sets it in the full mask only, 2 in the
/// short mask only; any other index changes nothing.
void SetNumberStyleIndex(const CfgImage& cfg, SubscriberHandle handle, int index);

/// 'D' (printed), 'G' (charge info), the style "A." / "E." / "Ek" and the factor in three
/// places: "DGEk 12".
std::string SubscriberChargeFlags(const ConstCfgImage& cfg, SubscriberHandle handle);

/// The four masks and the factors of A's and of B's charge block.
std::vector<std::uint8_t> SubscriberChargeShownBytes(const ConstCfgImage& cfg);

} // namespace orvel
