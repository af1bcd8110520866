/*
 * Lists the MSNs of the external multipoint ports and keeps the assignment of subscribers to them.
 * An MsnRef names one MSN by exchange, port and slot; it travels with each list item and can be
 * packed into a single int and back. Assignments are bits in the port record, one mask per
 * subscriber exchange, which MsnAssigned reads and SetMsnAssigned changes.
 */
#include "pages/MsnPageRules.h"

#include <cstdio>

namespace orvel {
namespace {

constexpr int kExchangeShift = 16;
constexpr int kPortShift = 8;
constexpr unsigned kFieldMask = 0xFF;
constexpr std::size_t kFirstByte = ConstCfgImage::kExchangeType[0];
constexpr std::size_t kEndByte = ConstCfgImage::kNumberPlan[0];

char letterOf(Exchange exchange) {
    return exchange == Exchange::A ? 'A' : 'B';
}

} // namespace

int PackMsnRef(MsnRef ref) {
    // The exchange sits above bit 16, the port in bits 8 to 15 and the slot in the low byte: port
    // 2 with slot 5 gives 0x0205 there. Port and slot must stay below 256 to survive the round
    // trip.
    return static_cast<int>(static_cast<unsigned>(ref.exchange) << kExchangeShift |
                            (ref.port & kFieldMask) << kPortShift |
                            (static_cast<unsigned>(ref.index) & kFieldMask));
}

MsnRef UnpackMsnRef(int packed) {
    const auto bits = static_cast<unsigned>(packed);
    return {(bits >> kExchangeShift) != 0 ? Exchange::B : Exchange::A,
            (bits >> kPortShift) & kFieldMask, bits & kFieldMask};
}

bool OffersMsns(const ConstCfgImage& cfg, Exchange exchange, unsigned port) {
    // Tested first, so that the record of a port the exchange does not have is never asked for.
    if (!cfg.hasPort(exchange, port))
        return false;
    const ConstPortRecord record = cfg.port(exchange, port);
    return record.use() == PortUse::External && record.lineType() == LineType::PointToMultipoint;
}

std::string MsnItemText(MsnRef ref, std::string_view msn) {
    char text[32];
    // The precision bounds the read, because a string_view need not end in a zero. The width
    // aligns numbers on the right: "4711" gets four spaces of padding.
    std::snprintf(text, sizeof text, "%c-S0-%u MSN %8.*s", letterOf(ref.exchange), ref.port,
                  static_cast<int>(msn.size()), msn.data());
    return text;
}

std::vector<MsnItem> MsnItems(const ConstCfgImage& cfg, Exchange exchange) {
    std::vector<MsnItem> items;
    for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
        if (!OffersMsns(cfg, exchange, port))
            continue;
        const ConstPortRecord record = cfg.port(exchange, port);
        for (std::size_t i = 0; i < kMsnCount; ++i) {
            const std::string msn = record.msn(i);
            // Empty slots are left out, so a list position is not a slot number: with slots 0 and
            // 3 filled, the second item refers to slot 3.
            if (msn.empty())
                continue;
            const MsnRef ref{exchange, port, i};
            items.push_back({ref, MsnItemText(ref, msn)});
        }
    }
    return items;
}

bool MsnAssigned(const ConstCfgImage& cfg, MsnRef msn, SubscriberHandle subscriber) {
    const ConstPortRecord record = cfg.port(msn.exchange, msn.port);
    // The subscriber's exchange picks the mask, not the MSN's: a port of A can have subscribers of
    // B assigned.
    const std::uint32_t mask = subscriber.exchange == Exchange::A ? record.msnMaskA(msn.index)
                                                                  : record.msnMaskB(msn.index);
    return MaskHas(mask, subscriber.index);
}

void SetMsnAssigned(const CfgImage& cfg, MsnRef msn, SubscriberHandle subscriber, bool on) {
    const PortRecord record = cfg.port(msn.exchange, msn.port);
    // The new mask starts from the current one, so the other subscribers of this MSN keep their
    // assignment.
    if (subscriber.exchange == Exchange::A)
        record.setMsnMaskA(msn.index, MaskWith(record.msnMaskA(msn.index), subscriber.index, on));
    else
        record.setMsnMaskB(msn.index, MaskWith(record.msnMaskB(msn.index), subscriber.index, on));
}

std::vector<SubscriberHandle> MsnAssignedSubscribers(const ConstCfgImage& cfg, MsnRef msn) {
    std::vector<SubscriberHandle> subscribers;
    // The result is ordered by exchange, A before B, then by rising subscriber index.
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        for (SubscriberIndex k = 0; k < kSubscriberCount; ++k) {
            if (MsnAssigned(cfg, msn, {exchange, k}))
                subscribers.push_back({exchange, k});
        }
    }
    return subscribers;
}

std::vector<std::uint8_t> MsnShownBytes(const ConstCfgImage& cfg) {
    // The range runs from the exchange types up to, but not including, the number plan. The bytes
    // are copied, so later changes to the image do not alter the snapshot.
    const auto bytes = cfg.bytes().subspan(kFirstByte, kEndByte - kFirstByte);
    return {bytes.begin(), bytes.end()};
}

MsnButtons MsnButtonsEnabled(bool msnChosen, std::size_t subscribersSelected,
                             std::size_t assignedSelected) {
    // The first button needs both a chosen MSN and a selected subscriber; the second goes by the
    // assigned selection alone.
    return {msnChosen && subscribersSelected > 0, assignedSelected > 0};
}

} // namespace orvel
