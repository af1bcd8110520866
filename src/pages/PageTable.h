#pragma once
// The main window's notebook pages: 35 slots addressed by page index, each with its tab text,
// status-line text, the id of the dialog that forms the page and whether its tab is a major or a
// minor tab. The pages of the number assignment and the control contacts exist once per exchange
// of a cascade; their texts carry a place for the exchange's suffix.

#include "context/AppContext.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

// Page indexes.
inline constexpr std::size_t PAGE_FILES = 0;
inline constexpr std::size_t PAGE_EXCHANGE = 1;
inline constexpr std::size_t PAGE_SERVICE = 2;
inline constexpr std::size_t PAGE_EXTENDED_SERVICE = 3;
inline constexpr std::size_t PAGE_CALLS = 4;
inline constexpr std::size_t PAGE_CHARGES_1000 = 5;
inline constexpr std::size_t PAGE_INCOMING_CALLS = 6;
inline constexpr std::size_t PAGE_OPERATING_MODE = 7;
inline constexpr std::size_t PAGE_PORT_A1 = 8;  ///< 8..10: ports 1..3 of exchange A
inline constexpr std::size_t PAGE_PORT_B1 = 11; ///< 11..13: ports 1..3 of exchange B
inline constexpr std::size_t PAGE_EXTERNAL_LINE = 14;
inline constexpr std::size_t PAGE_NUMBERS_A = 15;
inline constexpr std::size_t PAGE_NUMBERS_B = 16;
inline constexpr std::size_t PAGE_MSN = 17;
inline constexpr std::size_t PAGE_TERMINALS = 18;
inline constexpr std::size_t PAGE_PERMISSIONS = 19;
inline constexpr std::size_t PAGE_DISTRIBUTION = 20;
inline constexpr std::size_t PAGE_OTHER = 21;
inline constexpr std::size_t PAGE_CONTACTS_A = 22;
inline constexpr std::size_t PAGE_CONTACTS_B = 23;
inline constexpr std::size_t PAGE_CHARGES = 24;
inline constexpr std::size_t PAGE_SUBSCRIBER_CHARGES = 25;
inline constexpr std::size_t PAGE_SPEED_DIAL = 26;
inline constexpr std::size_t PAGE_LOCAL_AREA = 27;
inline constexpr std::size_t PAGE_BARRED = 28;
inline constexpr std::size_t PAGE_SUBSCRIBERS = 29;
inline constexpr std::size_t PAGE_SETTINGS = 30;
inline constexpr std::size_t PAGE_INTERFACE = 31;
inline constexpr std::size_t PAGE_FAXWORKS = 32;

// Dialog ids of the pages: a page is found by the id of its dialog.
inline constexpr std::uint16_t DLG_DISTRIBUTION = 100;
inline constexpr std::uint16_t DLG_SETTINGS = 200;
inline constexpr std::uint16_t DLG_SERVICE = 300;
inline constexpr std::uint16_t DLG_EXTERNAL_LINE = 400;
inline constexpr std::uint16_t DLG_OPERATING_MODE = 500;
inline constexpr std::uint16_t DLG_PORT = 600;
inline constexpr std::uint16_t DLG_MSN = 700;
inline constexpr std::uint16_t DLG_NUMBERS = 701;
inline constexpr std::uint16_t DLG_TERMINALS = 800;
inline constexpr std::uint16_t DLG_PERMISSIONS = 900;
inline constexpr std::uint16_t DLG_OTHER = 1000;
inline constexpr std::uint16_t DLG_CHARGES = 1100;
inline constexpr std::uint16_t DLG_SUBSCRIBER_CHARGES = 1200;
inline constexpr std::uint16_t DLG_CONTACTS = 1300;
inline constexpr std::uint16_t DLG_FILES = 1400;
inline constexpr std::uint16_t DLG_EXCHANGE = 1500;
inline constexpr std::uint16_t DLG_INTERFACE = 1600;
inline constexpr std::uint16_t DLG_NUMBER_LIST = 1700;
inline constexpr std::uint16_t DLG_SPEED_DIAL = 1800;
inline constexpr std::uint16_t DLG_SUBSCRIBERS = 1900;
inline constexpr std::uint16_t DLG_EXTENDED_SERVICE = 2300;
inline constexpr std::uint16_t DLG_CALL_LIST = 2700;
inline constexpr std::uint16_t DLG_FAXWORKS = 3000;

// Commands of the exchange page that start the reads of the three data sets.
inline constexpr int CMD_READ_CONFIGURATION = 1416;
inline constexpr int CMD_READ_SPEED_DIAL = 1407;
inline constexpr int CMD_READ_SUBSCRIBERS = 1413;
/// "s~tart lesen" on a call-list page.
inline constexpr int CMD_START_READING = 2705;

enum class PageTab : std::uint8_t { Major, Minor };

struct PageSlot {
    /// Texts may hold one "%s" for the exchange's suffix; "~" marks the mnemonic.
    const char* tabText;
    const char* statusText;
    /// 0 for a slot that is not used.
    std::uint16_t dialogId;
    PageTab tab;
};

/// The slot of a page index; indexes outside the table give an unused slot.
const PageSlot& PageTableSlot(std::size_t index);
/// Whether the index names a page of the program.
bool PageSlotUsed(std::size_t index);

/// Whether content byte 1307 of the configuration (exchange A's operating mode) makes the
/// system a cascade of exchanges A and B.
bool IsCascade(std::uint8_t operatingMode);

/// The page's tab text with the suffix of a cascade (" A", " B") filled in, else with none.
std::string PageTabText(std::size_t index, bool cascade);
/// The page's status-line text with the suffix of a cascade (" - Anlage A", " - Anlage B").
std::string PageStatusText(std::size_t index, bool cascade);

} // namespace orvel
