/*
 * Reads and edits one subscriber's charge settings directly in the charge block of the exchange
 * named in its handle. Two mask bits, a number style and a factor make up the settings. The
 * setters change the configuration image through views and keep no copy, so the getters and the
 * flag string see an edit at once. The byte snapshot covers the same data for both exchanges.
 */
#include "pages/SubscriberChargeRules.h"

#include "pages/PageRules.h"

#include <cstdio>

namespace orvel {
namespace {

constexpr int kStyleButtons = 3;
constexpr std::size_t kMasksFirst = ChargeSettingsBlock::kPrintMask;
// The end is exclusive. Adding 4 takes in the last 32-bit mask, so the range holds only as long as
// the print mask comes first and the charge-info mask last.
constexpr std::size_t kMasksEnd = ChargeSettingsBlock::kChargeInfoMask + 4;

} // namespace

bool ChargeMaskBit(const ConstCfgImage& cfg, SubscriberHandle handle, ChargeMask mask) {
    const ConstChargeSettingsBlock block = cfg.chargeSettings(handle.exchange);
    return MaskHas(mask == ChargeMask::Print ? block.printMask() : block.chargeInfoMask(),
                   handle.index);
}

void SetChargeMaskBit(const CfgImage& cfg, SubscriberHandle handle, ChargeMask mask, bool on) {
    const ChargeSettingsBlock block = cfg.chargeSettings(handle.exchange);
    if (mask == ChargeMask::Print)
        block.setPrintMask(MaskWith(block.printMask(), handle.index, on));
    else
        block.setChargeInfoMask(MaskWith(block.chargeInfoMask(), handle.index, on));
}

int NumberStyleIndex(const ConstCfgImage& cfg, SubscriberHandle handle) {
    return static_cast<int>(cfg.chargeSettings(handle.exchange).numberStyle(handle.index));
}

void SetNumberStyleIndex(const CfgImage& cfg, SubscriberHandle handle, int index) {
    // A button group can report -1 for no button, which must not be cast to a style.
    if (index < 0 || index >= kStyleButtons)
        return;
    cfg.chargeSettings(handle.exchange)
        .setNumberStyle(handle.index, static_cast<NumberStyle>(index));
}

std::string SubscriberChargeFlags(const ConstCfgImage& cfg, SubscriberHandle handle) {
    // Indexed by NumberStyleIndex, so the order must follow the button numbers.
    static constexpr const char* kStyles[] = {"A.", "E.", "Ek"};
    const ConstChargeSettingsBlock block = cfg.chargeSettings(handle.exchange);
    std::string flags;
    flags += MaskFlagChar(block.printMask(), handle.index, 'D');
    flags += MaskFlagChar(block.chargeInfoMask(), handle.index, 'G');
    flags += kStyles[NumberStyleIndex(cfg, handle)];
    char factor[8];
    // Pads to three places: 5 becomes two spaces and a 5, which keeps the list column aligned.
    std::snprintf(factor, sizeof factor, "%3u", unsigned{block.factor(handle.index)});
    return flags + factor;
}

std::vector<std::uint8_t> SubscriberChargeShownBytes(const ConstCfgImage& cfg) {
    std::vector<std::uint8_t> out;
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        const auto bytes = cfg.chargeSettings(exchange).bytes();
        const auto masks = bytes.subspan(kMasksFirst, kMasksEnd - kMasksFirst);
        const auto factors = bytes.subspan(ChargeSettingsBlock::kFactor, kSubscriberCount);
        out.insert(out.end(), masks.begin(), masks.end());
        out.insert(out.end(), factors.begin(), factors.end());
    }
    return out;
}

} // namespace orvel
