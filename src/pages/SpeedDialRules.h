#pragma once
// The rules of the speed-dial page ("Kurzwahl") and of the two short number lists, without
// windows: which records a command works on, whether a selection may be sorted or compacted, the
// three sort orders, compaction, the clipboard's text and how a pasted text fills the records,
// what an edit of a number or a name stores when it ends, and which keys the editors take.
// Every function works on the image's slots themselves; records are slot numbers 0..199 in the
// order the page lists them.

#include "data/DataSet.h"
#include "data/KwzImage.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

struct AppContext;

// Controls of the speed-dial page.
inline constexpr int kSpeedDialContainerId = 1802;
inline constexpr int kEditNumberButtonId = 1803;
inline constexpr int kEditNameButtonId = 1804;
inline constexpr int kSpeedDialOkButtonId = 1;
/// The in-place editor, where the hints of an edit point.
inline constexpr int kSpeedDialEditorId = 0x7FFA;

// The popup menus: over empty container space, and over a record.
inline constexpr int kSpeedDialSpaceMenu = 20481;
inline constexpr int kSpeedDialRecordMenu = 20482;

// Commands of the popup menus and the accelerators.
inline constexpr int CMD_SELECT_MENU = 8192; ///< the cascade "~auswählen"
inline constexpr int CMD_SELECT_ALL = 8193;
inline constexpr int CMD_SELECT_FROM_HERE = 8194;
inline constexpr int CMD_SELECT_TO_HERE = 8195;
inline constexpr int CMD_INVERT_SELECTION = 4099;
inline constexpr int CMD_DESELECT_MENU = 12288; ///< the cascade "Auswahl ~zurücknehmen"
inline constexpr int CMD_DESELECT_ALL = 12289;
inline constexpr int CMD_DESELECT_FROM_HERE = 12290;
inline constexpr int CMD_DESELECT_TO_HERE = 12291;
inline constexpr int CMD_PASTE = 20483;
inline constexpr int CMD_COPY = 20484;
inline constexpr int CMD_DELETE = 20485;
inline constexpr int CMD_CUT = 20486;
inline constexpr int CMD_SORT_BY_NUMBER = 20487;
inline constexpr int CMD_SORT_BY_NAME = 20488;
inline constexpr int CMD_SORT_BY_LAST_NAME = 20489;
inline constexpr int CMD_SORT_MENU = 20490; ///< the cascade "~sortieren"
inline constexpr int CMD_COMPACT = 20491;

/// The editor takes at most this many characters of a number, and of a name.
inline constexpr std::size_t kNumberEditLimit = KwzImage::kNumberSize - 1;
inline constexpr std::size_t kNameEditLimit = KwzImage::kNameSize - 1;
/// Digits are typed only while the number editor holds at most this many characters.
inline constexpr std::size_t kTypedDigitsLimit = 15;
/// A number edited to more digits than this is cut to it when the edit ends.
inline constexpr std::size_t kEditedNumberLimit = 17;
/// A pasted line gives a number at most this many digits.
inline constexpr std::size_t kPastedDigitsLimit = 16;

/// The delete question.
inline constexpr const char* kDeleteQuestion = "Sind sie sicher?";
inline constexpr const char* kDeleteTitle = "Kurzwahl löschen";
inline constexpr std::uint16_t kDeleteHelpId = 3300;

/// Records in the page's order (slot numbers).
using SpeedDialRecords = std::vector<std::size_t>;

/// "Kwn": the speed-dial code of slot n, "%03lu" of n + 100.
std::string SpeedDialCode(std::size_t slot);

/// The image bytes the page shows: the 5000 number bytes and the 7800 name bytes.
std::vector<std::uint8_t> SpeedDialShownBytes(const ConstKwzImage& kwz);

/// The speed-dial data changed where the call lists see it: each list has to look its names up
/// again, and the index they look in is rebuilt (reference copy and content normalised alike).
void SpeedDialNamesChanged(AppContext& context);
/// Rebuilds the index from the data set without telling the lists.
void IndexSpeedDial(AppContext& context);

/// The records a command works on. selected holds one flag per record. A command from the popup
/// menu that was requested over a record that is not selected works on that record alone
/// (popupRecord); otherwise, and for every command from the keyboard, on the selected records.
SpeedDialRecords SpeedDialWorkingSet(const std::vector<bool>& selected,
                                     std::optional<std::size_t> popupRecord);

/// Whether the selection may be sorted and compacted.
enum class SelectionShape : std::uint8_t {
    /// Not one run of at least two records, or the context record lies outside it.
    Unfit = 0,
    /// One run whose empty records (if any) are all at its end: it may be sorted.
    EmptyAtEnd = 1,
    /// One run with empty records before filled ones: it may be sorted and compacted.
    Gaps = 2,
};
/// contextRecord is the record the popup menu was requested over; without one (a command from
/// the keyboard) the selection alone decides.
SelectionShape CheckSpeedDialSelection(const ConstKwzImage& kwz, const std::vector<bool>& selected,
                                       std::optional<std::size_t> contextRecord);

enum class SpeedDialSort : std::uint8_t { Number = 0, Name = 1, LastName = 2 };

/// Comparisons of an earlier with a later record; > 0 swaps them. When one of the two texts is
/// empty, the first byte of the later minus that of the earlier, which moves empty texts to the
/// end. Names compare as code page 850 text without regard to case.
int CompareSpeedDialNumbers(std::string_view earlier, std::string_view later);
int CompareSpeedDialNames(std::string_view earlier, std::string_view later);
/// The last word of a name: the text after its last blank (all of it without a blank, nothing
/// when it ends with one).
std::string_view LastWordOf(std::string_view name);
int CompareSpeedDialLastNames(std::string_view earlier, std::string_view later);

/// Sorts the records among themselves, number and name of a record staying together. Returns
/// whether a record moved.
bool SortSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records, SpeedDialSort order);

/// Moves every record with a number or a name towards the start of the records, keeping their
/// order; the empty ones end up behind them. Returns whether a record moved.
bool CompactSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records);

/// Empties number and name of the records (delete, and cut after copying). Returns whether
/// anything was there to empty.
bool ClearSpeedDial(const KwzImage& kwz, const SpeedDialRecords& records);

/// The clipboard's text for the records (UTF-8): "number\tname\r\n" per record.
std::string SpeedDialClipboardText(const ConstKwzImage& kwz, const SpeedDialRecords& records);

struct SpeedDialPaste {
    /// The records that got a line, in order.
    SpeedDialRecords filled;
    /// A name held characters code page 850 lacks; they were left out.
    bool refused = false;
};
/// Pastes text (UTF-8) line by line into the records from target on, in the page's order, for as
/// long as there is text and a record. Each line's number takes its digits up to the first
/// control character (at most 16, other characters are skipped); after a tab its name takes the
/// rest of the line (at most 38 characters), without one the name is emptied. Empty text changes
/// nothing.
SpeedDialPaste PasteSpeedDial(const KwzImage& kwz, std::string_view text, std::size_t target);

/// Whether the number editor takes a typed character while it holds heldLength characters: only
/// digits, and only while it holds at most 15.
bool NumberKeyAccepted(char32_t character, std::size_t heldLength);
/// The name in code page 850, or nothing when it holds a character that code page 850 lacks or a
/// control character: such a name is refused, never stored with replacement characters.
std::optional<std::string> SpeedDialNameCp850(std::string_view utf8);

struct NumberEditEnd {
    /// What the slot holds after the edit.
    std::string number;
    /// The hint for the editor; empty for none.
    std::string hint;
    /// Whether the slot's text changes.
    bool changed = false;
};
/// The end of an edit of a number that held before when it began. An edit that ends with the
/// text it began with applies no rule: a stored number of 24 digits stays as it is. Otherwise
/// characters that are not digits go (with a hint, which also tells when the rest is longer
/// than 17 digits), and a number of more than 17 digits is cut to 17 (with a hint).
NumberEditEnd EndNumberEdit(std::string_view before, std::string_view edited);

// The local-area and barred number lists (dialog 1700; its barred instance is window 1750).
inline constexpr int kNumberListDialogId = 1700;
inline constexpr int kBarredListWindowId = 1750;
inline constexpr int kNumberListFirstFieldId = 1701;
inline constexpr int kNumberListGroupId = 1721;
inline constexpr int kNumberListFieldLimit = static_cast<int>(KwzImage::kShortNumberSize - 1);

enum class NumberList : std::uint8_t { LocalArea, Barred };

/// The group box's text: "Nahbereichsnummern" or "Sperrnummern".
const char* NumberListTitle(NumberList list);
/// The 120 bytes of the list.
std::span<std::uint8_t> NumberListBytes(const KwzImage& kwz, NumberList list);
std::vector<std::uint8_t> NumberListShownBytes(const ConstKwzImage& kwz, NumberList list);

} // namespace orvel
