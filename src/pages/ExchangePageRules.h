#pragma once
// The rules of the pages that describe the exchange itself, without windows: the operating
// mode with the exchange models, the use and numbers of each ISDN port, and the exchange line.
// A radio group whose buttons are all unchecked (a new image has no mode chosen) is index -1,
// and such a group leaves its field alone: storing it would write garbage into the image.

#include "data/CfgImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace orvel {

/// The radio groups of the operating-mode page, each as the index of its checked button or -1.
struct ModeButtons {
    /// 0 single exchange, 1 networked, 2 sub-exchange.
    int mode = -1;
    /// 0 "nah", 1 "fern"; only meaningful for a sub-exchange.
    int subExchange = -1;
    /// The model of exchange A and B (0..2).
    int typeA = -1;
    int typeB = -1;
};

inline constexpr int kModeSingle = 0;
inline constexpr int kModeNetworked = 1;
inline constexpr int kModeSubExchange = 2;

/// What the page checks for an image: an unknown operating mode checks no mode button.
ModeButtons ModeButtonsFromImage(const ConstCfgImage& cfg);

/// Stores the checked buttons into the image: `modeChoice` and `operatingMode` from the mode
/// group, the exchange types from theirs; a group with nothing checked stores nothing. A
/// sub-exchange with neither "nah" nor "fern" checked becomes "nah". Returns the buttons as they
/// are to be shown afterwards.
ModeButtons StoreModeButtons(const CfgImage& cfg, ModeButtons buttons);

/// What the operating-mode page enables.
struct ModeEnabling {
    /// "VIZIVUV 180" of exchange A.
    bool typeA180 = true;
    /// "Anlage B:" and its three models.
    bool exchangeB = false;
    /// "nah", "fern" and the main exchange's number.
    bool subExchange = false;
    /// "VIZIVUV als vernetzte Anlage".
    bool networked = false;
};

/// The enabling by the checked mode and model of exchange A. With no mode checked the page
/// is enabled as for a single exchange.
ModeEnabling OperatingModeEnabling(int mode, int typeA);

/// The radio groups of a port page: "Betriebsart" (0 internal, 1 external, 2 networked,
/// 3 not configured) and "Anschlußart" (0 point-to-point, 1 point-to-multipoint).
struct PortButtons {
    int use = -1;
    int lineType = -1;
};

inline constexpr int kPortUseInternal = 0;
inline constexpr int kPortUseExternal = 1;
inline constexpr int kPortUseNetworked = 2;
inline constexpr int kPortUseNotConfigured = 3;
inline constexpr int kPortUseButtons = 4;

/// What a port page checks for its flags: a configured port without a use checks no
/// "Betriebsart" button.
PortButtons PortButtonsFromFlags(std::uint8_t flags);

/// The port flags after a click: a use sets `PortUse` and marks the port configured, "nicht
/// konfiguriert" clears the configured bits and keeps the use; the line type sets bit 4. A group
/// with nothing checked leaves its bits; bits 0 and 5 are never touched.
std::uint8_t StorePortButtons(std::uint8_t flags, PortButtons buttons);

/// Which "Betriebsart" buttons a port page enables: the page index (8..13 for A1..B3) decides,
/// with the exchange models and the operating mode.
std::array<bool, kPortUseButtons> PortUseEnabling(std::size_t pageIndex, const ConstCfgImage& cfg);

/// What a port page shows below its "Betriebsart" group.
struct PortFieldsEnabling {
    bool lineType = false;
    /// The ten MSN fields with their labels and group.
    bool msnShown = false;
    /// "Eigene Rufnummer ohne Vorwahl".
    bool ownNumberShown = false;
};

/// The line type and number fields by the checked use (after the repair of the group) and
/// line type: only an external port has them, a multipoint line its MSNs, a point-to-point
/// line its own number.
PortFieldsEnabling PortFieldsEnablingFor(int use, int lineType);

/// Whether text (the first nine characters count) is a non-empty MSN that the port already
/// has in another slot than ownSlot (none: the own-number field, against all ten).
bool DuplicateMsn(const ConstPortRecord& port, std::optional<std::size_t> ownSlot,
                  std::string_view text);

/// The three check boxes of the exchange-line page, in the order of their controls.
struct ExchangeLineChecks {
    bool autoLineSeizure = false;
    bool callTransfer = false;
    bool privateCalls = false;
};

ExchangeLineChecks ExchangeLineChecksFromImage(const ConstCfgImage& cfg);
enum class ExchangeLineBox : std::uint8_t { AutoLineSeizure, CallTransfer, PrivateCalls };
/// Stores a clicked box: the line seizure byte, or `featureFlags` bit 0 or 2 (set means off for
/// private calls); everything else stays.
void StoreExchangeLineCheck(const CfgImage& cfg, ExchangeLineBox box, bool checked);

/// The image bytes each page shows, for its snapshot.
std::vector<std::uint8_t> OperatingModeShownBytes(const ConstCfgImage& cfg);
std::vector<std::uint8_t> PortShownBytes(const ConstCfgImage& cfg, std::size_t pageIndex);
std::vector<std::uint8_t> ExchangeLineShownBytes(const ConstCfgImage& cfg);

/// The exchange and port number (1..3) of a port page index.
Exchange PortPageExchange(std::size_t pageIndex);
unsigned PortPageNumber(std::size_t pageIndex);

} // namespace orvel
