// orvelctl's data commands: read a data set from the exchange into a file, write a file to the
// exchange (optionally saving the exchange's data first and reading them back after), and make a
// new data file.

#include "ctl/CtlCommand.h"
#include "ctl/CtlSession.h"
#include "ctl/CtlText.h"
#include "data/DataFiles.h"
#include "link/TransferJobs.h"
#include "link/TransferStart.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "textform/SafeWrite.h"

namespace orvel {
namespace {

// The option is dereferenced unchecked, so only commands whose registry entry lists -o as required
// may call this, directly or through saved.
const std::string& outputName(const CtlArguments& arguments) {
    return *arguments.option("-o");
}

// Subscriber data mean nothing without the configuration that numbers the subscribers.
bool loadConfiguration(CtlSession& session, const CtlArguments& arguments) {
    const std::string* name = arguments.option("--config");
    return !name || session.load(session.context().configuration, *name);
}

int saved(CtlSession& session, DataSet& dataSet, const CtlArguments& arguments) {
    return session.save(dataSet, outputName(arguments)) ? CTL_EXIT_OK : CTL_EXIT_FAILED;
}

int readConfiguration(CtlSession& session, const CtlArguments& arguments) {
    // A non-zero code ends the command before saved runs, so a failed read does not touch the
    // output file.
    if (const int code = session.transfer(TAG_READ_CONFIGURATION))
        return code;
    return saved(session, session.context().configuration, arguments);
}

int readSpeedDial(CtlSession& session, const CtlArguments& arguments) {
    // The old file is loaded into the same data set that the transfer then fills, so the load must
    // come first; afterwards it would replace the numbers just read.
    DataSet& speedDial = session.context().speedDial;
    // Names exist only in files: an older file gives them back to the numbers still there.
    if (const std::string* names = arguments.option("--names");
        names && !session.load(speedDial, *names))
        return CTL_EXIT_FAILED;
    if (const int code = session.transfer(TAG_READ_SPEED_DIAL))
        return code;
    return saved(session, speedDial, arguments);
}

// Here --config is optional: without it loadConfiguration succeeds and loads nothing, and the
// transfer has to work from the configuration in the context or read one first.
int readSubscribers(CtlSession& session, const CtlArguments& arguments) {
    if (!loadConfiguration(session, arguments))
        return CTL_EXIT_FAILED;
    if (const int code = session.transfer(TAG_READ_SUBSCRIBERS))
        return code;
    return saved(session, session.context().subscribers, arguments);
}

// The exchange's data of the kind, saved in directory before the write changes them.
int backUp(CtlSession& session, DataSetKind kind, const std::string& directory) {
    // Checked before the transfer, so a mistyped directory is reported without contacting the
    // exchange.
    if (!isDirectory(directory))
        return session.fail("'" + directory + "' ist kein Verzeichnis; nichts geschrieben");
    int code = CTL_EXIT_OK;
    // The empty like leaves the header alone. Only success matters here: the returned copy is
    // dropped, and the data set in the context, which the read filled, is what gets saved below.
    if (!ReadFromExchange(session, kind, {}, code))
        return code == CTL_EXIT_OK ? CTL_EXIT_FAILED : code;
    const CtlOptions& options = session.options();
    // The argument of value_or is evaluated even when com is set, so the stored port settings are
    // loaded either way; their number is used only when com is empty.
    const std::string exchange = BackupExchangeName(
        options.device.value_or(""),
        options.com.value_or(session.context().ports[kConfigPort].load().comNumber()));
    const std::string path = BackupFilePath(directory, exchange, kind, currentClock().now());
    if (!session.save(DataSetOf(session.context(), kind), path))
        return CTL_EXIT_FAILED;
    session.note("Gesichert: " + path);
    return CTL_EXIT_OK;
}

// Reads the data back and names every field the exchange holds other than written.
int verify(CtlSession& session, DataSetKind kind, const std::vector<std::uint8_t>& written) {
    // The read keeps the speed-dial names of the data set, which the exchange does not hold.
    int code = CTL_EXIT_OK;
    // Giving written as like puts its header text into the bytes read back, so the header cannot
    // show up as a difference.
    const auto readBack = ReadFromExchange(session, kind, written, code);
    if (!readBack)
        return code == CTL_EXIT_OK ? CTL_EXIT_FAILED : code;
    const std::vector<std::string> differences = VerifyDifferences(written, *readBack);
    if (differences.empty()) {
        session.note("Geprüft: die Anlage hält die geschriebenen Daten.");
        return CTL_EXIT_OK;
    }
    std::string text = "Prüfung nach dem Schreiben: die Anlage hält andere Daten (geschrieben -> "
                       "gelesen):";
    for (const std::string& line : differences)
        text += "\n  " + line;
    // The data have already been written at this point; the failed exit code reports the mismatch
    // and undoes nothing.
    return session.fail(text);
}

// The order matters because backup, load, write and verification all work on the same data set in
// the context. The backup's read fills it, so it has to come before the load; the other way round
// the transfer would send the exchange its own old data. A failed backup ends the command before
// anything is written.
int writeDataSet(CtlSession& session, DataSet& dataSet, const CtlArguments& arguments,
                 std::uint32_t tag) {
    const std::string& name = arguments.operands[0];
    const DataSetKind kind = FindTransfer(tag)->dataSet;
    if (const std::string* directory = arguments.option("--backup")) {
        if (const int code = backUp(session, kind, *directory))
            return code;
    }
    if (!session.load(dataSet, name))
        return CTL_EXIT_FAILED;
    // Refused here already, before the port is touched; with --force the transfer's own warning
    // lists the values and is answered Yes.
    if (const auto problems = WriteValueProblems(session.context(), tag);
        !problems.empty() && !session.options().force)
        return session.fail("'" + name + "' enthält ungültige Werte:\n" +
                            ValueProblemsText(problems) + "\n(--force schreibt sie trotzdem)");
    // A copy is needed because the read in verify replaces dataSet.content; without it the data
    // read back would be compared with themselves.
    const std::vector<std::uint8_t> written = dataSet.content;
    if (const int code = session.transfer(tag))
        return code;
    return arguments.option("--verify") ? verify(session, kind, written) : CTL_EXIT_OK;
}

int writeConfiguration(CtlSession& session, const CtlArguments& arguments) {
    return writeDataSet(session, session.context().configuration, arguments,
                        TAG_WRITE_CONFIGURATION);
}

int writeSpeedDial(CtlSession& session, const CtlArguments& arguments) {
    return writeDataSet(session, session.context().speedDial, arguments, TAG_WRITE_SPEED_DIAL);
}

int writeSubscribers(CtlSession& session, const CtlArguments& arguments) {
    // The configuration is needed before writeDataSet starts, since a backup already reads
    // subscriber data and the value check is given the whole context.
    if (!loadConfiguration(session, arguments))
        return CTL_EXIT_FAILED;
    return writeDataSet(session, session.context().subscribers, arguments, TAG_WRITE_SUBSCRIBERS);
}

int newConfiguration(CtlSession& session, const CtlArguments& arguments) {
    NewConfiguration(session.context().configuration);
    return saved(session, session.context().configuration, arguments);
}

int newSpeedDial(CtlSession& session, const CtlArguments& arguments) {
    NewSpeedDial(session.context().speedDial);
    return saved(session, session.context().speedDial, arguments);
}

int newSubscribers(CtlSession& session, const CtlArguments& arguments) {
    AppContext& context = session.context();
    // This has to precede NewSubscriberData, which takes the configuration in the context as its
    // input.
    if (!loadConfiguration(session, arguments))
        return CTL_EXIT_FAILED;
    NewSubscriberData(context.subscribers, context.configuration, false);
    return saved(session, context.subscribers, arguments);
}

} // namespace

// In each entry the first option list holds the options that take a value and the second those
// that must be given; the number after them is the operand count, and a further list holds
// switches without a value. outputName and the operands[0] in writeDataSet are used unchecked and
// depend on these entries.
void RegisterTransferCommands(CtlRegistry& registry) {
    registry.add({{"read", "cfg"}, "read cfg -o DATEI.cfg", {"-o"}, {"-o"}, 0, readConfiguration});
    registry.add({{"read", "kwz"},
                  "read kwz -o DATEI.kwz [--names ALT.kwz]",
                  {"-o", "--names"},
                  {"-o"},
                  0,
                  readSpeedDial});
    registry.add({{"read", "tln"},
                  "read tln -o DATEI.tln [--config DATEI.cfg]",
                  {"-o", "--config"},
                  {"-o"},
                  0,
                  readSubscribers});
    registry.add({{"write", "cfg"},
                  "write cfg DATEI.cfg [--backup VERZEICHNIS] [--verify]",
                  {"--backup"},
                  {},
                  1,
                  writeConfiguration,
                  {"--verify"}});
    registry.add({{"write", "kwz"},
                  "write kwz DATEI.kwz [--backup VERZEICHNIS] [--verify]",
                  {"--backup"},
                  {},
                  1,
                  writeSpeedDial,
                  {"--verify"}});
    // The required list names --config here, while read tln merely accepts it.
    registry.add({{"write", "tln"},
                  "write tln DATEI.tln --config DATEI.cfg [--backup VERZEICHNIS] [--verify]",
                  {"--config", "--backup"},
                  {"--config"},
                  1,
                  writeSubscribers,
                  {"--verify"}});
    registry.add({{"new", "cfg"}, "new cfg -o DATEI.cfg", {"-o"}, {"-o"}, 0, newConfiguration});
    registry.add({{"new", "kwz"}, "new kwz -o DATEI.kwz", {"-o"}, {"-o"}, 0, newSpeedDial});
    registry.add({{"new", "tln"},
                  "new tln -o DATEI.tln --config DATEI.cfg",
                  {"-o", "--config"},
                  {"-o", "--config"},
                  0,
                  newSubscribers});
}

} // namespace orvel
