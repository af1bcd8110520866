#pragma once
// What help shows for which window, control and message box: the program's help table, the names
// of the help errors, the help text for a system return code, and the life time of a hint window.
// The help window itself belongs to the ui.

#include "RyWinLib/UserDialogs.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// Resource id of the program's help table.
inline constexpr std::uint32_t kHelpTableId = 3;

// Help creation flags.
inline constexpr std::uint32_t RY_HELP_SHOW_FAILURES = 0x01;
inline constexpr std::uint32_t RY_HELP_SHOW_PANEL_IDS = 0x02;

// Help errors; codes without an own name are "HMERR_unbekannt".
inline constexpr std::uint32_t HMERR_INVALID_ASSOC_APP_WND = 0x1002;
inline constexpr std::uint32_t HMERR_HELPTABLE_UNDEFINE = 0x1009;
inline constexpr std::uint32_t HMERR_HELPITEM_NOT_FOUND = 0x100B;
inline constexpr std::uint32_t HMERR_HELPSUBITEM_NOT_FOUND = 0x100D;
inline constexpr std::uint32_t HMERR_INDEX_NOT_FOUND = 0x2001;
inline constexpr std::uint32_t HMERR_CONTENT_NOT_FOUND = 0x2002;
inline constexpr std::uint32_t HMERR_OPEN_LIB_FILE = 0x2003;
inline constexpr std::uint32_t HMERR_INVALID_LIB_FILE = 0x2006;
inline constexpr std::uint32_t HMERR_PANEL_NOT_FOUND = 0x2010;

/// Title of the box that reports a help error.
inline constexpr const char* kHelpErrorTitle = "Help-Message";

/// One window's entry of the help table.
struct RyHelpTableEntry {
    std::uint32_t windowId = 0;
    std::uint32_t subtableId = 0;
    std::uint32_t extendedPanel = 0;
    /// The entry of a message box's help id rather than of a window.
    bool messageBox = false;
    /// Pairs of control id and panel.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> items;
};

/// The program's help table in table order.
const std::vector<RyHelpTableEntry>& RyHelpTable();
/// The table entry of a window id (the first one when an id appears twice), or nullptr.
const RyHelpTableEntry* RyHelpTableFind(std::uint32_t windowId);
/// The panel for a control of a window: the subtable's panel for that control, else the window's
/// extended panel; nothing when the window is not in the table.
std::optional<std::uint32_t> RyHelpPanelFor(std::uint32_t windowId, std::uint32_t controlId);
/// The panel a message box's help id shows.
std::optional<std::uint32_t> RyMessageHelpPanel(std::uint32_t helpId);

/// The name of a help error, "HMERR_unbekannt" for unknown codes.
const char* RyHelpMgrErrorName(std::uint32_t code);
/// Reports a help error in a box titled "Help-Message" and returns its answer.
std::uint32_t RyHelpMgrError(WindowRef window, std::uint32_t code);

/// The dynamic help of a system return code.
struct RyReturnCodeHelpText {
    /// "Informationen zum Returncode %lu".
    std::string heading;
    /// The system's help text, one entry per line, shown in fixed format.
    std::vector<std::string> lines;
};
/// The return code's help. When its text cannot be found, that failure is reported with
/// RyApiError and nothing is returned.
std::optional<RyReturnCodeHelpText> RyReturnCodeHelp(WindowRef window, std::string_view title,
                                                     ApiRet rc);

/// Reports a help instance that could not be made (only with RY_HELP_SHOW_FAILURES): the help
/// file was not found, or creating or associating it failed with code.
enum class RyHelpFailure : std::uint8_t { Create, Associate };
void RyReportHelpFailure(RyHelpFailure failure, std::uint32_t code, const std::string& helpFile);

/// Milliseconds a hint with that many characters stays: 50 per character, at least 5000.
std::uint32_t RyHintLifetimeMs(std::size_t characters);
/// The number of characters of UTF-8 text.
std::size_t RyCharacterCount(std::string_view utf8);

} // namespace orvel
