// orvelctl's "report" and the export formats for other programs. Both read the whole record
// file first, so a file that cannot be read leaves every output as it was.

#include "ctl/CtlReports.h"

#include "calls/CallExport.h"
#include "calls/CallReports.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "platform/File.h"

#include <charconv>
#include <memory>

namespace orvel {
namespace {

enum class OutputFormat { Text, Csv, Json };

// Without --format the result is Text. nullopt means an unknown name, and only then is error
// filled.
std::optional<OutputFormat> formatOf(const CtlArguments& arguments, std::string& error) {
    const std::string* name = arguments.option("--format");
    if (!name || *name == "text")
        return OutputFormat::Text;
    if (*name == "csv")
        return OutputFormat::Csv;
    if (*name == "json")
        return OutputFormat::Json;
    error = "--format nimmt text, csv oder json";
    return std::nullopt;
}

} // namespace

// Without --names the pointer is left null, and callers hand that null on to mean that there are
// no names.
bool LoadCtlNames(CtlSession& session, const CtlArguments& arguments,
                  std::unique_ptr<FileSpeedDialNames>& names) {
    const std::string* file = arguments.option("--names");
    if (!file)
        return true;
    // After a failed load names already holds an object, so callers must go by the returned bool
    // and not by the pointer.
    names = std::make_unique<FileSpeedDialNames>();
    if (const auto error = names->load(*file)) {
        session.fail(*error);
        return false;
    }
    return true;
}

namespace {

/// The text on standard output, or as the whole content of -o's file (replaced at once, never
/// half written). An exit code.
int deliver(CtlSession& session, const CtlArguments& arguments, std::string text) {
    // The file gets exactly the bytes of text, whereas session.out adds a line break when the last
    // one is missing.
    if (const std::string* file = arguments.option("-o")) {
        if (const ApiRet rc = writeFileAtomically(
                *file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
            return session.fail("'" + *file + "' wurde nicht geschrieben (Fehler " +
                                std::to_string(rc) + ")");
        return CTL_EXIT_OK;
    }
    session.out(text);
    return CTL_EXIT_OK;
}

// nullopt means the reason has already been shown, so callers return CTL_EXIT_FAILED without a
// message of their own.
std::optional<std::vector<CallListRow>> readRows(CtlSession& session, const std::string& file,
                                                 CallListKind kind) {
    std::vector<CallListRow> rows;
    if (const ApiRet rc = ReadRecordRows(file, kind, rows)) {
        session.fail("'" + file + "' kann nicht gelesen werden (Fehler " + std::to_string(rc) +
                     ")");
        return std::nullopt;
    }
    return rows;
}

// Option values are checked before names and rows are loaded, and deliver comes last, so a
// mistyped date or number is reported before the rows are read.
int report(CtlSession& session, const CtlArguments& arguments) {
    const std::string& recordFile = arguments.operands.front();
    // option gives null for an absent option, so this dereference depends on --by being given;
    // RegisterReportCommands names it in a list of its own for that.
    const std::optional<ReportGrouping> grouping = ParseReportGrouping(*arguments.option("--by"));
    if (!grouping)
        return session.fail("--by nimmt subscriber, day, month, number oder type");
    std::string error;
    const std::optional<OutputFormat> format = formatOf(arguments, error);
    if (!format)
        return session.fail(error);
    ReportFilter filter;
    // Each pair ties an option to the filter field it fills, so both dates share one parser and
    // one error text. An absent option leaves its bound empty, which also skips the order check
    // below.
    for (const auto& [option, bound] : {std::pair{"--from", &filter.from}, {"--to", &filter.to}}) {
        if (const std::string* text = arguments.option(option)) {
            *bound = ParseReportDate(*text);
            if (!*bound)
                return session.fail(std::string(option) + " erwartet ein Datum wie 2026-04-03 " +
                                    "oder 03.04.2026, nicht '" + *text + "'");
        }
    }
    // Equal dates pass; only a reversed range such as 2026-05-01 to 2026-04-03 is refused.
    if (filter.from && filter.to && *filter.from > *filter.to)
        return session.fail("--from liegt nach --to");
    if (const std::string* text = arguments.option("--subscriber")) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        // The whole text must be a number: "12a" stops at the a, while "-1" and an empty text give
        // an error code. The limit is checked before the cast to eight bits, which would turn 300
        // into 44.
        if (ec != std::errc() || end != text->data() + text->size() || value > kMaxSubscriber)
            return session.fail("--subscriber erwartet eine Teilnehmernummer von 0 bis 99");
        filter.subscriber = static_cast<std::uint8_t>(value);
    }
    CallListKind kind = CallListKind::CALLS_LOG;
    if (const auto reason = RecordFileKind(recordFile, arguments.option("--kind"), kind))
        return session.fail(*reason);
    std::unique_ptr<FileSpeedDialNames> names;
    if (!LoadCtlNames(session, arguments, names))
        return CTL_EXIT_FAILED;
    const auto rows = readRows(session, recordFile, kind);
    if (!rows)
        return CTL_EXIT_FAILED;
    const CallReport result = BuildCallReport(kind, *rows, *grouping, filter, names.get());
    switch (*format) {
    case OutputFormat::Csv:
        return deliver(session, arguments, FormatReportCsv(result));
    case OutputFormat::Json:
        return deliver(session, arguments, FormatReportJson(result));
    default:
        return deliver(session, arguments, FormatReportText(result));
    }
}

} // namespace

// "--format text" alone still means the text table. A name such as "xml" does lead to
// ExportRecordsFor, where formatOf refuses it with the list of valid ones.
bool WantsExportFor(const CtlArguments& arguments) {
    const std::string* format = arguments.option("--format");
    return (format && *format != "text") || arguments.option("--sqlite");
}

// Has two separate routes: --sqlite hands the record file's path to the database export and
// returns, while CSV and JSON read the rows, build the table in memory and share deliver with
// report.
int ExportRecordsFor(CtlSession& session, const CtlArguments& arguments) {
    const std::string& recordFile = arguments.operands.front();
    std::string error;
    const std::optional<OutputFormat> format = formatOf(arguments, error);
    if (!format)
        return session.fail(error);
    CallListKind kind = CallListKind::CALLS_LOG;
    if (const auto reason = RecordFileKind(recordFile, arguments.option("--kind"), kind))
        return session.fail(*reason);
    if (const std::string* database = arguments.option("--sqlite")) {
        // These options have no effect on the database route, so they are refused rather than
        // silently ignored.
        if (arguments.option("--format") || arguments.option("-o") || arguments.option("--names"))
            return session.fail("--sqlite schließt --format, --names und -o aus");
        const SqliteExportResult result = ExportRecordsToSqlite(*database, kind, recordFile);
        if (result.error)
            return session.fail(*result.error);
        // Records already in the database are counted apart from the new ones, so exporting the
        // same file again ends in success.
        session.out(std::to_string(result.added) + " Datensätze neu in '" + *database + "', " +
                    std::to_string(result.present) + " waren schon vorhanden");
        return CTL_EXIT_OK;
    }
    std::unique_ptr<FileSpeedDialNames> names;
    if (!LoadCtlNames(session, arguments, names))
        return CTL_EXIT_FAILED;
    auto rows = readRows(session, recordFile, kind);
    if (!rows)
        return CTL_EXIT_FAILED;
    // The rows are moved out, so rows must not be read after this line.
    const RecordSelection selection = SelectionOfRows(std::move(*rows), names.get());
    std::string text;
    // Gathers the table in one string, so that deliver can replace the file of -o in a single
    // step. Appending has no failure to report, hence the constant true.
    const ExportSink collect = [&text](std::string_view piece) {
        text += piece;
        return true;
    };
    // Text does not get this far when the caller has asked WantsExportFor: it lets text through
    // only together with --sqlite, which has returned above. Whatever is not Json is therefore
    // Csv.
    if (*format == OutputFormat::Json)
        WriteJsonTable(kind, selection, collect);
    else
        WriteCsvTable(kind, selection, collect);
    return deliver(session, arguments, std::move(text));
}

void RegisterReportCommands(CtlRegistry& registry) {
    registry.add({{"report"},
                  "report DATENDATEI --by subscriber|day|month|number|type [--from DATUM] "
                  "[--to DATUM] [--subscriber N] [--names DATEI.kwz] [--format text|csv|json] "
                  "[--kind log|1000|75] [-o DATEI]",
                  {"--by", "--from", "--to", "--subscriber", "--names", "--format", "--kind", "-o"},
                  {"--by"},
                  1,
                  report});
}

} // namespace orvel
