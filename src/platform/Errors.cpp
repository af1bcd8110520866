/*
 * Turns errno values into the program's return codes, and return codes into German message and
 * help texts. Three constant tables hold the data: errno rows, message rows and help rows. A
 * failed system call goes through apiRetFromErrno, or apiRetFromPathErrno when a path is known;
 * the resulting code can then be given to getSystemMessage for the short text or getSystemHelpText
 * for a wrapped explanation with an action. Both text functions fill their output even for a code
 * without a message, and report that case through their own return value. Nothing here keeps state
 * between calls.
 */
#include "platform/Errors.h"

#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace orvel {
namespace {

// ---------------------------------------------------------------------------------------------
// errno -> return code
//
// A row with op Other applies to every operation; a row for a specific op takes precedence.
// Choices worth knowing:
// - ENOENT is "file not found"; apiRetFromPathErrno turns it into "path not found" when the
//   directory part is missing, which is how the messages tell the two apart.
// - EISDIR and ENOTEMPTY are access denied: opening or deleting a directory as if it were a file
//   is refused that way.
// - EROFS is write protect (19), not access denied: the medium refuses writes, so changing the
//   file's attributes would not help, and the message should say so.
// - EWOULDBLOCK comes from a non-blocking flock when another open holds the file; with EBUSY and
//   ETXTBSY it is a sharing violation.
// - EFBIG joins ENOSPC and EDQUOT as disk full: the data does not fit either way.
// - EIO is a read fault while reading and a write fault while writing (or flushing, which is
//   reported as Write), a general failure otherwise.
// - ENOTSUP, E2BIG and ENOSPC have their own meaning for extended attributes.
// - Anything not listed is "cannot open" for an open and a general failure otherwise.
struct ErrnoRow {
    int err;
    ErrnoOp op;
    ApiRet code;
};

// No row names ErrnoOp::Open, so an open gets the general row of its errno: EIO on an open is
// ERROR_GEN_FAILURE. An errno that has only specific rows would count as unlisted for the other
// operations, which is why ENOSPC, EIO, ENOTSUP and E2BIG each have an Other row as well. On Linux
// EWOULDBLOCK and EAGAIN are the same number, so EAGAIN ends up as a sharing violation too.
constexpr ErrnoRow kErrnoTable[] = {
    {ENOENT, ErrnoOp::Other, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ErrnoOp::Other, ERROR_PATH_NOT_FOUND},
    {ELOOP, ErrnoOp::Other, ERROR_PATH_NOT_FOUND},
    {EACCES, ErrnoOp::Other, ERROR_ACCESS_DENIED},
    {EPERM, ErrnoOp::Other, ERROR_ACCESS_DENIED},
    {EISDIR, ErrnoOp::Other, ERROR_ACCESS_DENIED},
    {ENOTEMPTY, ErrnoOp::Other, ERROR_ACCESS_DENIED},
    {EROFS, ErrnoOp::Other, ERROR_WRITE_PROTECT},
    {EWOULDBLOCK, ErrnoOp::Other, ERROR_SHARING_VIOLATION},
    {EBUSY, ErrnoOp::Other, ERROR_SHARING_VIOLATION},
    {ETXTBSY, ErrnoOp::Other, ERROR_SHARING_VIOLATION},
    {EDEADLK, ErrnoOp::Other, ERROR_LOCK_VIOLATION},
    {ENOSPC, ErrnoOp::ExtendedAttribute, ERROR_EAS_DIDNT_FIT},
    {ENOSPC, ErrnoOp::Other, ERROR_DISK_FULL},
    {EDQUOT, ErrnoOp::Other, ERROR_DISK_FULL},
    {EFBIG, ErrnoOp::Other, ERROR_DISK_FULL},
    {EEXIST, ErrnoOp::Other, ERROR_FILE_EXISTS},
    {ENAMETOOLONG, ErrnoOp::Other, ERROR_FILENAME_EXCED_RANGE},
    {EMFILE, ErrnoOp::Other, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ErrnoOp::Other, ERROR_TOO_MANY_OPEN_FILES},
    {EBADF, ErrnoOp::Other, ERROR_INVALID_HANDLE},
    {ENOMEM, ErrnoOp::Other, ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, ErrnoOp::Other, ERROR_INVALID_PARAMETER},
    {EIO, ErrnoOp::Read, ERROR_READ_FAULT},
    {EIO, ErrnoOp::Write, ERROR_WRITE_FAULT},
    {EIO, ErrnoOp::Other, ERROR_GEN_FAILURE},
    {ENXIO, ErrnoOp::Other, ERROR_NOT_READY},
    {ENODEV, ErrnoOp::Other, ERROR_NOT_READY},
    {ENOMEDIUM, ErrnoOp::Other, ERROR_NOT_READY},
    {EINTR, ErrnoOp::Other, ERROR_INTERRUPT},
    {EXDEV, ErrnoOp::Other, ERROR_NOT_SAME_DEVICE},
    {ESPIPE, ErrnoOp::Other, ERROR_SEEK},
    {EPIPE, ErrnoOp::Other, ERROR_BROKEN_PIPE},
    {ETIMEDOUT, ErrnoOp::Other, ERROR_TIMEOUT},
    {ERANGE, ErrnoOp::Other, ERROR_BUFFER_OVERFLOW},
    {ENOTSUP, ErrnoOp::ExtendedAttribute, ERROR_EAS_NOT_SUPPORTED},
    {ENOTSUP, ErrnoOp::Other, ERROR_NOT_SUPPORTED},
    {E2BIG, ErrnoOp::ExtendedAttribute, ERROR_EAS_DIDNT_FIT},
    {E2BIG, ErrnoOp::Other, ERROR_INVALID_PARAMETER},
};

// Picks the row for an errno in one pass and returns null if there is none. An exact match on the
// operation ends the search at once, while a general row is only remembered. For ENOSPC with
// Write, the ExtendedAttribute row is passed over and the Other row gives ERROR_DISK_FULL; with
// ExtendedAttribute the first of the two rows is returned directly.
const ErrnoRow* findErrnoRow(int err, ErrnoOp op) {
    const ErrnoRow* general = nullptr;
    for (const ErrnoRow& row : kErrnoTable) {
        if (row.err != err)
            continue;
        if (row.op == op)
            return &row;
        // The search goes on after a general row is found, because a specific row may stand
        // further down. This keeps the result independent of the order in which the rows of one
        // errno are listed.
        if (row.op == ErrnoOp::Other && !general)
            general = &row;
    }
    return general;
}

// ---------------------------------------------------------------------------------------------
// Return code -> German message text. %1..%9 are insertion strings; the error report passes
// "???" as the first and its context (usually a file name) as the second, so texts that name the
// object use %2.
struct MessageRow {
    ApiRet code;
    std::string_view text;
};

// The rows for ERROR_MR_MID_NOT_FOUND and ERROR_MR_INV_IVCOUNT must stay: the functions below use
// the result of findMessage for these two codes without a null check. If a code were listed twice,
// the first row would win. The texts are UTF-8, and a line break inside one is part of the message
// as getSystemMessage returns it.
constexpr MessageRow kMessages[] = {
    {NO_ERROR, "Die Funktion wurde ordnungsgemäß ausgeführt."},
    {ERROR_INVALID_FUNCTION, "Die Funktion ist ungültig."},
    {ERROR_FILE_NOT_FOUND, "Die Datei wurde nicht gefunden."},
    {ERROR_PATH_NOT_FOUND, "Der Pfad wurde nicht gefunden."},
    {ERROR_TOO_MANY_OPEN_FILES, "Es sind zu viele Dateien geöffnet."},
    {ERROR_ACCESS_DENIED, "Der Zugriff wurde verweigert."},
    {ERROR_INVALID_HANDLE, "Die Dateikennung ist ungültig."},
    {ERROR_NOT_ENOUGH_MEMORY,
     "Es ist nicht genügend Speicher verfügbar, um diese Funktion auszuführen."},
    {ERROR_INVALID_ACCESS, "Der Zugriffscode ist ungültig."},
    {ERROR_INVALID_DRIVE, "Das angegebene Laufwerk ist ungültig."},
    {ERROR_CURRENT_DIRECTORY, "Das aktuelle Verzeichnis kann nicht entfernt werden."},
    {ERROR_NOT_SAME_DEVICE, "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden."},
    {ERROR_NO_MORE_FILES, "Es sind keine weiteren Dateien vorhanden."},
    {ERROR_WRITE_PROTECT, "Der Datenträger ist schreibgeschützt.\n"
                          "Auf diesen Datenträger kann nicht geschrieben werden."},
    {ERROR_NOT_READY, "Das Laufwerk oder Gerät ist nicht bereit.\n"
                      "Prüfen Sie, ob der Datenträger eingelegt und das Gerät angeschlossen und "
                      "eingeschaltet ist."},
    {ERROR_CRC, "Die Daten sind fehlerhaft (Prüfsummenfehler)."},
    {ERROR_SEEK, "Die angegebene Position auf dem Datenträger kann nicht erreicht werden."},
    {ERROR_WRITE_FAULT, "Beim Schreiben auf das Gerät ist ein Fehler aufgetreten."},
    {ERROR_READ_FAULT, "Beim Lesen vom Gerät ist ein Fehler aufgetreten."},
    {ERROR_GEN_FAILURE, "Ein an das System angeschlossenes Gerät funktioniert nicht."},
    {ERROR_SHARING_VIOLATION, "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem "
                              "anderen Prozess benutzt wird."},
    {ERROR_LOCK_VIOLATION, "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer "
                           "Prozess sie gesperrt hat."},
    {ERROR_HANDLE_EOF, "Das Ende der Datei wurde erreicht."},
    {ERROR_HANDLE_DISK_FULL, "Der Datenträger ist voll."},
    {ERROR_NOT_SUPPORTED, "Die Anforderung wird nicht unterstützt."},
    {ERROR_FILE_EXISTS, "Die Datei ist bereits vorhanden."},
    {ERROR_CANNOT_MAKE, "Das Verzeichnis oder die Datei %2 kann nicht erstellt werden."},
    {ERROR_INVALID_PARAMETER, "Der Parameter ist ungültig."},
    {ERROR_INTERRUPT, "Ein Systemaufruf wurde unterbrochen."},
    {ERROR_DEVICE_IN_USE, "Das Gerät wird bereits von einem anderen Prozess benutzt."},
    {ERROR_DRIVE_LOCKED, "Das Laufwerk ist von einem anderen Prozess gesperrt."},
    {ERROR_BROKEN_PIPE, "Die Pipe wurde beendet."},
    {ERROR_OPEN_FAILED, "Die Einheit oder Datei %2 kann nicht geöffnet werden."},
    {ERROR_BUFFER_OVERFLOW, "Der Puffer ist für den Wert zu klein."},
    {ERROR_DISK_FULL, "Auf dem Datenträger ist nicht genügend Speicherplatz vorhanden."},
    {ERROR_SEM_TIMEOUT, "Die Wartezeit für das Semaphor ist abgelaufen."},
    {ERROR_INSUFFICIENT_BUFFER, "Der an einen Systemaufruf übergebene Datenbereich ist zu klein."},
    {ERROR_INVALID_NAME,
     "Der Dateiname, Verzeichnisname oder die Datenträgerbezeichnung ist ungültig."},
    {ERROR_NEGATIVE_SEEK, "Der Dateizeiger kann nicht vor den Anfang der Datei gesetzt werden."},
    {ERROR_BUSY, "Die angeforderte Ressource wird gerade benutzt."},
    {ERROR_FILENAME_EXCED_RANGE, "Der Dateiname oder die Dateinamenerweiterung ist zu lang."},
    {ERROR_PIPE_BUSY, "Alle Instanzen der Pipe sind belegt."},
    {ERROR_EA_LIST_INCONSISTENT, "Die Liste der erweiterten Attribute ist widersprüchlich."},
    {ERROR_DIRECTORY, "Der Verzeichnisname ist ungültig."},
    {ERROR_EAS_DIDNT_FIT,
     "Die erweiterten Attribute haben nicht in den vorgesehenen Bereich gepasst."},
    {ERROR_EA_FILE_CORRUPT, "Die Datei mit den erweiterten Attributen ist beschädigt."},
    {ERROR_EA_TABLE_FULL, "Die Tabelle der erweiterten Attribute ist voll."},
    {ERROR_INVALID_EA_HANDLE, "Die Kennung des erweiterten Attributs ist ungültig."},
    {ERROR_EAS_NOT_SUPPORTED, "Das Dateisystem unterstützt keine erweiterten Attribute."},
    {ERROR_NOT_OWNER, "Der aufrufende Thread ist nicht Eigner des Semaphors."},
    {ERROR_TOO_MANY_POSTS, "Das Semaphor wurde zu oft gesetzt."},
    {ERROR_ALREADY_POSTED, "Das Ereignissemaphor ist bereits gesetzt."},
    {ERROR_ALREADY_RESET, "Das Ereignissemaphor ist bereits zurückgesetzt."},
    {ERROR_SEM_BUSY, "Das Semaphor ist belegt."},
    {ERROR_MR_MID_NOT_FOUND, "Die Nachricht %1 wurde in der Nachrichtendatei %2 nicht gefunden."},
    {ERROR_MR_UN_ACC_MSGF, "Auf die Nachrichtendatei kann nicht zugegriffen werden."},
    {ERROR_MR_INV_IVCOUNT, "Die Anzahl der Einfügungstexte ist ungültig."},
    {ERROR_TIMEOUT, "Die Wartezeit ist abgelaufen."},
};

// Return code -> explanation and action for the help panel. Codes without a row get their
// message as the explanation and a general action; every message with placeholders has a row, so
// no help text shows an unfilled "???".
struct HelpRow {
    ApiRet code;
    // Explanation and action go into the help text without insert expansion, so a placeholder
    // written here would show up literally as "%2".
    std::string_view explanation;
    std::string_view action;
};

// Besides being shared wording, this is the action shown for a code that has a message but no help
// row.
constexpr std::string_view kRetryOrAskAction =
    "Wiederholen Sie den Vorgang. Tritt der Fehler erneut auf, notieren Sie den Returncode und "
    "wenden Sie sich an Ihren Systembetreuer.";
constexpr std::string_view kIoFaultAction =
    "Wiederholen Sie den Vorgang. Tritt der Fehler erneut auf, prüfen Sie den Datenträger bzw. "
    "das Gerät und seine Verbindung.";
constexpr std::string_view kFreeResourcesAction =
    "Schließen Sie nicht benötigte Programme und wiederholen Sie den Vorgang.";
constexpr std::string_view kDiskFullAction =
    "Löschen Sie nicht mehr benötigte Dateien oder wählen Sie einen anderen Datenträger, und "
    "wiederholen Sie den Vorgang.";

// A row takes effect only if kMessages lists the same code, because getSystemHelpText looks for
// the message first and gives up without one. A new code therefore needs its message row before a
// help row is of use.
constexpr HelpRow kHelp[] = {
    {ERROR_FILE_NOT_FOUND, "Die angegebene Datei ist nicht vorhanden.",
     "Prüfen Sie den Dateinamen und das Verzeichnis und wiederholen Sie den Vorgang."},
    {ERROR_PATH_NOT_FOUND,
     "Ein Verzeichnis des angegebenen Pfads ist nicht vorhanden, oder ein Teil des Pfads ist "
     "kein Verzeichnis.",
     "Prüfen Sie den Pfad, legen Sie fehlende Verzeichnisse an und wiederholen Sie den Vorgang."},
    {ERROR_TOO_MANY_OPEN_FILES,
     "Das Programm oder das System hat die höchste zulässige Anzahl geöffneter Dateien erreicht.",
     kFreeResourcesAction},
    {ERROR_ACCESS_DENIED,
     "Die Datei oder das Verzeichnis darf nicht in der gewünschten Weise benutzt werden. "
     "Mögliche Ursachen sind fehlende Zugriffsrechte, eine schreibgeschützte Datei oder ein "
     "Verzeichnis an der Stelle, an der eine Datei erwartet wird.",
     "Prüfen Sie den Namen und die Zugriffsrechte und wiederholen Sie den Vorgang."},
    {ERROR_NOT_ENOUGH_MEMORY, "Für die Funktion steht nicht genügend Speicher zur Verfügung.",
     kFreeResourcesAction},
    {ERROR_WRITE_PROTECT, "Der Datenträger oder das Dateisystem lässt nur Lesezugriffe zu.",
     "Heben Sie den Schreibschutz auf oder wählen Sie einen anderen Datenträger."},
    {ERROR_NOT_READY,
     "Das Laufwerk oder Gerät antwortet nicht. Möglicherweise ist kein Datenträger eingelegt "
     "oder das Gerät ist nicht angeschlossen oder ausgeschaltet.",
     "Legen Sie den Datenträger ein bzw. schließen Sie das Gerät an und schalten Sie es ein, und "
     "wiederholen Sie den Vorgang."},
    {ERROR_WRITE_FAULT,
     "Beim Schreiben ist ein Ein-/Ausgabefehler des Datenträgers oder Geräts "
     "aufgetreten.",
     kIoFaultAction},
    {ERROR_READ_FAULT,
     "Beim Lesen ist ein Ein-/Ausgabefehler des Datenträgers oder Geräts "
     "aufgetreten.",
     kIoFaultAction},
    {ERROR_GEN_FAILURE, "Ein Datenträger oder Gerät hat einen Fehler gemeldet.", kIoFaultAction},
    {ERROR_SHARING_VIOLATION,
     "Die Datei wird von einem anderen Prozess benutzt, der den gleichzeitigen Zugriff nicht "
     "erlaubt.",
     "Warten Sie, bis der andere Prozess die Datei freigegeben hat, oder beenden Sie ihn, und "
     "wiederholen Sie den Vorgang."},
    {ERROR_LOCK_VIOLATION, "Ein anderer Prozess hat die Datei für sich gesperrt.",
     "Warten Sie, bis der andere Prozess die Sperre aufgehoben hat, und wiederholen Sie den "
     "Vorgang."},
    {ERROR_HANDLE_DISK_FULL, "Auf dem Datenträger ist kein freier Speicherplatz mehr vorhanden.",
     kDiskFullAction},
    {ERROR_FILE_EXISTS, "Eine Datei mit diesem Namen ist bereits vorhanden.",
     "Wählen Sie einen anderen Namen oder löschen Sie die vorhandene Datei."},
    {ERROR_CANNOT_MAKE,
     "Das Verzeichnis oder die Datei kann nicht angelegt werden. Möglicherweise ist der Name "
     "bereits vergeben oder im Verzeichnis ist kein Platz mehr.",
     "Prüfen Sie den Namen und das Verzeichnis und wiederholen Sie den Vorgang."},
    {ERROR_DEVICE_IN_USE, "Das Gerät wird von einem anderen Prozess benutzt.",
     "Beenden Sie das Programm, das das Gerät benutzt, und wiederholen Sie den Vorgang."},
    {ERROR_OPEN_FAILED, "Die Einheit oder Datei kann nicht geöffnet werden.",
     "Prüfen Sie den Namen und die Zugriffsrechte und ob das Gerät vorhanden ist, und "
     "wiederholen Sie den Vorgang."},
    {ERROR_DISK_FULL,
     "Auf dem Datenträger ist nicht genügend freier Speicherplatz für die Daten vorhanden.",
     kDiskFullAction},
    {ERROR_FILENAME_EXCED_RANGE,
     "Der Dateiname oder der Pfad ist länger, als das Dateisystem erlaubt.",
     "Verwenden Sie einen kürzeren Namen."},
    {ERROR_EAS_NOT_SUPPORTED,
     "Das Dateisystem, auf dem die Datei liegt, kann keine erweiterten Attribute speichern.",
     "Legen Sie die Datei auf einem Dateisystem mit erweiterten Attributen ab, wenn diese "
     "benötigt werden."},
    {ERROR_MR_MID_NOT_FOUND, "Für diesen Returncode enthält die Nachrichtendatei keinen Text.",
     "Notieren Sie den Returncode und wenden Sie sich an Ihren Systembetreuer."},
    {ERROR_TIMEOUT, "Ein Vorgang wurde nicht in der vorgesehenen Zeit beendet.",
     "Prüfen Sie die Verbindung bzw. das Gerät und wiederholen Sie den Vorgang."},
};

// Stands in for an insert that the text asks for but the caller did not pass.
constexpr std::string_view kMissingInsert = "???";
// The trailing space makes the label a word of its own for the wrapping, so it counts towards the
// width of the first line: "Erklärung:" takes 10 characters there, although it is 11 bytes long.
constexpr std::string_view kExplanationLabel = "Erklärung: ";
constexpr std::string_view kActionLabel = "Aktion: ";
// The help panel shows its text unformatted, so the lines are wrapped here.
constexpr std::size_t kHelpLineWidth = 72;

// Linear search that returns a pointer into the constant table, valid for the whole run of the
// program, or null for an unlisted code.
const MessageRow* findMessage(ApiRet code) {
    const auto it = std::find_if(std::begin(kMessages), std::end(kMessages),
                                 [code](const MessageRow& row) { return row.code == code; });
    return it == std::end(kMessages) ? nullptr : it;
}

// Null is an ordinary result here: it tells getSystemHelpText to build the explanation from the
// message instead.
const HelpRow* findHelp(ApiRet code) {
    const auto it = std::find_if(std::begin(kHelp), std::end(kHelp),
                                 [code](const HelpRow& row) { return row.code == code; });
    return it == std::end(kHelp) ? nullptr : it;
}

// Zero is excluded because inserts are numbered from 1; "%0" in a text is copied as it stands.
bool isInsertDigit(char c) {
    return c >= '1' && c <= '9';
}

// Replaces %1..%9 in one pass, so an insertion string that itself contains "%2" stays as given.
std::string expandInserts(std::string_view text, std::span<const std::string_view> inserts) {
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length test comes before the look at the next character, so a percent sign at the
        // very end of the text is copied literally. Just one digit is taken: "%12" means insert 1
        // followed by the character "2".
        if (text[i] == '%' && i + 1 < text.size() && isInsertDigit(text[i + 1])) {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            out += index < inserts.size() ? inserts[index] : kMissingInsert;
            // Steps over the digit; the loop's own increment covers one character only, so without
            // this the digit would appear after the inserted text.
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Builds the substitute text for a code without a message, with the code in decimal as %1 and the
// name of the message file as %2.
std::string notFoundText(ApiRet code, std::string_view messageFile) {
    // The number needs a named string, because the inserts are only views and must stay valid
    // until expandInserts has copied them.
    const std::string number = std::to_string(code);
    const std::string_view inserts[] = {number, messageFile};
    return expandInserts(findMessage(ERROR_MR_MID_NOT_FOUND)->text, inserts);
}

// UTF-8 bytes after the first of a character have the top bits 10. The letter ä is C3 A4: C3
// masked with C0 gives C0, so it starts a character, while A4 gives 80 and is a continuation.
bool isUtf8Continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0u) == 0x80u;
}

// Counts the bytes that start a character, so "für" has length 3 although it takes 4 bytes. Each
// code point counts as one column.
std::size_t displayLength(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !isUtf8Continuation(c); }));
}

// Word-wraps one paragraph at kHelpLineWidth characters (not bytes: the texts are UTF-8).
void appendWrapped(std::string& out, std::string_view paragraph) {
    // Holds the width of the current line in characters and starts at 0 on each call, so the
    // caller must have ended the previous line itself.
    std::size_t lineLength = 0;
    while (!paragraph.empty()) {
        const auto space = paragraph.find(' ');
        const std::string_view word = paragraph.substr(0, space);
        // The case without a further space has to be handled apart: npos + 1 wraps round to 0, so
        // substr would return the same paragraph again and the loop would never end.
        paragraph =
            space == std::string_view::npos ? std::string_view{} : paragraph.substr(space + 1);
        const std::size_t wordLength = displayLength(word);
        // The 1 is the space before the word. With 65 characters on the line, a word of 6 makes 72
        // and still fits, while one of 7 makes 73 and moves to the next line. The test for a
        // non-empty line lets a word longer than the width stand on a line of its own without an
        // empty line before it; such a word is not split.
        if (lineLength > 0 && lineLength + 1 + wordLength > kHelpLineWidth) {
            out += '\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += ' ';
            ++lineLength;
        }
        out += word;
        lineLength += wordLength;
    }
}

// Wraps each piece between line breaks separately and puts the breaks back. An empty piece adds
// nothing, so "\n\n" survives as the blank line between explanation and action. Text that ends in
// a line break is fine too: substr at the end position gives an empty piece, and the next pass
// returns.
std::string wrapLines(std::string_view text) {
    std::string out;
    while (true) {
        const auto end = text.find('\n');
        appendWrapped(out, text.substr(0, end));
        if (end == std::string_view::npos)
            return out;
        out += '\n';
        text = text.substr(end + 1);
    }
}

} // namespace

// Zero is answered before the table is searched, since it would otherwise count as an unlisted
// error and come back as a failure. The operation matters twice: in choosing the row and in
// choosing the fallback when there is none.
ApiRet apiRetFromErrno(int err, ErrnoOp op) {
    if (err == 0)
        return NO_ERROR;
    if (const ErrnoRow* row = findErrnoRow(err, op))
        return row->code;
    return op == ErrnoOp::Open ? ERROR_OPEN_FAILED : ERROR_GEN_FAILURE;
}

// Refines ENOENT only; other errors and an empty path keep the code from the table. If opening a
// file fails with ENOENT and its directory exists, the result stays ERROR_FILE_NOT_FOUND; if the
// directory is missing as well, it becomes ERROR_PATH_NOT_FOUND. The call to stat may change
// errno, which does no harm here because the error to translate was passed in by value.
ApiRet apiRetFromPathErrno(int err, const std::string& path, ErrnoOp op) {
    const ApiRet code = apiRetFromErrno(err, op);
    if (err != ENOENT || path.empty())
        return code;
    struct stat info {};
    const std::string directory = directoryOfPath(path);
    // The mode is looked at only after stat has succeeded and filled info. A directory that cannot
    // be examined for whatever reason is treated like a missing one.
    if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return ERROR_PATH_NOT_FOUND;
    return code;
}

// Writes text on every path, so the caller has something to show even on failure. The return value
// tells about the lookup and not about the code asked for: NO_ERROR means that the text belongs to
// that code.
ApiRet getSystemMessage(ApiRet code, std::span<const std::string_view> inserts, std::string& text) {
    // The number of inserts is checked before the code is looked up, so with too many inserts even
    // an unknown code gives ERROR_MR_INV_IVCOUNT.
    if (inserts.size() > MAX_MESSAGE_INSERTS) {
        text = expandInserts(findMessage(ERROR_MR_INV_IVCOUNT)->text, {});
        return ERROR_MR_INV_IVCOUNT;
    }
    const MessageRow* row = findMessage(code);
    if (!row) {
        text = notFoundText(code, SYSTEM_MESSAGE_FILE);
        return ERROR_MR_MID_NOT_FOUND;
    }
    text = expandInserts(row->text, inserts);
    return NO_ERROR;
}

// Prefers the help row and otherwise makes do with the message as the explanation and the general
// action. An unlisted code gets the wrapped "not found" sentence, without labels, and
// ERROR_MR_MID_NOT_FOUND.
ApiRet getSystemHelpText(ApiRet code, std::string& text) {
    const MessageRow* message = findMessage(code);
    if (!message) {
        text = wrapLines(notFoundText(code, SYSTEM_HELP_FILE));
        return ERROR_MR_MID_NOT_FOUND;
    }
    std::string body;
    if (const HelpRow* help = findHelp(code)) {
        body = std::string(kExplanationLabel) + std::string(help->explanation) + "\n\n" +
               std::string(kActionLabel) + std::string(help->action);
    } else {
        std::string explanation = expandInserts(message->text, {});
        // The message's own line breaks would cut the explanation into separate lines, so they
        // become spaces and the whole text is wrapped afresh as one paragraph.
        std::replace(explanation.begin(), explanation.end(), '\n', ' ');
        body = std::string(kExplanationLabel) + explanation + "\n\n" + std::string(kActionLabel) +
               std::string(kRetryOrAskAction);
    }
    // Wrapping comes last, when the labels are already in place, so that their width is counted as
    // well.
    text = wrapLines(body);
    return NO_ERROR;
}

} // namespace orvel
