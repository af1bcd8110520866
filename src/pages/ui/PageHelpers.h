#pragma once
// Helpers the notebook pages share to move values between their controls and the images: help
// for a page, the radio-group repair, digit fields, check boxes from subscriber masks, and the
// subscriber list (control 756) whose items carry their subscriber's exchange and slot as their
// handle: both exchanges number their slots 0..29, so the slot alone would not do.

#include "context/Settings.h"
#include "data/ImageFields.h"
#include "data/SubscriberList.h"
#include "pages/SubscriberPages.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

class QEvent;
class QLineEdit;
class QListWidgetItem;
class QListWidget;
class QWidget;

namespace orvel {

/// The subscriber list of the pages that select subscribers, and its "Erweitert" check box.
inline constexpr int kSubscriberListId = 756;
inline constexpr int kExtendedSelectionId = 109;
/// The hint shown while several subscribers are selected.
inline constexpr int kSeveralSelectedHintId = 110;
/// The item data role that holds an item's handle (PackSubscriberHandle).
inline constexpr int kItemHandleRole = Qt::UserRole;

/// What was done with a data set, for the status line.
enum class DataSetResult : std::uint8_t { Read, Written, Saved, Loaded };

/// The status line's text for a data set's result: "Konfiguration gelesen", "Kurzwahl
/// geschrieben", "Teilnehmerdaten gespeichert unter <file>", "Konfiguration geladen aus <file>".
std::string DataSetResultText(DataSetKind kind, DataSetResult result,
                              const std::string& fileName = {});

/// Shows a short result in the status line of the notebook that holds the page, until the
/// notebook turns to another page. Nothing happens outside a notebook.
void ShowPageResult(QWidget* page, const std::string& text);

/// A dialog text with "~" before its mnemonic letter, as Qt marks it ("&"; a "&" doubled).
QString PageText(const char* text);

/// Help for the page: the named panel, or (with none) the help of the control that has the
/// focus through the help table. False when the page's frame has no help.
bool ShowPageHelp(QWidget* page, const std::optional<QString>& panel = std::nullopt);

/// F1 on a page (the key or its shortcut check): shows the page's help before the frame's
/// general help takes the key. True when the event was F1.
/// With a panel that panel is shown.
bool HandlePageHelpKey(QWidget* page, QEvent* event, const char* panel = nullptr);

/// The beep with which a field refuses a key or a paste.
void RefuseInput();
/// The text field takes only characters of code page 850 (Cp850TextAccepted): anything else is
/// refused with a beep where it is typed or pasted, so nothing is ever stored as '?'.
void AcceptCp850Only(QLineEdit* field);

/// When the checked button of the group firstId .. firstId + count - 1 is disabled, checks the
/// first enabled one; with none enabled the group stays as it was.
void FixRadioGroup(QWidget* page, int firstId, int count);

/// The place of the checked button in the group firstId .. firstId + count - 1, or -1 when none
/// is checked (a new image has chosen nothing yet).
int RadioGroupIndex(QWidget* page, int firstId, int count);
/// Checks the button at index of the group; any other index leaves every button unchecked.
void CheckRadioIndex(QWidget* page, int firstId, int count, int index);

/// Copies the text of the entry field controlId into target (at most its size - 1 characters,
/// zero-filled behind), keeping digits only (hexadecimal digits with hex set). The first
/// character that is not kept is taken out of the control, whose change notification brings
/// the next call. An empty target uses a scratch buffer. Returns the text length.
std::size_t FilterDigits(QWidget* page, int controlId, std::span<std::uint8_t> target, bool hex);

/// Checks the box when bit index of mask is set (32 and above count as not set) and returns
/// letter, else unchecks it and returns '.'. Without a page it only computes the character.
char SetCheckFromMask(QWidget* page, int checkboxId, std::uint32_t mask, unsigned index,
                      char letter);

/// The page's subscriber list, or nullptr.
QListWidget* SubscriberList(QWidget* page);

/// The subscriber of a list item.
SubscriberHandle ItemHandle(const QListWidgetItem* item);
void SetItemHandle(QListWidgetItem* item, SubscriberHandle handle);

/// Adds the subscriber items of one exchange at the end of the page's list, each with its
/// exchange and slot as handle. The door-intercom bits of AddSubscriberItems.
std::uint32_t AddSubscriberListItems(QWidget* page, const ConstCfgImage& cfg, Exchange exchange,
                                     bool withDoorIntercoms);

struct SubscriberItemRef {
    SubscriberHandle handle;
    std::string text;
};

/// The item at position of the page's subscriber list.
SubscriberItemRef GetSubscriberItem(QWidget* page, int position);
/// The next selected position after position (-1: from the start), or -1.
int NextSelected(QWidget* page, int position);
/// The subscriber of the first selected item, or none when none is selected.
std::optional<SubscriberHandle> FirstSelectedHandle(QWidget* page);
/// Selects the item of the subscriber; with singleSelection the list goes back to single
/// selection first ("Erweitert" unchecked). False when no item has the handle.
bool SelectByHandle(QWidget* page, SubscriberHandle handle, bool singleSelection);
/// The "Erweitert" box: checked → several items may be selected; unchecked → only the item at
/// currentPosition stays selected and the list takes one at a time.
void ToggleMultiSelect(QWidget* page, int currentPosition);

} // namespace orvel
