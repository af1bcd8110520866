/*
 * Gives the configuration pages common operations on their controls, which are looked up by window
 * id below the page. A lookup that finds no control, or one of another type, gives nullptr, and
 * the helpers then skip it or return an empty result. The list functions work on the list with
 * kSubscriberListId; its items carry a packed SubscriberHandle, so a subscriber is found again by
 * handle and not by row or text. Other helpers keep radio groups consistent, filter typed text and
 * lead to the help and the status line through the page's parents.
 */
#include "pages/ui/PageHelpers.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RyHelpWindow.h"
#include "RyWinLib/ui/RyNotebook.h"
#include "RyWinLib/ui/RyWindow.h"
#include "pages/PageRules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QValidator>

#include <algorithm>
#include <array>
#include <vector>

namespace orvel {
namespace {

// Counts one place more than is used: GetSubscriberItem() returns at most 24 bytes of text.
constexpr std::size_t kItemTextSize = 25;

template <typename T>
T* control(QWidget* page, int id) {
    return page ? qobject_cast<T*>(RyWindowFromId(page, id)) : nullptr;
}

// Walks up from the page itself to the nearest frame window; a page outside a frame has no help.
RyHelpInstance* helpOf(QWidget* page) {
    for (QWidget* widget = page; widget; widget = widget->parentWidget()) {
        if (auto* frame = qobject_cast<RyFrameWindow*>(widget))
            return frame->helpInstance();
    }
    return nullptr;
}

} // namespace

std::string DataSetResultText(DataSetKind kind, DataSetResult result, const std::string& fileName) {
    // Indexed by the value of DataSetKind, so the order must match the enumeration and a new kind
    // needs a name here.
    constexpr const char* kNames[] = {"Konfiguration", "Kurzwahl", "Teilnehmerdaten"};
    std::string text = kNames[static_cast<std::size_t>(kind)];
    switch (result) {
    case DataSetResult::Read:
        return text + " gelesen";
    case DataSetResult::Written:
        return text + " geschrieben";
    case DataSetResult::Saved:
        return text + " gespeichert unter " + fileName;
    case DataSetResult::Loaded:
        return text + " geladen aus " + fileName;
    }
    return text;
}

void ShowPageResult(QWidget* page, const std::string& text) {
    for (QWidget* widget = page; widget; widget = widget->parentWidget()) {
        if (auto* notebook = qobject_cast<RyNotebook*>(widget)) {
            notebook->showStatusMessage(text);
            return;
        }
    }
}

QString PageText(const char* text) {
    return RyMnemonicText(QString::fromUtf8(text));
}

// A named panel takes precedence. Without one, help is asked for by the window ids of the page and
// of the focused control.
bool ShowPageHelp(QWidget* page, const std::optional<QString>& panel) {
    RyHelpInstance* help = helpOf(page);
    if (!help)
        return false;
    if (panel)
        return help->showPanel(*panel);
    QWidget* focus = QApplication::focusWidget();
    // A focus outside the page, or on the page itself, is passed on as control 0.
    const bool inPage = focus && page->isAncestorOf(focus);
    return help->showWindowHelp(static_cast<std::uint32_t>(RyWindowId(page)),
                                inPage ? static_cast<std::uint32_t>(RyWindowId(focus)) : 0);
}

// Qt offers a key as ShortcutOverride before it sends the KeyPress. Accepting the first keeps a
// shortcut on F1 from taking the key; the help opens on the second, so one press opens it once. F1
// with a modifier is left alone.
bool HandlePageHelpKey(QWidget* page, QEvent* event, const char* panel) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    if (type == QEvent::KeyPress)
        ShowPageHelp(page,
                     panel ? std::optional<QString>(QString::fromLatin1(panel)) : std::nullopt);
    event->accept();
    return true;
}

// Returns the offset of the first checked button from firstId, or -1 if none is checked. The ids
// must be consecutive; gaps are skipped.
int RadioGroupIndex(QWidget* page, int firstId, int count) {
    for (int i = 0; i < count; ++i) {
        const QAbstractButton* button = control<QAbstractButton>(page, firstId + i);
        if (button && button->isChecked())
            return i;
    }
    return -1;
}

// Checks button index and unchecks the others; an index outside the group, such as -1, unchecks
// them all. Buttons already in the wanted state are not touched.
void CheckRadioIndex(QWidget* page, int firstId, int count, int index) {
    for (int i = 0; i < count; ++i) {
        QAbstractButton* button = control<QAbstractButton>(page, firstId + i);
        if (!button || button->isChecked() == (i == index))
            continue;
        if (i == index) {
            button->setChecked(true);
            continue;
        }
        // An exclusive group keeps one button checked; unchecking the last one needs it lifted.
        QButtonGroup* group = button->group();
        const bool groupExclusive = group && group->exclusive();
        const bool autoExclusive = button->autoExclusive();
        if (groupExclusive)
            group->setExclusive(false);
        // A button can be exclusive through its group, by itself or both, so both are lifted for
        // the change and put back as they were.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(autoExclusive);
        if (groupExclusive)
            group->setExclusive(true);
    }
}

namespace {

constexpr std::uint32_t kRefusedHz = 440;
constexpr std::uint32_t kRefusedMs = 100;

class Cp850Validator : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& input, int& /*position*/) const override {
        // Split into code points, so a character outside the basic plane is tested once and not as
        // two surrogates. One refused character makes the whole input invalid, so a paste
        // containing it is dropped entirely.
        for (const char32_t c : input.toUcs4()) {
            if (!Cp850TextAccepted(c)) {
                RefuseInput();
                return Invalid;
            }
        }
        return Acceptable;
    }
};

} // namespace

void RefuseInput() {
    RyBeep(kRefusedHz, kRefusedMs);
}

void AcceptCp850Only(QLineEdit* field) {
    field->setValidator(new Cp850Validator(field));
}

// Moves the choice if FixRadioChoice() finds another button for the present enabled states. If its
// answer equals checked, nothing is changed.
void FixRadioGroup(QWidget* page, int firstId, int count) {
    std::vector<QAbstractButton*> buttons;
    std::vector<bool> enabled;
    int checked = -1;
    for (int i = 0; i < count; ++i) {
        QAbstractButton* button = control<QAbstractButton>(page, firstId + i);
        // A missing button is entered as null and disabled, which keeps positions in both vectors
        // equal to id offsets.
        buttons.push_back(button);
        enabled.push_back(button && button->isEnabled());
        if (button && button->isChecked() && checked < 0)
            checked = i;
    }
    const int choice = FixRadioChoice(checked, enabled);
    if (choice != checked)
        buttons[static_cast<std::size_t>(choice)]->setChecked(true);
}

// Filters the text of an edit field, stores the result in target and returns its length. The size
// of target is the limit for the filter. A missing field counts as empty text.
std::size_t FilterDigits(QWidget* page, int controlId, std::span<std::uint8_t> target, bool hex) {
    std::array<std::uint8_t, kDigitScratchSize> scratch{};
    // A caller without storage passes an empty target: the field is still filtered, with the
    // scratch size as the limit.
    if (target.empty())
        target = scratch;
    auto* entry = control<QLineEdit>(page, controlId);
    const std::string text = entry ? entry->text().toStdString() : std::string();
    const DigitFilterStep step = FilterDigitText(text, target.size(), hex);
    // Cleared first so that a shorter entry leaves nothing of the old one: two bytes stored in a
    // target of five are followed by three zeros.
    std::fill(target.begin(), target.end(), std::uint8_t{0});
    std::copy(step.stored.begin(), step.stored.end(), target.begin());
    if (entry && step.controlText) {
        // setText() moves the cursor to the end, so its place is read before. One is taken off for
        // the refused character: x typed between 1 and 2 leaves the cursor at 2, and 1 puts it
        // back between the digits.
        const int cursor = std::max(0, entry->cursorPosition() - 1);
        entry->setText(QString::fromStdString(*step.controlText));
        entry->setCursorPosition(cursor);
    }
    return step.stored.size();
}

char SetCheckFromMask(QWidget* page, int checkboxId, std::uint32_t mask, unsigned index,
                      char letter) {
    // '.' stands for a flag that is not set. The character is returned even if the page has no
    // such box.
    const char flag = MaskFlagChar(mask, index, letter);
    if (auto* box = control<QAbstractButton>(page, checkboxId))
        box->setChecked(flag != '.');
    return flag;
}

QListWidget* SubscriberList(QWidget* page) {
    return control<QListWidget>(page, kSubscriberListId);
}

SubscriberHandle ItemHandle(const QListWidgetItem* item) {
    return UnpackSubscriberHandle(item->data(kItemHandleRole).toInt());
}

void SetItemHandle(QListWidgetItem* item, SubscriberHandle handle) {
    item->setData(kItemHandleRole, PackSubscriberHandle(handle));
}

// Appends to the list without clearing it, so calls for both exchanges can fill it one after the
// other; the exchange in the handle tells their items apart.
std::uint32_t AddSubscriberListItems(QWidget* page, const ConstCfgImage& cfg, Exchange exchange,
                                     bool withDoorIntercoms) {
    const SubscriberItems items = AddSubscriberItems(cfg, exchange, withDoorIntercoms);
    if (QListWidget* list = SubscriberList(page)) {
        for (const SubscriberItem& item : items.items) {
            auto* row = new QListWidgetItem(QString::fromStdString(item.text), list);
            SetItemHandle(row, {exchange, item.index});
        }
    }
    return items.doorIntercoms;
}

SubscriberItemRef GetSubscriberItem(QWidget* page, int position) {
    SubscriberItemRef ref;
    QListWidget* list = SubscriberList(page);
    // item() gives nullptr for a row out of range, and the caller then gets a default reference.
    QListWidgetItem* item = list ? list->item(position) : nullptr;
    if (!item)
        return ref;
    ref.text = item->text().toStdString().substr(0, kItemTextSize - 1);
    ref.handle = ItemHandle(item);
    return ref;
}

// The search begins behind position, so -1 starts at the first row and passing the last result
// walks through the selection. -1 also means that there is no further one.
int NextSelected(QWidget* page, int position) {
    QListWidget* list = SubscriberList(page);
    if (!list)
        return -1;
    for (int row = std::max(position + 1, 0); row < list->count(); ++row) {
        if (list->item(row)->isSelected())
            return row;
    }
    return -1;
}

std::optional<SubscriberHandle> FirstSelectedHandle(QWidget* page) {
    const int row = NextSelected(page, -1);
    if (row < 0)
        return std::nullopt;
    return ItemHandle(SubscriberList(page)->item(row));
}

// Selects the first item with this handle and returns false if there is none. In single selection
// it replaces the old selection; in other modes the item is added to it.
bool SelectByHandle(QWidget* page, SubscriberHandle handle, bool singleSelection) {
    QListWidget* list = SubscriberList(page);
    if (!list)
        return false;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if (ItemHandle(item) != handle)
            continue;
        // The box and the list mode must agree; the mode is set directly, so it changes even on a
        // page without the box.
        if (singleSelection) {
            if (auto* extended = control<QCheckBox>(page, kExtendedSelectionId))
                extended->setChecked(false);
            list->setSelectionMode(QAbstractItemView::SingleSelection);
        }
        if (list->selectionMode() == QAbstractItemView::SingleSelection)
            list->clearSelection();
        item->setSelected(true);
        // The Current flag alone moves the current item and leaves the selection as it was just
        // set.
        list->setCurrentItem(item, QItemSelectionModel::Current);
        list->scrollToItem(item);
        return true;
    }
    return false;
}

void ToggleMultiSelect(QWidget* page, int currentPosition) {
    QListWidget* list = SubscriberList(page);
    auto* extended = control<QCheckBox>(page, kExtendedSelectionId);
    if (!list || !extended)
        return;
    if (extended->isChecked()) {
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        return;
    }
    // The selection is reduced to the current row before the mode changes, so single selection
    // starts with at most one item; a position out of range leaves none.
    list->clearSelection();
    if (QListWidgetItem* item = list->item(currentPosition))
        item->setSelected(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
}

} // namespace orvel
