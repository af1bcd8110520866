/*
 * Maps window, control and message help ids to help panel numbers, and builds the texts shown for
 * return codes and help failures. The panel lookups all search one table that is built on first
 * use and not changed afterwards. Dialog windows and message boxes share that table but are told
 * apart by a flag, because their id ranges overlap. The failure functions end in a message box,
 * while the return code lookup hands its text back as lines and shows a box only when the lookup
 * fails. Two small helpers count characters and turn a count into a display time.
 */
#include "RyWinLib/RyHelp.h"
#include "RyWinLib/RyText.h"

#include "RyWinLib/RyApiError.h"
#include "platform/Errors.h"
#include "platform/Process.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace orvel {
namespace {

// Every subtable k * 1000 names the extended panel k * 1000 + 1 and maps the window's own id to
// it; the table lists the windows in this order.
constexpr std::uint32_t kSubtableStep = 1000;
constexpr std::uint32_t kMainSubtable = 1000;
constexpr std::uint32_t kMainFrameId = 1;
constexpr std::uint32_t kProductBoxId = 2800;
constexpr std::uint32_t kStandardSizeItem = 1286;
constexpr std::uint32_t kStandardLayoutItem = 1287;
constexpr std::uint32_t kPagesFirstSubtable = 3000;
// Position decides the panel: the first id gets subtable 3000, the next 4000, and so on up to
// 25000 for the 23rd. Reordering or inserting ids moves every later page to another panel, and a
// 24th would run into the service range at 26000.
constexpr std::uint32_t kPageIds[] = {1400, 1500, 300,  2300, 2700, 500,  600,  400,
                                      701,  700,  800,  900,  100,  1000, 1300, 1100,
                                      1200, 1800, 1700, 1750, 1900, 200,  1600};
constexpr std::uint32_t kCallListDialog = 2700;
constexpr std::uint32_t kCallListControl = 256;
constexpr std::uint32_t kCallListControlPanel = 100;
constexpr std::uint32_t kFaxPageId = 3000;
constexpr std::uint32_t kFaxSubtable = 56000;
// The fax page breaks the pattern: its own id leads to 25001, the panel that page 1600 also gets,
// while its other controls fall back to 56001.
constexpr std::uint32_t kFaxPagePanel = 25001;
constexpr std::uint32_t kServiceFirstSubtable = 26000;
constexpr std::uint32_t kServiceIds[] = {2400, 2100, 2500, 2600, 2200};
constexpr std::uint32_t kMessageFirstHelpId = 3000;
constexpr std::uint32_t kMessageLastHelpId = 5300;
constexpr std::uint32_t kMessageHelpStep = 100;
constexpr std::uint32_t kMessageFirstSubtable = 31000;
constexpr std::uint32_t kPrintDialogId = 2900;
constexpr std::uint32_t kPrintSubtable = 55000;
constexpr std::uint32_t kReadResultHelpId = 5400;
constexpr std::uint32_t kReadResultSubtable = 58000;

constexpr const char* kReturnCodeHeading = "Informationen zum Returncode %lu";
constexpr const char* kHelpMessageFile = "OSO001H.MSG";

constexpr std::uint32_t kHintMsPerCharacter = 50;
constexpr std::uint32_t kHintMinimumMs = 5000;

// The single item repeats the extended panel, so the item list is never empty. RyMessageHelpPanel
// relies on that when it takes the first item.
RyHelpTableEntry ownPanelEntry(std::uint32_t windowId, std::uint32_t subtable,
                               bool messageBox = false) {
    return {windowId, subtable, subtable + 1, messageBox, {{windowId, subtable + 1}}};
}

std::vector<RyHelpTableEntry> buildHelpTable() {
    std::vector<RyHelpTableEntry> table;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> mainItems = {
        {kMainFrameId, kMainSubtable + 1},
        {kStandardSizeItem, kMainSubtable + 2},
        {kStandardLayoutItem, kMainSubtable + 3}};
    table.push_back({kMainFrameId, kMainSubtable, kMainSubtable + 1, false, mainItems});
    // Shares the main window's items. Its own id 2800 is not among them, so it reaches panel 1001
    // through the extended panel.
    table.push_back({kProductBoxId, kMainSubtable, kMainSubtable + 1, false, mainItems});

    std::uint32_t subtable = kPagesFirstSubtable;
    for (std::uint32_t page : kPageIds) {
        table.push_back(ownPanelEntry(page, subtable));
        // The call list is the fifth page, so its entry has subtable 7000. Control 256 goes to
        // panel 100 and everything else in the dialog to 7001.
        if (page == kCallListDialog)
            table.back().items.emplace_back(kCallListControl, kCallListControlPanel);
        subtable += kSubtableStep;
    }
    table.push_back(
        {kFaxPageId, kFaxSubtable, kFaxSubtable + 1, false, {{kFaxPageId, kFaxPagePanel}}});

    subtable = kServiceFirstSubtable;
    for (std::uint32_t window : kServiceIds) {
        table.push_back(ownPanelEntry(window, subtable));
        subtable += kSubtableStep;
    }
    subtable = kMessageFirstSubtable;
    // Both ends are included: 3000 gets subtable 31000 and 5300 gets 54000, the last one free
    // before the print dialog at 55000.
    for (std::uint32_t id = kMessageFirstHelpId; id <= kMessageLastHelpId; id += kMessageHelpStep) {
        table.push_back(ownPanelEntry(id, subtable, true));
        subtable += kSubtableStep;
    }
    table.push_back(ownPanelEntry(kPrintDialogId, kPrintSubtable));
    table.push_back(ownPanelEntry(kReadResultHelpId, kReadResultSubtable, true));
    return table;
}

struct NamedError {
    std::uint32_t code;
    const char* name;
};

constexpr NamedError kHelpErrors[] = {
    {0x1001, "HMERR_NO_FRAME_WND_IN_CHAIN"},
    {0x1002, "HMERR_INVALID_ASSOC_APP_WND"},
    {0x1003, "HMERR_INVALID_ASSOC_HELP_INST"},
    {0x1004, "HMERR_INVALID_DESTROY_HELP_INST"},
    {0x1005, "HMERR_NO_HELP_INST_IN_CHAIN"},
    {0x1006, "HMERR_INVALID_HELP_INSTANCE_HDL"},
    {0x1007, "HMERR_INVALID_QUERY_APP_WND"},
    {0x1008, "HMERR_HELP_INST_CALLED_INVALID"},
    {0x1009, "HMERR_HELPTABLE_UNDEFINE"},
    {0x100A, "HMERR_HELP_INSTANCE_UNDEFINE"},
    {0x100B, "HMERR_HELPITEM_NOT_FOUND"},
    {0x100C, "HMERR_INVALID_HELPSUBITEM_SIZE"},
    {0x100D, "HMERR_HELPSUBITEM_NOT_FOUND"},
    {0x2001, "HMERR_INDEX_NOT_FOUND"},
    {0x2002, "HMERR_CONTENT_NOT_FOUND"},
    {0x2003, "HMERR_OPEN_LIB_FILE"},
    {0x2004, "HMERR_READ_LIB_FILE"},
    {0x2005, "HMERR_CLOSE_LIB_FILE"},
    {0x2006, "HMERR_INVALID_LIB_FILE"},
    {0x2007, "HMERR_NO_MEMORY"},
    {0x2008, "HMERR_ALLOCATE_SEGMENT"},
    {0x2009, "HMERR_FREE_MEMORY"},
    {0x2010, "HMERR_PANEL_NOT_FOUND"},
    {0x2011, "HMERR_DATABASE_NOT_OPEN"},
    {0x2013, "HMERR_LOAD_DLL"},
};

/// The lines of a text whose lines end with a carriage return, a line feed or both.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        // Only a carriage return followed by a line feed counts as one line end; the reverse order
        // counts as two.
        const bool pair = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        start = end + (pair ? 2 : 1);
    }
    return lines;
}

} // namespace

const std::vector<RyHelpTableEntry>& RyHelpTable() {
    static const std::vector<RyHelpTableEntry> table = buildHelpTable();
    return table;
}

// The returned pointer stays valid until the program ends, since the table is never modified.
const RyHelpTableEntry* RyHelpTableFind(std::uint32_t windowId) {
    for (const RyHelpTableEntry& entry : RyHelpTable()) {
        // Id 3000 is both the fax page and the first message box, so without the flag test the
        // meaning of a match would depend on table order.
        if (entry.windowId == windowId && !entry.messageBox)
            return &entry;
    }
    return nullptr;
}

// A control without an item of its own gets the window's extended panel. Only an unknown window
// yields no panel.
std::optional<std::uint32_t> RyHelpPanelFor(std::uint32_t windowId, std::uint32_t controlId) {
    const RyHelpTableEntry* entry = RyHelpTableFind(windowId);
    if (!entry)
        return std::nullopt;
    for (const auto& [control, panel] : entry->items) {
        if (control == controlId)
            return panel;
    }
    return entry->extendedPanel;
}

std::optional<std::uint32_t> RyMessageHelpPanel(std::uint32_t helpId) {
    for (const RyHelpTableEntry& entry : RyHelpTable()) {
        if (entry.messageBox && entry.windowId == helpId)
            return entry.items.front().second;
    }
    return std::nullopt;
}

// Never returns nullptr; a code that is not listed gets the general name.
const char* RyHelpMgrErrorName(std::uint32_t code) {
    for (const NamedError& error : kHelpErrors) {
        if (error.code == code)
            return error.name;
    }
    return "HMERR_unbekannt";
}

std::uint32_t RyHelpMgrError(WindowRef window, std::uint32_t code) {
    return RyMessageBox(window, RyHelpMgrErrorName(code), kHelpErrorTitle, 0,
                        MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

std::optional<RyReturnCodeHelpText> RyReturnCodeHelp(WindowRef window, std::string_view title,
                                                     ApiRet rc) {
    std::string text;
    // The box reports the code of the failed lookup, not the rc the user asked about.
    if (const ApiRet lookup = getSystemHelpText(rc, text); lookup != NO_ERROR) {
        RyApiError(window, lookup, title, "DosGetMessage", kHelpMessageFile);
        return std::nullopt;
    }
    RyReturnCodeHelpText help;
    help.heading = RyFormat(kReturnCodeHeading, static_cast<unsigned long>(rc));
    help.lines = splitLines(text);
    return help;
}

void RyReportHelpFailure(RyHelpFailure failure, std::uint32_t code, const std::string& helpFile) {
    std::string text;
    // The kind of failure is tested first, so the missing file text appears only when creating the
    // help instance failed, whatever the code of an association failure is.
    if (failure == RyHelpFailure::Associate)
        text = RyFormat("Fehler bei WinAssociateHelpInstance\nRC=0x%lX",
                        static_cast<unsigned long>(code));
    else if (code == HMERR_OPEN_LIB_FILE)
        text = RyFormat("Hilfedatei '%s' nicht gefunden!", helpFile.c_str());
    else
        text = RyFormat("Fehler bei WinCreateHelpInstance\nRC=0x%lX",
                        static_cast<unsigned long>(code));
    RyMessageBox(nullptr, text, programFileName(), 0, MB_OK | MB_INFORMATION | MB_MOVEABLE);
}

std::uint32_t RyHintLifetimeMs(std::size_t characters) {
    // Widened before multiplying so that a long text cannot wrap to a short time. 100 characters
    // or fewer give 5000 ms, 101 give 5050, and huge counts stop at the 32-bit maximum.
    const std::uint64_t ms = static_cast<std::uint64_t>(characters) * kHintMsPerCharacter;
    return ms < kHintMinimumMs
               ? kHintMinimumMs
               : static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
}

std::size_t RyCharacterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        // Skips UTF-8 continuation bytes (binary 10xxxxxx), so a two-byte umlaut counts once. The
        // text is not checked for validity.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

} // namespace orvel
