#pragma once
// The rules of the pages that list subscribers, without windows: how a list item names its
// subscriber (exchange and slot, since both exchanges use the slots 0..29), which items a
// refresh selects again, the flag characters behind each item, the call-distribution masks and
// their mirror in exchange B's block, and the subscriber record as the "Teilnehmerdaten" page
// shows and edits it.

#include "data/CfgImage.h"
#include "data/SubscriberList.h"
#include "data/TlnImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct AppContext;

/// The subscriber a list item stands for.
struct SubscriberHandle {
    Exchange exchange = Exchange::A;
    SubscriberIndex index = 0;

    friend bool operator==(const SubscriberHandle&, const SubscriberHandle&) = default;
};

/// The handle as one number for an item's data role, and back. Different subscribers give
/// different numbers; A's slot k and B's slot k in particular.
int PackSubscriberHandle(SubscriberHandle handle);
SubscriberHandle UnpackSubscriberHandle(int packed);

/// The length of the item text before a page's flag characters.
inline constexpr std::size_t kItemPrefixLength = 13;

/// The positions a refreshed list selects: every remembered subscriber that is still listed, in
/// list order; only when none of them is, the first item (none for an empty list).
std::vector<std::size_t> RestoredSelection(std::span<const SubscriberHandle> items,
                                           std::span<const SubscriberHandle> remembered);

/// The bytes a subscriber list depends on (the SubscriberListKey of the configuration).
std::vector<std::uint8_t> SubscriberListKeyBytes(const ConstCfgImage& cfg);

/// The exchanges whose subscribers the lists show: A, and B in the networked mode.
std::vector<Exchange> ListedExchanges(const ConstCfgImage& cfg);

// Terminal page ----------------------------------------------------------------------------------

/// The analog subscribers of one exchange with a number, as the terminal page lists them: the
/// 13-character prefix and the terminal letter ("TAFMuD").
SubscriberItems TerminalItems(const ConstCfgImage& cfg, Exchange exchange);
/// The letter of a terminal type; '.' for a value outside the table.
char TerminalFlag(const ConstCfgImage& cfg, SubscriberHandle handle);
/// "4-Draht - TFE" is for analog subscriber 0 alone, and only while one subscriber is selected.
bool FourWireAllowed(std::span<const SubscriberHandle> selected);
/// terminalType of A and of B.
std::vector<std::uint8_t> TerminalShownBytes(const ConstCfgImage& cfg);

// Permission page --------------------------------------------------------------------------------

/// The permission masks a check box of the page edits.
enum class PermissionMask : std::uint8_t { Intrusion, IntrusionProtect, Master };

/// Class letter ("KHONIV"), 'A' (may intrude), 'u' (intrusion protection), 'M' (master).
std::string PermissionFlags(const ConstCfgImage& cfg, SubscriberHandle handle);
bool PermissionBit(const ConstCfgImage& cfg, SubscriberHandle handle, PermissionMask mask);
void SetPermissionBit(const CfgImage& cfg, SubscriberHandle handle, PermissionMask mask, bool on);
/// The three masks and the classes of A and of B.
std::vector<std::uint8_t> PermissionShownBytes(const ConstCfgImage& cfg);

// Distribution page ------------------------------------------------------------------------------

/// The check boxes of the distribution page, in the order of their flag characters.
enum class DistributionBox : std::uint8_t {
    Ava1,
    Ava2,
    Ringer1,
    Ringer2,
    DoorIntercom1,
    DoorIntercom2,
    Forwarding
};
inline constexpr std::size_t kDistributionBoxCount = 7;

/// Whether the box is on for the subscriber: AVA, TFE and RWS from exchange A's block (its own
/// masks for A's subscribers, its other masks for B's), the second ringers from the block of the
/// subscriber's exchange.
bool DistributionBit(const ConstCfgImage& cfg, SubscriberHandle handle, DistributionBox box);
/// Sets the bit, then mirrors the masks of that exchange's subscribers into B's block.
void SetDistributionBit(const CfgImage& cfg, SubscriberHandle handle, DistributionBox box, bool on);
/// "AAWWTTR", '.' for each box that is off.
std::string DistributionFlags(const ConstCfgImage& cfg, SubscriberHandle handle);
/// Which door-intercom boxes may be used (SubscriberItems bits): an intercom with a number in a
/// listed exchange; intercom 1 also when analog subscriber 0 of a listed exchange is a
/// four-wire door intercom. doorIntercoms are the bits AddSubscriberItems returned.
std::uint32_t DoorIntercomBoxes(const ConstCfgImage& cfg, std::uint32_t doorIntercoms);
/// The first 40 bytes of A's block, bytes 40..48 of A's and of B's, terminalType 0 of A and B.
std::vector<std::uint8_t> DistributionShownBytes(const ConstCfgImage& cfg);

// Page "Anderes" ---------------------------------------------------------------------------------

/// autoDialNumber, roomMonitorCode, userSignalText, holdMusic.
std::vector<std::uint8_t> OtherShownBytes(const ConstCfgImage& cfg);

// "Teilnehmerdaten" ------------------------------------------------------------------------------

/// The subscriber-data page reads both images, so it waits while either is transferred.
bool SubscriberDataBusy(const AppContext& context);

/// "A/B Nr. 3", "S0  Nr. 1", "TFE Nr. 2", "??? Nr. 1".
std::string PortText(const ConstSubscriberRecord& record);

/// The three forwarding fields as the page shows a record, and whether the ring time may be
/// set (only while "nach Zeit" holds a number).
struct ForwardingFields {
    std::string immediate;
    std::string busy;
    std::string delayed;
    bool ringTimeEnabled = false;
};
ForwardingFields ShownForwarding(const ConstSubscriberRecord& record);

/// The forwarding field the user typed into.
enum class ForwardField : std::uint8_t { Immediate, Busy, Delayed };

/// What typing digits into a forwarding field does to the page, once the record is changed.
struct ForwardingEdit {
    /// The other of "sofort" and "nach Zeit" is emptied (without writing back).
    bool clearOther = false;
    /// Whether the ring-time spin is enabled from now on, when that changes.
    std::optional<bool> ringTimeEnabled;
    /// The ring time the spin then shows, when it changes.
    std::optional<std::uint8_t> ringTime;
};
/// Stores digits: "sofort" and "nach Zeit" into forwardNumber ("sofort" with a ring time of 0,
/// "nach Zeit" with at least the default of 15), "bei Besetzt" into forwardBusy.
ForwardingEdit EditForwarding(const SubscriberRecord& record, ForwardField field,
                              std::string_view digits);
inline constexpr std::uint8_t kDefaultRingTime = 15;

/// The enabling of the subscriber-data page for the selected records.
struct SubscriberDataEnabling {
    bool permission = false;
    bool terminal = false;
    bool features = false;
};
/// selectedCount subscribers are selected and first is the first of them.
SubscriberDataEnabling SubscriberDataControls(std::size_t selectedCount,
                                              const ConstSubscriberRecord& first);

} // namespace orvel
