#pragma once
// A call list's rows. A list keeps one compact CallListRow per record (40 bytes: a file of a
// million records must fit a list without hundreds of megabytes of texts); the texts a page shows
// for a row (CallRow) are made only when the row is shown, printed or exported, so that the list
// page, the export and the command-line tool show the same texts. Texts are UTF-8.

#include "calls/CallRecords.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

class CallListPage;

/// What a row's number column holds before any speed-dial name.
enum class RowNumber : std::uint8_t {
    Digits,        ///< the entry's number text (digits, "- Privat -", or empty)
    PrivateUnsure, ///< a logged call of type G without a number: "- Privat ? -"
    TooLong,       ///< a number without terminator within its 16 bytes: "?????"
    BadDate,       ///< an entry with an impossible date or time: "??????"
};

/// One row as a list keeps it. Values, not texts; RowTexts makes the texts.
struct CallListRow {
    /// Position of the record in its file.
    std::uint32_t recordNumber = 0;
    /// Pfennig; 0 for a row with an impossible date.
    std::uint32_t amount = 0;
    /// Units (logged calls) or seconds (charge store); 0 for a row with an impossible date.
    std::uint32_t value = 0;
    std::uint16_t year = 0;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    /// 0-99, kNoSubscriber, or kUnknownSubscriberByte for every subscriber shown as "???".
    std::uint8_t subscriber = 0;
    /// The printout's type character as given; 0 for the stores.
    char type = 0;
    RowNumber numberKind = RowNumber::Digits;
    /// Characters in digits (numberKind Digits and PrivateUnsure only).
    std::uint8_t numberLength = 0;
    /// The entry's number text, code page 850 as the file keeps it, not terminated.
    std::array<char, kNumberTextMax> digits{};

    /// Whether the row was built from a possible date; only such rows count in the sums.
    bool valid() const { return numberKind != RowNumber::BadDate; }
    /// The number as the entry gave it; the key of its speed-dial name.
    std::string_view numberDigits() const { return {digits.data(), numberLength}; }
    /// Whether a list with speed-dial data shows a name in its number column.
    bool takesName() const {
        return numberKind == RowNumber::Digits || numberKind == RowNumber::PrivateUnsure;
    }
};
static_assert(sizeof(CallListRow) == 40);

/// The subscriber byte of every subscriber above 99 other than kNoSubscriber.
inline constexpr std::uint8_t kUnknownSubscriberByte = 100;

/// The row a list keeps for entry.
CallListRow MakeListRow(const CallEntry& entry);

/// A row's texts as a list page shows them.
struct CallRow {
    /// "G", "V", "K" or "?"; empty for an entry with an impossible date.
    std::string typeText;
    /// The number, "AVA" (no subscriber) or "???".
    std::string subscriberText;
    /// The entry's number, "- Privat ? -" for a logged call of type G without one, "?????" for a
    /// number too long to show, "??????" for an impossible date.
    std::string numberText;
    /// What the number column shows: the number text, or the speed-dial name the list found for
    /// it.
    std::string shownNumber;
    /// "hh:mm", or "??:??".
    std::string timeText;
    /// Charge store only: the duration as " h:mm:ss".
    std::string durationText;
    /// "m,pp DM", or "?,??DM".
    std::string amountText;
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint16_t year = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    /// Pfennig.
    std::uint32_t amount = 0;
    /// Units (logged calls) or seconds (charge store).
    std::uint32_t value = 0;
    std::uint32_t recordNumber = 0;
    /// Whether the texts were built from a possible date; only such rows count in the sums and
    /// get a speed-dial name.
    bool valid = false;
};

/// The texts of a row. shownName, when given, is what the number column shows instead of the
/// number text (a speed-dial name).
CallRow RowTexts(const CallListRow& row, CallListKind kind,
                 std::optional<std::string_view> shownName = std::nullopt);
/// The texts of the row a list shows for entry, without speed-dial names.
CallRow BuildCallRow(const CallEntry& entry, CallListKind kind);

// Single texts, for a list model that makes only the text of the cell it is asked for.
std::string TypeTextOf(const CallListRow& row);
std::string SubscriberTextOf(const CallListRow& row);
/// The number text without a name.
std::string NumberTextOf(const CallListRow& row);
/// Stored number digits as shown: code page 850 to UTF-8, control characters as '?'.
std::string NumberDigitsText(std::string_view cp850);
std::string DateTextOf(const CallListRow& row);
std::string TimeTextOf(const CallListRow& row);
std::string DurationTextOf(const CallListRow& row);
std::string AmountTextOf(const CallListRow& row);
/// "%lu,%02lu DM" of a sum in Pfennig.
std::string AmountSumText(std::uint64_t pfennig);
/// "% 2lu:%02lu:%02lu" of a sum of seconds.
std::string DurationSumText(std::uint64_t seconds);

/// The rows a list page hands to a delete or export job, and to the print dialog. The page
/// builds it, the job owns it and hands it back (delete) or drops it (export) when done. The rows
/// are copies of the compact rows and the names are resolved once, so the list may go on changing
/// while a job works on them, and a selection of a million rows costs 44 bytes a row.
struct RecordSelection {
    /// The list page that started the job.
    CallListPage* page = nullptr;
    /// The record file (delete) or the text file (export).
    std::string fileName;
    /// The rows in list order, which is ascending record number.
    std::vector<CallListRow> rows;
    /// Index into rows of the row the action was asked for, if it belongs to the selection.
    std::optional<std::size_t> referenceRow;
    /// With speed-dial names: per row an index into names, the text its number column shows.
    /// Empty when the list shows numbers only.
    std::vector<std::uint32_t> nameIds;
    std::vector<std::string> names;
    /// The list's content generation when the selection was made (CallListStore::generation): a
    /// delete report for a list that has since been emptied or refilled must not touch it.
    std::uint64_t generation = 0;

    std::uint32_t count() const { return static_cast<std::uint32_t>(rows.size()); }
    /// What row i's number column shows, if that is a name.
    std::optional<std::string_view> shownName(std::size_t i) const;
    /// The texts of row i as the list shows them.
    CallRow texts(std::size_t i, CallListKind kind) const;
};

/// The header line of a text export of the kind, with its line feed.
std::string ExportHeader(CallListKind kind);
/// One row of a text export, with its line feed.
std::string FormatExportRow(CallListKind kind, const CallRow& row);
/// Appends text padded on the left to width characters; a UTF-8 sequence counts as one
/// character, as each was one byte in the code page the lists were made for.
void AppendPadded(std::string& out, std::string_view text, std::size_t width);
/// A whole table: the header, the rows, and an empty closing line.
std::string FormatExportTable(CallListKind kind, const std::vector<CallRow>& rows);

/// Receives the text of an export piece by piece; false stops the export (a write failed).
using ExportSink = std::function<bool(std::string_view)>;
/// The bytes an export collects before it hands them to its sink.
inline constexpr std::size_t kExportChunkBytes = 64 * 1024;
/// The selection's table as FormatExportTable makes it, handed to sink in pieces of about
/// kExportChunkBytes: a selection of a million rows never becomes one string. False when the sink
/// stopped it.
bool WriteExportTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink);

} // namespace orvel
