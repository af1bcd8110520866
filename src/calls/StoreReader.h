#pragma once
// Reading the exchange's charge store and incoming-call store: block after block while the next
// block is merged into the record file, a report of what was new, and, when asked for, the
// write that empties the store.

#include "calls/CallListPage.h"
#include "calls/CallRecords.h"
#include "calls/RecordMerge.h"
#include "link/LinkPort.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvel {

struct AppContext;

/// The title and help panel of the report at the end of a store read.
inline constexpr std::string_view kReadResultTitle = "Vizivuv - Konfig";
inline constexpr std::uint16_t kReadResultHelpId = 5400;

/// Told when a record file is not merged into (file name inserted).
inline constexpr std::string_view kRecordFileRefused =
    "Die Datei '%s' liegt in einem falschen Format vor.\nEs werden keine Datensätze in diese "
    "Datei geschrieben; die Datensätze bleiben in der Anlage gespeichert.";
/// Told when a read that brought records could not store all of them; the store is not emptied.
inline constexpr std::string_view kStoreKeptText =
    "Nicht alle gelesenen Datensätze konnten in die Datei geschrieben werden.\nDie Datensätze in "
    "der Anlage werden deshalb nicht gelöscht.";

/// Told when the line failed before the store was read to its end; the store is not emptied.
inline constexpr std::string_view kStoreNotReadText =
    "Die Datensätze der Anlage wurden nicht vollständig gelesen.\nSie werden deshalb nicht "
    "gelöscht.";

/// How a store read ended; true when the file holds every record of the store.
struct StoreReadEnd {
    /// The file was merged into and holds every record read, on the disk.
    bool stored = false;
    /// The store was read to its end (or the read was stopped): no failure of the line.
    bool complete = false;

    explicit operator bool() const { return stored && complete; }
};

/// Reads the charge store into the page's record file (CALLS_1000). The store is emptied only when
/// the file holds every record read and the line did not fail before the store's end.
StoreReadEnd ReadCharges(CallListPage& page, AppContext& context, const PortTiming& timing = {});
/// Reads the incoming-call store into the page's record file (CALLS_75); as ReadCharges.
StoreReadEnd ReadIncoming(CallListPage& page, AppContext& context, const PortTiming& timing = {});

bool StartReadCharges(CallListPage& page, AppContext& context);
bool StartReadIncoming(CallListPage& page, AppContext& context);

/// The report of a store read: what was new, what was present, and (with offerDelete, when
/// records were read) the offer to delete them in the exchange.
std::string ReadResultText(CallListKind kind, std::uint32_t newCount, std::uint32_t present,
                           bool offerDelete = true);
/// Shows the report for the block's counts (and hands them to the page for the help text);
/// returns the button pressed. After a failed write it says so and offers no delete.
std::uint32_t ReadResultBox(ReadJobBlock& block);

/// A piece of help text; bold pieces are the names of buttons.
struct HelpRun {
    std::string text;
    bool bold = false;

    friend bool operator==(const HelpRun&, const HelpRun&) = default;
};
using HelpParagraph = std::vector<HelpRun>;

/// The help text of the report for the counts the page keeps, as paragraphs.
std::vector<HelpParagraph> ReadResultHelpText(std::uint32_t newCount, std::uint32_t present);

} // namespace orvel
