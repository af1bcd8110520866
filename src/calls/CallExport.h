#pragma once
// Record files for other programs: the records as CSV (RFC 4180: comma, CRLF, quoted where a
// field holds a comma, a quote or a line break; UTF-8 with a header row) or as JSON, and into an
// SQLite database that collects the records of many reads without counting one twice. Also the
// names of a speed-dial file, for the number columns of exports and reports made without the
// program's data sets.

#include "calls/CallNames.h"
#include "calls/CallRows.h"
#include "data/KwzImage.h"
#include "data/SpeedDialIndex.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// The kind of a record file: the one kindName ("log", "1000", "75") names, else the one its
/// length allows. The reason in German when neither tells.
std::optional<std::string> RecordFileKind(const std::string& recordFile,
                                          const std::string* kindName, CallListKind& kind);

/// Calls each for every whole record of the file, front to back, with its record number; each
/// returns false to stop. ERROR_FILE_NOT_FOUND and the like when the file cannot be read.
ApiRet ForEachRecord(const std::string& recordFile, CallListKind kind,
                     const std::function<bool(std::span<const std::uint8_t>, std::uint32_t)>& each);
/// The rows a list would hold for every record of the file.
ApiRet ReadRecordRows(const std::string& recordFile, CallListKind kind,
                      std::vector<CallListRow>& rows);

/// A two-digit year of the charge printout as a full year: 80-99 are the 1900s, the rest the
/// 2000s. Full years stay as they are.
std::uint16_t FullYear(std::uint16_t year);

/// One CSV field: as it is, or in double quotes with its quotes doubled when it holds a comma, a
/// quote, a carriage return or a line feed.
std::string CsvField(std::string_view text);
/// Appends the fields as one CSV line ending in CRLF.
void AppendCsvLine(std::string& out, std::span<const std::string> fields);

/// The selection's rows as CSV: a header row, then one line per row. Dates are YYYY-MM-DD,
/// durations seconds, amounts Pfennig; a row with an impossible date has empty date and time.
/// With names (selection.names) a column "Name" follows the number.
bool WriteCsvTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink);
/// The same as one JSON object: {"liste": ..., "datensaetze": [{...}, ...]}.
bool WriteJsonTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink);

/// A row's type as exports and reports show it: "G", "V", "K" or "?" for a logged call, "-" for
/// the stores' records, which have none; empty for a row with an impossible date.
std::string RecordTypeText(CallListKind kind, const CallListRow& row);

/// The German name of a list kind as exports and reports name it ("Gespräche" ...).
/// Which figures a list's records carry: units the logged calls, durations the charge store,
/// amounts both but the incoming calls.
inline bool KindHasUnits(CallListKind kind) {
    return kind == CallListKind::CALLS_LOG;
}
inline bool KindHasDuration(CallListKind kind) {
    return kind == CallListKind::CALLS_1000;
}
inline bool KindHasAmount(CallListKind kind) {
    return kind != CallListKind::CALLS_75;
}
std::string_view ListKindTitle(CallListKind kind);
/// The names a list of the kind is called by in the database ("gespraeche", ...).
std::string_view ListKindTable(CallListKind kind);

/// The names of a speed-dial file (.kwz).
class FileSpeedDialNames final : public SpeedDialNames {
public:
    FileSpeedDialNames();
    /// Reads the file; the reason in German when it is no speed-dial file or cannot be read.
    std::optional<std::string> load(const std::string& kwzFile);

    bool present() const override { return loaded_; }
    std::string nameOf(std::string_view number) const override;

private:
    std::vector<std::uint8_t> image_;
    SpeedDialIndex index_;
    bool loaded_ = false;
};

/// The rows of records with their names resolved as a list page hands them to its jobs; names
/// may be nullptr (numbers only).
RecordSelection SelectionOfRows(std::vector<CallListRow> rows, const SpeedDialNames* names);

struct SqliteExportResult {
    /// The reason in German when nothing was stored.
    std::optional<std::string> error;
    /// The file's records stored now, and those the database held already.
    std::uint64_t added = 0;
    std::uint64_t present = 0;
};

/// Stores the records of recordFile in the table of the kind in database (created if missing,
/// with its views), in one transaction: all or, on a failure, nothing. A record is identified by
/// its bytes and by how many equal records precede it in the file, so a file exported again, or
/// grown since, adds only what is new, and equal calls of one file all count.
SqliteExportResult ExportRecordsToSqlite(const std::string& database, CallListKind kind,
                                         const std::string& recordFile);

} // namespace orvel
