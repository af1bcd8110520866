/*
 * Lets the user edit a table of speed-dial records in its cells and copy, cut, paste, delete,
 * compact or sort selected ones. The model reads the data set's bytes on demand; the page writes
 * to them and then calls its slotsChanged() so that the view and the name users follow. Shortcuts,
 * menu items and commands from outside meet in runCommand(), which gets the popup's record when a
 * menu is the source. The delegate tells the page when a cell editor opens, commits and closes,
 * and the page's shortcuts rest in between. An open editor is committed before a refresh, a page
 * change or a popup, so that typed text reaches its record first.
 */
#include "pages/ui/SpeedDialPage.h"

#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyHint.h"
#include "RyWinLib/ui/RySecWindow.h"
#include "RyWinLib/ui/RyWindow.h"
#include "context/AppContext.h"
#include "pages/PageTable.h"
#include "pages/ui/NumberListPage.h"
#include "pages/ui/PageHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orvel {
namespace {

constexpr const char* kHelpPanel = "PanelKurzwahl";

/// The number editor takes digits only, and no more once it holds 16 characters; keys without a
/// character (cursor keys, Enter, Backspace, shortcuts) pass.
class NumberKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key before the editor sees it; false lets the editor handle it
    // as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* editor = qobject_cast<QLineEdit*>(watched);
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Backspace and Enter carry characters below 0x20. Delete carries 0x7F, which lies above
        // that limit and needs its own test.
        if (!editor || text.isEmpty() || text.front().unicode() < 0x20 ||
            text.front().unicode() == 0x7F)
            return false;
        // A typed character replaces the selection, so selected characters do not count as held.
        // With 16 characters of which 3 are selected, held is 13 and a digit still passes.
        const auto held =
            static_cast<std::size_t>(editor->text().size() - editor->selectedText().size());
        // One refused character refuses the whole key event. Going through UCS-4 makes a surrogate
        // pair count as one character.
        for (const char32_t c : text.toUcs4()) {
            if (!NumberKeyAccepted(c, held)) {
                RefuseInput();
                return true;
            }
        }
        return false;
    }
};

} // namespace

// --- model ---

SpeedDialModel::SpeedDialModel(DataSet& speedDial, QObject* parent)
    : QAbstractTableModel(parent)
    , speedDial_(speedDial) {}

// Gives access to the records only when the content has exactly kKwzImageSize bytes; with none the
// table is empty and the commands return early. It is built anew at each call, so replaced content
// is picked up without further notice.
std::optional<KwzImage> SpeedDialModel::image() const {
    if (speedDial_.content.size() != kKwzImageSize)
        return std::nullopt;
    return KwzImage(speedDial_.content);
}

int SpeedDialModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means a cell, and the cells of a table have no children.
    return parent.isValid() || !image() ? 0 : static_cast<int>(kSpeedDialCount);
}

int SpeedDialModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant SpeedDialModel::data(const QModelIndex& index, int role) const {
    const auto kwz = image();
    // Display and edit role give the same text; the edit role is what the delegate's base class
    // puts into a newly opened editor.
    if (!kwz || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const auto slot = static_cast<std::size_t>(index.row());
    switch (index.column()) {
    case kCodeColumn:
        return QString::fromStdString(SpeedDialCode(slot));
    case kNumberColumn:
        return QString::fromLatin1(kwz->number(slot));
    case kNameColumn:
        return QString::fromStdString(kwz->nameUtf8(slot));
    default:
        return {};
    }
}

QVariant SpeedDialModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kCodeColumn:
        return QStringLiteral("Kwn");
    case kNumberColumn:
        return QStringLiteral("Nummer (^U)");
    case kNameColumn:
        return QStringLiteral("Name (^A)");
    default:
        return {};
    }
}

Qt::ItemFlags SpeedDialModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The code is computed from the row and not stored, so its column stays read-only.
    if (index.isValid() && index.column() != kCodeColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

// Announces changed cells instead of resetting the model, so selection and cursor survive. An
// empty table has no corner cells to name and is passed over.
void SpeedDialModel::slotsChanged() {
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// The model holds no records of its own, so there is nothing to load between the two calls. The
// reset makes the views read everything again and drop their selection and cursor; for edits to
// single records slotsChanged() is the gentler way.
void SpeedDialModel::reload() {
    beginResetModel();
    endResetModel();
}

// Moves the mark to row, or takes it away with -1. The old row has to be repainted as well as the
// new one: going from 4 to 7 announces both, going from 7 to -1 announces row 7 only.
void SpeedDialModel::setEmphasis(int row) {
    const int old = emphasis_;
    emphasis_ = row;
    for (const int r : {old, row}) {
        if (r >= 0 && r < rowCount())
            emit dataChanged(index(r, 0), index(r, columnCount() - 1));
    }
}

// --- delegate ---

SpeedDialDelegate::SpeedDialDelegate(SpeedDialPage* page)
    : QStyledItemDelegate(page)
    , page_(page) {}

QWidget* SpeedDialDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // editEnds() shows its hint at the control with this id.
    RySetWindowId(editor, kSpeedDialEditorId);
    if (index.column() == kNumberColumn) {
        // The key filter sees typed keys only, so it is this limit that cuts a pasted text to
        // length. The filter is a child of the editor and is deleted with it.
        editor->setMaxLength(static_cast<int>(kNumberEditLimit));
        editor->installEventFilter(new NumberKeyFilter(editor));
    } else {
        editor->setMaxLength(static_cast<int>(kNameEditLimit));
        AcceptCp850Only(editor);
    }
    // Called before the editor is handed to the view, so the page notes the stored text before the
    // user can change anything.
    page_->editBegins(editor, index);
    return editor;
}

// Goes to the page instead of the model's setData(), because the page compares with the text from
// before the edit, converts it and may refuse it.
void SpeedDialDelegate::setModelData(QWidget* editor, QAbstractItemModel*,
                                     const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        page_->editEnds(line, index);
}

// The page lets go of its editor pointer before the base class disposes of the editor. This path
// is also taken when an edit is cancelled.
void SpeedDialDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    page_->editorClosed();
    QStyledItemDelegate::destroyEditor(editor, index);
}

void SpeedDialDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // Source emphasis: the record the open popup menu works on.
    if (index.row() != page_->model()->emphasis())
        return;
    // Painting runs cell by cell, so each cell of the marked row gets its own dotted frame. The
    // pen is restored so that it does not carry over to the cells painted next.
    painter->save();
    QPen pen(option.palette.color(QPalette::Text));
    pen.setStyle(Qt::DotLine);
    painter->setPen(pen);
    // drawRect() draws its right and bottom lines one pixel beyond the width and height; the
    // shorter rectangle keeps them inside the cell.
    painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// --- view ---

SpeedDialView::SpeedDialView(SpeedDialPage* page)
    : QTableView(page)
    , page_(page) {}

QLineEdit* SpeedDialView::openEditor() const {
    return page_->openEditor();
}

// Committing has to come before closing: commitData() leads through the delegate to editEnds(),
// while closeEditor() ends in editorClosed(), which forgets the editor. NoHint keeps the view from
// opening the next cell. Without an open editor nothing happens.
void SpeedDialView::commitOpenEditor() {
    if (QLineEdit* editor = openEditor()) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void SpeedDialView::contextMenuEvent(QContextMenuEvent* event) {
    int row = -1;
    // With the mouse the record under the pointer counts, and -1 stands for the space beside the
    // records. From the keyboard there is no meaningful pointer position, so the cursored row is
    // taken.
    if (event->reason() == QContextMenuEvent::Mouse)
        row = indexAt(event->pos()).row();
    else if (currentIndex().isValid())
        row = currentIndex().row();
    page_->popup(row, event->reason());
    event->accept();
}

bool SpeedDialView::event(QEvent* event) {
    // F1 is tried first so that the view cannot use up the key before the page's help is shown.
    return HandlePageHelpKey(page_, event, kHelpPanel) || QTableView::event(event);
}

// --- page ---

SpeedDialPage::SpeedDialPage(AppContext& context)
    : ConfigPage(context, DLG_SPEED_DIAL, PageImage::SpeedDial, false) {
    // The parts have to exist before refresh() below, which commits through view_ and may reset
    // model_.
    build();
    buildMenus();
    buildAccelerators();
    context.speedDial.namesChangedFlags |= kNamesChangedAll;
    // The call lists look their names up in the index even before the page is first shown.
    refresh();
}

SpeedDialPage::~SpeedDialPage() {
    // The flags are kept in the context, which therefore has to outlive the page.
    context().speedDial.namesChangedFlags |= kNamesChangedAll;
}

void SpeedDialPage::build() {
    model_ = new SpeedDialModel(context().speedDial, this);
    view_ = new SpeedDialView(this);
    RySetWindowId(view_, kSpeedDialContainerId);
    view_->setModel(model_);
    delegate_ = new SpeedDialDelegate(this);
    view_->setItemDelegate(delegate_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A single click or plain typing opens no editor; it takes a double click or the platform's
    // edit key.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view_->verticalHeader()->setDefaultSectionSize(view_->fontMetrics().height() + 6);
    view_->setWordWrap(false);
    const QFontMetrics metrics = view_->fontMetrics();
    // Width of that many sample characters in the view's font plus 16 pixels, so the columns
    // follow the font: 3 characters of '0' give the width of "000" plus 16.
    auto widthOf = [&metrics](int characters, QChar sample) {
        return metrics.horizontalAdvance(QString(characters, sample)) + 16;
    };
    view_->setColumnWidth(
        kCodeColumn,
        std::max(widthOf(3, u'0'), metrics.horizontalAdvance(QStringLiteral("Kwn")) + 16));
    view_->setColumnWidth(kNumberColumn, widthOf(static_cast<int>(kNumberEditLimit), u'0'));
    // The name column takes what the other two leave over; the minimum width below reserves room
    // for 24 letters of it.
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setMinimumWidth(view_->columnWidth(kCodeColumn) + view_->columnWidth(kNumberColumn) +
                           widthOf(24, u'n'));

    editNumber_ = new QPushButton(PageText("N~ummer editieren"), this);
    RySetWindowId(editNumber_, kEditNumberButtonId);
    connect(editNumber_, &QPushButton::clicked, this, [this] { edit(kNumberColumn); });
    editName_ = new QPushButton(PageText("N~ame editieren"), this);
    RySetWindowId(editName_, kEditNameButtonId);
    connect(editName_, &QPushButton::clicked, this, [this] { edit(kNameColumn); });
    ok_ = new QPushButton(PageText("~OK"), this);
    RySetWindowId(ok_, kSpeedDialOkButtonId);
    // Connected straight to the view, where it does nothing when no editor is open.
    connect(ok_, &QPushButton::clicked, view_, &SpeedDialView::commitOpenEditor);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(editNumber_);
    buttons->addWidget(editName_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
}

// Loads the menus that RegisterSpeedDialPages() registers, so the registration has to come before
// the first page. Both menus are loaded once and used again for each popup.
void SpeedDialPage::buildMenus() {
    recordMenu_ = RyLoadMenu(kSpeedDialRecordMenu, this);
    spaceMenu_ = RyLoadMenu(kSpeedDialSpaceMenu, this);
    if (!recordMenu_)
        return;
    // These are the defaults to begin with; menuCommand() replaces them by the item last chosen.
    RySetConditionalCascade(recordMenu_, CMD_SELECT_MENU, CMD_SELECT_ALL);
    RySetConditionalCascade(recordMenu_, CMD_DESELECT_MENU, CMD_DESELECT_ALL);
    RySetConditionalCascade(recordMenu_, CMD_SORT_MENU, CMD_SORT_BY_NUMBER);
}

void SpeedDialPage::buildAccelerators() {
    // The page's own keys, as the help lists them: Ctrl+V compacts here; it does not paste.
    const std::vector<std::pair<int, QList<QKeySequence>>> keys = {
        {CMD_SELECT_ALL,
         {QKeySequence(Qt::CTRL | Qt::Key_Plus),
          QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Plus)}},
        {CMD_DESELECT_ALL,
         {QKeySequence(Qt::CTRL | Qt::Key_Minus),
          QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Minus),
          QKeySequence(Qt::CTRL | Qt::Key_Comma)}},
        {CMD_COPY, {QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {CMD_CUT, {QKeySequence(Qt::SHIFT | Qt::Key_Delete)}},
        {CMD_PASTE, {QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        {CMD_DELETE, {QKeySequence(Qt::Key_Delete)}},
        {CMD_COMPACT, {QKeySequence(Qt::CTRL | Qt::Key_V)}},
        {kEditNumberButtonId, {QKeySequence(Qt::CTRL | Qt::Key_U)}},
        {kEditNameButtonId, {QKeySequence(Qt::CTRL | Qt::Key_A)}},
    };
    // Each shortcut runs without a popup record, so it works on the selection or the cursored
    // record. The context limits the keys to the time when the focus is in the page or one of its
    // children. The id kept as the action's data is what accelerator() searches for.
    for (const auto& [id, sequences] : keys) {
        auto* action = new QAction(this);
        action->setShortcuts(sequences);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id] { runCommand(id, std::nullopt); });
        addAction(action);
        accelerators_.push_back(action);
    }
}

QAction* SpeedDialPage::accelerator(int id) const {
    for (QAction* action : accelerators_) {
        if (action->data().toInt() == id)
            return action;
    }
    // Commands without a key of their own end here, such as CMD_INVERT_SELECTION.
    return nullptr;
}

std::vector<std::uint8_t> SpeedDialPage::shownBytes() const {
    const auto content = image();
    // Content of another size gives no bytes instead of being read as records.
    if (content.size() != kKwzImageSize)
        return {};
    return SpeedDialShownBytes(ConstKwzImage(std::span<const std::uint8_t>(content)));
}

// The open editor comes first: its text has to be in the slots before they are indexed and the
// table is filled again.
void SpeedDialPage::refresh() {
    view_->commitOpenEditor();
    // Normalising the slots belongs before the snapshot: otherwise the next look at the page
    // finds bytes changed that nobody edited.
    if (!busy())
        IndexSpeedDial(context());
    ConfigPage::refresh();
}

void SpeedDialPage::leaving() {
    // Committed before the base class handles the leaving, so that it already finds the typed text
    // in the image.
    view_->commitOpenEditor();
    ConfigPage::leaving();
}

void SpeedDialPage::fill() {
    // The whole content may be new at a fill, hence the full reset and not slotsChanged().
    model_->reload();
    SpeedDialNamesChanged(context());
}

// True means that the id is one of this page's, even when runCommand() then ignores it because the
// page is busy. Other ids give false and have no effect here.
bool SpeedDialPage::command(int id) {
    static constexpr int kCommands[] = {CMD_SELECT_ALL,
                                        CMD_SELECT_FROM_HERE,
                                        CMD_SELECT_TO_HERE,
                                        CMD_INVERT_SELECTION,
                                        CMD_DESELECT_ALL,
                                        CMD_DESELECT_FROM_HERE,
                                        CMD_DESELECT_TO_HERE,
                                        CMD_PASTE,
                                        CMD_COPY,
                                        CMD_DELETE,
                                        CMD_CUT,
                                        CMD_SORT_BY_NUMBER,
                                        CMD_SORT_BY_NAME,
                                        CMD_SORT_BY_LAST_NAME,
                                        CMD_COMPACT,
                                        kEditNumberButtonId,
                                        kEditNameButtonId,
                                        kSpeedDialOkButtonId};
    if (std::ranges::find(kCommands, id) == std::end(kCommands))
        return false;
    runCommand(id, std::nullopt);
    return true;
}

std::vector<bool> SpeedDialPage::selectedRecords() const {
    // Has kSpeedDialCount entries even when the model has no rows, so callers can index it by slot
    // without a check.
    std::vector<bool> selected(kSpeedDialCount, false);
    const QItemSelectionModel* selection = view_->selectionModel();
    for (int row = 0; row < model_->rowCount(); ++row)
        selected[static_cast<std::size_t>(row)] = selection->isRowSelected(row, {});
    return selected;
}

// Both ends are included. The rest of the selection stays as it was: selecting from record 5 to
// the last one leaves records 0 to 4 untouched.
void SpeedDialPage::selectRange(std::size_t first, std::size_t last, bool select) {
    if (model_->rowCount() == 0 || first > last)
        return;
    const QItemSelection range(model_->index(static_cast<int>(first), 0),
                               model_->index(static_cast<int>(last), model_->columnCount() - 1));
    view_->selectionModel()->select(
        range, (select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
}

void SpeedDialPage::invertSelection() {
    if (model_->rowCount() == 0)
        return;
    const QItemSelection all(model_->index(0, 0),
                             model_->index(model_->rowCount() - 1, model_->columnCount() - 1));
    view_->selectionModel()->select(all, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void SpeedDialPage::edit(int column) {
    QModelIndex current = view_->currentIndex();
    if (!current.isValid())
        current = model_->index(0, column);
    const QModelIndex cell = model_->index(current.row(), column);
    // NoUpdate moves the cursor but keeps the selection, so editing one cell does not undo a
    // choice of several records. The focus goes back to the view because a clicked button may hold
    // it.
    view_->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    view_->setFocus(Qt::OtherFocusReason);
    view_->edit(cell);
}

// Without a cursor the current row is -1; it is raised to 0 before the cast, which would otherwise
// turn it into a huge slot number.
void SpeedDialPage::runCommand(int id, std::optional<std::size_t> popupRecord) {
    if (busy())
        return;
    const std::size_t last = kSpeedDialCount - 1;
    // Commands that need a record fall back to the cursored one when they come from the keyboard.
    const std::size_t here =
        popupRecord ? *popupRecord
                    : static_cast<std::size_t>(std::max(0, view_->currentIndex().row()));
    // Copy, cut and delete get this ready-made set. Paste, compact and sort get the popup record
    // instead, since they look at the selection themselves.
    const SpeedDialRecords working = SpeedDialWorkingSet(selectedRecords(), popupRecord);
    switch (id) {
    case CMD_SELECT_ALL:
        selectRange(0, last, true);
        break;
    case CMD_SELECT_FROM_HERE:
        selectRange(here, last, true);
        break;
    case CMD_SELECT_TO_HERE:
        selectRange(0, here, true);
        break;
    case CMD_INVERT_SELECTION:
        invertSelection();
        break;
    case CMD_DESELECT_ALL:
        view_->selectionModel()->clearSelection();
        break;
    case CMD_DESELECT_FROM_HERE:
        selectRange(here, last, false);
        break;
    case CMD_DESELECT_TO_HERE:
        selectRange(0, here, false);
        break;
    case CMD_COPY:
        copy(working);
        break;
    case CMD_CUT:
        cut(working);
        break;
    case CMD_PASTE:
        paste(popupRecord);
        break;
    case CMD_DELETE:
        remove(working);
        break;
    case CMD_COMPACT:
        compact(popupRecord);
        break;
    case CMD_SORT_BY_NUMBER:
        sort(SpeedDialSort::Number, popupRecord);
        break;
    case CMD_SORT_BY_NAME:
        sort(SpeedDialSort::Name, popupRecord);
        break;
    case CMD_SORT_BY_LAST_NAME:
        sort(SpeedDialSort::LastName, popupRecord);
        break;
    case kEditNumberButtonId:
        edit(kNumberColumn);
        break;
    case kEditNameButtonId:
        edit(kNameColumn);
        break;
    case kSpeedDialOkButtonId:
        view_->commitOpenEditor();
        break;
    default:
        break;
    }
}

// Has to follow each successful write to the slots, since the image itself notifies nobody.
void SpeedDialPage::slotsChanged() {
    model_->slotsChanged();
    SpeedDialNamesChanged(context());
}

// True only when the text has really arrived in the clipboard; cut() relies on this before it
// clears anything.
bool SpeedDialPage::copy(const SpeedDialRecords& records) {
    const auto kwz = model_->image();
    if (!kwz || records.empty())
        return false;
    const QString text = QString::fromStdString(SpeedDialClipboardText(*kwz, records));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    // Another program may own the clipboard and refuse: only text read back counts as copied.
    return clipboard->text() == text;
}

void SpeedDialPage::cut(const SpeedDialRecords& records) {
    const auto kwz = model_->image();
    if (!kwz || records.empty())
        return;
    // The records are cleared only after a confirmed copy; otherwise their text would be lost.
    if (!copy(records)) {
        RefuseInput();
        return;
    }
    if (ClearSpeedDial(*kwz, records))
        slotsChanged();
}

void SpeedDialPage::paste(std::optional<std::size_t> popupRecord) {
    const auto kwz = model_->image();
    if (!kwz)
        return;
    std::optional<std::size_t> target = popupRecord;
    // Without a popup record the first selected one is the target, so with 5 and 9 selected the
    // paste starts at 5. The cursor alone does not count: with nothing selected the paste does
    // nothing.
    if (!target) {
        const std::vector<bool> selected = selectedRecords();
        const auto first = std::ranges::find(selected, true);
        if (first != selected.end())
            target = static_cast<std::size_t>(first - selected.begin());
    }
    const std::string text = QGuiApplication::clipboard()->text().toStdString();
    if (!target || text.empty())
        return;
    const SpeedDialPaste pasted = PasteSpeedDial(*kwz, text, *target);
    // Refusal and success are tested separately, so a paste that fills some records and refuses
    // others both beeps and updates the table.
    if (pasted.refused)
        RefuseInput();
    if (!pasted.filled.empty())
        slotsChanged();
}

void SpeedDialPage::remove(const SpeedDialRecords& records) {
    const auto kwz = model_->image();
    if (!kwz || records.empty())
        return;
    // The second button, No, is the default, so a hasty Enter deletes nothing. Any answer but Yes
    // leaves the records alone.
    const std::uint32_t answer =
        RyMessageBox(RyRef(this), kDeleteQuestion, kDeleteTitle, kDeleteHelpId,
                     MB_YESNOCANCEL | MB_WARNING | MB_DEFBUTTON2);
    if (answer != MBID_YES)
        return;
    if (ClearSpeedDial(*kwz, records))
        slotsChanged();
}

void SpeedDialPage::compact(std::optional<std::size_t> popupRecord) {
    const auto kwz = model_->image();
    if (!kwz)
        return;
    const std::vector<bool> selected = selectedRecords();
    // The popup menu disables its item by the same test, but the shortcut and command() come here
    // without the menu, so the test is needed again.
    if (CheckSpeedDialSelection(*kwz, selected, popupRecord) != SelectionShape::Gaps) {
        RefuseInput();
        return;
    }
    if (CompactSpeedDial(*kwz, SpeedDialWorkingSet(selected, popupRecord)))
        slotsChanged();
}

void SpeedDialPage::sort(SpeedDialSort order, std::optional<std::size_t> popupRecord) {
    const auto kwz = model_->image();
    if (!kwz)
        return;
    const std::vector<bool> selected = selectedRecords();
    // Less strict than compact(): a selection with gaps may be sorted, only an unfit one is
    // refused.
    if (CheckSpeedDialSelection(*kwz, selected, popupRecord) == SelectionShape::Unfit) {
        RefuseInput();
        return;
    }
    if (SortSpeedDial(*kwz, SpeedDialWorkingSet(selected, popupRecord), order))
        slotsChanged();
}

void SpeedDialPage::popup(int row, QContextMenuEvent::Reason reason) {
    const auto kwz = model_->image();
    if (!kwz || busy())
        return;
    // Done before the selection is judged, because the typed text may change whether the record
    // counts as filled.
    view_->commitOpenEditor();
    if (row < 0 || row >= model_->rowCount()) {
        // Without a record the commands of the space menu work on the selection alone.
        popupRecord_.reset();
        RyPopupMenuAtPointer(this, view_->viewport(), spaceMenu_, reason);
        return;
    }
    popupRecord_ = static_cast<std::size_t>(row);
    // Judged with the same arguments that sort() and compact() use later, so an enabled item is
    // one they will accept.
    const SelectionShape shape = CheckSpeedDialSelection(*kwz, selectedRecords(), popupRecord_);
    if (QAction* sortItem = RyMenuItem(recordMenu_, CMD_SORT_MENU))
        sortItem->setEnabled(shape != SelectionShape::Unfit);
    if (QAction* compactItem = RyMenuItem(recordMenu_, CMD_COMPACT))
        compactItem->setEnabled(shape == SelectionShape::Gaps);
    model_->setEmphasis(row);
    RyPopupMenuAtPointer(this, view_->viewport(), recordMenu_, reason);
}

// Needs popupRecord_, so it has to run before menuEnd() drops it.
void SpeedDialPage::menuCommand(int id) {
    runCommand(id, popupRecord_);
    // The default of a cascade is the item last chosen in it.
    for (const int cascade : {CMD_SELECT_MENU, CMD_DESELECT_MENU, CMD_SORT_MENU}) {
        // Only the cascade that contains id takes it as its default: CMD_SORT_BY_NAME becomes the
        // default of CMD_SORT_MENU and leaves the other two as they are. A choice of
        // CMD_SELECT_ALL in the space menu counts too, as the search goes by id.
        QAction* item = RyMenuItem(recordMenu_, cascade);
        if (item && item->menu() && RyMenuItem(item->menu(), id, false))
            RySetConditionalCascade(recordMenu_, cascade, id);
    }
}

void SpeedDialPage::menuEnd(QMenu*) {
    model_->setEmphasis(-1);
    popupRecord_.reset();
}

void SpeedDialPage::editBegins(QLineEdit* editor, const QModelIndex& index) {
    editor_ = editor;
    // The page's keys are the editor's while it is open (Delete, Shift+Insert, Ctrl+V ...).
    for (QAction* action : accelerators_)
        action->setEnabled(false);
    const auto kwz = model_->image();
    const auto slot = static_cast<std::size_t>(index.row());
    // Keeps the stored form, the name in its code page and not in UTF-8, because editEnds()
    // compares it with the converted text. Without an image it stays empty.
    editBefore_.clear();
    if (kwz)
        editBefore_ = index.column() == kNumberColumn ? kwz->number(slot) : kwz->name(slot);
}

// Stores the edited text only when it differs from editBefore_, so opening and committing an
// unchanged cell neither writes nor notifies.
void SpeedDialPage::editEnds(QLineEdit* editor, const QModelIndex& index) {
    const auto kwz = model_->image();
    if (!kwz || !index.isValid())
        return;
    const auto slot = static_cast<std::size_t>(index.row());
    if (index.column() == kNumberColumn) {
        // A hint and a change are independent of each other: the hint is shown even when the
        // number stays as it was.
        const NumberEditEnd end = EndNumberEdit(editBefore_, editor->text().toStdString());
        if (!end.hint.empty())
            RyShowHint(this, kSpeedDialEditorId, 0, QString::fromStdString(end.hint));
        if (!end.changed)
            return;
        kwz->setNumber(slot, end.number);
    } else {
        // No value means that the text does not fit code page 850; the record then keeps its old
        // name.
        const std::optional<std::string> name = SpeedDialNameCp850(editor->text().toStdString());
        if (!name) {
            RefuseInput();
            return;
        }
        if (*name == editBefore_)
            return;
        kwz->setName(slot, *name);
    }
    slotsChanged();
}

void SpeedDialPage::editorClosed() {
    editor_ = nullptr;
    // The shortcuts come back here and not in editEnds(), which is not called when an edit is
    // cancelled.
    for (QAction* action : accelerators_)
        action->setEnabled(true);
}

void RegisterSpeedDialPages(AppContext& context) {
    auto text = [](const char* t) { return PageText(t); };
    // The key names behind the tabs are label text; the keys themselves are set in
    // buildAccelerators(), so a change to one needs the same change in the other.
    RyRegisterMenu(kSpeedDialSpaceMenu,
                   std::vector<RyMenuEntry>{
                       {CMD_SELECT_ALL, text("~alles auswählen\tStrg++"), {}},
                       {CMD_DESELECT_ALL, text("Auswahl ~zurücknehmen\tStrg+-"), {}},
                       {CMD_INVERT_SELECTION, text("Auswahl ~umdrehen"), {}},
                   });
    // buildMenus() and menuCommand() find the three cascades by their own ids, and popup() looks
    // up CMD_SORT_MENU and CMD_COMPACT to enable them, so these ids have to stay in this menu.
    RyRegisterMenu(kSpeedDialRecordMenu,
                   std::vector<RyMenuEntry>{
                       {CMD_SELECT_MENU,
                        text("~auswählen"),
                        {{CMD_SELECT_ALL, text("~alles auswählen\tStrg++"), {}},
                         {CMD_SELECT_FROM_HERE, text("ab ~hier auswählen"), {}},
                         {CMD_SELECT_TO_HERE, text("~bis hier auswählen"), {}}}},
                       {CMD_DESELECT_MENU,
                        text("Auswahl ~zurücknehmen"),
                        {{CMD_DESELECT_ALL, text("~alles\tStrg+-"), {}},
                         {CMD_DESELECT_FROM_HERE, text("ab ~hier"), {}},
                         {CMD_DESELECT_TO_HERE, text("~bis hier"), {}}}},
                       {CMD_INVERT_SELECTION, text("Auswahl ~umdrehen"), {}},
                       {0, QString(), {}},
                       {CMD_COPY, text("~kopieren\tStrg+Einfg"), {}},
                       {CMD_CUT, text("au~sschneiden\tUmsch+Entf"), {}},
                       {CMD_PASTE, text("~einfügen\tUmsch+Einfg"), {}},
                       {CMD_DELETE, text("~löschen\tEntf"), {}},
                       {0, QString(), {}},
                       {CMD_SORT_MENU,
                        text("~sortieren"),
                        {{CMD_SORT_BY_NUMBER, text("nach ~Nummer"), {}},
                         {CMD_SORT_BY_NAME, text("nach N~amen"), {}},
                         {CMD_SORT_BY_LAST_NAME, text("nach Na~chnamen"), {}}}},
                       {CMD_COMPACT, text("~verdichten\tStrg+V"), {}},
                   });
    RyResourceModule& resources = RyResourceModule::program();
    // The page is created only when the dialog is asked for, long after this function has
    // returned, so the captured context has to live on until then.
    resources.addDialog(DLG_SPEED_DIAL,
                        [&context](void*) -> QWidget* { return new SpeedDialPage(context); });
    RegisterNumberListPage(context);
}

} // namespace orvel
