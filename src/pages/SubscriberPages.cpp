/*
 * Turns the configuration image and subscriber records into what the subscriber pages show, and
 * writes their edits back. The list pages name a subscriber by exchange and slot, read its bits
 * from that exchange's blocks and build a string of flag characters. The ShownBytes functions copy
 * out the bytes each page depends on, so two snapshots can be compared. Nothing is cached here:
 * each call reads the image or record it is given.
 */
#include "pages/SubscriberPages.h"

#include "pages/PageRules.h"
#include "platform/Cp850.h"

#include <algorithm>

namespace orvel {
namespace {

// The slot takes the low eight bits and the exchange the bits above. 259, for example, is 1 * 256
// + 3 and unpacks to slot 3 of exchange B.
constexpr int kExchangeShift = 8;
constexpr SubscriberIndex kIndexMask = 0xFF;

template <typename Range>
void append(std::vector<std::uint8_t>& out, const Range& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Values come from stored bytes and may lie outside the table; those show as a dot instead of
// reading past the letters.
char letterOf(std::string_view letters, std::size_t value) {
    return value < letters.size() ? letters[value] : '.';
}

/// Where a distribution box keeps the subscriber's bit: the feature pairs live in A's block,
/// the second ringers in the block of the subscriber's exchange.
struct DistributionPlace {
    bool ringer = false;
    // Has no meaning when ringer is true, just as ringerNumber has none when it is false; the
    // callers test ringer first.
    DistributionFeature feature = DistributionFeature::CallVariant1;
    unsigned ringerNumber = 1;
};

// The one table that ties boxes to storage. DistributionBit and SetDistributionBit both go through
// it, so reading and writing cannot disagree about where a bit lives.
DistributionPlace placeOf(DistributionBox box) {
    switch (box) {
    case DistributionBox::Ava1:
        return {false, DistributionFeature::CallVariant1, 1};
    case DistributionBox::Ava2:
        return {false, DistributionFeature::CallVariant2, 1};
    case DistributionBox::Ringer1:
        return {true, DistributionFeature::CallVariant1, 1};
    case DistributionBox::Ringer2:
        return {true, DistributionFeature::CallVariant1, 2};
    case DistributionBox::DoorIntercom1:
        return {false, DistributionFeature::DoorIntercom1, 1};
    case DistributionBox::DoorIntercom2:
        return {false, DistributionFeature::DoorIntercom2, 1};
    case DistributionBox::Forwarding:
        break;
    }
    // Reached by Forwarding through its break; keeping the return outside the switch gives every
    // path a value.
    return {false, DistributionFeature::ForwardingStep, 1};
}

} // namespace

int PackSubscriberHandle(SubscriberHandle handle) {
    return static_cast<int>(static_cast<unsigned>(handle.exchange) << kExchangeShift |
                            (handle.index & kIndexMask));
}

// Any nonzero exchange part counts as B, so the round trip relies on Exchange::A having the value
// 0.
SubscriberHandle UnpackSubscriberHandle(int packed) {
    const auto bits = static_cast<unsigned>(packed);
    return {(bits >> kExchangeShift) != 0 ? Exchange::B : Exchange::A, bits & kIndexMask};
}

std::vector<std::size_t> RestoredSelection(std::span<const SubscriberHandle> items,
                                           std::span<const SubscriberHandle> remembered) {
    std::vector<std::size_t> positions;
    // Walking the list instead of the remembered handles gives ascending positions and selects an
    // item once even if it was remembered twice. With items A0, A3, B3 and remembered B3, A0 the
    // result is 0, 2.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (std::find(remembered.begin(), remembered.end(), items[i]) != remembered.end())
            positions.push_back(i);
    }
    // Applies only when no remembered subscriber was found; an empty list must not yield position
    // 0.
    if (positions.empty() && !items.empty())
        positions.push_back(0);
    return positions;
}

std::vector<std::uint8_t> SubscriberListKeyBytes(const ConstCfgImage& cfg) {
    SubscriberListKey key;
    TakeSubscriberListKey(cfg, key);
    return {key.bytes.begin(), key.bytes.end()};
}

std::vector<Exchange> ListedExchanges(const ConstCfgImage& cfg) {
    if (cfg.networked())
        return {Exchange::A, Exchange::B};
    return {Exchange::A};
}

// Terminal page ----------------------------------------------------------------------------------

SubscriberItems TerminalItems(const ConstCfgImage& cfg, Exchange exchange) {
    SubscriberItems items = AddSubscriberItems(cfg, exchange, false);
    // Only the item vector is trimmed. The other members of the result stay as AddSubscriberItems
    // filled them.
    std::erase_if(items.items,
                  [](const SubscriberItem& item) { return item.index >= kAnalogCount; });
    return items;
}

char TerminalFlag(const ConstCfgImage& cfg, SubscriberHandle handle) {
    // Terminal types are stored for the analog slots only, kAnalogCount bytes per exchange, so the
    // index has to be checked before the block is read.
    if (handle.index >= kAnalogCount)
        return '.';
    const auto type = cfg.permissions(handle.exchange).terminalType(handle.index);
    return letterOf(kTerminalTypeLetters, static_cast<std::size_t>(type));
}

bool FourWireAllowed(std::span<const SubscriberHandle> selected) {
    // The exchange is not looked at: slot 0 of B qualifies as well as slot 0 of A.
    return selected.size() == 1 && selected.front().index == 0;
}

std::vector<std::uint8_t> TerminalShownBytes(const ConstCfgImage& cfg) {
    std::vector<std::uint8_t> out;
    // Both exchanges are copied whether or not the configuration is networked, which keeps the
    // length constant at twice kAnalogCount.
    for (Exchange exchange : {Exchange::A, Exchange::B})
        append(out, cfg.permissions(exchange).bytes().subspan(PermissionBlock::kTerminalType,
                                                              kAnalogCount));
    return out;
}

// Permission page --------------------------------------------------------------------------------

namespace {

// Shared by the getter and the setter. The Master case leaves the switch and uses the final
// return.
std::uint32_t permissionMask(const ConstPermissionBlock& block, PermissionMask mask) {
    switch (mask) {
    case PermissionMask::Intrusion:
        return block.intrusionMask();
    case PermissionMask::IntrusionProtect:
        return block.intrusionProtectMask();
    case PermissionMask::Master:
        break;
    }
    return block.masterMask();
}

} // namespace

bool PermissionBit(const ConstCfgImage& cfg, SubscriberHandle handle, PermissionMask mask) {
    return MaskHas(permissionMask(cfg.permissions(handle.exchange), mask), handle.index);
}

void SetPermissionBit(const CfgImage& cfg, SubscriberHandle handle, PermissionMask mask, bool on) {
    const PermissionBlock block = cfg.permissions(handle.exchange);
    // A mask holds the bits of all subscribers of the exchange, so the current value is read,
    // altered at one index and stored whole in the same mask.
    const std::uint32_t value = MaskWith(permissionMask(block, mask), handle.index, on);
    switch (mask) {
    case PermissionMask::Intrusion:
        block.setIntrusionMask(value);
        return;
    case PermissionMask::IntrusionProtect:
        block.setIntrusionProtectMask(value);
        return;
    case PermissionMask::Master:
        block.setMasterMask(value);
        return;
    }
}

std::string PermissionFlags(const ConstCfgImage& cfg, SubscriberHandle handle) {
    const auto block = cfg.permissions(handle.exchange);
    std::string flags;
    flags += letterOf(kExternalClassLetters,
                      static_cast<std::size_t>(block.externalClass(handle.index)));
    flags += MaskFlagChar(block.intrusionMask(), handle.index, 'A');
    flags += MaskFlagChar(block.intrusionProtectMask(), handle.index, 'u');
    flags += MaskFlagChar(block.masterMask(), handle.index, 'M');
    return flags;
}

std::vector<std::uint8_t> PermissionShownBytes(const ConstCfgImage& cfg) {
    std::vector<std::uint8_t> out;
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        const auto bytes = cfg.permissions(exchange).bytes();
        // Twelve bytes are the three 32-bit masks lying one after another from kMasterMask on.
        append(out, bytes.subspan(PermissionBlock::kMasterMask, 12));
        append(out, bytes.subspan(PermissionBlock::kExternalClass, kSubscriberCount));
    }
    return out;
}

// Distribution page ------------------------------------------------------------------------------

bool DistributionBit(const ConstCfgImage& cfg, SubscriberHandle handle, DistributionBox box) {
    // Second ringers are looked up in the subscriber's own exchange. For the other boxes A's block
    // answers for both exchanges, with one mask for its own subscribers and another for B's; slot
    // 5 of B is thus bit 5 of A's other mask.
    const DistributionPlace place = placeOf(box);
    if (place.ringer)
        return MaskHas(cfg.distribution(handle.exchange).secondRingerMask(place.ringerNumber),
                       handle.index);
    const auto a = cfg.distribution(Exchange::A);
    const std::uint32_t mask =
        handle.exchange == Exchange::A ? a.ownMask(place.feature) : a.otherMask(place.feature);
    return MaskHas(mask, handle.index);
}

void SetDistributionBit(const CfgImage& cfg, SubscriberHandle handle, DistributionBox box,
                        bool on) {
    const DistributionPlace place = placeOf(box);
    if (place.ringer) {
        const DistributionBlock block = cfg.distribution(handle.exchange);
        block.setSecondRingerMask(
            place.ringerNumber,
            MaskWith(block.secondRingerMask(place.ringerNumber), handle.index, on));
    } else {
        // Feature bits go to A's block even for a subscriber of B, matching where DistributionBit
        // reads them.
        const DistributionBlock a = cfg.distribution(Exchange::A);
        if (handle.exchange == Exchange::A)
            a.setOwnMask(place.feature, MaskWith(a.ownMask(place.feature), handle.index, on));
        else
            a.setOtherMask(place.feature, MaskWith(a.otherMask(place.feature), handle.index, on));
    }
    // Must follow the write, because the mirror is made from the masks just changed. It runs for
    // ringer boxes too.
    MirrorDistribution(cfg, handle.exchange);
}

std::string DistributionFlags(const ConstCfgImage& cfg, SubscriberHandle handle) {
    // One letter per DistributionBox in enum order. Boxes 4 and 5, the door intercoms, both show
    // T, so only the position tells them apart.
    static constexpr char kLetters[] = "AAWWTTR";
    std::string flags;
    for (std::size_t i = 0; i < kDistributionBoxCount; ++i)
        flags += DistributionBit(cfg, handle, static_cast<DistributionBox>(i)) ? kLetters[i] : '.';
    return flags;
}

// Only adds to the bits passed in and clears none. Exchange B is consulted just in the networked
// mode, because ListedExchanges leaves it out otherwise.
std::uint32_t DoorIntercomBoxes(const ConstCfgImage& cfg, std::uint32_t doorIntercoms) {
    for (Exchange exchange : ListedExchanges(cfg)) {
        if (cfg.permissions(exchange).terminalType(0) == TerminalType::FourWireDoorIntercom)
            doorIntercoms |= SubscriberItems::kDoorIntercom1;
    }
    return doorIntercoms;
}

std::vector<std::uint8_t> DistributionShownBytes(const ConstCfgImage& cfg) {
    std::vector<std::uint8_t> out;
    const auto a = cfg.distribution(Exchange::A).bytes();
    const auto b = cfg.distribution(Exchange::B).bytes();
    append(out, a.subspan(0, DistributionBlock::kSecondRinger1));
    append(out, a.subspan(DistributionBlock::kSecondRinger1, 9));
    // From B only the second-ringer part is taken, since DistributionBit reads the feature masks
    // from A's block alone.
    append(out, b.subspan(DistributionBlock::kSecondRinger1, 9));
    // Terminal type 0 belongs to the snapshot because DoorIntercomBoxes depends on it.
    for (Exchange exchange : {Exchange::A, Exchange::B})
        out.push_back(static_cast<std::uint8_t>(cfg.permissions(exchange).terminalType(0)));
    return out;
}

// Page "Anderes" ---------------------------------------------------------------------------------

std::vector<std::uint8_t> OtherShownBytes(const ConstCfgImage& cfg) {
    std::vector<std::uint8_t> out;
    const auto bytes = cfg.signalling().bytes();
    append(out,
           bytes.subspan(SignallingBlock::kAutoDialNumber, SignallingBlock::kAutoDialNumberSize));
    append(out,
           bytes.subspan(SignallingBlock::kRoomMonitorCode, SignallingBlock::kRoomMonitorCodeSize));
    append(out,
           bytes.subspan(SignallingBlock::kUserSignalText, SignallingBlock::kUserSignalTextSize));
    // A single byte, appended after the three fixed-size fields; the order matters only in that it
    // must be the same for every snapshot.
    out.push_back(bytes[SignallingBlock::kHoldMusic]);
    return out;
}

// "Teilnehmerdaten" ------------------------------------------------------------------------------

bool SubscriberDataBusy(const AppContext& context) {
    return PageImageBusy(context, PageImage::Subscribers, false) ||
           PageImageBusy(context, PageImage::Configuration, false);
}

std::string PortText(const ConstSubscriberRecord& record) {
    const char* kind = "???";
    // The door-intercom test comes first and so wins over the port kind. Each kind is three
    // characters wide, hence the trailing blank in S0, so that the numbers line up.
    if (record.isDoorIntercom())
        kind = "TFE";
    else if (record.portKind() == kSlotKindAnalog)
        kind = "A/B";
    else if (record.portKind() == kSlotKindIsdn)
        kind = "S0 ";
    return std::string(kind) + " Nr. " + std::to_string(record.portNumber());
}

// The record has one number for both immediate and delayed forwarding, and the ring time decides
// which it is. Number 12 with ring time 15 appears as delayed, with ring time 0 as immediate; the
// other field stays empty.
ForwardingFields ShownForwarding(const ConstSubscriberRecord& record) {
    ForwardingFields fields;
    fields.busy = record.forwardBusy();
    if (record.ringTime() != 0)
        fields.delayed = record.forwardNumber();
    else
        fields.immediate = record.forwardNumber();
    // A nonzero ring time is not enough: without a stored number the spin stays disabled.
    fields.ringTimeEnabled = !fields.delayed.empty();
    return fields;
}

// Changes the record first and returns only what the page must still update. Optional members left
// unset mean that the control keeps its state, as after an edit of the busy field.
ForwardingEdit EditForwarding(const SubscriberRecord& record, ForwardField field,
                              std::string_view digits) {
    ForwardingEdit edit;
    switch (field) {
    case ForwardField::Busy:
        record.setForwardBusy(digits);
        return edit;
    case ForwardField::Immediate:
        record.setForwardNumber(digits);
        // Zero marks the shared number as immediate, so ShownForwarding puts it back into the same
        // field.
        record.setRingTime(0);
        edit.ringTime = 0;
        edit.ringTimeEnabled = digits.empty();
        edit.clearOther = true;
        return edit;
    case ForwardField::Delayed:
        record.setForwardNumber(digits);
        // A zero ring time would make the number read back as immediate, so it is raised to 15. A
        // ring time already set, say 20, is kept and edit.ringTime stays unset.
        if (record.ringTime() == 0) {
            record.setRingTime(kDefaultRingTime);
            edit.ringTime = kDefaultRingTime;
        }
        edit.ringTimeEnabled = !digits.empty();
        // Both fields share forwardNumber, so the other one would show a number that is no longer
        // stored.
        edit.clearOther = true;
        return edit;
    }
    return edit;
}

SubscriberDataEnabling SubscriberDataControls(std::size_t selectedCount,
                                              const ConstSubscriberRecord& first) {
    SubscriberDataEnabling enabling;
    // Returns with everything disabled before first is read, so its content does not matter for an
    // empty selection.
    if (selectedCount == 0)
        return enabling;
    const bool single = selectedCount == 1;
    const bool door = first.isDoorIntercom();
    enabling.permission = single && !door;
    enabling.terminal = single && !door && first.portKind() == kSlotKindAnalog;
    // Off only when a door intercom is selected alone. With several subscribers it stays on, even
    // if the first is a door intercom.
    enabling.features = !(single && door);
    return enabling;
}

} // namespace orvel
