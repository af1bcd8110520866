/*
 * Reads record files and turns them into CSV, JSON or SQLite rows. ForEachRecord is the common way
 * in: ReadRecordRows builds list rows from it, while the SQLite export also keeps the raw bytes
 * that identify a record. SelectionOfRows joins rows with speed-dial names, and the CSV and JSON
 * writers send such a selection to a sink in chunks, stopping when the sink refuses one. Functions
 * that can fail with a message return the text, or nothing on success.
 */
#include "calls/CallExport.h"

#include "calls/RecordReader.h"
#include "data/FileAccess.h"
#include "platform/File.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

namespace orvel {
namespace {

// First two-digit year that FullYear places in the 1900s.
constexpr std::uint16_t kCenturyPivot = 80;

// Year first and zero-padded, so that text order is date order and the monthly view can take the
// first seven characters: 1995-03-07 belongs to 1995-03. A row without a valid date gives an empty
// text.
std::string dateOf(const CallListRow& row) {
    if (!row.valid())
        return {};
    char text[16];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u", unsigned{FullYear(row.year)},
                  unsigned{row.month}, unsigned{row.day});
    return text;
}

std::string timeOf(const CallListRow& row) {
    if (!row.valid())
        return {};
    char text[8];
    std::snprintf(text, sizeof text, "%02u:%02u", unsigned{row.hour}, unsigned{row.minute});
    return text;
}

/// Feeds an export's text to its sink in pieces of about kExportChunkBytes.
class ChunkedSink {
public:
    // Only a reference is kept, so the sink must outlive this object.
    explicit ChunkedSink(const ExportSink& sink)
        : sink_(sink) {}
    std::string& buffer() { return buffer_; }
    // Checked after a whole record has been appended, so a piece may exceed the chunk size by part
    // of a record but does not split one. Below the limit the sink is not called and the result is
    // true.
    bool flushIfFull() { return buffer_.size() < kExportChunkBytes || flush(); }
    // The buffer is emptied even if the sink refuses it, so a refused piece cannot be sent again;
    // the writers give up at the first false. An empty buffer succeeds without calling the sink.
    bool flush() {
        const bool ok = buffer_.empty() || sink_(buffer_);
        buffer_.clear();
        return ok;
    }

private:
    const ExportSink& sink_;
    std::string buffer_;
};

// Owns a prepared statement. Declare it after its Database, so that it is finalized first:
// sqlite3_close refuses to close a connection that still has open statements. Finalizing a null
// handle does nothing.
struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

// Owns the connection. SQLite usually hands out a handle even when opening fails, and that handle
// carries the error text and must be closed as well.
struct Database {
    sqlite3* handle = nullptr;
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() { sqlite3_close(handle); }

    // The handle stays null only when SQLite could not allocate the connection, so there is
    // nothing to ask for a message.
    std::string error() const { return handle ? sqlite3_errmsg(handle) : "kein Speicher"; }
    bool exec(const std::string& sql) {
        return sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
};

/// The groupings of the reports as views: the column that groups, the one that orders.
struct ViewGrouping {
    const char* suffix;
    const char* group;
    // Serves as both GROUP BY and ORDER BY, while the group member is only what the view shows.
    // Subscribers are shown as text but grouped by number, which puts 9 before 10 where text order
    // would do the opposite.
    const char* order;
};
constexpr ViewGrouping kViewGroupings[] = {
    {"teilnehmer", "teilnehmer", "teilnehmer_nr"},
    {"tag", "datum", "datum"},
    {"monat", "substr(datum, 1, 7)", "substr(datum, 1, 7)"},
    {"rufnummer", "rufnummer", "rufnummer"},
    {"typ", "typ", "typ"},
};

// The name goes into the SQL unquoted, so it must be a plain identifier such as those from
// ListKindTable; gebuehren with the suffix tag gives the view gebuehren_nach_tag. IF NOT EXISTS
// lets every export run this script again, but it also means that a changed column or view here
// does not reach a database that already has the old one.
std::string schemaOf(std::string_view table) {
    const std::string t(table);
    std::string sql = "CREATE TABLE IF NOT EXISTS " + t +
                      " (datensatz BLOB NOT NULL, vorkommen INTEGER NOT NULL, typ TEXT NOT NULL,"
                      " teilnehmer TEXT NOT NULL, teilnehmer_nr INTEGER NOT NULL,"
                      " rufnummer TEXT NOT NULL, datum TEXT, zeit TEXT, einheiten INTEGER NOT NULL,"
                      " dauer INTEGER NOT NULL, betrag INTEGER NOT NULL,"
                      " UNIQUE (datensatz, vorkommen));\n";
    for (const ViewGrouping& view : kViewGroupings) {
        sql += "CREATE VIEW IF NOT EXISTS " + t + "_nach_" + view.suffix + " AS SELECT " +
               view.group +
               " AS gruppe, COUNT(*) AS anzahl, SUM(einheiten) AS einheiten, SUM(dauer) AS dauer,"
               " SUM(betrag) AS betrag FROM " +
               t + " WHERE datum IS NOT NULL GROUP BY " + view.order + " ORDER BY " + view.order +
               ";\n";
    }
    return sql;
}

} // namespace

// Returns the message for the user, or nothing once kind is set; on failure kind keeps its value.
// A given name decides alone, and the file is then not even looked at.
std::optional<std::string> RecordFileKind(const std::string& recordFile,
                                          const std::string* kindName, CallListKind& kind) {
    if (kindName) {
        if (*kindName == "log")
            kind = CallListKind::CALLS_LOG;
        else if (*kindName == "1000")
            kind = CallListKind::CALLS_1000;
        else if (*kindName == "75")
            kind = CallListKind::CALLS_75;
        else
            return "--kind nimmt log, 1000 oder 75";
        return std::nullopt;
    }
    std::uint64_t size = 0;
    if (const ApiRet rc = fileSize(recordFile, size))
        return "'" + recordFile + "' kann nicht gelesen werden (Fehler " + std::to_string(rc) + ")";
    const std::vector<CallListKind> kinds = KindsForFileSize(size);
    // The length must fit exactly one kind. No match and several matches both ask the user to name
    // the kind.
    if (kinds.size() != 1)
        return "die Art der Datei '" + recordFile +
               "' ist an ihrer Länge nicht zu erkennen; --kind log|1000|75 angeben";
    kind = kinds.front();
    return std::nullopt;
}

ApiRet
ForEachRecord(const std::string& recordFile, CallListKind kind,
              const std::function<bool(std::span<const std::uint8_t>, std::uint32_t)>& each) {
    // The file access layer reports its failures in boxes; a probe first gives the return code.
    File probe;
    if (const ApiRet rc = probe.open(recordFile, {.access = FileAccess::Read,
                                                  .action = FileAction::OpenExisting,
                                                  .share = FileShare::DenyNone}))
        return rc;
    probe.close();
    FileHandle file = OpenFile(nullptr, recordFile, 0, OF_SILENT);
    // The probe has just opened the same file, so a refusal at this point is reported as a sharing
    // violation.
    if (!file)
        return ERROR_SHARING_VIOLATION;
    RecordReader reader(file, FileRecordSize(kind), 0, nullptr);
    // An empty record ends the loop both at the end of the file and on a read error; failed()
    // tells the two apart afterwards. Records before the error have by then been passed on, so
    // callers must not take them as complete without checking the return code. A callback that
    // returns false stops early without causing an error.
    for (auto record = reader.next(); !record.empty(); record = reader.next()) {
        if (!each(record, static_cast<std::uint32_t>(reader.recordNumber())))
            break;
    }
    return reader.failed() ? ERROR_READ_FAULT : NO_ERROR;
}

ApiRet ReadRecordRows(const std::string& recordFile, CallListKind kind,
                      std::vector<CallListRow>& rows) {
    rows.clear();
    std::uint64_t size = 0;
    // The size only serves to reserve memory. A failure here is ignored because ForEachRecord
    // opens the file itself and returns the code.
    if (fileSize(recordFile, size) == NO_ERROR)
        rows.reserve(static_cast<std::size_t>(size / FileRecordSize(kind)));
    return ForEachRecord(recordFile, kind, [&](auto record, std::uint32_t number) {
        rows.push_back(MakeListRow(FileRecordToEntry(kind, record, number)));
        return true;
    });
}

std::uint16_t FullYear(std::uint16_t year) {
    if (year >= 100)
        return year;
    // Two-digit years are split at the pivot: 95 becomes 1995, 80 becomes 1980, 79 becomes 2079
    // and 4 becomes 2004.
    return static_cast<std::uint16_t>(year + (year >= kCenturyPivot ? 1900 : 2000));
}

// A field is quoted only if it holds a comma, a quote or a line break, and inner quotes are
// doubled: 5" rot becomes "5"" rot".
std::string CsvField(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void AppendCsvLine(std::string& out, std::span<const std::string> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += CsvField(fields[i]);
    }
    out += "\r\n";
}

// The header and the rows test the same conditions in the same order; a column added to one must
// be added to the other at the same place. False means that the sink refused a piece, and what it
// took before is an unfinished table.
bool WriteCsvTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink) {
    const bool names = !selection.nameIds.empty();
    std::vector<std::string> fields;
    const auto header = [&] {
        fields.clear();
        if (kind == CallListKind::CALLS_LOG)
            fields.emplace_back("Typ");
        fields.insert(fields.end(), {"Teilnehmer", "Rufnummer"});
        if (names)
            fields.emplace_back("Name");
        fields.insert(fields.end(), {"Datum", "Zeit"});
        if (KindHasUnits(kind))
            fields.emplace_back("Einheiten");
        if (KindHasDuration(kind))
            fields.emplace_back("Dauer (s)");
        if (KindHasAmount(kind))
            fields.emplace_back("Betrag (Pfennig)");
    };
    ChunkedSink out(sink);
    header();
    AppendCsvLine(out.buffer(), fields);
    for (std::size_t i = 0; i < selection.rows.size(); ++i) {
        const CallListRow& row = selection.rows[i];
        fields.clear();
        if (kind == CallListKind::CALLS_LOG)
            fields.push_back(TypeTextOf(row));
        fields.push_back(SubscriberTextOf(row));
        fields.push_back(NumberTextOf(row));
        if (names) {
            const std::optional<std::string_view> name = selection.shownName(i);
            // The last field is still the phone number here, so this must directly follow it. A
            // name equal to the number means no name was found, and the column stays empty.
            fields.emplace_back(name && *name != fields.back() ? std::string(*name) : "");
        }
        fields.push_back(dateOf(row));
        fields.push_back(timeOf(row));
        // Units and duration share the row's value, so one field is written for either. This fits
        // the header only as long as no kind has both.
        if (KindHasUnits(kind) || KindHasDuration(kind))
            fields.push_back(std::to_string(row.value));
        if (KindHasAmount(kind))
            fields.push_back(std::to_string(row.amount));
        AppendCsvLine(out.buffer(), fields);
        if (!out.flushIfFull())
            return false;
    }
    return out.flush();
}

// The outer object is put together by hand and each record is dumped separately, so the whole
// document is never held in memory. The closing brackets come last, so a refused piece leaves the
// sink with incomplete JSON.
bool WriteJsonTable(CallListKind kind, const RecordSelection& selection, const ExportSink& sink) {
    using json = nlohmann::ordered_json;
    const auto dump = [](const json& value) {
        // Damaged files may hold any byte; it must not end the export.
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    };
    const bool names = !selection.nameIds.empty();
    ChunkedSink out(sink);
    out.buffer() = "{\"liste\":" + dump(std::string(ListKindTitle(kind))) + ",\"datensaetze\":[";
    for (std::size_t i = 0; i < selection.rows.size(); ++i) {
        const CallListRow& row = selection.rows[i];
        json record = json::object();
        record["datensatz"] = row.recordNumber;
        if (kind == CallListKind::CALLS_LOG)
            record["typ"] = TypeTextOf(row);
        record["teilnehmer"] = SubscriberTextOf(row);
        record["rufnummer"] = NumberTextOf(row);
        if (names) {
            const std::optional<std::string_view> name = selection.shownName(i);
            // A missing name, or one that merely repeats the number, becomes null so that readers
            // can tell it from a real name.
            record["name"] = name && *name != NumberTextOf(row) ? json(std::string(*name)) : json();
        }
        record["datum"] = row.valid() ? json(dateOf(row)) : json();
        record["zeit"] = row.valid() ? json(timeOf(row)) : json();
        if (KindHasUnits(kind))
            record["einheiten"] = row.value;
        if (KindHasDuration(kind))
            record["dauer_s"] = row.value;
        if (KindHasAmount(kind))
            record["betrag_pfennig"] = row.amount;
        if (i > 0)
            out.buffer() += ',';
        out.buffer() += dump(record);
        if (!out.flushIfFull())
            return false;
    }
    out.buffer() += "]}\n";
    return out.flush();
}

// Only the call log has a type. For the other kinds a valid row gets a dash and an invalid one an
// empty text.
std::string RecordTypeText(CallListKind kind, const CallListRow& row) {
    if (kind != CallListKind::CALLS_LOG)
        return row.valid() ? "-" : "";
    return TypeTextOf(row);
}

std::string_view ListKindTitle(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return "Gespräche";
    case CallListKind::CALLS_1000:
        return "Gebühren 1000";
    default:
        return "Gespräche kommend";
    }
}

// These names are part of the database layout: after a rename, exports would fill a new table
// beside the existing one.
std::string_view ListKindTable(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return "gespraeche";
    case CallListKind::CALLS_1000:
        return "gebuehren";
    default:
        return "kommend";
    }
}

FileSpeedDialNames::FileSpeedDialNames() = default;

// The new image replaces the old one only after all checks, so a failed load leaves previously
// loaded names in use.
std::optional<std::string> FileSpeedDialNames::load(const std::string& kwzFile) {
    std::uint64_t size = 0;
    ApiRet rc = fileSize(kwzFile, size);
    if (rc == NO_ERROR && size != kKwzImageSize)
        return "'" + kwzFile + "' ist keine Kurzwahldatei";
    std::vector<std::uint8_t> bytes;
    if (rc == NO_ERROR)
        rc = readWholeFile(kwzFile, bytes, kKwzImageSize);
    // The length is checked again after reading, since the file may have changed after the first
    // look.
    if (rc == NO_ERROR && bytes.size() != kKwzImageSize)
        rc = ERROR_READ_FAULT;
    if (rc != NO_ERROR)
        return "'" + kwzFile + "' kann nicht gelesen werden (Fehler " + std::to_string(rc) + ")";
    image_ = std::move(bytes);
    // The index is built from image_ itself, so the bytes must be moved in first.
    RebuildSpeedDialIndex(index_, KwzImage(std::span<std::uint8_t>(image_)));
    loaded_ = true;
    return std::nullopt;
}

std::string FileSpeedDialNames::nameOf(std::string_view number) const {
    if (!loaded_)
        return LookupSpeedDialName(number, nullptr, index_);
    const ConstKwzImage kwz{std::span<const std::uint8_t>(image_)};
    return LookupSpeedDialName(number, &kwz, index_);
}

// Without names the nameIds stay empty, which the writers take as having no name column. Otherwise
// there is exactly one id per row, and rows that take no name get the kNoName mark.
RecordSelection SelectionOfRows(std::vector<CallListRow> rows, const SpeedDialNames* names) {
    RecordSelection selection;
    selection.rows = std::move(rows);
    if (!names || !names->present())
        return selection;
    CallNameCache cache(names);
    constexpr std::uint32_t kNoName = UINT32_MAX;
    std::vector<std::uint32_t> localOf;
    selection.nameIds.reserve(selection.rows.size());
    for (const CallListRow& row : selection.rows) {
        if (!row.takesName()) {
            selection.nameIds.push_back(kNoName);
            continue;
        }
        const std::uint32_t id = cache.idOf(row.numberDigits());
        if (id >= localOf.size())
            localOf.resize(id + 1, kNoName);
        // Cache ids are renumbered in order of first use, so the selection carries only names its
        // rows need. Cache ids 4, 4, 2 become 0, 0, 1 with two names stored.
        if (localOf[id] == kNoName) {
            localOf[id] = static_cast<std::uint32_t>(selection.names.size());
            selection.names.push_back(cache.text(id));
        }
        selection.nameIds.push_back(localOf[id]);
    }
    return selection;
}

SqliteExportResult ExportRecordsToSqlite(const std::string& database, CallListKind kind,
                                         const std::string& recordFile) {
    SqliteExportResult result;
    // Nothing of a failed export remains in the database, so the count of added rows goes back to
    // zero.
    const auto failed = [&](const std::string& why) {
        result.error = "'" + database + "': " + why;
        result.added = 0;
        return result;
    };
    // The records are read before the database is touched: an unreadable file changes nothing.
    std::vector<std::uint8_t> records;
    std::vector<CallListRow> rows;
    if (const ApiRet rc = ForEachRecord(recordFile, kind, [&](auto record, std::uint32_t number) {
            records.insert(records.end(), record.begin(), record.end());
            rows.push_back(MakeListRow(FileRecordToEntry(kind, record, number)));
            return true;
        })) {
        result.error =
            "'" + recordFile + "' kann nicht gelesen werden (Fehler " + std::to_string(rc) + ")";
        return result;
    }

    Database db;
    if (sqlite3_open_v2(database.c_str(), &db.handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK)
        return failed(db.error());
    sqlite3_busy_timeout(db.handle, 5000);
    const std::string table(ListKindTable(kind));
    // Takes the write lock at once, waiting up to five seconds for another writer, instead of
    // failing halfway through the inserts.
    if (!db.exec("BEGIN IMMEDIATE"))
        return failed(db.error());
    // The error text arrives as a finished copy, so the ROLLBACK cannot overwrite the message that
    // is reported.
    const auto rollback = [&](const std::string& why) {
        db.exec("ROLLBACK");
        return failed(why);
    };
    if (!db.exec(schemaOf(table)))
        return rollback(db.error());

    Statement insert;
    const std::string insertSql =
        "INSERT OR IGNORE INTO " + table +
        " (datensatz, vorkommen, typ, teilnehmer, teilnehmer_nr, rufnummer, datum, zeit,"
        " einheiten, dauer, betrag) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";
    if (sqlite3_prepare_v2(db.handle, insertSql.c_str(), -1, &insert.handle, nullptr) != SQLITE_OK)
        return rollback(db.error());
    const std::size_t size = FileRecordSize(kind);
    std::unordered_map<std::string, std::uint32_t> seen;
    seen.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CallListRow& row = rows[i];
        // The records lie back to back in file order, so row i starts at i times the record size.
        const auto* bytes = records.data() + i * size;
        // Numbers identical records within the file, counting from 0. A file A, B, A gives (A,0),
        // (B,0), (A,1); exporting it again after another A was appended adds only (A,2), because
        // the other pairs already exist and are ignored.
        const std::uint32_t occurrence =
            seen[std::string(reinterpret_cast<const char*>(bytes), size)]++;
        const std::string type = RecordTypeText(kind, row);
        const std::string subscriber = SubscriberTextOf(row);
        const std::string number = NumberTextOf(row);
        const std::string date = dateOf(row);
        const std::string time = timeOf(row);
        sqlite3_reset(insert.handle);
        // The bytes can be bound without a copy because records no longer changes. The texts below
        // are locals of this pass, so SQLite has to copy them.
        sqlite3_bind_blob(insert.handle, 1, bytes, static_cast<int>(size), SQLITE_STATIC);
        sqlite3_bind_int64(insert.handle, 2, occurrence);
        sqlite3_bind_text(insert.handle, 3, type.empty() ? "-" : type.c_str(), -1,
                          SQLITE_TRANSIENT);
        sqlite3_bind_text(insert.handle, 4, subscriber.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert.handle, 5, row.subscriber);
        sqlite3_bind_text(insert.handle, 6, number.c_str(), -1, SQLITE_TRANSIENT);
        if (row.valid()) {
            sqlite3_bind_text(insert.handle, 7, date.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.handle, 8, time.c_str(), -1, SQLITE_TRANSIENT);
        } else {
            // A null date keeps rows without a valid date out of the report views, though they
            // remain in the table.
            sqlite3_bind_null(insert.handle, 7);
            sqlite3_bind_null(insert.handle, 8);
        }
        sqlite3_bind_int64(insert.handle, 9, KindHasUnits(kind) ? row.value : 0);
        sqlite3_bind_int64(insert.handle, 10, KindHasDuration(kind) ? row.value : 0);
        sqlite3_bind_int64(insert.handle, 11, row.amount);
        if (sqlite3_step(insert.handle) != SQLITE_DONE)
            return rollback(db.error());
        // An ignored duplicate counts as 0 changes and a new row as 1, so the sum is the number of
        // rows really added.
        result.added += static_cast<std::uint64_t>(sqlite3_changes(db.handle));
    }
    if (!db.exec("COMMIT"))
        return rollback(db.error());
    // Whatever was not added was there before: four records with one added leave three present.
    result.present = rows.size() - result.added;
    return result;
}

} // namespace orvel
