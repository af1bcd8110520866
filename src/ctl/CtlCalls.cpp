// orvelctl's call-data commands: reading the charge and incoming-call stores into record files,
// capturing the charge printout, and the text table of a record file (its other formats are in
// CtlReports.cpp).

#include "calls/CallCommands.h"
#include "calls/CallExport.h"
#include "calls/CallRows.h"
#include "context/LinkState.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlReports.h"
#include "ctl/CtlSession.h"
#include "platform/File.h"

#include <cstdlib>
#include <string>

namespace orvel {
namespace {

// Shared body of charges and incoming, which differ only in the list kind and the job bit. The
// outcome is checked from the broadest failure to the narrowest: nothing read, read in part, read
// but not fully stored.
int readStore(CtlSession& session, const CtlArguments& arguments, CallListKind kind,
              std::uint32_t jobBit) {
    const std::string& recordFile = arguments.operands.front();
    const bool deleteAfter = arguments.options.contains("--delete");
    StoreReadOutcome outcome;
    // The first callable does the work; the second requests cancellation by setting the job's own
    // bit, shifted by LINK_CANCEL_SHIFT, in the link state. Both capture locals by reference, and
    // outcome is evaluated only after this call returns.
    session.runWorker(
        [&] {
            outcome =
                ReadStoreToFile(session.context(), kind, recordFile, deleteAfter, session.window());
        },
        [&] { session.context().linkState.set(jobBit << LINK_CANCEL_SHIFT); });
    // Tested before the outcome, since an interrupted read may also look incomplete and would then
    // print a failure message for something the user asked for.
    if (session.stopped())
        return session.stopCode();
    if (!outcome.read)
        return session.fail("'" + recordFile + "' wurde nicht gelesen");
    // Printed before the completeness checks, so the text of a partial read still appears ahead of
    // its error.
    session.out(outcome.text);
    if (!outcome.complete)
        return session.fail("die Anlage wurde nicht vollständig gelesen" +
                            std::string(deleteAfter ? "; sie wurde nicht geleert" : ""));
    if (!outcome.stored)
        return session.fail("nicht alle gelesenen Datensätze stehen in '" + recordFile + "'" +
                            (deleteAfter ? "; die Anlage wurde nicht geleert" : ""));
    return CTL_EXIT_OK;
}

int charges(CtlSession& session, const CtlArguments& arguments) {
    return readStore(session, arguments, CallListKind::CALLS_1000, LINK_JOB_READ_CHARGES);
}

int incoming(CtlSession& session, const CtlArguments& arguments) {
    return readStore(session, arguments, CallListKind::CALLS_75, LINK_JOB_READ_INCOMING);
}

int capture(CtlSession& session, const CtlArguments& arguments) {
    AppContext& context = session.context();
    // The variable name is built from the COM number in the port settings, so number 3 gives
    // ORVEL_COM3, and the last argument of setenv replaces an existing value. This has to happen
    // before the worker starts, as setenv may race with environment reads in other threads.
    if (session.options().device) {
        // The printout arrives on the charge-logging port; --device names its tty here.
        const std::string variable =
            "ORVEL_COM" + std::to_string(context.ports[kChargePort].load().comNumber());
        ::setenv(variable.c_str(), session.options().device->c_str(), 1);
    }
    const std::string& callsFile = arguments.operands.front();
    // Probing first reports an unwritable file before any capture begins. A non-zero code means
    // failure and goes into the message.
    if (const ApiRet rc = ProbeCallsFile(callsFile))
        return session.fail("'" + callsFile + "' kann nicht geschrieben werden (Fehler " +
                            std::to_string(rc) + "); es wird nichts aufgezeichnet");
    std::uint32_t calls = 0;
    ApiRet result = NO_ERROR;
    session.note("Gespräche werden aufgezeichnet; Ende mit Strg+C");
    session.runWorker(
        [&] {
            result =
                CaptureCalls(context, callsFile,
                             [&](const CallEntry& entry) {
                                 const CallRow row = BuildCallRow(entry, CallListKind::CALLS_LOG);
                                 std::string line = FormatExportRow(CallListKind::CALLS_LOG, row);
                                 // Strips all trailing newlines. If the line held nothing else,
                                 // the search returns npos, adding 1 wraps to 0, and the whole
                                 // line is erased.
                                 line.erase(line.find_last_not_of('\n') + 1);
                                 session.out(line);
                                 ++calls;
                             },
                             {}, {.notice = [&](const std::string& text) { session.warn(text); }});
        },
        [&] { StopCapture(context); });
    session.note(std::to_string(calls) + " Gespräche aufgezeichnet");
    // Checked before the stop state so that a failed capture is reported even when a signal
    // arrived as well. RunCtlCommandLine still returns the stop code in that case.
    if (result != NO_ERROR)
        return session.fail("die Aufzeichnung wurde abgebrochen: '" + callsFile +
                            "' nimmt keine Gespräche mehr auf");
    return session.stopped() ? session.stopCode() : CTL_EXIT_OK;
}

int exportRecords(CtlSession& session, const CtlArguments& arguments) {
    // Requests that WantsExportFor claims leave here; the rest of this function produces only the
    // plain text table.
    if (WantsExportFor(arguments))
        return ExportRecordsFor(session, arguments);
    const std::string& recordFile = arguments.operands.front();
    CallListKind kind = CallListKind::CALLS_LOG;
    if (const auto reason = RecordFileKind(recordFile, arguments.option("--kind"), kind))
        return session.fail(*reason);
    // Owns the names for the whole export, because ExportRecordFile receives just the raw pointer.
    std::unique_ptr<FileSpeedDialNames> names;
    if (!LoadCtlNames(session, arguments, names))
        return CTL_EXIT_FAILED;
    // The table is built completely in memory before the text file is opened, so an unreadable
    // record file neither creates nor extends the output.
    std::string table;
    if (const ApiRet rc = ExportRecordFile(recordFile, kind, table, names.get()))
        return session.fail("'" + recordFile + "' kann nicht gelesen werden (Fehler " +
                            std::to_string(rc) + ")");
    if (const std::string* textFile = arguments.option("-o")) {
        // Appended, as the list pages export: two exports give two tables in one file.
        File out;
        std::size_t written = 0;
        ApiRet rc = out.open(*textFile, {.access = FileAccess::Write,
                                         .action = FileAction::OpenOrCreate,
                                         .share = FileShare::DenyWrite,
                                         .append = true});
        // Each step runs only if the one before succeeded, so rc keeps the first error. The close
        // is checked too, since a file system may report a failed write only then.
        if (rc == NO_ERROR)
            rc = out.write(
                std::span(reinterpret_cast<const std::uint8_t*>(table.data()), table.size()),
                written);
        if (rc == NO_ERROR)
            rc = out.close();
        if (rc != NO_ERROR)
            return session.fail("'" + *textFile + "' wurde nicht geschrieben (Fehler " +
                                std::to_string(rc) + ")");
        return CTL_EXIT_OK;
    }
    // Only the terminal output loses its trailing newlines; the file branch above writes them. An
    // empty table stays empty, by the same wrap from npos to 0 as in capture.
    table.erase(table.find_last_not_of('\n') + 1);
    session.out(table);
    return CTL_EXIT_OK;
}

} // namespace

// The 1 in each entry is the exact operand count, as no optional operands are given.
// ParseCtlArguments enforces it before a command runs, which is why the handlers can take
// operands.front() without a test.
void RegisterCallCommands(CtlRegistry& registry) {
    registry.add({{"charges"}, "charges DATENDATEI [--delete]", {}, {}, 1, charges, {"--delete"}});
    registry.add(
        {{"incoming"}, "incoming DATENDATEI [--delete]", {}, {}, 1, incoming, {"--delete"}});
    registry.add({{"capture"}, "capture GESPRÄCHSDATEI", {}, {}, 1, capture});
    // --format and --sqlite are not read in exportRecords itself, but they must be listed because
    // ParseCtlArguments refuses options missing from the command's lists.
    registry.add({{"export"},
                  "export DATENDATEI [-o TEXTDATEI] [--kind log|1000|75] [--format text|csv|json] "
                  "[--names DATEI.kwz] | export DATENDATEI --sqlite DATENBANK [--kind log|1000|75]",
                  {"-o", "--kind", "--format", "--names", "--sqlite"},
                  {},
                  1,
                  exportRecords});
}

} // namespace orvel
