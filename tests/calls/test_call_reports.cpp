// Reports over record files, their CSV and JSON forms, the export into SQLite, the figures of the
// statistics window, and orvelctl's "report" and "export --format/--sqlite" over a small file.

#include "calls/CallExport.h"
#include "calls/CallReports.h"
#include "ctl/CtlCommand.h"
#include "data/KwzImage.h"
#include "support/TempDir.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <filesystem>
#include <tuple>

namespace orvel {
namespace {

// Minute and amount are derived, so expected texts can be worked out from the arguments: hour 10
// gives 10:15, and 3 units give 36 Pfennig. Hours up to 23 keep the minute at 28 or below and so
// in range.
CallEntry call(char type, std::uint32_t subscriber, std::uint16_t day, std::uint16_t month,
               std::uint16_t year, std::uint16_t hour, std::string_view number,
               std::uint32_t units) {
    CallEntry e = test::loggedCall(day, 0, number);
    e.type = type;
    e.subscriber = subscriber;
    e.month = month;
    e.year = year;
    e.hour = hour;
    e.minute = static_cast<std::uint16_t>(hour + 5);
    e.value = units;
    e.amount = units * 12;
    return e;
}

/// Five logged calls with a possible date (one of them in 2026, written as the printout writes
/// years, and one without a number) and one with an impossible month, which counts nowhere.
std::vector<CallEntry> loggedCalls() {
    // Tests rely on this order: index 4 is the call of 2026 and index 5 the one with month 14. The
    // five possible calls add up to 3 + 2 + 5 + 1 + 4 = 15 units and 180 Pfennig; the 7 units of
    // the sixth would show at once in a total.
    return {
        call('G', 12, 3, 4, 97, 10, "0301234567", 3),
        call('G', 12, 3, 4, 97, 11, "0301234567", 2),
        call('V', 14, 4, 4, 97, 9, "0897654321", 5),
        call('K', kNoSubscriber, 2, 5, 97, 23, "0301234567", 1),
        call('G', 11, 1, 1, 26, 0, "", 4),
        call('G', 12, 3, 14, 97, 10, "0301234567", 7),
    };
}

std::string loggedFile(const std::vector<CallEntry>& calls) {
    std::vector<std::array<std::uint8_t, kCallEntrySize>> records;
    for (const CallEntry& e : calls)
        records.push_back(e.toBytes());
    return test::fileBytes(records);
}

// Nothing is filtered here. The entry with the impossible month becomes a row as well, and leaving
// it out of the sums is up to the report.
std::vector<CallListRow> rowsOf(const std::vector<CallEntry>& calls) {
    std::vector<CallListRow> rows;
    for (const CallEntry& e : calls)
        rows.push_back(MakeListRow(e));
    return rows;
}

/// A speed-dial file naming 0301234567 "Müller, Hans".
std::string speedDialFile(const test::TempDir& dir) {
    std::string bytes(kKwzImageSize, '\0');
    // KwzImage works on the string's own memory through the span, so the setters below fill bytes
    // directly. The string must not be resized or destroyed while kwz is in use.
    const KwzImage kwz(std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    kwz.setNumber(0, "0301234567");
    kwz.setNameUtf8(0, "Müller, Hans");
    return dir.write("namen.kwz", bytes);
}

using Group = std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint64_t>;

// Keeps the order of the report, so comparing the vectors also checks the sorting. Seconds are
// left out, which gives the same four columns that query() reads from the database.
std::vector<Group> groupsOf(const CallReport& report) {
    std::vector<Group> groups;
    for (const ReportGroup& g : report.groups)
        groups.emplace_back(g.label, g.sums.calls, g.sums.units, g.sums.amount);
    return groups;
}

TEST(CallReportTest, GroupsAndTotalsOfEachGrouping) {
    const std::vector<CallListRow> rows = rowsOf(loggedCalls());
    struct Case {
        ReportGrouping grouping;
        std::vector<Group> groups;
    };
    // Groups come in ascending order of their labels. Subscriber 12 has two calls with 3 + 2 = 5
    // units, hence 60 Pfennig; its third entry has month 14 and is missing from each grouping. The
    // call without a number forms a group under the text shown for it.
    const Case cases[] = {
        {ReportGrouping::Subscriber,
         {{"11", 1, 4, 48}, {"12", 2, 5, 60}, {"14", 1, 5, 60}, {"AVA", 1, 1, 12}}},
        {ReportGrouping::Day,
         {{"1997-04-03", 2, 5, 60},
          {"1997-04-04", 1, 5, 60},
          {"1997-05-02", 1, 1, 12},
          {"2026-01-01", 1, 4, 48}}},
        {ReportGrouping::Month,
         {{"1997-04", 3, 10, 120}, {"1997-05", 1, 1, 12}, {"2026-01", 1, 4, 48}}},
        {ReportGrouping::Number,
         {{"- Privat ? -", 1, 4, 48}, {"0301234567", 3, 6, 72}, {"0897654321", 1, 5, 60}}},
        {ReportGrouping::Type, {{"G", 3, 9, 108}, {"K", 1, 1, 12}, {"V", 1, 5, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.grouping));
        const CallReport report = BuildCallReport(CallListKind::CALLS_LOG, rows, c.grouping);
        EXPECT_EQ(groupsOf(report), c.groups);
        // The sums are calls, units, seconds and amount. Seconds stay 0 because the value of a
        // logged call counts units, and the grouping must not change the total.
        EXPECT_EQ(report.total, (ReportSums{5, 15, 0, 180}));
    }
}

TEST(CallReportTest, FiltersByPeriodAndSubscriber) {
    const std::vector<CallListRow> rows = rowsOf(loggedCalls());
    struct Case {
        std::optional<std::string> from;
        std::optional<std::string> to;
        std::optional<std::uint8_t> subscriber;
        std::uint64_t calls;
        std::uint64_t units;
    };
    // Both bounds are inclusive: 4.4.1997 to 1997-05-02 takes in the calls of both days, 5 + 1 = 6
    // units. An unset bound leaves that side open, so the first case reaches as far as the call of
    // 2026.
    const Case cases[] = {
        {"1997-04-04", {}, {}, 3, 10},          {{}, "03.04.1997", {}, 2, 5},
        {"4.4.1997", "1997-05-02", {}, 2, 6},   {{}, {}, 12, 2, 5},
        {"1997-04-01", "1997-12-31", 14, 1, 5}, {"2030-01-01", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        ReportFilter filter;
        if (c.from)
            filter.from = ParseReportDate(*c.from);
        if (c.to)
            filter.to = ParseReportDate(*c.to);
        // A date that failed to parse would leave its bound open and quietly change what the case
        // tests, so the test stops here instead.
        ASSERT_EQ(filter.from.has_value(), c.from.has_value());
        ASSERT_EQ(filter.to.has_value(), c.to.has_value());
        filter.subscriber = c.subscriber;
        const CallReport report =
            BuildCallReport(CallListKind::CALLS_LOG, rows, ReportGrouping::Subscriber, filter);
        EXPECT_EQ(report.total.calls, c.calls) << c.from.value_or("") << c.to.value_or("");
        EXPECT_EQ(report.total.units, c.units);
    }
    // Besides impossible dates, the ISO form is refused without its leading zeros and the German
    // form with a two-digit year, although 4.4.1997 with single digits is accepted above.
    for (const char* bad : {"2026-02-30", "31.13.2026", "2026-4-3", "heute", "", "1.1.26"})
        EXPECT_FALSE(ParseReportDate(bad)) << bad;
}

TEST(CallReportTest, ChargeStoreReportSumsDurationsAsText) {
    test::ChargeFields a;
    a.seconds = 3599;
    a.amount = 150;
    test::ChargeFields b = a;
    b.seconds = 2;
    b.subscriber = 0x13;
    std::vector<CallListRow> rows;
    // The first record is used twice with the same record number 0 and still counts as two calls.
    // Subscriber 12 thus has 2 * 3599 = 7198 seconds, shown as 1:59:58, and the 2 seconds of
    // subscriber 13 carry the total over to 2:00:00.
    for (const auto& f : {a, a, b})
        rows.push_back(MakeListRow(
            FileRecordToEntry(CallListKind::CALLS_1000, test::chargeFileRecord(f, 1997), 0)));
    const CallReport bySubscriber =
        BuildCallReport(CallListKind::CALLS_1000, rows, ReportGrouping::Subscriber);
    EXPECT_EQ(FormatReportText(bySubscriber),
              "Teilnehmer            Anzahl       Dauer      Betrag\n"
              "12                         2     1:59:58     3,00 DM\n"
              "13                         1     0:00:02     1,50 DM\n"
              "Summe                      3     2:00:00     4,50 DM\n");
    // The stores' records have no type of their own.
    const CallReport byType = BuildCallReport(CallListKind::CALLS_1000, rows, ReportGrouping::Type);
    ASSERT_EQ(byType.groups.size(), 1u);
    EXPECT_EQ(byType.groups[0].label, "-");
    EXPECT_EQ(byType.groups[0].sums.seconds, 7200u);
}

TEST(CsvTest, QuotesFieldsWithSeparatorsQuotesAndLineBreaks) {
    // A comma, a quote, a line feed or a carriage return puts the field in quotes, and quotes
    // inside it are doubled. Umlauts alone, or an empty text, cause no quoting.
    const std::pair<std::string, std::string> cases[] = {
        {"0301234567", "0301234567"},         {"", ""},
        {"Müller, Hans", "\"Müller, Hans\""}, {"Sag \"Hallo\"", "\"Sag \"\"Hallo\"\"\""},
        {"zwei\nZeilen", "\"zwei\nZeilen\""}, {"Wagen\rRücklauf", "\"Wagen\rRücklauf\""},
    };
    for (const auto& [text, field] : cases)
        EXPECT_EQ(CsvField(text), field);
    std::string line;
    const std::vector<std::string> fields{"a", "b,c", ""};
    AppendCsvLine(line, fields);
    // An empty last field still gets its separator, so the number of columns stays the same, and
    // the line ends with CR LF.
    EXPECT_EQ(line, "a,\"b,c\",\r\n");
}

TEST(CsvTest, ExportsRowsWithNamesAndReportsWithTotals) {
    test::TempDir dir;
    FileSpeedDialNames names;
    // load() returns an error, so an empty result means success.
    ASSERT_FALSE(names.load(speedDialFile(dir)));
    const RecordSelection selection = SelectionOfRows(rowsOf(loggedCalls()), &names);
    // A call without a number gets the list's name for an empty number.
    std::string csv;
    // The sink appends whatever piece it is given, so the comparison below doesn't depend on how
    // the writer splits the text. Returning true reports that the piece was taken.
    ASSERT_TRUE(WriteCsvTable(CallListKind::CALLS_LOG, selection, [&csv](std::string_view piece) {
        csv += piece;
        return true;
    }));
    // Unlike a report, the export keeps the impossible entry as a row of its own, with type, name,
    // date and time empty and both figures 0.
    EXPECT_EQ(csv, "Typ,Teilnehmer,Rufnummer,Name,Datum,Zeit,Einheiten,Betrag (Pfennig)\r\n"
                   "G,12,0301234567,\"Müller, Hans\",1997-04-03,10:15,3,36\r\n"
                   "G,12,0301234567,\"Müller, Hans\",1997-04-03,11:16,2,24\r\n"
                   "V,14,0897654321,,1997-04-04,09:14,5,60\r\n"
                   "K,AVA,0301234567,\"Müller, Hans\",1997-05-02,23:28,1,12\r\n"
                   "G,11,- Privat ? -,- unbekannt -,2026-01-01,00:05,4,48\r\n"
                   ",???,??????,,,,0,0\r\n");

    // Passing the names adds a column after the number. It stays empty for a number without an
    // entry in the speed-dial file and in the line of totals, where the impossible entry is again
    // not counted.
    const CallReport report = BuildCallReport(CallListKind::CALLS_LOG, selection.rows,
                                              ReportGrouping::Number, {}, &names);
    EXPECT_EQ(FormatReportCsv(report), "Rufnummer,Name,Anzahl,Einheiten,Betrag (Pfennig)\r\n"
                                       "- Privat ? -,- unbekannt -,1,4,48\r\n"
                                       "0301234567,\"Müller, Hans\",3,6,72\r\n"
                                       "0897654321,,1,5,60\r\n"
                                       "Summe,,5,15,180\r\n");
}

TEST(JsonTest, ExportAndReportParseBack) {
    const std::vector<CallEntry> calls = loggedCalls();
    const RecordSelection selection = SelectionOfRows(rowsOf(calls), nullptr);
    std::string text;
    ASSERT_TRUE(WriteJsonTable(CallListKind::CALLS_LOG, selection, [&text](std::string_view p) {
        text += p;
        return true;
    }));
    // parse() throws on malformed JSON or broken UTF-8, which fails the test before any field is
    // looked at.
    const nlohmann::json parsed = nlohmann::json::parse(text);
    EXPECT_EQ(parsed["liste"], "Gespräche");
    ASSERT_EQ(parsed["datensaetze"].size(), calls.size());
    const nlohmann::json& first = parsed["datensaetze"][0];
    EXPECT_EQ(first["typ"], "G");
    EXPECT_EQ(first["teilnehmer"], "12");
    EXPECT_EQ(first["rufnummer"], "0301234567");
    EXPECT_EQ(first["datum"], "1997-04-03");
    EXPECT_EQ(first["zeit"], "10:15");
    EXPECT_EQ(first["einheiten"], 3);
    EXPECT_EQ(first["betrag_pfennig"], 36);
    // Entry 5 has month 14. It stays in the list, so the size matches the input, but its date is
    // null rather than a made-up text.
    EXPECT_TRUE(parsed["datensaetze"][5]["datum"].is_null());

    const CallReport report =
        BuildCallReport(CallListKind::CALLS_LOG, selection.rows, ReportGrouping::Month);
    const nlohmann::json back = nlohmann::json::parse(FormatReportJson(report));
    EXPECT_EQ(back["gruppierung"], "monat");
    ASSERT_EQ(back["gruppen"].size(), report.groups.size());
    // The figures are compared with the report they were written from, so this loop checks the
    // JSON form only; the sums themselves are covered by CallReportTest.
    for (std::size_t i = 0; i < report.groups.size(); ++i) {
        EXPECT_EQ(back["gruppen"][i]["gruppe"], report.groups[i].label);
        EXPECT_EQ(back["gruppen"][i]["anzahl"], report.groups[i].sums.calls);
        EXPECT_EQ(back["gruppen"][i]["betrag_pfennig"], report.groups[i].sums.amount);
    }
    EXPECT_EQ(back["summe"]["einheiten"], 15);
}

/// The rows of a query as (gruppe, anzahl, einheiten, betrag).
std::vector<Group> query(const std::string& database, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<Group> rows;
    // Opening read-only keeps a missing database from being created. If opening or preparing
    // fails, the result is empty and the caller's comparison with real groups fails.
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
            // SQLite's text pointer holds only until the next step, so each row is copied into a
            // std::string at once.
            while (sqlite3_step(statement) == SQLITE_ROW)
                rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                                  sqlite3_column_int64(statement, 1),
                                  sqlite3_column_int64(statement, 2),
                                  sqlite3_column_int64(statement, 3));
        }
        // The statement has to be finalized before the connection is closed, or sqlite3_close
        // would refuse with SQLITE_BUSY. Finalizing a null statement after a failed prepare does
        // nothing.
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

TEST(SqliteExportTest, AddsEachRecordOnceAndItsViewsGiveTheReports) {
    test::TempDir dir;
    std::vector<CallEntry> calls = loggedCalls();
    // Two equal calls of one file are two calls.
    calls.push_back(calls[0]);
    const std::string records = dir.write("gespraeche.dat", loggedFile(calls));
    const std::string database = dir.file("anruf.db");

    SqliteExportResult result = ExportRecordsToSqlite(database, CallListKind::CALLS_LOG, records);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.added, calls.size());
    // Running the same export again must recognise all seven records, including both of the equal
    // calls. Telling records apart by their fields alone would have merged those two in the first
    // run, which had to add seven.
    result = ExportRecordsToSqlite(database, CallListKind::CALLS_LOG, records);
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(result.present, calls.size());

    // A file that has grown since adds its new record only.
    calls.push_back(call('V', 14, 5, 5, 97, 8, "0897654321", 2));
    // Rewrites the same path with the old records in their old places and one more at the end;
    // only that one may count as added.
    dir.write("gespraeche.dat", loggedFile(calls));
    result = ExportRecordsToSqlite(database, CallListKind::CALLS_LOG, records);
    EXPECT_EQ(result.added, 1u);

    const std::vector<CallListRow> rows = rowsOf(calls);
    const std::pair<ReportGrouping, const char*> views[] = {
        {ReportGrouping::Subscriber, "teilnehmer"},
        {ReportGrouping::Day, "tag"},
        {ReportGrouping::Month, "monat"},
        {ReportGrouping::Number, "rufnummer"},
        {ReportGrouping::Type, "typ"},
    };
    for (const auto& [grouping, suffix] : views) {
        SCOPED_TRACE(suffix);
        // The views must give the labels, sums and order of BuildCallReport. The record with month
        // 14 was added to the database like the others, so the views have to leave it out
        // themselves.
        EXPECT_EQ(query(database, std::string("SELECT gruppe, anzahl, einheiten, betrag FROM "
                                              "gespraeche_nach_") +
                                      suffix),
                  groupsOf(BuildCallReport(CallListKind::CALLS_LOG, rows, grouping)));
    }
}

TEST(SqliteExportTest, AnUnreadableRecordFileChangesNothing) {
    test::TempDir dir;
    const std::string database = dir.file("anruf.db");
    const SqliteExportResult result =
        ExportRecordsToSqlite(database, CallListKind::CALLS_LOG, dir.file("fehlt.dat"));
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("fehlt.dat"), std::string::npos);
    // The failed export must not leave an empty database behind, so the record file has to be read
    // before the database is created.
    EXPECT_FALSE(std::filesystem::exists(database));
}

TEST(CallStatisticsTest, ChartFiguresOfASelection) {
    test::TempDir dir;
    FileSpeedDialNames names;
    ASSERT_FALSE(names.load(speedDialFile(dir)));
    std::vector<CallEntry> calls = loggedCalls();
    // Index 4 is the call of 2026. Without it the possible calls run from 3 April to 2 May 1997
    // and add up to 11 units and 132 Pfennig.
    calls.erase(calls.begin() + 4); // the call of 2026: a period of one month
    const CallStatistics stats =
        BuildCallStatistics(CallListKind::CALLS_LOG, SelectionOfRows(rowsOf(calls), &names), 1);
    // Both dates are dereferenced below, so the test must stop here if either is empty.
    ASSERT_TRUE(stats.first && stats.last);
    EXPECT_EQ(GermanDateText(*stats.first), "03.04.1997");
    EXPECT_EQ(GermanDateText(*stats.last), "02.05.1997");
    EXPECT_EQ(stats.total, (ReportSums{4, 11, 0, 132}));

    std::vector<std::pair<std::string, std::uint64_t>> perSubscriber;
    for (const auto& bar : stats.perSubscriber)
        perSubscriber.emplace_back(bar.label, bar.value);
    // The bars show amounts, not calls: subscriber 12 reaches 60 Pfennig with two calls and 14
    // reaches the same with one. The extra parentheses keep the commas in the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(perSubscriber, (decltype(perSubscriber){{"12", 60}, {"14", 60}, {"AVA", 12}}));

    // Every day of the period, with or without calls.
    ASSERT_EQ(stats.callsPerDay.size(), 30u);
    EXPECT_EQ(stats.callsPerDay[0].label, "03.04.1997");
    EXPECT_EQ(stats.callsPerDay[0].value, 2u);
    EXPECT_EQ(stats.callsPerDay[1].value, 1u);
    EXPECT_EQ(stats.callsPerDay[2].value, 0u);
    EXPECT_EQ(stats.callsPerDay[29].label, "02.05.1997");

    std::array<std::uint64_t, 24> hours{};
    hours[9] = hours[10] = hours[11] = hours[23] = 1;
    EXPECT_EQ(stats.callsPerHour, hours);

    // The last argument of BuildCallStatistics above limits this list to one number. 0301234567
    // has three calls with 3 + 2 + 1 = 6 units, hence 72 Pfennig, across two different
    // subscribers.
    ASSERT_EQ(stats.topNumbers.size(), 1u);
    EXPECT_EQ(stats.topNumbers[0].number, "0301234567");
    EXPECT_EQ(stats.topNumbers[0].name, "Müller, Hans");
    EXPECT_EQ(stats.topNumbers[0].calls, 3u);
    EXPECT_EQ(stats.topNumbers[0].amount, 72u);

    // Decades apart (a damaged file): only the days with calls.
    const CallStatistics spread =
        BuildCallStatistics(CallListKind::CALLS_LOG, SelectionOfRows(rowsOf(loggedCalls()), {}));
    // From 1997 to 2026 a bar for each day would mean thousands of them, so just the four dates
    // with calls are left. An empty selection has no first date at all.
    EXPECT_EQ(spread.callsPerDay.size(), 4u);
    EXPECT_FALSE(BuildCallStatistics(CallListKind::CALLS_LOG, RecordSelection{}).first);
}

struct ToolRun {
    int exitCode;
    std::string out;
    std::string err;
};

ToolRun orvelctl(const test::TempDir& dir, std::vector<std::string> args) {
    // The global option goes before the command and points into the test's own directory, so the
    // run doesn't depend on settings elsewhere on the machine.
    args.insert(args.begin(), {"--ini", dir.file("Orvel.ini")});
    CtlRegistry registry;
    RegisterCtlCommands(registry);
    // GoogleTest allows one capture per stream at a time, so each run must fetch both texts before
    // the next one starts. Fetching also ends the capture.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = RunCtlCommandLine(registry, args, "0");
    std::string out = testing::internal::GetCapturedStdout();
    return {code, std::move(out), testing::internal::GetCapturedStderr()};
}

TEST(OrvelctlReportTest, ReportsAndExportsWithTheirExitCodes) {
    test::TempDir dir;
    const std::string records = dir.write("gespraeche.dat", loggedFile(loggedCalls()));
    const std::string names = speedDialFile(dir);

    // Subscriber 12 has three entries in the file, but the one with month 14 is left out, which
    // gives 2 calls, 5 units and 60 Pfennig in both the group and the total.
    ToolRun run = orvelctl(dir, {"report", records, "--by", "subscriber", "--subscriber", "12",
                                 "--from", "1997-04-01", "--format", "csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Teilnehmer,Anzahl,Einheiten,Betrag (Pfennig)\r\n12,2,5,60\r\n"
                       "Summe,2,5,60\r\n");

    run = orvelctl(dir, {"report", records, "--by", "number", "--names", names, "-o",
                         dir.file("bericht.json"), "--format", "json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const nlohmann::json report = nlohmann::json::parse(dir.read("bericht.json"));
    // Index 1 is 0301234567, because the group of the call without a number sorts before it.
    EXPECT_EQ(report["gruppen"][1]["name"], "Müller, Hans");

    // The text table stays as it was; names and other formats are asked for.
    run = orvelctl(dir, {"export", records, "--names", names});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Müller, Hans"), std::string::npos);
    run = orvelctl(dir, {"export", records, "--format", "csv"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // rfind with position 0 can match at the start only, so this tests a prefix. Without --names
    // the header has no name column.
    EXPECT_EQ(
        run.out.rfind("Typ,Teilnehmer,Rufnummer,Datum,Zeit,Einheiten,Betrag (Pfennig)\r\n", 0), 0u);

    const std::string database = dir.file("anruf.db");
    run = orvelctl(dir, {"export", records, "--sqlite", database});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = orvelctl(dir, {"export", records, "--sqlite", database});
    // The six records already present include the one with the impossible month, since the export
    // stores it too.
    EXPECT_EQ(run.out, "0 Datensätze neu in '" + database + "', 6 waren schon vorhanden\n");

    struct Bad {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // A missing --by gives exit code 2, while an unusable value, an unreadable file or options
    // that exclude each other give 1. The messages are fragments looked for in stderr, so the rest
    // of the wording may change.
    const Bad bad[] = {
        {{"report", records}, 2, "fehlt --by"},
        {{"report", records, "--by", "week"}, 1, "--by nimmt"},
        {{"report", records, "--by", "day", "--from", "31.02.1997"}, 1, "--from erwartet"},
        {{"report", records, "--by", "day", "--from", "1997-05-01", "--to", "1997-04-01"},
         1,
         "--from liegt nach --to"},
        {{"report", records, "--by", "day", "--subscriber", "100"}, 1, "--subscriber erwartet"},
        {{"report", records, "--by", "day", "--names", records}, 1, "keine Kurzwahldatei"},
        {{"report", records, "--by", "day", "--format", "xml"}, 1, "--format nimmt"},
        {{"export", records, "--format", "xml"}, 1, "--format nimmt"},
        {{"export", records, "--sqlite", database, "--format", "csv"}, 1, "--sqlite schließt"},
        {{"report", dir.file("fehlt.dat"), "--by", "day"}, 1, "fehlt.dat"},
    };
    for (const Bad& b : bad) {
        run = orvelctl(dir, b.args);
        EXPECT_EQ(run.exitCode, b.exitCode) << b.message;
        EXPECT_NE(run.err.find(b.message), std::string::npos) << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("bericht.csv")));
}

} // namespace
} // namespace orvel
