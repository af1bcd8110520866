#pragma once
// A call list's row: the texts a list page shows for one CallEntry, and the values its sums and
// selections use. Rows are built here, without a window, so that the list page, the export and
// the command-line tool show the same texts. Texts are UTF-8.

#include "calls/CallRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvel {

class CallListPage;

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

/// The row a list shows for entry. The shown number is the number text; a list with speed-dial
/// data replaces it with a name.
CallRow BuildCallRow(const CallEntry& entry, CallListKind kind);

/// The rows a list page hands to a delete or export job. The page builds it, the job owns it
/// and hands it back (delete) or drops it (export) when done. The rows are copies, so the list
/// may go on changing while a job works on them.
struct RecordSelection {
    /// The list page that started the job.
    CallListPage* page = nullptr;
    /// The record file (delete) or the text file (export).
    std::string fileName;
    /// The rows in list order, which is ascending record number.
    std::vector<CallRow> rows;
    /// Index into rows of the row the action was asked for, if it belongs to the selection.
    std::optional<std::size_t> referenceRow;

    std::uint32_t count() const { return static_cast<std::uint32_t>(rows.size()); }
};

/// The header line of a text export of the kind, with its line feed.
std::string ExportHeader(CallListKind kind);
/// One row of a text export, with its line feed.
std::string FormatExportRow(CallListKind kind, const CallRow& row);
/// A whole table: the header, the rows, and an empty closing line.
std::string FormatExportTable(CallListKind kind, const std::vector<CallRow>& rows);

} // namespace orvel
