#pragma once
// The jobs that work on a list page's record file and text file: loading the records behind
// those the list holds, deleting selected records, exporting selected rows as a text table, and
// appending a text block to a text file. Each job body runs on the calling thread; the Start
// functions run it on a registered worker thread and return at once.

#include "RyWinLib/UserDialogs.h"
#include "calls/CallListPage.h"
#include "calls/CallRows.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvel {

/// The question before a load goes on with a file that looks like no record file.
inline constexpr std::string_view kFaultyRecordsQuestion =
    "Die Datei '%s' enthält mindestens 20 fehlerhafte Datensätze.\n"
    "Möglicherweise handelt es sich nicht um eine Gebührendatendatei.\n"
    "Soll die Datei trotzdem weiter geladen werden?";
inline constexpr std::string_view kFaultyRecordsTitle = "Gebührenauswertung";
inline constexpr std::uint16_t kFaultyRecordsHelpId = 4700;
/// A load asks once this many faulty records have been seen.
inline constexpr std::uint32_t kFaultyRecordLimit = 20;
/// The name write errors on a delete's temporary file are reported under.
inline constexpr std::string_view kTemporaryFileLabel = "temp. Datei";
/// The operation a failure to replace the record file after a delete is reported under.
inline constexpr std::string_view kDeleteRecordLabel = "Datensatz löschen";

/// Loads the records of the page's record file that lie behind those its list holds, after a
/// plausibility test, and reports with loadDone.
void LoadRecordFile(CallListPage& page);
/// Removes the selection's records from its record file and reports with deleteDone. The kept
/// records are written to a new file beside the record file, which replaces it only once it is
/// complete and on the disk.
void DeleteRecords(std::unique_ptr<RecordSelection> selection);
/// Appends the selection's rows as a text table to its text file.
void ExportRecords(std::unique_ptr<RecordSelection> selection);

/// A text for AppendTextFile.
struct AppendTextBlock {
    std::string fileName;
    WindowRef owner = nullptr;
    std::string text;
};

/// Appends the text and a line feed to the file, creating it if missing.
void AppendTextFile(std::unique_ptr<AppendTextBlock> block);

bool StartLoadRecordFile(CallListPage& page);
bool StartDeleteRecords(std::unique_ptr<RecordSelection> selection);
bool StartExportRecords(std::unique_ptr<RecordSelection> selection);
bool StartAppendTextFile(std::unique_ptr<AppendTextBlock> block);

} // namespace orvel
