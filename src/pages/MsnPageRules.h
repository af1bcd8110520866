#pragma once
// The rules of the MSN page without windows: which MSNs it offers (those of the external
// point-to-multipoint lines of the listed exchanges), how a list item names its MSN, and the two
// masks of an MSN's assignment entry. The entry's first word rings exchange A's subscribers, its
// second word exchange B's; nothing else in the image holds B's assignments, so a subscriber's
// bit always goes into the word of its own exchange, whichever exchange's line the MSN is on.

#include "data/CfgImage.h"
#include "pages/SubscriberPages.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// One MSN slot: the exchange and port 1..3 whose line it belongs to, and its index 0..9.
struct MsnRef {
    Exchange exchange = Exchange::A;
    unsigned port = 1;
    std::size_t index = 0;

    friend bool operator==(const MsnRef&, const MsnRef&) = default;
};

/// The reference as one number for an item's data role, and back.
int PackMsnRef(MsnRef ref);
MsnRef UnpackMsnRef(int packed);

/// An item of the MSN list: "A-S0-1 MSN  4711001".
struct MsnItem {
    MsnRef ref;
    std::string text;
};

/// Whether the port's MSNs are offered: the exchange's model has it and it is an external
/// point-to-multipoint line.
bool OffersMsns(const ConstCfgImage& cfg, Exchange exchange, unsigned port);

/// "%c-S0-%u MSN %8s": exchange letter, port number, the MSN right-aligned in eight places.
std::string MsnItemText(MsnRef ref, std::string_view msn);

/// Every non-empty MSN of the offered ports of one exchange, in port and slot order.
std::vector<MsnItem> MsnItems(const ConstCfgImage& cfg, Exchange exchange);

/// Whether an incoming call to the MSN rings the subscriber.
bool MsnAssigned(const ConstCfgImage& cfg, MsnRef msn, SubscriberHandle subscriber);
/// Sets or clears the subscriber's bit in the mask of its exchange; nothing else changes.
void SetMsnAssigned(const CfgImage& cfg, MsnRef msn, SubscriberHandle subscriber, bool on);
/// The subscribers the MSN rings: exchange A's in slot order, then exchange B's.
std::vector<SubscriberHandle> MsnAssignedSubscribers(const ConstCfgImage& cfg, MsnRef msn);

/// Both exchanges' types and port records, MSN assignments included (image bytes 36..1207).
std::vector<std::uint8_t> MsnShownBytes(const ConstCfgImage& cfg);

/// "~Zuordnen" needs an MSN and a subscriber; "~Entfernen" an item of the assignment list.
struct MsnButtons {
    bool assign = false;
    bool remove = false;

    friend bool operator==(const MsnButtons&, const MsnButtons&) = default;
};
MsnButtons MsnButtonsEnabled(bool msnChosen, std::size_t subscribersSelected,
                             std::size_t assignedSelected);

} // namespace orvel
