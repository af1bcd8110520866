/*
 * Translates between the configuration image and the buttons of the operating mode, port and
 * exchange line pages. The FromImage and FromFlags functions turn stored values into button
 * indices, with -1 for an unknown exchange type, and their Store counterparts skip an index that
 * is out of range, so a group without a choice leaves the image alone. The enabling functions
 * derive what may be chosen from the mode, the exchange types and the port. The ShownBytes
 * functions collect the stored bytes on which a page's display depends.
 */
#include "pages/ExchangePageRules.h"

#include "pages/PageTable.h"

#include <algorithm>

namespace orvel {
namespace {

// Indexed by the use button. PortButtonsFromFlags goes the other way by subtracting 1 from the
// stored use, so the order here must match the values of PortUse or a port would read back as a
// different use.
constexpr std::uint8_t kPortFlagsByUse[] = {
    static_cast<std::uint8_t>(PortUse::Internal),
    static_cast<std::uint8_t>(PortUse::External),
    static_cast<std::uint8_t>(PortUse::Networked),
};

bool validIndex(int index, int count) {
    return index >= 0 && index < count;
}

void append(std::vector<std::uint8_t>& bytes, std::span<const std::uint8_t> part) {
    bytes.insert(bytes.end(), part.begin(), part.end());
}

} // namespace

ModeButtons ModeButtonsFromImage(const ConstCfgImage& cfg) {
    ModeButtons buttons;
    switch (cfg.operatingMode()) {
    case OperatingMode::Single:
        buttons.mode = kModeSingle;
        break;
    case OperatingMode::SubExchangeNear:
        buttons.mode = kModeSubExchange;
        buttons.subExchange = 0;
        break;
    case OperatingMode::SubExchangeFar:
        buttons.mode = kModeSubExchange;
        buttons.subExchange = 1;
        break;
    case OperatingMode::Networked:
        buttons.mode = kModeNetworked;
        break;
    // An unknown mode leaves mode and subExchange at their initial values.
    default:
        break;
    }
    const auto typeIndex = [&cfg](Exchange exchange) {
        const int type = static_cast<int>(cfg.exchangeType(exchange));
        // A stored type beyond the three buttons becomes -1, which StoreModeButtons skips, so the
        // unknown value survives in the image.
        return validIndex(type, 3) ? type : -1;
    };
    buttons.typeA = typeIndex(Exchange::A);
    buttons.typeB = typeIndex(Exchange::B);
    return buttons;
}

// Takes the buttons by value and returns them as stored: choosing the sub-exchange mode with no
// near or far button checked picks near, and the returned subExchange is then 0.
ModeButtons StoreModeButtons(const CfgImage& cfg, ModeButtons buttons) {
    if (validIndex(buttons.mode, 3)) {
        // The choice and the operating mode are two separate fields and are written together. The
        // choice knows only the three mode buttons, while the operating mode also tells near from
        // far.
        cfg.setModeChoice(static_cast<std::uint8_t>(buttons.mode));
        OperatingMode mode = OperatingMode::Single;
        if (buttons.mode == kModeNetworked) {
            mode = OperatingMode::Networked;
        } else if (buttons.mode == kModeSubExchange) {
            if (!validIndex(buttons.subExchange, 2))
                buttons.subExchange = 0;
            mode = buttons.subExchange == 0 ? OperatingMode::SubExchangeNear
                                            : OperatingMode::SubExchangeFar;
        }
        cfg.numberPlan(Exchange::A).setOperatingMode(mode);
    }
    if (validIndex(buttons.typeA, 3))
        cfg.setExchangeType(Exchange::A, static_cast<ExchangeType>(buttons.typeA));
    if (validIndex(buttons.typeB, 3))
        cfg.setExchangeType(Exchange::B, static_cast<ExchangeType>(buttons.typeB));
    return buttons;
}

ModeEnabling OperatingModeEnabling(int mode, int typeA) {
    ModeEnabling enabling;
    enabling.typeA180 = mode != kModeNetworked;
    enabling.exchangeB = mode == kModeNetworked;
    enabling.subExchange = mode == kModeSubExchange;
    // Two exchanges are coupled through a port of their own, which an "VIZIVUV 180" lacks.
    enabling.networked = typeA > 0;
    return enabling;
}

PortButtons PortButtonsFromFlags(std::uint8_t flags) {
    PortButtons buttons;
    const std::uint8_t use = (flags & PortRecord::kUseMask) >> PortRecord::kUseShift;
    // The configured bits win over the use bits, which may still hold an earlier use. A configured
    // port with use 0 leaves buttons.use at its initial value.
    if ((flags & PortRecord::kConfiguredMask) == 0)
        buttons.use = kPortUseNotConfigured;
    else if (use != 0)
        buttons.use = use - 1;
    buttons.lineType = (flags & PortRecord::kLineTypeBit) ? 1 : 0;
    return buttons;
}

std::uint8_t StorePortButtons(std::uint8_t flags, PortButtons buttons) {
    if (validIndex(buttons.use, kPortUseButtons)) {
        flags &= static_cast<std::uint8_t>(~PortRecord::kConfiguredMask);
        // Not configured clears only the configured bits. The use bits are replaced only when
        // another use is chosen, and the old ones must be cleared first because the new value is
        // ORed in.
        if (buttons.use != kPortUseNotConfigured) {
            flags &= static_cast<std::uint8_t>(~PortRecord::kUseMask);
            flags |= static_cast<std::uint8_t>(
                kPortFlagsByUse[static_cast<std::size_t>(buttons.use)] << PortRecord::kUseShift);
            flags |= PortRecord::kConfiguredValue;
        }
    }
    if (validIndex(buttons.lineType, 2)) {
        flags &= static_cast<std::uint8_t>(~PortRecord::kLineTypeBit);
        if (buttons.lineType == 1)
            flags |= PortRecord::kLineTypeBit;
    }
    return flags;
}

Exchange PortPageExchange(std::size_t pageIndex) {
    return pageIndex >= PAGE_PORT_B1 ? Exchange::B : Exchange::A;
}

// Numbers ports from 1 within each exchange: PAGE_PORT_B1 gives 1 and the page after it 2. The
// index must belong to a port page, because one below PAGE_PORT_A1 would wrap around in the
// unsigned subtraction.
unsigned PortPageNumber(std::size_t pageIndex) {
    const std::size_t first = pageIndex >= PAGE_PORT_B1 ? PAGE_PORT_B1 : PAGE_PORT_A1;
    return static_cast<unsigned>(pageIndex - first + 1);
}

// The first three entries follow the order of kPortFlagsByUse: internal, external, networked.
std::array<bool, kPortUseButtons> PortUseEnabling(std::size_t pageIndex, const ConstCfgImage& cfg) {
    const bool networked = cfg.networked();
    const unsigned port = PortPageNumber(pageIndex);
    if (PortPageExchange(pageIndex) == Exchange::A) {
        if (port == 1)
            return {false, true, false, false};
        if (port == 2) {
            // Networked, an "VIZIVUV 181" needs its port 2 for the link to exchange B.
            const int n = networked ? 2 : 1;
            // The type index plus 1 is compared with n. Type 1 gives 2 > 1 when not networked, so
            // the port is free, but 2 > 2 fails when networked and only the networked use remains.
            // Type 0 never passes, type 2 always does.
            const bool free = static_cast<int>(cfg.exchangeType(Exchange::A)) + 1 > n;
            return {free, free, networked, free};
        }
        return {true, true, networked, true};
    }
    if (port == 1) {
        const int m = networked ? 1 : 0;
        // When networked, type 0 gives 1 > 1 and loses the external use, while type 1 gives 2 > 1
        // and keeps it. When not networked, m is 0 and every known type passes.
        return {false, static_cast<int>(cfg.exchangeType(Exchange::B)) + 1 > m, true, false};
    }
    return {true, true, true, true};
}

PortFieldsEnabling PortFieldsEnablingFor(int use, int lineType) {
    PortFieldsEnabling enabling;
    if (use != kPortUseExternal)
        return enabling;
    enabling.lineType = true;
    enabling.msnShown = lineType == 1;
    // Any line type other than 1, including no choice, shows the own number, so exactly one of the
    // two fields is shown for an external port.
    enabling.ownNumberShown = lineType != 1;
    return enabling;
}

bool DuplicateMsn(const ConstPortRecord& port, std::optional<std::size_t> ownSlot,
                  std::string_view text) {
    // Cut to the size of a stored number before comparing; otherwise a longer text would never
    // equal the entry it would be stored as.
    text = text.substr(0, PortRecord::kMsnSize);
    // Empty text is never a duplicate, so several slots may stay empty.
    if (text.empty())
        return false;
    for (std::size_t slot = 0; slot < kMsnCount; ++slot) {
        // Skips the slot being edited, so a number does not clash with itself. Without an own slot
        // the comparison is true for every slot and all of them are checked.
        if (slot != ownSlot && port.msn(slot) == text)
            return true;
    }
    return false;
}

ExchangeLineChecks ExchangeLineChecksFromImage(const ConstCfgImage& cfg) {
    const ConstSignallingBlock signalling = cfg.signalling();
    return {cfg.distribution(Exchange::A).autoLineSeizure(), signalling.callTransfer(),
            signalling.privateCalls()};
}

void StoreExchangeLineCheck(const CfgImage& cfg, ExchangeLineBox box, bool checked) {
    switch (box) {
    case ExchangeLineBox::AutoLineSeizure:
        cfg.distribution(Exchange::A).setAutoLineSeizure(checked);
        break;
    case ExchangeLineBox::CallTransfer:
        cfg.signalling().setCallTransfer(checked);
        break;
    case ExchangeLineBox::PrivateCalls:
        cfg.signalling().setPrivateCalls(checked);
        break;
    }
}

std::vector<std::uint8_t> OperatingModeShownBytes(const ConstCfgImage& cfg) {
    const ConstNumberPlan plan = cfg.numberPlan(Exchange::A);
    std::vector<std::uint8_t> bytes;
    // Only the main exchange number is taken from the plan, so changes to its other fields, apart
    // from the mode added below, do not alter the result.
    append(bytes, plan.bytes().subspan(ConstNumberPlan::kMainExchangeNumber,
                                       ConstNumberPlan::kMainExchangeNumberSize));
    bytes.push_back(static_cast<std::uint8_t>(plan.operatingMode()));
    bytes.push_back(static_cast<std::uint8_t>(cfg.exchangeType(Exchange::A)));
    bytes.push_back(static_cast<std::uint8_t>(cfg.exchangeType(Exchange::B)));
    return bytes;
}

std::vector<std::uint8_t> PortShownBytes(const ConstCfgImage& cfg, std::size_t pageIndex) {
    std::vector<std::uint8_t> bytes;
    append(bytes, cfg.port(PortPageExchange(pageIndex), PortPageNumber(pageIndex)).bytes());
    // The enabling of the use depends on the mode and the models, which other pages change.
    bytes.push_back(static_cast<std::uint8_t>(cfg.operatingMode()));
    bytes.push_back(static_cast<std::uint8_t>(cfg.exchangeType(Exchange::A)));
    bytes.push_back(static_cast<std::uint8_t>(cfg.exchangeType(Exchange::B)));
    return bytes;
}

std::vector<std::uint8_t> ExchangeLineShownBytes(const ConstCfgImage& cfg) {
    const ConstSignallingBlock signalling = cfg.signalling();
    std::vector<std::uint8_t> bytes;
    append(bytes, signalling.bytes().subspan(ConstSignallingBlock::kCountryCode,
                                             ConstSignallingBlock::kCountryCodeSize));
    append(bytes, signalling.bytes().subspan(ConstSignallingBlock::kAreaCode,
                                             ConstSignallingBlock::kAreaCodeSize));
    // Masked to the two bits that have a check box here, so other feature flags do not alter the
    // result.
    bytes.push_back(signalling.featureFlags() & (ConstSignallingBlock::kCallTransferBit |
                                                 ConstSignallingBlock::kPrivateCallsOffBit));
    bytes.push_back(
        cfg.distribution(Exchange::A).bytes()[ConstDistributionBlock::kAutoLineSeizure]);
    return bytes;
}

} // namespace orvel
